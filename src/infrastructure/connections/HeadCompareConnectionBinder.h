#pragma once

#include <QString>

#include <vtkSmartPointer.h>

#include <functional>

class EventBus;
class HeadCompareStepTool;
class QObject;
class WorkspaceTemplate;
class vtkPolyData;
struct GlobalContext;

namespace infrastructure::connections {

/// The workspace's mesh adoption, as the comparison step uses it. Each
/// function yields null while the workspace has no adoption service.
struct HeadCompareMeshAdoption {
    /// A centred and aligned copy of a scan, as adoption would place it; the
    /// scene is not touched.
    std::function<vtkSmartPointer<vtkPolyData>(vtkSmartPointer<vtkPolyData>)> prepare;
    /// Makes the scan (named `name`) the workspace's scene scan; returns the adopted mesh.
    std::function<vtkSmartPointer<vtkPolyData>(const QString& name, vtkSmartPointer<vtkPolyData>)> adopt;
};

/// Joins the head analysis workspace's comparison step to the workspace.
struct HeadCompareConnectionBinder {
    /// Builds the panel's page with the current patient id (from the file
    /// manager of `context`) and follows the workspace's dark mode. On every
    /// entry into the "head_compare" step: a panel waiting for its scan to
    /// come back from the tools gets the scene scan "default"; otherwise the
    /// scene scan goes into the first panel (named after the file that
    /// `currentScanPath` names, else "Head model") unless a panel already
    /// shows it, and in a training case the comparison sample goes into the
    /// second panel. Installs on the comparison workspace: the photo capture
    /// page's manual photos, the mesh adopter (`adoption`; a name's query
    /// part is cut, and a cloud scan's alignment history is asked for) and,
    /// with `openFile`, the tool-session handler (opens the scan file in the
    /// workspace, resets capture and slices and goes to "head_align").
    /// Nothing without a panel. `connectionContext` (default: the panel) ends
    /// the step connection. Main thread.
    static void bind(HeadCompareStepTool* panel, EventBus* bus, WorkspaceTemplate* workspace,
        GlobalContext* context, HeadCompareMeshAdoption adoption, std::function<QString()> currentScanPath,
        QObject* connectionContext, std::function<void(const QString&)> openFile);
};

} // namespace infrastructure::connections
