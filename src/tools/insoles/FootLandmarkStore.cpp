/*
 * Holds the placed foot landmarks, each tied to a cell of the default mesh and a position within
 * that cell, so that a landmark follows the surface when its points move. The cell and point
 * counts of the last bound surface act as a signature: while they match, positions are computed
 * from the cells, and otherwise the landmarks must be projected again. Placing, rebinding,
 * clearing and pose changes end in a change event without data, after which listeners read the
 * store. The foot frame is derived from the three required landmarks on request and is not stored.
 */
#include "tools/insoles/FootLandmarkStore.h"

#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "scene/GeometryInputChecks.h"
#include "scene/IMeshModule.h"
#include "scene/MeshHandler.h"
#include "scene/SceneEvents.h"
#include "tools/geom/Vec3Math.h"
#include "tools/insoles/FootGeometry.h"

#include <vtkCell.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <vector>

namespace insoles {

using namespace geom::vec3;

// Builds the axes from the plane through the three points. With p0 at the origin, p1 = (-40, 180,
// 0) and p2 = (40, 180, 0), the raw normal is -z, a hint of +z flips it, forward is +y and medial
// is -x. Swapping p1 and p2 gives medial +x, the left-handed frame of a left foot.
std::optional<FootFrame> footFrameFromLandmarks(
    const FootPoint& p0, const FootPoint& p1, const FootPoint& p2, const std::optional<FootPoint>& upHint)
{
    if (!usableFootPoint(p0) || !usableFootPoint(p1) || !usableFootPoint(p2)
        || (upHint && !geom::finitePoint(*upHint)))
        return std::nullopt;
    Vec3 n = cross(sub(p2, p1), sub(p0, p1));
    const double nLength = norm(n);
    // Written as a negated comparison so that NaN is refused along with collinear or coinciding
    // points.
    if (!(nLength >= 1e-9))
        return std::nullopt;
    n = scale(n, 1.0 / nLength);
    // The order of the points alone does not tell the sole from the top, so the hint chooses the
    // side. Without one the normal keeps the direction of the cross product.
    if (upHint && dot(*upHint, n) < 0.0)
        n = scale(n, -1.0);

    Vec3 f = rejectFrom(sub(scale(add(p1, p2), 0.5), p0), n);
    const double fLength = norm(f);
    if (!(fLength >= 1e-9))
        return std::nullopt;
    f = scale(f, 1.0 / fLength);

    Vec3 m = cross(n, f);
    // Medial must point from p2 towards p1. The flip may make the frame left-handed, which is how
    // later code recognises the foot's side.
    if (dot(sub(p1, p2), m) < 0.0)
        m = scale(m, -1.0);
    return FootFrame {p0, f, n, m, true};
}

FootLandmarkStore::FootLandmarkStore(IMeshModule* meshModule, EventBus* bus)
    : meshModule_(meshModule)
    , bus_(bus)
{
    // Without a bus the store still works, but nobody calls rebindToSurface on a replaced surface
    // until the next setLandmark.
    if (!bus_)
        return;
    replacedSubscription_ = bus_->subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { rebindToSurface(); });
    // A new scan is a new foot: its landmarks start from nothing.
    loadedSubscription_
        = bus_->subscribe<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) { clear(); });
}

FootLandmarkStore::~FootLandmarkStore()
{
    if (!bus_)
        return;
    // The handlers capture `this`, so they must be gone before the store is.
    bus_->unsubscribe(replacedSubscription_);
    bus_->unsubscribe(loadedSubscription_);
}

// Looks the mesh up on every call instead of keeping a pointer, so a replaced surface is seen at
// once. A mesh without cells counts as no surface, because nothing could be bound to it.
vtkPolyData* FootLandmarkStore::surface() const
{
    MeshHandler* handler = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!handler)
        return nullptr;
    const auto it = handler->meshes.find("default");
    if (it == handler->meshes.end() || !it->second || !it->second->polyData)
        return nullptr;
    vtkPolyData* polyData = it->second->polyData;
    return polyData->GetNumberOfCells() > 0 ? polyData : nullptr;
}

bool FootLandmarkStore::topologyMatches(vtkPolyData* surface) const
{
    // Only the counts are compared, so moved points keep the bindings valid. The caller must pass
    // a surface that is not null.
    return surface->GetNumberOfCells() == signatureCells_ && surface->GetNumberOfPoints() == signaturePoints_;
}

