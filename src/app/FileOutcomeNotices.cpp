#include "app/FileOutcomeNotices.h"

#include "app/MeshQuickSaveService.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "infrastructure/connections/ExportConnectionBinder.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/StorageEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "ui/dialogs/DialogProvider.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace application {

namespace {

constexpr int kSavedHintMs = 6000;
constexpr int kUploadHintMs = 8000;

void showLoadFailure(const QString& filePath, const QString& reason)
{
    const QString text = Lang::tr("sys_mesh_load_failed_message").arg(QFileInfo(filePath).fileName(), reason);
    ortivex::ui::DialogProvider::instance().warning(
        QApplication::activeWindow(), Lang::tr("sys_mesh_load_failed_title"), text);
}

/// The key of an upload: its storage file name and patient.
std::string uploadKey(const std::string& fileName, const std::string& patientId)
{
    return patientId + '\n' + fileName;
}

} // namespace

FileOutcomeNotices::FileOutcomeNotices(EventBus* bus)
    : bus_(bus)
{
    if (!bus_)
        return;
    const auto session = EventBus::SubscriptionLifetime::Session;
    ids_.push_back(bus_->subscribe<MeshLoadFailedStatusEvent>(
        [](MeshLoadFailedStatusEvent& e) {
            const QString path = e.filePath;
            const QString reason = e.reason;
            QTimer::singleShot(0, qApp, [path, reason] { showLoadFailure(path, reason); });
        },
        session));
    // Uploads run by themselves once a scan is opened: a failure the network
    // or the server caused is shown, and Retry sends the same upload again.
    ids_.push_back(bus_->subscribe<MeshUploadRequestedEvent>(
        [this](MeshUploadRequestedEvent& e) { uploads_[uploadKey(e.fileName, e.patientId)] = e; }, session));
    ids_.push_back(bus_->subscribe<MeshUploadProgressEvent>(
        [this](MeshUploadProgressEvent& e) {
            // Renewed at every tenth only: a banner per network packet would flicker.
            const int tenth = std::clamp(e.progressPercent, 0, 100) / 10;
            const auto shown = shownTenths_.find(e.fileName);
            if (shown != shownTenths_.end() && shown->second >= tenth)
                return;
            shownTenths_[e.fileName] = tenth;
            bus_->publish(OverlayHintRequestedEvent {Lang::tr("sys_cloud_upload_progress")
                                                         .arg(QString::fromStdString(e.fileName))
                                                         .arg(std::clamp(e.progressPercent, 0, 100))
                                                         .toStdString(),
                kUploadHintMs});
        },
        session));
    ids_.push_back(bus_->subscribe<MeshUploadedEvent>(
        [this](MeshUploadedEvent& e) {
            shownTenths_.erase(e.fileName);
            const auto found = uploads_.find(uploadKey(e.fileName, e.patientId));
            if (found == uploads_.end())
                return;
            const MeshUploadRequestedEvent request = found->second;
            uploads_.erase(found);
            const QString name = QString::fromStdString(request.fileName);
            if (e.success) {
                bus_->publish(OverlayHintRequestedEvent {
                    Lang::tr("sys_cloud_upload_done").arg(name).toStdString(), kSavedHintMs});
                return;
            }
            if (!e.canRetry) {
                // Trying again would meet the same refusal: the reason is told, nothing asked.
                bus_->publish(OverlayHintRequestedEvent {
                    Lang::tr("sys_cloud_upload_refused").arg(name, QString::fromStdString(e.errorMessage)).toStdString(),
                    kUploadHintMs});
                return;
            }
            const QString reason = QString::fromStdString(e.errorMessage);
            QTimer::singleShot(0, qApp, [bus = bus_, request, reason] {
                const bool retry = ortivex::ui::DialogProvider::instance().confirm(QApplication::activeWindow(),
                    Lang::tr("sys_cloud_upload_failed_title"),
                    Lang::tr("sys_cloud_upload_failed_message")
                        .arg(QString::fromStdString(request.fileName), reason),
                    Lang::tr("common_retry"), Lang::tr("sys_cloud_upload_failed_later"));
                if (retry)
                    bus->publish(request);
            });
        },
        session));
    EventBus* target = bus_;
    const auto sayWritten = [target](const QString& path) {
        const QString where = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        target->publish(
            OverlayHintRequestedEvent {Lang::tr("sys_file_saved_to").arg(where).toStdString(), kSavedHintMs});
    };
    ids_.push_back(bus_->subscribe<ModelExportFinishedEvent>(
        [sayWritten](ModelExportFinishedEvent& e) {
            if (e.success)
                sayWritten(QString::fromStdString(e.filePath));
        },
        session));
    ids_.push_back(bus_->subscribe<MeshQuickSavedEvent>(
        [sayWritten](MeshQuickSavedEvent& e) { sayWritten(e.filePath); }, session));
    ids_.push_back(bus_->subscribe<HelmetExportFinishedEvent>(
        [sayWritten](HelmetExportFinishedEvent& e) {
            if (e.ok)
                sayWritten(QString::fromStdString(e.path));
        },
        session));
}

FileOutcomeNotices::~FileOutcomeNotices()
{
    if (!bus_)
        return;
    for (std::uint64_t id : ids_)
        bus_->unsubscribe(id);
}

} // namespace application
