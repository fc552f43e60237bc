/*
 * Helpers for editing a loop or line through its markers. Some work on plain centre points and
 * find distances or the index where a new marker belongs; the others work on scene objects, to
 * pick markers, remove them or build a cell overlay. Nothing is kept between calls: the picker,
 * marker handler and actor lists belong to the caller.
 */
#include "tools/region/LoopMarkerEditing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkExtractCells.h>
#include <vtkGeometryFilter.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"

namespace loopedit {

double distance(const Point& a, const Point& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Distance from the first centre to its nearest other one, whichever that is in the order;
// infinity with fewer than two centres.
double firstMarkerSpacing(const std::vector<Point>& centres)
{
    double spacing = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < centres.size(); ++i)
        spacing = std::min(spacing, distance(centres[0], centres[i]));
    return spacing;
}

bool nearFirstMarker(const std::vector<Point>& centres, const Point& p, double factor)
{
    // The size test also keeps out the infinite spacing of a single marker, which would make every
    // point count as near. With factor 0.5 and the nearest marker 10 away, points up to 5 away
    // pass.
    return centres.size() >= 2 && distance(p, centres[0]) <= factor * firstMarkerSpacing(centres);
}

double distanceToSegment(const Point& p, const Point& a, const Point& b, double* tOut)
{
    const Point ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = 0.0;
    // Coinciding ends keep t at 0, which avoids a division by zero and gives the distance to `a`.
    // A projection at 1.4 is clamped to 1 and measured to `b`.
    if (length2 > 0.0)
        t = std::clamp(((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / length2, 0.0, 1.0);
    if (tOut)
        *tOut = t;
    return distance(p, Point{a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]});
}

int closedLoopInsertIndex(const Point& p, const std::vector<Point>& centres)
{
    const int n = static_cast<int>(centres.size());
    if (n < 2)
        return n;
    int best = 1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Edge k runs from centre k-1 to centre k, so k is itself the insert index. The last edge
    // wraps to centre 0: with four corners, a point nearest the edge from 3 to 0 gives 4, an
    // append. Ties keep the earlier edge.
    for (int k = 1; k <= n; ++k) {
        const double d = distanceToSegment(p, centres[static_cast<std::size_t>(k - 1)],
                                           centres[static_cast<std::size_t>(k % n)]);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

int openLineInsertIndex(const Point& p, const std::vector<Point>& centres)
{
    const int n = static_cast<int>(centres.size());
    if (n <= 1)
        return n;
    int best = 0;
    double bestT = 0.0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int v = 0; v + 1 < n; ++v) {
        double t = 0.0;
        const double d = distanceToSegment(p, centres[static_cast<std::size_t>(v)],
                                           centres[static_cast<std::size_t>(v + 1)], &t);
        if (d < bestDistance) {
            bestDistance = d;
            best = v;
            bestT = t;
        }
    }
    // Only the two free ends can extend the line. With markers at x = 0, 10 and 20, a point at -3
    // gives 0, one at 12 gives 2 and one at 25 gives 3.
    if (best == 0 && bestT <= 0.0)
        return 0;
    if (best == n - 2 && bestT >= 1.0)
        return n;
    return best + 1;
}

vtkActor* markerActor(const MarkerHandler& markers, int id)
{
    auto it = markers.markers.find(id);
    if (it == markers.markers.end() || !it->second || !it->second->mesh)
        return nullptr;
    return it->second->mesh->actor;
}

int pickMarker(vtkSmartPointer<vtkCellPicker>& picker, const MarkerHandler& markers, double x, double y,
               vtkRenderer* renderer)
{
    if (!renderer || markers.markers.empty())
        return -1;
    if (!picker)
        picker = vtkSmartPointer<vtkCellPicker>::New();
    // The picker is reused between calls, so actors listed by an earlier pick have to be cleared
    // first.
    picker->InitializePickList();
    for (const auto& [id, marker] : markers.markers) {
        if (vtkActor* actor = markerActor(markers, id))
            picker->AddPickList(actor);
    }
    picker->PickFromListOn();
    if (!picker->Pick(x, y, 0.0, renderer))
        return -1;
    vtkActor* picked = picker->GetActor();
    for (const auto& [id, marker] : markers.markers) {
        // Without the test on `picked`, a marker that has no actor would match a null pick.
        if (picked && markerActor(markers, id) == picked)
            return id;
    }
    return -1;
}

void removeAllMarkers(MarkerHandler& markers, vtkRenderer* renderer)
{
    // Actors leave the view first, while the handler's entries still lead to them.
    if (renderer) {
        for (const auto& [id, marker] : markers.markers) {
            if (vtkActor* actor = markerActor(markers, id))
                renderer->RemoveActor(actor);
        }
    }
    // Read before the loop, so the bound does not depend on what removeMarker does to the map.
    // Gaps in the ids are passed to removeMarker too, as is id 0 when the map is empty.
    const int highest = markers.markers.empty() ? 0 : markers.markers.rbegin()->first;
    for (int id = 0; id <= highest; ++id)
        markers.removeMarker(id);
}

void removeOverlays(std::vector<vtkSmartPointer<vtkActor>>& actors, vtkRenderer* renderer)
{
    if (renderer) {
        for (auto& actor : actors)
            renderer->RemoveActor(actor);
    }
    actors.clear();
}

// The caller has to add the returned actor to a renderer; null means there was nothing to show.
vtkSmartPointer<vtkActor> makeCellOverlay(vtkPolyData* mesh, const std::vector<vtkIdType>& cells, double opacity)
{
    if (!mesh || cells.empty())
        return nullptr;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    ids->SetNumberOfIds(static_cast<vtkIdType>(cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i)
        ids->SetId(static_cast<vtkIdType>(i), cells[i]);
    auto extract = vtkSmartPointer<vtkExtractCells>::New();
    extract->SetInputData(mesh);
    extract->SetCellList(ids);
    auto surface = vtkSmartPointer<vtkGeometryFilter>::New();
    surface->SetInputConnection(extract->GetOutputPort());
    surface->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // The port connection keeps the local filters alive with the mapper, so a later change to
    // `mesh` can show up in the overlay.
    mapper->SetInputConnection(surface->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.23, 0.51, 0.96);
    actor->GetProperty()->SetOpacity(opacity);
    // The overlay coincides with the mesh surface and would otherwise catch picks meant for it.
    actor->PickableOff();
    return actor;
}

} // namespace loopedit
