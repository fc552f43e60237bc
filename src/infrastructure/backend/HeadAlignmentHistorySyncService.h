#pragma once

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class CommandManager;
class EventBus;
class FileManager;

/// Keeps the open scan's alignment history in step with the history store
/// (HeadAlignmentHistoryManager), through bus requests only: a loaded mesh
/// file asks for its stored history (HeadAlignmentHistoryFetchRequestedEvent,
/// answered by HeadAlignmentHistoryLoadedEvent, which the alignment tools
/// replay), and leaving the head alignment step
/// (HeadAlignmentPersistRequestedEvent) asks to store the command history's
/// alignment operations (HeadAlignmentHistorySaveRequestedEvent).
///
/// Stand-in until the backend client exists: the scan is known by its file
/// name only (no record id, no patient), and the whole alignment history is
/// stored as it stands, without a composed final matrix.
/// Threading: main thread.
class HeadAlignmentHistorySyncService : public QObject {
    Q_OBJECT
public:
    HeadAlignmentHistorySyncService(EventBus* bus, QObject* parent);
    ~HeadAlignmentHistorySyncService() override;

    /// The open workspace's services (not owned; may be null); listens to
    /// the file manager's loads from now on, instead of the previous one's.
    void setFileManager(CommandManager* commandManager, FileManager* fileManager);
    /// Subscribes (workspace lifetime) to the persist request and the
    /// workspace teardown, which forgets the workspace's services.
    void subscribeToEvents();

    /// Asks for the stored history of the mesh file at `filePath`.
    void onFileLoaded(const std::string& filePath);
    /// Asks to store the current alignment history of the open scan; nothing
    /// without a scan, a command manager or an alignment operation.
    void requestSave();

    /// The scan's mesh key: the file name without its suffix, reduced to
    /// letters, digits, "-", "." and "_" (spaces become "_"), "mesh" when
    /// nothing is left, followed by ".vtp". A URL's query is cut off first.
    static std::string meshKeyForPath(const std::string& path);

    const std::string& meshKey() const { return meshKey_; }

private:
    EventBus* m_bus = nullptr;
    CommandManager* m_commandManager = nullptr;
    FileManager* m_fileManager = nullptr;
    QMetaObject::Connection fileLoadedConnection_;
    std::vector<std::uint64_t> subscriptions_;
    std::string meshKey_;
};
