/*
 * Keeps an ordered ring of handles on a surface and lets the user grab, drag and insert them.
 * Setting, releasing and inserting share one path: change handles_, snap to the nearest mesh
 * points, rebuild the actors, then call onChanged_. The loop line is not computed here from the
 * handles; it is whatever setLoopPolyline or showLoopPolyData was given. handleActors_ runs
 * parallel to handles_ when there is a renderer and is empty otherwise, so actor indices are
 * checked separately. Mesh and locator must be set before setHandles for snapping and sizing to
 * take effect.
 */
#include "tools/splint/PalmarLoopEditor.h"

#include "scene/MeshLookup.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPalmarHandleColour[3] = {0.2, 0.55, 1.0};
constexpr double kPalmarGrabbedColour[3] = {1.0, 0.55, 0.15};
constexpr double kPalmarLoopColour[3] = {0.15, 0.85, 0.35};
constexpr double kPalmarMinPickPixels = 16.0;
constexpr double kPalmarPickMarginPixels = 6.0;

// Projects a world point to display pixels. Depth is dropped, so pickHandle measures distances in
// the image plane alone.
std::array<double, 2> palmarToDisplay(vtkRenderer* renderer, const std::array<double, 3>& p)
{
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return {d[0], d[1]};
}

void palmarSetColour(vtkActor* actor, const double (&rgb)[3])
{
    actor->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
}

} // namespace

PalmarLoopEditor::PalmarLoopEditor(IMeshModule* meshModule, PalmarLoopEditorView view)
    : meshModule_(meshModule)
    , view_(std::move(view))
{
}

PalmarLoopEditor::~PalmarLoopEditor()
{
    vtkRenderer* r = renderer();
    if (!r)
        return;
    for (const auto& actor : handleActors_)
        r->RemoveActor(actor);
    if (loopActor_)
        r->RemoveActor(loopActor_);
}

// The renderer is asked for on each use rather than stored. An empty std::function throws when
// called, hence the test.
vtkRenderer* PalmarLoopEditor::renderer() const
{
    return view_.renderer ? view_.renderer() : nullptr;
}

void PalmarLoopEditor::render() const
{
    if (view_.render)
        view_.render();
}

void PalmarLoopEditor::setStyleGrab(int handle) const
{
    if (view_.setGrabbedHandle)
        view_.setGrabbedHandle(handle);
}

void PalmarLoopEditor::setMeshAndLocator(vtkPolyData* mesh, vtkStaticPointLocator* locator)
{
    mesh_ = mesh;
    locator_ = locator;
}

void PalmarLoopEditor::clear()
{
    removeHandleActors();
    // The actor has to leave the renderer before loopActor_ lets go of it, as the pointer is
    // needed to remove it.
    if (vtkRenderer* r = renderer(); r && loopActor_)
        r->RemoveActor(loopActor_);
    handles_.clear();
    grabbedHandle_ = -1;
    loopPolyData_ = nullptr;
    loopActor_ = nullptr;
    mesh_ = nullptr;
    locator_ = nullptr;
    setStyleGrab(-1);
}

void PalmarLoopEditor::setVisible(bool visible)
{
    if (loopActor_)
        loopActor_->SetVisibility(visible);
    for (const auto& actor : handleActors_)
        actor->SetVisibility(visible);
}

// Moves each handle onto the mesh point nearest to it, so two close handles can end up on the same
// point. Without a mesh, locator or points they stay where they are.
void PalmarLoopEditor::snapHandlesToMesh()
{
    if (!mesh_ || !locator_ || !mesh_->GetPoints())
        return;
    for (Point& h : handles_) {
        const vtkIdType id = locator_->FindClosestPoint(h.data());
        if (id >= 0 && id < mesh_->GetNumberOfPoints())
            mesh_->GetPoint(id, h.data());
    }
}

void PalmarLoopEditor::setHandles(const std::vector<Point>& points)
{
    if (points.size() < 3)
        return;
    handles_ = points;
    snapHandlesToMesh();
    // The radius is 1 % of the diagonal: 200 gives 0.5 * 4 = 2. The floor keeps it above zero for
    // a degenerate mesh, and without a mesh the last radius stays. It is set before the rebuild,
    // which reads it.
    if (mesh_)
        handleRadius_ = 0.5 * std::max(1e-6, 0.02 * splint::faceDiagonal(mesh_));
    rebuildHandleActors();
    if (onChanged_)
        onChanged_();
}

void PalmarLoopEditor::removeHandleActors()
{
    if (vtkRenderer* r = renderer())
        for (const auto& actor : handleActors_)
            r->RemoveActor(actor);
    handleActors_.clear();
}

