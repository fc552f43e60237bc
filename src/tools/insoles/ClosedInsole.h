#pragma once

#include <vtkSmartPointer.h>

class IInsolesShellCreatorService;
class vtkPolyData;

namespace insoles {

/// The solid insole as one closed surface: the cut plantar surface `sole` as
/// its top, joined along its open edges to the walls and flat base that
/// `service` builds under it. The walls are built unsubdivided so that their
/// top rim uses exactly the sole's edge points; coincident points are merged
/// and the faces oriented consistently outward.
///
/// Null when no shell can be built (a null, empty or closed sole) and when
/// the service refuses the sole (see InsolesShellCreatorService). `sole` is
/// only read. Main thread or any one thread; no shared state.
vtkSmartPointer<vtkPolyData> closedInsole(vtkPolyData* sole, const IInsolesShellCreatorService& service);

} // namespace insoles
