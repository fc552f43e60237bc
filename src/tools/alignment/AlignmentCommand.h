#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "core/ICommand.h"

class AlignmentHandler;

/// The import alignment of a scan as a command: turns the live polydata onto
/// its principal axes through the alignment tool.
///
/// `execute` snapshots the mesh, activates the handler (which stays active;
/// the caller deactivates it), aligns the mesh in place when the handler then
/// reports itself active, snapshots the result and marks the command
/// executed; it records in the history only after that. Undo and redo copy
/// the snapshots back into the live polydata (same object, marked modified).
/// Nothing happens without a handler or a mesh.
///
/// Owns its two snapshots; the handler is not owned and must outlive
/// `execute`. Main thread only.
class AlignmentCommand : public ICommand {
public:
    AlignmentCommand(AlignmentHandler* handler, vtkSmartPointer<vtkPolyData> mesh);

    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return executed; }
    std::string typeId() const override { return "ALIGNMENT"; }

    AlignmentHandler* handler = nullptr;
    vtkSmartPointer<vtkPolyData> mesh;   ///< the live polydata, changed in place
    vtkSmartPointer<vtkPolyData> before; ///< taken by execute before the change
    vtkSmartPointer<vtkPolyData> after;  ///< taken by execute after the change
    bool executed = false;
};
