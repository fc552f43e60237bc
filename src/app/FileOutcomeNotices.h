#pragma once

#include "scene/FileManagerEvents.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EventBus;

namespace application {

/// Tells the user how a file operation ended, whoever ran it:
/// - a scan that could not be opened (MeshLoadFailedStatusEvent): a warning
///   naming the file and the reason; the scene is unchanged;
/// - a model written by an export, a Save / Save As or the helmet export
///   (ModelExportFinishedEvent, MeshQuickSavedEvent, HelmetExportFinishedEvent
///   when it succeeded): a banner over the viewport saying where the file went.
/// - a scan upload under way (MeshUploadProgressEvent): a banner over the
///   viewport with the scan's name and the part sent, renewed at every tenth;
///   a finished one: a banner saying the scan is on the clinic server;
/// - a scan upload that failed on the network or at the server
///   (MeshUploadedEvent with canRetry): a question naming the scan and the
///   reason, whose Retry sends the same upload request again; the scan stays
///   on this computer either way. Any other failed upload (the file refused,
///   nobody signed in, an address refused): a banner with the reason.
/// Failed writes are reported by the code that wrote, with the path.
///
/// Subscribes on `bus` for the whole session (it survives the workspace
/// teardown) and unsubscribes when destroyed; the bus must outlive it. The
/// warning opens through the dialog provider one event-loop turn later, so
/// the code that published is never inside a modal dialog. Main thread only.
class FileOutcomeNotices {
public:
    explicit FileOutcomeNotices(EventBus* bus);
    ~FileOutcomeNotices();
    FileOutcomeNotices(const FileOutcomeNotices&) = delete;
    FileOutcomeNotices& operator=(const FileOutcomeNotices&) = delete;

private:
    EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> ids_;
    /// The upload requests under way, by patient and file name.
    std::map<std::string, MeshUploadRequestedEvent> uploads_;
    /// The tenth of each upload under way last shown, by storage file name.
    std::map<std::string, int> shownTenths_;
};

} // namespace application
