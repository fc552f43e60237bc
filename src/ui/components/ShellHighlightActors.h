#pragma once

#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include <vector>

class vtkPolyData;

namespace mesh {
struct ShellAnalysis;
}

/// One coloured, partly transparent actor per shell of `report`, in report
/// order (largest shell first), for showing the shells while the repair
/// dialog is open and the scan is dimmed. Each shell is extracted from `mesh`
/// by its region id; shells that come out without cells are skipped.
///
/// The largest shell is drawn light blue and very transparent so the shells
/// beside or inside it stay visible; a shell enclosed in the largest one is
/// red, any other shell orange-yellow, both nearly opaque.
///
/// Returns no actors for a null mesh. The caller owns the actors and adds them
/// to its renderer. Main thread (actors are created, not rendered).
std::vector<vtkSmartPointer<vtkActor>> buildShellHighlightActors(vtkPolyData* mesh, const mesh::ShellAnalysis& report);
