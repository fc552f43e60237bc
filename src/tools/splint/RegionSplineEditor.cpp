/*
 * Generates closed region curves on a mesh, lets their control points be moved through sphere
 * markers, and finds the mesh points the curves enclose. splines_ is the shared state: generate
 * fills it, moveMarker edits it, and the drawing methods turn it into actors. Marker ids link the
 * control points to their actors and are given out anew by drawMarkers, so an id holds only until
 * the next call. collectEnclosedPointIds reads the curves alone and needs no renderer: it lays
 * them on the triangulated mesh as a barrier and flood-fills the cells on either side.
 */
#include "tools/splint/RegionSplineEditor.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/BoundaryLoops.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkKdTreePointLocator.h>
#include <vtkMapper.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkStaticPointLocator.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

using RegionPoint = std::array<double, 3>;

/// The curves' points laid onto `surface`, densified to at most `step` apart along each closed loop.
std::vector<RegionPoint> denseCurvePoints(
    const std::vector<RegionSpline>& splines, vtkPolyData* surface, double step)
{
    std::vector<RegionPoint> dense;
    for (const RegionSpline& spline : splines) {
        // A curve of two points or fewer encloses nothing and is left out.
        if (!spline.curve || spline.curve->GetNumberOfPoints() <= 2)
            continue;
        const geom::SurfaceCurve projected = geom::projectCurveToSurface(surface, spline.curve);
        if (!projected.points || projected.points->GetNumberOfPoints() <= 1)
            continue;
        const vtkIdType m = projected.points->GetNumberOfPoints();
        for (vtkIdType i = 0; i < m; ++i) {
            RegionPoint a {}, b {};
            projected.points->GetPoint(i, a.data());
            // The modulo joins the last point to the first, so the closing stretch is filled as
            // well.
            projected.points->GetPoint((i + 1) % m, b.data());
            dense.push_back(a);
            const double length = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1])
                + (b[2] - a[2]) * (b[2] - a[2]));
            // A segment of k steps gets k - 1 points in between: length 1.0 with step 0.25 gives k
            // = 4 and points at 0.25, 0.5 and 0.75. With k below 2 only the start point is added.
            // The step must be above zero.
            const int k = static_cast<int>(length / step);
            for (int j = 1; k > 1 && j < k; ++j) {
                const double t = static_cast<double>(j) / k;
                dense.push_back(
                    {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
            }
        }
    }
    return dense;
}

/// Per point of `mesh`: whether a dense curve point lies within `radius`.
std::vector<char> pointsNearCurves(vtkPolyData* mesh, const std::vector<RegionPoint>& dense, double radius)
{
    // The curve points go into a locator of their own, so each mesh point needs one nearest-point
    // query instead of a pass over the whole curve. `dense` must not be empty, or there would be
    // no nearest point to read; collectEnclosedPointIds checks this first.
    vtkNew<vtkPoints> densePoints;
    densePoints->SetDataTypeToDouble();
    for (const RegionPoint& p : dense)
        densePoints->InsertNextPoint(p.data());
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(densePoints);
    vtkNew<vtkKdTreePointLocator> locator;
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    std::vector<char> near(static_cast<std::size_t>(mesh->GetNumberOfPoints()), 0);
    const double r2 = radius * radius;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        mesh->GetPoint(i, p);
        densePoints->GetPoint(locator->FindClosestPoint(p), q);
        near[static_cast<std::size_t>(i)] = vtkMath::Distance2BetweenPoints(p, q) <= r2 ? 1 : 0;
    }
    return near;
}

