#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class EventBus;
class UserManager;
struct HeadAlignmentHistoryFetchRequestedEvent;
struct HeadAlignmentHistorySaveRequestedEvent;

/// Reads and writes the alignment histories of head scans.
///
/// Stand-in until the backend client exists: the histories are kept in a
/// local folder (`folder`, by default "alignment_histories" in the
/// application-data folder), one file per mesh key, written through the
/// atomic file write. A fetch request is answered with exactly one
/// HeadAlignmentHistoryLoadedEvent on the next turn of the event loop, as a
/// network reply would be: found, not found, or failed (unreadable file). A
/// save that cannot be written keeps the stored file and is announced in the
/// viewport's banner. Threading: main thread.
class HeadAlignmentHistoryManager : public QObject {
    Q_OBJECT
public:
    HeadAlignmentHistoryManager(EventBus* bus, UserManager* users, QObject* parent);
    /// Ends the subscriptions (the bus outlives the manager).
    ~HeadAlignmentHistoryManager() override;

    /// Subscribes (workspace lifetime) to the fetch and save requests.
    void subscribeToEvents();

    /// The folder of the stored histories.
    QString folder() const { return folder_; }
    void setFolder(const QString& folder) { folder_ = folder; }

    /// Stores a history; false (and the old file kept) when it cannot be written.
    bool saveHistory(const HeadAlignmentHistorySaveRequestedEvent& request);
    /// Answers `request` (queued, see the class comment).
    void fetchHistory(const HeadAlignmentHistoryFetchRequestedEvent& request);

private:
    /// The file of a mesh key; empty for a key that is not a plain file name.
    QString fileFor(const std::string& meshKey) const;

    EventBus* m_bus = nullptr;
    UserManager* m_users = nullptr;
    QString folder_;
    std::vector<std::uint64_t> subscriptions_;
};
