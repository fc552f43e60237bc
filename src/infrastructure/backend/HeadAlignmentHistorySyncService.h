#pragma once

#include <QJsonArray>
#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class CommandManager;
class EventBus;
class FileManager;

/// Keeps the open scan's alignment history in step with the backend's
/// history store (HeadAlignmentHistoryManager), through bus requests only.
///
/// It tracks the open scan: its mesh key (meshKeyForPath), its upload record
/// id and its patient, from the file manager's loads, MeshUploadedEvent,
/// MeshDownloadedEvent and CurrentPatientChangedEvent. A loaded mesh file
/// asks for its stored history (HeadAlignmentHistoryFetchRequestedEvent,
/// answered by HeadAlignmentHistoryLoadedEvent, which the alignment tools
/// replay). Leaving the head alignment step
/// (HeadAlignmentPersistRequestedEvent) condenses the command history into
/// the newest marker of each type 0 to 5 and the alignment that matters (the
/// newest one that is not the identity, else the newest), with the matrix the
/// whole history composes to, and asks to store that
/// (HeadAlignmentHistorySaveRequestedEvent). A history that was only loaded,
/// with nothing done since, is not stored again.
/// Threading: main thread.
class HeadAlignmentHistorySyncService : public QObject {
    Q_OBJECT
public:
    HeadAlignmentHistorySyncService(EventBus* bus, QObject* parent);
    ~HeadAlignmentHistorySyncService() override;

    /// The open workspace's services (not owned; may be null); listens to
    /// the file manager's loads from now on, instead of the previous one's.
    void setFileManager(CommandManager* commandManager, FileManager* fileManager);
    /// Subscribes (workspace lifetime) to the current patient, uploads,
    /// downloads, the persist request and the workspace teardown, which
    /// forgets the workspace's services; those of an earlier call are ended.
    void subscribeToEvents();

    /// Adopts the mesh file at `filePath` as the open scan and asks for its history.
    void onFileLoaded(const std::string& filePath);
    /// Asks to store the alignment history of the scan `meshKey`; nothing
    /// without a command manager or an alignment operation since the load.
    void requestSave(const std::string& meshKey, const std::string& patientId);

    /// The scan's mesh key: the file name without its last suffix, Turkish
    /// and common accented Latin letters folded to ASCII, spaces as "_", then
    /// only letters, digits, "-", "." and "_" kept; "mesh" when nothing is
    /// left; followed by ".vtp". A URL's query is cut off first.
    static std::string meshKeyForPath(const std::string& path);

    /// The 4x4 transform (16 numbers, row by row) that the history's
    /// translations, rotations (degrees, about an axis through a centre) and
    /// applied alignments compose to, oldest first; other entries are skipped.
    static QJsonArray composeFinalTransform(const QJsonArray& entries);

    const std::string& meshKey() const { return meshKey_; }
    const std::string& meshUuid() const { return meshUuid_; }
    const std::string& meshPatientId() const { return meshPatientId_; }

private:
    void persist();

    EventBus* m_bus = nullptr;
    CommandManager* m_commandManager = nullptr;
    FileManager* m_fileManager = nullptr;
    QMetaObject::Connection fileLoadedConnection_;
    std::vector<std::uint64_t> subscriptions_;
    std::string currentPatientId_;
    std::string meshUuid_;
    std::string meshKey_;
    std::string meshPatientId_;
};
