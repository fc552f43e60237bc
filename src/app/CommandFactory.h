#pragma once

#include <memory>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "tools/alignment/AlignmentCommand.h"

class AlignmentHandler;

/// Creates the commands of the workspace's own services. Stateless; one per
/// open workspace, owned by the workspace runtime and reachable through the
/// GlobalContext. Main thread only.
class CommandFactory {
public:
    /// Command kinds this factory makes.
    enum Kind : int {
        Alignment = 0, ///< AlignmentCommand
    };

    /// A new, not yet executed AlignmentCommand on `polyData` and `handler`
    /// for kind 0; null for any other kind or a null polydata.
    std::unique_ptr<AlignmentCommand> createCommand(int kind, vtkSmartPointer<vtkPolyData> polyData,
                                                    AlignmentHandler* handler) const;
};