std::optional<FootPoint> FootLandmarkStore::evaluate(const LandmarkSlot& slot, vtkPolyData* surface) const
{
    if (!slot.set)
        return std::nullopt;
    // When the binding cannot be used, the last stored position stands in for it, so a placed
    // landmark never vanishes just because the surface is absent.
    if (!surface || !topologyMatches(surface) || slot.cellId < 0
        || slot.cellId >= surface->GetNumberOfCells())
        return slot.position;
    vtkNew<vtkGenericCell> cell;
    surface->GetCell(slot.cellId, cell);
    // The extra element keeps the buffer valid for a cell without points.
    std::vector<double> weights(static_cast<std::size_t>(cell->GetNumberOfPoints()) + 1);
    int subId = slot.subId;
    double pcoords[3] = {slot.pcoords[0], slot.pcoords[1], slot.pcoords[2]};
    FootPoint x {};
    cell->EvaluateLocation(subId, pcoords, x.data(), weights.data());
    return x;
}

namespace {

// Parametric coordinates of `x` in cell `cellId`; a point outside the cell is
// accepted (its coordinates then lie outside the cell), a degenerate cell not.
bool cellCoordinatesOf(vtkPolyData* surface, vtkIdType cellId, const FootPoint& x, LandmarkSlot& out)
{
    if (cellId < 0 || cellId >= surface->GetNumberOfCells())
        return false;
    vtkNew<vtkGenericCell> cell;
    surface->GetCell(cellId, cell);
    std::vector<double> weights(static_cast<std::size_t>(cell->GetNumberOfPoints()) + 1);
    double closest[3];
    double dist2 = 0.0;
    int subId = 0;
    double pcoords[3] = {0, 0, 0};
    double query[3] = {x[0], x[1], x[2]};
    // VTK returns -1 when the position cannot be computed, 0 for outside and 1 for inside, so only
    // the first is refused. `out` is written after this test and stays unchanged on failure.
    if (cell->EvaluatePosition(query, closest, subId, pcoords, dist2, weights.data()) < 0)
        return false;
    out.cellId = cellId;
    out.subId = subId;
    out.pcoords = {pcoords[0], pcoords[1], pcoords[2]};
    return true;
}

} // namespace

// Binds `point` to a cell and then takes the position from that binding, so the stored point
// agrees with what later evaluations return. The signature must already match `surface`, otherwise
// evaluate just hands back the raw point.
bool FootLandmarkStore::project(
    vtkPolyData* surface, const FootPoint& point, vtkIdType cellHint, LandmarkSlot& out) const
{
    LandmarkSlot slot;
    if (!cellCoordinatesOf(surface, cellHint, point, slot)) {
        // Fallback without a usable picked cell: the nearest surface point.
        vtkNew<vtkStaticCellLocator> locator;
        // The locator is built anew for each fallback, so a valid cell hint saves a pass over the
        // whole mesh.
        locator->SetDataSet(surface);
        locator->BuildLocator();
        double query[3] = {point[0], point[1], point[2]};
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double dist2 = 0.0;
        locator->FindClosestPoint(query, closest, cellId, subId, dist2);
        if (!cellCoordinatesOf(surface, cellId, {closest[0], closest[1], closest[2]}, slot))
            return false;
    }
    slot.set = true;
    slot.position = point;
    if (const auto evaluated = evaluate(slot, surface))
        slot.position = *evaluated;
    out = slot;
    return true;
}

bool FootLandmarkStore::setLandmark(int index, const FootPoint& point, vtkIdType cellHint)
{
    if (index < 0 || index >= kFootLandmarkCount || !usableFootPoint(point))
        return false;
    vtkPolyData* polyData = surface();
    if (!polyData)
        return false;
    // Brings the signature and the other landmarks over to the current surface before the new one
    // is bound. This publishes a change event of its own.
    if (!topologyMatches(polyData))
        rebindToSurface();
    LandmarkSlot placed;
    if (!project(polyData, point, cellHint, placed))
        return false;
    slots_[static_cast<std::size_t>(index)] = placed;
    publishChanged();
    return true;
}

