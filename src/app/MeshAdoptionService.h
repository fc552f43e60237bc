#pragma once

#include <QString>

#include <array>
#include <functional>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class CommandFactory;
class CommandManager;
class IMeshModule;
class ToolContainer;
class ToolManager;
class VtkWidget;

/// Makes a loaded or downloaded scan the workspace's working mesh ("default"),
/// or prepares a scan for side-by-side use.
///
/// Adoption clears what belonged to the previous scan (head markers, every
/// undo and redo step with its alignment history, head layers, head slices,
/// the previous "default" mesh), centres the scan's
/// bounding box on the origin, stores and styles it, runs the workspace's
/// import alignment outside the undo history, rebuilds the body preview and
/// frames the camera. Each step whose collaborator is missing is skipped;
/// with the history locked the alignment is skipped (the command manager
/// reports "executeCommandSilently" / "ALIGNMENT") and adoption goes on.
///
/// One per open workspace, created by the workspace bootstrap after the tool
/// container; collaborators are not owned. Main thread only: published
/// events reach their main-thread subscribers inside the call.
class MeshAdoptionService {
public:
    using WorkspaceNameFn = std::function<QString()>;

    MeshAdoptionService(IMeshModule* meshModule, VtkWidget* vtkWidget, CommandManager* commandManager,
                        CommandFactory* commandFactory, ToolManager* toolManager, ToolContainer* toolContainer,
                        WorkspaceNameFn workspaceName);

    /// Adopts `scan` (must not be null; the caller checks) and returns the
    /// polydata of the scene's "default" mesh afterwards (null when none).
    /// The scan itself is not changed.
    vtkSmartPointer<vtkPolyData> adoptMesh(vtkSmartPointer<vtkPolyData> scan);
    /// A new deep copy of `scan`, centred and aligned as adoption would do it;
    /// null for null. Publishes nothing and touches neither scene nor tools.
    vtkSmartPointer<vtkPolyData> prepareImportedMesh(vtkSmartPointer<vtkPolyData> scan) const;

    /// Translation (mm) that the last adoption applied; zero before the first.
    const std::array<double, 3>& lastCenteringOffset() const { return lastCenteringOffset_; }

private:
    QString currentWorkspaceName() const;
    void clearHeadMarkers();
    void forgetPreviousScanHistory();
    void clearHeadLayers();
    void clearHeadSlices();
    void removePreviousMesh();
    void showAdoptedMesh();
    void runImportAlignment(const QString& workspaceName);
    void updateBodyPreview(const QString& workspaceName);
    void render();

    IMeshModule* meshModule_ = nullptr;
    VtkWidget* vtkWidget_ = nullptr;
    CommandManager* commandManager_ = nullptr;
    CommandFactory* commandFactory_ = nullptr;
    ToolManager* toolManager_ = nullptr;
    ToolContainer* toolContainer_ = nullptr;
    WorkspaceNameFn workspaceName_;
    std::array<double, 3> lastCenteringOffset_{0.0, 0.0, 0.0};
};