/// Per point of `mesh`: whether it lies on an open border; `found` tells whether there is one.
std::vector<char> openEdgePoints(vtkPolyData* mesh, double edge, bool& found)
{
    std::vector<char> open(static_cast<std::size_t>(mesh->GetNumberOfPoints()), 0);
    vtkSmartPointer<vtkPolyData> borderEdges = geom::boundaryEdgePolyData(mesh);
    vtkPolyData* border = borderEdges;
    found = border->GetNumberOfPoints() > 0;
    if (!found)
        return open;
    vtkNew<vtkStaticPointLocator> locator;
    // The border polydata numbers its points on its own, so they are matched to mesh ids by
    // position. The match must lie within a tenth of an edge length: for an edge of 2 that is 0.2,
    // compared squared as 0.04.
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    const double tolerance2 = (0.1 * edge) * (0.1 * edge);
    for (vtkIdType i = 0; i < border->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        border->GetPoint(i, p);
        const vtkIdType nearest = locator->FindClosestPoint(p);
        if (nearest < 0)
            continue;
        mesh->GetPoint(nearest, q);
        if (vtkMath::Distance2BetweenPoints(p, q) <= tolerance2)
            open[static_cast<std::size_t>(nearest)] = 1;
    }
    return open;
}

} // namespace

RegionSplineEditor::RegionSplineEditor(EventBus* bus, IMeshModule* meshModule, VtkWidget* viewport)
    : bus_(bus)
    , meshModule_(meshModule)
    , viewport_(viewport)
{
}

RegionSplineEditor::RegionSplineEditor(EventBus* bus, IMeshModule* meshModule, vtkRenderer* renderer)
    : bus_(bus)
    , meshModule_(meshModule)
    , fixedRenderer_(renderer)
{
}

// The renderer holds its own references to the actors and would go on drawing them if they were
// not removed here.
RegionSplineEditor::~RegionSplineEditor()
{
    clearMarkers();
    clearCurveActors();
}

// A renderer given to the constructor wins; otherwise the viewport's scene layer supplies it. Null
// means that nothing is drawn, while the splines can still be generated and queried.
vtkRenderer* RegionSplineEditor::renderer() const
{
    if (fixedRenderer_)
        return fixedRenderer_;
    return viewport_ && viewport_->sceneLayer() ? viewport_->sceneLayer()->renderer() : nullptr;
}

void RegionSplineEditor::renderWindow() const
{
    if (vtkRenderer* r = renderer(); r && r->GetRenderWindow())
        r->GetRenderWindow()->Render();
}

void RegionSplineEditor::generate()
{
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh) {
        // Without a "default" mesh the first mesh of the scene stands in.
        MeshHandler* handler = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
        if (handler && !handler->meshes.empty())
            mesh = handler->meshes.begin()->second.get();
    }
    if (!mesh || !mesh->polyData)
        return;
    // Replaces the former splines, and with them any control points that were moved.
    splines_ = regionspline::generateRegionSplines(mesh->polyData, 0.0, 10.0);
    drawCurves();
    drawMarkers();
    // Published last, when curves and marker ids are in place, and also when the count is 0.
    if (bus_)
        bus_->publish(RegionSplinesGeneratedEvent {static_cast<int>(splines_.size())});
}

void RegionSplineEditor::drawCurves()
{
    clearCurveActors();
    if (vtkRenderer* r = renderer()) {
        for (const RegionSpline& spline : splines_) {
            if (!spline.curve)
                continue;
            vtkNew<vtkPolyDataMapper> mapper;
            mapper->SetInputData(spline.curve);
            // The two static calls change the setting for all mappers; the relative line offset
            // belongs to this mapper alone. Its negative value pulls the line towards the camera,
            // so the surface it lies on does not hide it.
            vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
            vtkMapper::SetResolveCoincidentTopologyPolygonOffsetParameters(1.0, 1.0);
            mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000, -66000);
            auto actor = vtkSmartPointer<vtkActor>::New();
            actor->SetMapper(mapper);
            actor->GetProperty()->SetColor(0.0, 1.0, 0.0);
            actor->GetProperty()->SetLineWidth(3.0f);
            curveActors_.push_back(actor);
            r->AddActor(actor);
        }
    }
    renderWindow();
}

