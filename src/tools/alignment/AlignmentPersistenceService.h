#pragma once

#include <array>
#include <memory>
#include <string>

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CommandManager;
class EventBus;
class HeadAlignmentHandler;
class ICommand;
class IMeshModule;
class QWidget;
class IToolLookup;
class ToolManager;
class VtkWidget;
class vtkMatrix4x4;
class vtkPolyData;
struct HeadAlignmentHistoryLoadedEvent;

/// Keeps the alignment history of the head workspaces beyond the running
/// program: saves it to a file the user chooses, autosaves it after every
/// alignment operation ("alignment_autosave.json" in the writable
/// application-data directory), loads and replays a history file, and puts a
/// freshly loaded scan into the stored alignment when the backend delivers
/// its history (HeadAlignmentHistoryLoadedEvent): by replaying the
/// operations, by applying the stored final matrix as one undo step, or, for
/// a scan stored already aligned, by only placing the markers again.
///
/// One per application run; re-bound to each opened workspace with
/// setDependencies and subscribeToEvents. When the workspace is torn down
/// (WorkspaceTeardownEvent, or releaseWorkspace) the service lets go of all
/// its collaborators, and a viewport deleted without that notice is never
/// reached either: until the next workspace binds it, every call does
/// nothing. Dialogs go through ortivex::ui::DialogProvider. Main thread only.
class AlignmentPersistenceService : public QObject {
    Q_OBJECT
public:
    explicit AlignmentPersistenceService(QObject* parent = nullptr);

    /// The operation types written to and read from a history.
    static const QStringList& historyCommandTypes();
    /// The array a full replay executes (see alignmenthistory::normalise).
    static QJsonArray normaliseHistory(const QJsonArray& history);
    /// Path of the autosave file; its directory is not created here.
    static QString autoSavePath();

    /// The open workspace's collaborators (not owned; any may be null). The
    /// tool lookup is the workspace's tool container (head alignment: tool 13).
    void setDependencies(CommandManager* commandManager, IMeshModule* meshModule, VtkWidget* viewport,
                         IToolLookup* toolContainer, ToolManager* toolManager);
    /// Subscribes (workspace lifetime) to the workspace name, the import
    /// centring, completed alignment operations (autosave), backend
    /// histories and the workspace's teardown (releaseWorkspace). Null does
    /// nothing.
    void subscribeToEvents(EventBus* bus);
    /// Forgets the workspace's collaborators (as setDependencies with nulls).
    void releaseWorkspace();

    /// Replays `history` after normalising it (which becomes the base
    /// history), each entry as a command outside the undo history; the
    /// alignment is recomputed from the replayed markers.
    void replayHistory(const QJsonArray& history);
    /// Places the recorded markers, applies `finalMatrix` and re-centres on
    /// the ears, as one undo step; falls back to replayHistory when a piece
    /// is missing or the matrix cannot be applied.
    void applyHistoryDirect(const QJsonArray& history, vtkMatrix4x4* finalMatrix);
    /// For a scan stored already aligned: each recorded marker mapped by
    /// `finalMatrix` (plus the import centring) is placed on the nearest scan
    /// point within 25 mm; farther ones are left out.
    void restoreMarkersOnAlignedMesh(const QJsonArray& history, vtkMatrix4x4* finalMatrix);
    /// Reaction to a history from the backend (see the class comment).
    void onHistoryLoaded(const HeadAlignmentHistoryLoadedEvent& event);

    /// The polydata of the scene mesh "default", or null.
    vtkPolyData* defaultMeshPolyData() const;

    const std::string& workspaceName() const { return workspaceName_; }

public slots:
    void saveToFile(QWidget* parent = nullptr);
    void loadFromFile(QWidget* parent = nullptr);
    void autoSave();

private:
    void executeSilently(std::unique_ptr<ICommand> command);
    void activateHeadAlignmentTool();
    void finishReplay();

    CommandManager* m_commandManager = nullptr;
    IMeshModule* m_meshModule = nullptr;
    QPointer<VtkWidget> m_viewport; ///< null once the workspace's viewport is deleted
    IToolLookup* m_toolContainer = nullptr;
    HeadAlignmentHandler* headAlignmentTool() const;
    ToolManager* m_toolManager = nullptr;
    EventBus* m_bus = nullptr;
    std::string workspaceName_;
    std::array<double, 3> importCentring_{0.0, 0.0, 0.0};
};