void PalmarLoopEditor::rebuildHandleActors()
{
    removeHandleActors();
    vtkRenderer* r = renderer();
    if (!r)
        return;
    for (size_t i = 0; i < handles_.size(); ++i) {
        auto sphere = vtkSmartPointer<vtkSphereSource>::New();
        // The sphere stays at the origin and the actor's position places it, so a drag needs only
        // SetPosition.
        sphere->SetCenter(0.0, 0.0, 0.0);
        sphere->SetRadius(handleRadius_);
        sphere->SetThetaResolution(20);
        sphere->SetPhiResolution(20);
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(sphere->GetOutputPort());
        // This setting is static in vtkMapper, so it applies to all mappers and not just to this
        // one.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        actor->SetPosition(handles_[i][0], handles_[i][1], handles_[i][2]);
        const bool grabbed = static_cast<int>(i) == grabbedHandle_;
        palmarSetColour(actor, grabbed ? kPalmarGrabbedColour : kPalmarHandleColour);
        r->AddActor(actor);
        handleActors_.push_back(actor);
    }
}

void PalmarLoopEditor::colourHandle(int index, bool grabbed)
{
    // Callers pass grabbedHandle_ unchecked; -1, or a handle without an actor, ends here.
    if (index < 0 || index >= static_cast<int>(handleActors_.size()))
        return;
    palmarSetColour(
        handleActors_[static_cast<size_t>(index)], grabbed ? kPalmarGrabbedColour : kPalmarHandleColour);
}

void PalmarLoopEditor::showLoopPolyData(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() <= 1)
        return;
    // The copy is kept even without a renderer, since onHandleInsert and snapshot read it. Later
    // changes to the caller's polydata do not reach the line.
    loopPolyData_ = vtkSmartPointer<vtkPolyData>::New();
    loopPolyData_->DeepCopy(polyData);
    // An existing actor only gets new data, so its visibility and its place in the renderer are
    // kept.
    if (loopActor_) {
        if (auto* mapper = vtkPolyDataMapper::SafeDownCast(loopActor_->GetMapper())) {
            mapper->SetInputData(loopPolyData_);
            mapper->Modified();
        }
        loopActor_->Modified();
        return;
    }
    vtkRenderer* r = renderer();
    if (!r)
        return;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(loopPolyData_);
    mapper->ScalarVisibilityOff();
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    loopActor_ = vtkSmartPointer<vtkActor>::New();
    loopActor_->SetMapper(mapper);
    palmarSetColour(loopActor_, kPalmarLoopColour);
    loopActor_->GetProperty()->SetLineWidth(3.0f);
    loopActor_->GetProperty()->LightingOff();
    r->AddActor(loopActor_);
}

