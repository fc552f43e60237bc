#pragma once

#include <array>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class MarkerHandler;
class vtkActor;
class vtkCellPicker;
class vtkPolyData;
class vtkRenderer;

/// Shared rules of the marker-loop tools (crop, region selection, region
/// push, defeature): numbering, closing radius, insertion on a closed loop,
/// picking a marker and drawing the selected cells. Millimetres; main thread.
namespace loopedit {

using Point = std::array<double, 3>;

/// A click closes an open loop of 3 or more markers within this factor of
/// the first marker's nearest spacing; the closing preview shows from 1.5 x that.
constexpr double kCloseRadiusFactor = 0.6;
constexpr double kPreviewRadiusFactor = 0.6 * 1.5;

double distance(const Point& a, const Point& b);
/// Smallest distance from the first centre to any other (infinity for fewer than two).
double firstMarkerSpacing(const std::vector<Point>& centres);
/// Whether `p` lies within `factor` x firstMarkerSpacing of the first centre.
bool nearFirstMarker(const std::vector<Point>& centres, const Point& p, double factor);
/// Distance from p to segment ab (parameter clamped to [0, 1]; a zero-length
/// segment counts from a); `t` receives the clamped parameter when set.
double distanceToSegment(const Point& p, const Point& a, const Point& b, double* t = nullptr);
/// Insert index for `p` on a closed loop: k of the nearest segment
/// C(k-1) -> C(k mod n), k = 1..n (the first minimum wins); n when n < 2.
int closedLoopInsertIndex(const Point& p, const std::vector<Point>& centres);
/// Insert index for `p` on an open line: 0 before the first marker, n after
/// the last, else between the ends of the nearest segment; n when n <= 1.
int openLineInsertIndex(const Point& p, const std::vector<Point>& centres);

/// The actor of marker `id`, or null.
vtkActor* markerActor(const MarkerHandler& markers, int id);
/// Id of the marker whose actor is picked at display (x, y), or -1. The
/// picker is created on first use and picks from the markers' actors only.
int pickMarker(vtkSmartPointer<vtkCellPicker>& picker, const MarkerHandler& markers, double x, double y,
               vtkRenderer* renderer);
/// Removes every marker (ids 0 up to the largest), removing their actors
/// from `renderer` first when one is given.
void removeAllMarkers(MarkerHandler& markers, vtkRenderer* renderer);

/// Removes `actors` from `renderer` (when given) and empties the list.
void removeOverlays(std::vector<vtkSmartPointer<vtkActor>>& actors, vtkRenderer* renderer);

/// A translucent, unpickable blue overlay of `cells` of `mesh`; null for no cells.
vtkSmartPointer<vtkActor> makeCellOverlay(vtkPolyData* mesh, const std::vector<vtkIdType>& cells, double opacity);

} // namespace loopedit