void RegionSplineEditor::drawMarkers()
{
    clearMarkers();
    if (vtkRenderer* r = renderer()) {
        int counter = 0;
        // Taken by reference because the marker id is written back into the control point. Ids run
        // on across splines: with 3 and 4 control points the first gets 0 to 2 and the second 3 to
        // 6.
        for (RegionSpline& spline : splines_) {
            for (RegionControlPoint& point : spline.controlPoints) {
                vtkNew<vtkSphereSource> sphere;
                sphere->SetRadius(2.0);
                sphere->SetThetaResolution(16);
                sphere->SetPhiResolution(16);
                vtkNew<vtkPolyDataMapper> mapper;
                mapper->SetInputConnection(sphere->GetOutputPort());
                auto actor = vtkSmartPointer<vtkActor>::New();
                actor->SetMapper(mapper);
                actor->SetPosition(point.x, point.y, point.z);
                actor->GetProperty()->SetColor(1.0, 0.0, 0.0);
                actor->GetProperty()->SetOpacity(0.8);
                point.markerId = counter;
                markerActors_.push_back(actor);
                markerIdByActor_[actor.Get()] = counter;
                actorByMarkerId_[counter] = actor;
                r->AddActor(actor);
                ++counter;
            }
        }
    }
    renderWindow();
}

void RegionSplineEditor::clearMarkers()
{
    if (vtkRenderer* r = renderer())
        for (const auto& actor : markerActors_)
            r->RemoveActor(actor);
    markerActors_.clear();
    // The map is keyed by raw actor pointers, so it must be emptied with the actors; a new actor
    // could otherwise get the address of an old one and be taken for it.
    markerIdByActor_.clear();
    actorByMarkerId_.clear();
}

void RegionSplineEditor::clearCurveActors()
{
    if (vtkRenderer* r = renderer())
        for (const auto& actor : curveActors_)
            r->RemoveActor(actor);
    curveActors_.clear();
}

// Moves one marker to the surface point under (x, y) and reshapes its curve. An unknown id, a
// missing renderer or mesh, or a pick that misses changes nothing.
void RegionSplineEditor::moveMarker(int id, double x, double y)
{
    const auto found = actorByMarkerId_.find(id);
    vtkRenderer* r = renderer();
    if (found == actorByMarkerId_.end() || !r)
        return;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh)
        return;
    const PickedPoint point = meshModule_->getInteractionPoint(mesh, x, y, r);
    if (!point)
        return;
    const auto& p = *point;
    found->second->SetPosition(p[0], p[1], p[2]);
    for (RegionSpline& spline : splines_) {
        for (std::size_t i = 0; i < spline.controlPoints.size(); ++i) {
            if (spline.controlPoints[i].markerId != id)
                continue;
            // The control point takes the same position as the marker, so the two stay together.
            regionspline::moveRegionControlPoint(
                spline, static_cast<int>(i), p[0], p[1], p[2], mesh->polyData);
            break;
        }
    }
    // Only the curves are redrawn. drawMarkers would replace the actors and give out new ids,
    // whereas now the id stays valid for the next move.
    drawCurves();
    renderWindow();
}

// Selects the control points with this id and unselects the rest, so an id that no point has
// clears the selection. Adding green to the red turns the selected marker yellow.
void RegionSplineEditor::selectMarker(int id)
{
    for (RegionSpline& spline : splines_)
        for (RegionControlPoint& point : spline.controlPoints)
            point.selected = point.markerId == id ? 1 : 0;
    for (const auto& [markerId, actor] : actorByMarkerId_)
        actor->GetProperty()->SetColor(1.0, markerId == id ? 1.0 : 0.0, 0.0);
    renderWindow();
}

// Accepts whatever prop a pick returned; one that is not a marker gives -1.
int RegionSplineEditor::markerIdForActor(const vtkProp* actor) const
{
    const auto found = markerIdByActor_.find(actor);
    return found == markerIdByActor_.end() ? -1 : found->second;
}

