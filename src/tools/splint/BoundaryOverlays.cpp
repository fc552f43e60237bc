/*
 * Turns boundary rings and picked points into VTK line and sphere actors. A ring first becomes a
 * polyline, either closed or just one stretch, which makeLineActor then wraps with mapper, colour
 * and width. Null passes down that chain, so a caller can nest the calls and test only the actor.
 * No state is kept between calls, and the polylines hold their own copies of the coordinates.
 */
#include "tools/splint/BoundaryOverlays.h"

#include "tools/splint/geometry/SplintBridgeGeometry.h"
#include "tools/splint/geometry/SplintFlareGeometry.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>

#include <vector>

namespace splint {

namespace {

// All ring points go in, so point ids equal ring indices and the ids in order can be used
// unchanged; they are not range-checked here.
vtkSmartPointer<vtkPolyData> overlayPolylineThrough(
    const BoundaryRing& loop, const std::vector<vtkIdType>& order)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const RingPoint& p : loop.points)
        points->InsertNextPoint(p.data());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // The cell's size is declared first, so exactly that many InsertCellPoint calls must follow.
    lines->InsertNextCell(static_cast<vtkIdType>(order.size()));
    for (vtkIdType id : order)
        lines->InsertCellPoint(id);
    auto polyline = vtkSmartPointer<vtkPolyData>::New();
    polyline->SetPoints(points);
    polyline->SetLines(lines);
    return polyline;
}

} // namespace

vtkSmartPointer<vtkPolyData> makeClosedLoopPolyline(const BoundaryRing& loop)
{
    const auto n = static_cast<vtkIdType>(loop.points.size());
    if (n < 2)
        return nullptr;
    std::vector<vtkIdType> order;
    for (vtkIdType i = 0; i < n; ++i)
        order.push_back(i);
    // Repeating id 0 closes the line without duplicating a point: 4 points give 0 1 2 3 0.
    order.push_back(0);
    return overlayPolylineThrough(loop, order);
}

vtkSmartPointer<vtkPolyData> makeArcPolyline(
    const BoundaryRing& loop, vtkIdType start, vtkIdType end, bool forward)
{
    const std::vector<vtkIdType> order = arcVertexIndices(loop.points, start, end, forward);
    if (order.size() < 2)
        return nullptr;
    // Only the arc's own points go in, in walk order.
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(static_cast<vtkIdType>(order.size()));
    for (std::size_t k = 0; k < order.size(); ++k) {
        points->InsertNextPoint(loop.points[static_cast<std::size_t>(order[k])].data());
        // Ids count positions in the new point list, not ring indices: an order of 5, 6, 0 is
        // stored as 0, 1, 2.
        lines->InsertCellPoint(static_cast<vtkIdType>(k));
    }
    auto polyline = vtkSmartPointer<vtkPolyData>::New();
    polyline->SetPoints(points);
    polyline->SetLines(lines);
    return polyline;
}

vtkSmartPointer<vtkActor> makeLineActor(vtkPolyData* polyline, const OverlayColour& colour, double width)
{
    if (!polyline)
        return nullptr;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyline);
    // Negative offsets pull the line towards the camera in depth only; its coordinates stay
    // unchanged.
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    actor->GetProperty()->SetLineWidth(static_cast<float>(width));
    actor->PickableOff();
    return actor;
}

vtkSmartPointer<vtkActor> makeSphereMarker(
    const std::array<double, 3>& centre, const OverlayColour& colour, double radius)
{
    // Written as a negation so that a NaN radius is rejected too.
    if (!(radius > 0.0))
        return nullptr;
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(centre[0], centre[1], centre[2]);
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(16);
    sphere->SetPhiResolution(12);
    // SetInputData makes no pipeline connection, so the source must run before its output is
    // taken.
    sphere->Update();
    vtkPolyData* output = sphere->GetOutput();
    if (!output || output->GetNumberOfPoints() == 0)
        return nullptr;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(output);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    actor->PickableOff();
    return actor;
}

} // namespace splint