void FootLandmarkStore::rebindToSurface()
{
    vtkPolyData* polyData = surface();
    if (!polyData)
        return;
    // With the same topology the cells still hold, and only the stored positions are refreshed.
    // They are the starting points if a later surface has another topology.
    if (topologyMatches(polyData)) {
        for (LandmarkSlot& slot : slots_)
            if (const auto evaluated = slot.set ? evaluate(slot, polyData) : std::nullopt)
                slot.position = *evaluated;
    } else {
        // The signature is set before the loop because project evaluates each new binding against
        // it.
        signatureCells_ = polyData->GetNumberOfCells();
        signaturePoints_ = polyData->GetNumberOfPoints();
        for (LandmarkSlot& slot : slots_) {
            if (!slot.set)
                continue;
            LandmarkSlot moved;
            // The hint of -1 forces the nearest-point search, since old cell ids mean nothing on
            // the new surface. A landmark that cannot be bound is emptied.
            if (project(polyData, slot.position, -1, moved))
                slot = moved;
            else
                slot = LandmarkSlot {};
        }
    }
    publishChanged();
}

void FootLandmarkStore::clear()
{
    // The foot side and the surface signature are kept; only the landmarks and the pose are reset.
    slots_.fill(LandmarkSlot {});
    aligned_ = false;
    rearfootAngle_ = 0.0;
    publishChanged();
}

bool FootLandmarkStore::isSet(int index) const
{
    // The range test must come before the cast, which would turn a negative index into a huge one.
    return index >= 0 && index < kFootLandmarkCount && slots_[static_cast<std::size_t>(index)].set;
}

std::optional<FootPoint> FootLandmarkStore::position(int index) const
{
    if (!isSet(index))
        return std::nullopt;
    return evaluate(slots_[static_cast<std::size_t>(index)], surface());
}

int FootLandmarkStore::requiredCount() const
{
    int count = 0;
    // Relies on the required landmarks having the lowest indices.
    for (int i = 0; i < kRequiredFootLandmarkCount; ++i)
        count += isSet(i) ? 1 : 0;
    return count;
}

std::optional<FootFrame> FootLandmarkStore::footFrame() const
{
    const auto p0 = position(Heel), p1 = position(FirstMetatarsalHead), p2 = position(FifthMetatarsalHead);
    if (!p0 || !p1 || !p2)
        return std::nullopt;
    std::optional<FootPoint> upHint;
    if (aligned_) {
        // Once the foot is aligned, up is the world z axis and the scan need not be averaged.
        upHint = FootPoint {0, 0, 1};
    } else if (vtkPolyData* polyData = surface(); polyData && polyData->GetNumberOfPoints() > 0) {
        // The bulk of the foot lies on the dorsal side of the plantar plane.
        // A stray scanner point far away would outweigh it: the mean is taken
        // over the near points; a scan that cannot be measured gives no hint.
        const geom::NearMesh near = geom::withoutFarPoints(polyData);
        const vtkIdType n = near.mesh ? near.mesh->GetNumberOfPoints() : 0;
        Vec3 sum {0, 0, 0};
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            near.mesh->GetPoint(i, p);
            sum = add(sum, {p[0], p[1], p[2]});
        }
        if (n > 0)
            upHint = sub(scale(sum, 1.0 / static_cast<double>(n)), *p0);
    }
    return footFrameFromLandmarks(*p0, *p1, *p2, upHint);
}

FootLandmarkSnapshot FootLandmarkStore::snapshot() const
{
    FootLandmarkSnapshot out;
    for (int i = 0; i < kFootLandmarkCount; ++i)
        out.points[static_cast<std::size_t>(i)] = position(i);
    return out;
}

void FootLandmarkStore::setFootSide(int side)
{
    // An unchanged side publishes nothing, so setting it again from a listener does not start
    // another round.
    if (side == footSide_)
        return;
    footSide_ = side;
    publishChanged();
}

void FootLandmarkStore::setPoseState(bool aligned, double rearfootAngleDeg)
{
    // Both values are stored before the event goes out, so listeners read a matching pair.
    aligned_ = aligned;
    rearfootAngle_ = rearfootAngleDeg;
    publishChanged();
}

void FootLandmarkStore::publishChanged()
{
    if (bus_)
        bus_->publish(InsolesLandmarksChangedEvent {});
}

} // namespace insoles