// Returns the ids of points enclosed by the curves, in ascending order. Cells near a curve form a
// barrier, the others are grouped into components across shared edges, and components that reach
// an open border count as outside. The points of the remaining components are the result.
std::vector<vtkIdType> RegionSplineEditor::collectEnclosedPointIds(double minHalfWidthMm) const
{
    if (splines_.empty())
        return {};
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData)
        return {};
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(mesh->polyData);
    // Lines and vertices are dropped so that the cells left are triangles. The filter keeps the
    // input's points, so the ids found here are also valid for the mesh.
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    triangles->Update();
    vtkPolyData* t = triangles->GetOutput();
    const vtkIdType cellCount = t->GetNumberOfCells();
    if (cellCount == 0)
        return {};
    // GetCellEdgeNeighbors below needs the links from points to cells.
    t->BuildLinks();
    const double edge = geom::typicalEdgeLength(t);

    const std::vector<RegionPoint> dense = denseCurvePoints(splines_, t, std::max(1e-4, 0.5 * edge));
    if (dense.empty())
        return {};
    // The band is at least 2.5 edges wide on each side, against a sampling step of about half an
    // edge, so it has no gaps along the curve. With an edge of 1, a minimum of 2 gives 2.5 and a
    // minimum of 4 gives 4.
    const std::vector<char> nearCurve = pointsNearCurves(t, dense, std::max(2.5 * edge, minHalfWidthMm));
    bool openFound = false;
    const std::vector<char> onOpenEdge = openEdgePoints(t, edge, openFound);

    std::vector<char> barrier(static_cast<std::size_t>(cellCount), 0);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        t->GetCellPoints(c, n, ids);
        // One near corner is enough to make a cell part of the barrier, and the loop stops at the
        // first.
        for (vtkIdType k = 0; k < n && !barrier[static_cast<std::size_t>(c)]; ++k)
            barrier[static_cast<std::size_t>(c)] = nearCurve[static_cast<std::size_t>(ids[k])];
    }

    // Flood the non-barrier cells across shared edges; remember which components reach the open edge.
    std::vector<int> component(static_cast<std::size_t>(cellCount), -1);
    // Indexed by component id; it grows by one entry for each new component.
    std::vector<char> touchesOpen;
    vtkNew<vtkIdList> neighbours;
    std::deque<vtkIdType> queue;
    for (vtkIdType start = 0; start < cellCount; ++start) {
        if (barrier[static_cast<std::size_t>(start)] || component[static_cast<std::size_t>(start)] >= 0)
            continue;
        const int id = static_cast<int>(touchesOpen.size());
        touchesOpen.push_back(0);
        // Cells are labelled when queued, not when taken out, so none enters the queue twice.
        component[static_cast<std::size_t>(start)] = id;
        queue.push_back(start);
        while (!queue.empty()) {
            const vtkIdType c = queue.front();
            queue.pop_front();
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            t->GetCellPoints(c, n, ids);
            for (vtkIdType k = 0; k < n; ++k) {
                if (onOpenEdge[static_cast<std::size_t>(ids[k])])
                    touchesOpen[static_cast<std::size_t>(id)] = 1;
                // For a triangle these are the edges 0-1, 1-2 and 2-0. Cells that share just a
                // corner are not neighbours, so the flood cannot slip through at a single point.
                t->GetCellEdgeNeighbors(c, ids[k], ids[(k + 1) % n], neighbours);
                for (vtkIdType j = 0; j < neighbours->GetNumberOfIds(); ++j) {
                    const vtkIdType other = neighbours->GetId(j);
                    if (other < 0 || other >= cellCount || barrier[static_cast<std::size_t>(other)]
                        || component[static_cast<std::size_t>(other)] >= 0)
                        continue;
                    component[static_cast<std::size_t>(other)] = id;
                    queue.push_back(other);
                }
            }
        }
    }

    std::vector<char> keep(static_cast<std::size_t>(t->GetNumberOfPoints()), 0);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const int id = component[static_cast<std::size_t>(c)];
        // Barrier cells still have -1 and are skipped. As kept cells have no corner near a curve,
        // the result holds no point within the band radius. Without an open border no component is
        // ruled out.
        if (id < 0 || (openFound && touchesOpen[static_cast<std::size_t>(id)]))
            continue;
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        t->GetCellPoints(c, n, ids);
        for (vtkIdType k = 0; k < n; ++k)
            keep[static_cast<std::size_t>(ids[k])] = 1;
    }
    std::vector<vtkIdType> result;
    // Marking points first lists a point shared by several cells only once.
    for (std::size_t i = 0; i < keep.size(); ++i)
        if (keep[i])
            result.push_back(static_cast<vtkIdType>(i));
    return result;
}