void PalmarLoopEditor::setLoopPolyline(const std::vector<Point>& points)
{
    if (points.size() < 2)
        return;
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetDataTypeToDouble();
    for (const Point& p : points)
        pts->InsertNextPoint(p.data());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const auto n = static_cast<vtkIdType>(points.size());
    // The modulo closes the loop: four points give the segments 0-1, 1-2, 2-3 and 3-0.
    for (vtkIdType i = 0; i < n; ++i) {
        const vtkIdType segment[2] = {i, (i + 1) % n};
        lines->InsertNextCell(2, segment);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(pts);
    poly->SetLines(lines);
    showLoopPolyData(poly);
}

std::pair<int, double> PalmarLoopEditor::pickHandle(vtkRenderer* r, double x, double y) const
{
    double best = std::numeric_limits<double>::infinity();
    if (!r || handles_.empty())
        return {-1, best};
    Point right {1.0, 0.0, 0.0};
    if (vtkCamera* camera = r->GetActiveCamera()) {
        double up[3], dop[3];
        camera->GetViewUp(up);
        camera->GetDirectionOfProjection(dop);
        // The cross product of view-up and view direction is parallel to the image plane. A rim
        // point offset along it shows how large the sphere appears; its sign does not matter, as
        // only the projected length is used.
        right = {up[1] * dop[2] - up[2] * dop[1], up[2] * dop[0] - up[0] * dop[2],
            up[0] * dop[1] - up[1] * dop[0]};
    }
    int bestIndex = -1;
    for (size_t i = 0; i < handles_.size(); ++i) {
        const Point& c = handles_[i];
        const auto centre = palmarToDisplay(r, c);
        const auto rim = palmarToDisplay(r,
            {c[0] + handleRadius_ * right[0], c[1] + handleRadius_ * right[1],
                c[2] + handleRadius_ * right[2]});
        const double projected = std::hypot(rim[0] - centre[0], rim[1] - centre[1]);
        // A sphere that projects to 4 pixels gets max(16, 10) = 16, one that projects to 20 gets
        // 26.
        const double pickRadius = std::max(kPalmarMinPickPixels, projected + kPalmarPickMarginPixels);
        const double d2 = (x - centre[0]) * (x - centre[0]) + (y - centre[1]) * (y - centre[1]);
        if (d2 <= pickRadius * pickRadius && d2 < best) {
            best = d2;
            bestIndex = static_cast<int>(i);
        }
    }
    return {bestIndex, best};
}

void PalmarLoopEditor::onHandleClick(double x, double y)
{
    vtkRenderer* r = renderer();
    if (handles_.empty() || !r)
        return;
    const int hit = pickHandle(r, x, y).first;
    if (hit < 0)
        return;
    // The former handle loses its colour before the index changes. A click that misses has already
    // returned and leaves an earlier grab in place.
    colourHandle(grabbedHandle_, false);
    grabbedHandle_ = hit;
    colourHandle(hit, true);
    setStyleGrab(hit);
    render();
}

// Picks on the scene's default mesh, whereas snapping uses mesh_. A dragged handle takes the
// picked position as it is until the release snaps it.
std::optional<PalmarLoopEditor::Point> PalmarLoopEditor::pickOnDefaultMesh(double x, double y) const
{
    Mesh* mesh = scene::defaultMesh(meshModule_);
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    vtkRenderer* r = renderer();
    if (!mesh || !meshes || !r)
        return std::nullopt;
    return meshes->pickPointOnMesh(mesh, r, x, y);
}

void PalmarLoopEditor::onHandleDrag(double x, double y)
{
    if (grabbedHandle_ < 0 || grabbedHandle_ >= static_cast<int>(handles_.size()))
        return;
    const auto hit = pickOnDefaultMesh(x, y);
    if (!hit)
        return;
    // Only the handle and its actor move here; snapping and onChanged_ wait for the release. A
    // pick that misses leaves the handle at its last position.
    handles_[static_cast<size_t>(grabbedHandle_)] = *hit;
    if (grabbedHandle_ < static_cast<int>(handleActors_.size()))
        handleActors_[static_cast<size_t>(grabbedHandle_)]->SetPosition((*hit)[0], (*hit)[1], (*hit)[2]);
    render();
}

void PalmarLoopEditor::onHandleDragEnd()
{
    // The grab ends first, even when there are too few handles to go on. If grabbedHandle_ were
    // still set, the rebuild below would colour that handle as grabbed.
    colourHandle(grabbedHandle_, false);
    grabbedHandle_ = -1;
    setStyleGrab(-1);
    if (handles_.size() < 3)
        return;
    snapHandlesToMesh();
    rebuildHandleActors();
    if (onChanged_)
        onChanged_();
}

void PalmarLoopEditor::onHandleInsert(double x, double y)
{
    if (handles_.size() < 2)
        return;
    const auto hit = pickOnDefaultMesh(x, y);
    if (!hit)
        return;
    Point p = *hit;
    // With a loop line, the new handle starts from the line point nearest to the pick, not from
    // the pick itself. Only the line's points are compared, not the segments between them.
    if (loopPolyData_ && loopPolyData_->GetNumberOfPoints() > 0) {
        double best = std::numeric_limits<double>::infinity();
        for (vtkIdType i = 0; i < loopPolyData_->GetNumberOfPoints(); ++i) {
            Point q;
            loopPolyData_->GetPoint(i, q.data());
            const double d = loopedit::distance(q, *hit);
            if (d < best) {
                best = d;
                p = q;
            }
        }
    }
    // The order of handles_ is the order of the loop, so the place matters. Handles behind it move
    // up by one index, which is why the actors are rebuilt rather than one added.
    const int at = loopedit::closedLoopInsertIndex(p, handles_);
    handles_.insert(handles_.begin() + at, p);
    snapHandlesToMesh();
    rebuildHandleActors();
    if (onChanged_)
        onChanged_();
}

PalmarLoopSnapshot PalmarLoopEditor::snapshot() const
{
    PalmarLoopSnapshot out;
    out.handles = handles_;
    if (loopPolyData_) {
        out.loop = vtkSmartPointer<vtkPolyData>::New();
        out.loop->DeepCopy(loopPolyData_);
    }
    return out;
}

void PalmarLoopEditor::restore(const PalmarLoopSnapshot& snapshot)
{
    if (snapshot.handles.size() < 3)
        return;
    // The handles go back as stored, without snapping, and the radius stays. As onChanged_ is not
    // called, restoring from inside that callback does not start it again. A snapshot without a
    // loop leaves the present line.
    handles_ = snapshot.handles;
    grabbedHandle_ = -1;
    rebuildHandleActors();
    if (snapshot.loop)
        showLoopPolyData(snapshot.loop);
}
