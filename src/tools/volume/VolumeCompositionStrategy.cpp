/*
 * Splits a designed surface into the part that gets a wall and an extension kept aside, then joins
 * the built shell with what belongs on it. The workspace name picks the variant: pass the shell
 * through, fuse the tagged extension, or unite lid lock parts and pins with the shell. For the
 * extension, splitInput must run before compose or workerComposer, because it keeps the limb both
 * use. A worker composer carries copies of its inputs and leaves its by-product, a failure key or
 * the locks, in a mutex-guarded slot shared with the strategy until a take call collects it.
 */
#include "tools/volume/VolumeCompositionStrategy.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/ProductMeshCheck.h"
#include "tools/hsd/LidLockPlacement.h"
#include "tools/hsd/geometry/LidSeamPins.h"
#include "tools/volume/AnchorExtensionFusion.h"
#include "tools/volume/AnchorExtensionPart.h"
#include "tools/volume/BooleanMeshOps.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFillHolesFilter.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticCellLocator.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <QtGlobal>

#include <cctype>
#include <cmath>
#include <exception>
#include <utility>

namespace {

std::string lowerAscii(std::string text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char above 127 may have.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The cells whose tag equals `flag`, as polygons over their points in order
/// of first use; no attribute data.
vtkSmartPointer<vtkPolyData> extractFlaggedCells(
    vtkPolyData* surface, vtkUnsignedCharArray* tags, unsigned char flag)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Keeps the precision of the source points, so a double surface is not rounded to float by the
    // split.
    points->SetDataType(surface->GetPoints() ? surface->GetPoints()->GetDataType() : VTK_FLOAT);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Old point id to new id, -1 until the point is first used. If the first matching cell has ids
    // 7, 3, 9 they become 0, 1, 2, and a following cell 9, 3, 4 becomes 2, 1, 3, so neighbouring
    // cells go on sharing points.
    std::vector<vtkIdType> map(static_cast<std::size_t>(surface->GetNumberOfPoints()), -1);
    vtkNew<vtkIdList> ids;
    std::vector<vtkIdType> mapped;
    const vtkIdType cells = surface->GetNumberOfCells();
    for (vtkIdType c = 0; c < cells; ++c) {
        if (tags->GetValue(c) != flag)
            continue;
        surface->GetCellPoints(c, ids);
        mapped.clear();
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const vtkIdType id = ids->GetId(k);
            vtkIdType& out = map[static_cast<std::size_t>(id)];
            if (out < 0)
                out = points->InsertNextPoint(surface->GetPoint(id));
            mapped.push_back(out);
        }
        // Vertices and lines have fewer than three ids and cannot be polygons.
        if (mapped.size() >= 3)
            polys->InsertNextCell(static_cast<vtkIdType>(mapped.size()), mapped.data());
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

bool hasCells(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfCells() > 0;
}

/// The shell itself when it is a closed manifold, else the hole-filled,
/// consistently oriented repair when that is closed; null otherwise.
vtkSmartPointer<vtkPolyData> closedBaseFor(vtkPolyData* shell)
{
    // A closed shell comes back as the same object, not a copy, so callers must not change the
    // result in place.
    if (volume::isClosedManifold(shell))
        return shell;
    vtkNew<vtkFillHolesFilter> fill;
    fill->SetInputData(shell);
    // The filter measures a hole by the radius of its circumscribed sphere, so larger openings
    // stay open and the check at the end then rejects the mesh.
    fill->SetHoleSize(2.0);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(fill->GetOutputPort());
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(triangles->GetOutputPort());
    // Filled patches can wind against their surroundings. Consistency makes neighbours agree, and
    // auto-orientation then turns the whole surface outward.
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    // Splitting would duplicate the points along sharp edges and open the surface there, so the
    // closedness check would fail.
    normals->SplittingOff();
    normals->ComputePointNormalsOff();
    normals->Update();
    auto repaired = vtkSmartPointer<vtkPolyData>::New();
    repaired->DeepCopy(normals->GetOutput());
    return volume::isClosedManifold(repaired) ? repaired : nullptr;
}

} // namespace

// ---- standard ----

std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>>
StandardVolumeCompositionStrategy::splitInput(vtkPolyData* surface)
{
    return {surface, nullptr};
}

vtkSmartPointer<vtkPolyData> StandardVolumeCompositionStrategy::compose(
    vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData>)
{
    return shell;
}

// ---- lower extremity ----

std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> LEVolumeCompositionStrategy::splitInput(
    vtkPolyData* surface)
{
    // Dropped before any early return, so a surface without a usable extension leaves no limb of
    // an earlier split behind and workerComposer returns an empty function.
    limb_ = nullptr;
    if (!surface)
        return {nullptr, nullptr};
    auto* tags = vtkUnsignedCharArray::SafeDownCast(
        surface->GetCellData()->GetAbstractArray(kAnchorExtensionPartArray));
    // Tags are looked up by cell id, so an array of another length cannot be matched to the cells;
    // the surface is then treated as having no extension.
    if (!tags || tags->GetNumberOfTuples() != surface->GetNumberOfCells())
        return {surface, nullptr};
    // Builds the map from cell ids to the cell arrays that extractFlaggedCells reads through.
    surface->BuildCells();
    // Tag 1 is the extension and tag 0 the base; a cell with any other tag goes into neither. When
    // either part comes out empty, the surface is handed on whole.
    vtkSmartPointer<vtkPolyData> extension = extractFlaggedCells(surface, tags, 1);
    if (!hasCells(extension))
        return {surface, nullptr};
    vtkSmartPointer<vtkPolyData> base = extractFlaggedCells(surface, tags, 0);
    if (!hasCells(base))
        return {surface, nullptr};
    limb_ = base;
    // The wall's worker gets a base of its own, not the one kept here.
    return {deepCopyPolyData(base), extension};
}

namespace {

/// The wall fused with the extension; null (with the reason in `failure`) when it cannot be.
vtkSmartPointer<vtkPolyData> fuseWithLimb(vtkSmartPointer<vtkPolyData> shell, vtkPolyData* extra,
    vtkPolyData* limb, const std::atomic<bool>* cancel, std::string& failure)
{
    const volume::AnchorFusionResult fused
        = volume::fuseAnchorExtension(shell, extra, {.limb = limb, .cancel = cancel});
    // A cancelled fusion is not a failure: the key stays empty, so nothing is reported for it.
    if (!fused.solid && !fused.cancelled) {
        qWarning("Volume: %s", fused.failure.c_str());
        failure = "volume_status_anchor_not_joined_fmt";
    }
    return fused.solid;
}

} // namespace

vtkSmartPointer<vtkPolyData> LEVolumeCompositionStrategy::compose(
    vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData> extra)
{
    if (!shell)
        return extra;
    if (!hasCells(extra))
        return shell;
    // Held through the whole fusion because fuseWithLimb writes its reason straight into the
    // shared key, which is cleared first so that a success leaves none.
    std::lock_guard<std::mutex> lock(lastFailure_->mutex);
    lastFailure_->key.clear();
    return fuseWithLimb(std::move(shell), extra, limb_, nullptr, lastFailure_->key);
}

VolumeWorkerComposer LEVolumeCompositionStrategy::workerComposer()
{
    if (!limb_)
        return {};
    // A fresh slot per composer: a cancelled worker that is still running writes its key into its
    // own older slot, where it cannot be mistaken for the result of the newer one.
    auto failure = std::make_shared<Failure>();
    lastFailure_ = failure;
    // The worker's limb is a copy of its own: the one kept here is let go of by
    // the next split, which may come while a cancelled apply still reads.
    return [limb = deepCopyPolyData(limb_), failure](vtkSmartPointer<vtkPolyData> shell,
               vtkSmartPointer<vtkPolyData> extra, const std::atomic<bool>* cancel) {
        // Collected locally so that the mutex is held only for the handover, not for the fusion.
        // An empty key is stored too.
        std::string key;
        vtkSmartPointer<vtkPolyData> solid
            = hasCells(extra) ? fuseWithLimb(std::move(shell), extra, limb, cancel, key) : shell;
        std::lock_guard<std::mutex> lock(failure->mutex);
        failure->key = std::move(key);
        return solid;
    };
}

// Reads and clears in one step, so a failure is reported once; a second call returns an empty
// string.
std::string LEVolumeCompositionStrategy::takeCompositionFailureKey()
{
    std::lock_guard<std::mutex> lock(lastFailure_->mutex);
    return std::exchange(lastFailure_->key, {});
}

// ---- helmet design ----

HSDVolumeCompositionStrategy::HSDVolumeCompositionStrategy()
    : seats_(std::make_shared<HsdLidSeatDefinedEvent>())
{
    if (std::shared_ptr<EventBus> bus = EventBus::TryGetInstance()) {
        // The handler captures the shared seat state rather than this, so an event never reaches
        // into the strategy object itself. Each event replaces the previous seats entirely.
        subscription_ = bus->subscribe<HsdLidSeatDefinedEvent>(
            [state = seats_](HsdLidSeatDefinedEvent& event) { *state = event; });
    }
}

HSDVolumeCompositionStrategy::~HSDVolumeCompositionStrategy()
{
    // Zero stands for no subscription, as when there was no bus at construction. The bus is looked
    // up again below because it may be gone by now.
    if (subscription_ == 0)
        return;
    if (std::shared_ptr<EventBus> bus = EventBus::TryGetInstance())
        bus->unsubscribe(subscription_);
}

std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>>
HSDVolumeCompositionStrategy::splitInput(vtkPolyData* surface)
{
    return {surface, nullptr};
}

vtkSmartPointer<vtkPolyData> HSDVolumeCompositionStrategy::compose(
    vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData>)
{
    // A new slot for every composition, so takeComposedLocks cannot return the locks of an earlier
    // one. Without defined seats it stays empty and the shell passes through unchanged.
    auto composition = std::make_shared<ComposedLocks>();
    lastComposition_ = composition;
    if (seats_->defined)
        return composeWithLidSeats(
            seats_->seats, seats_->seamPolylines, std::move(shell), &composition->locks);
    return shell;
}

std::optional<LidLockPair> HSDVolumeCompositionStrategy::takeComposedLocks()
{
    // Taking also forgets the composition: a second call without another composition in between
    // gives an empty pair.
    const std::shared_ptr<ComposedLocks> composition = std::move(lastComposition_);
    lastComposition_ = nullptr;
    if (!composition)
        return LidLockPair {};
    std::lock_guard<std::mutex> lock(composition->mutex);
    return std::move(composition->locks);
}

VolumeEdgeExclusion HSDVolumeCompositionStrategy::gradientBoundaryExclusion()
{
    if (!hasSeats())
        return {};
    struct Slab {
        std::array<double, 3> origin;
        std::array<double, 3> normal;
        double halfWidth;
    };
    std::vector<Slab> slabs;
    for (const LidSeatEntry& entry : seats_->seats)
        slabs.push_back({entry.seat.anchor, entry.seat.seamNormal, 0.5 * entry.seat.cutWidthMm + 1.5});
    // The halves of the cut plus 1.5 mm on either side of the seam plane: a 3 mm cut gives a half
    // width of 3 mm, so a point 2.9 mm off the plane is excluded and one exactly 3 mm off is not.
    // The test below measures millimetres only if seamNormal has unit length.
    return [slabs = std::move(slabs)](const double* p) {
        // The slabs were moved into the function, so later seat events do not change an exclusion
        // already handed out.
        for (const Slab& s : slabs) {
            const double d = (p[0] - s.origin[0]) * s.normal[0] + (p[1] - s.origin[1]) * s.normal[1]
                + (p[2] - s.origin[2]) * s.normal[2];
            if (std::abs(d) < s.halfWidth)
                return true;
        }
        return false;
    };
}

VolumeWorkerComposer HSDVolumeCompositionStrategy::workerComposer()
{
    if (!hasSeats())
        return {};
    // Seats and seam are copied here because an event may overwrite seats_ while the worker is
    // composing.
    std::vector<LidSeatEntry> seats = seatsWithoutLockMeshes(seats_->seats);
    // The locks wait beside the composition until the tool takes them on the main thread.
    auto composition = std::make_shared<ComposedLocks>();
    lastComposition_ = composition;
    return [seats = std::move(seats), seam = seats_->seamPolylines, composition](
               vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData>, const std::atomic<bool>*) {
        LidLockPair locks;
        vtkSmartPointer<vtkPolyData> composed = composeWithLidSeats(seats, seam, std::move(shell), &locks);
        std::lock_guard<std::mutex> lock(composition->mutex);
        composition->locks = std::move(locks);
        return composed;
    };
}

// Names must match in full but in any letter case: "LOWER EXTREMITY" selects the extension
// variant. Every other name, the empty one included, gets the pass-through.
std::unique_ptr<IVolumeCompositionStrategy> createVolumeCompositionStrategy(const std::string& workspaceName)
{
    const std::string name = lowerAscii(workspaceName);
    if (name == lowerAscii("Lower Extremity"))
        return std::make_unique<LEVolumeCompositionStrategy>();
    if (name == lowerAscii("Head Socket Design"))
        return std::make_unique<HSDVolumeCompositionStrategy>();
    return std::make_unique<StandardVolumeCompositionStrategy>();
}

// ---- shared ----

vtkSmartPointer<vtkPolyData> appendPolyDataList(const std::vector<vtkPolyData*>& parts)
{
    // Appending only collects the parts in one mesh; it neither merges points nor unites volumes.
    // Null and empty parts are skipped, and with none left the result is null.
    vtkNew<vtkAppendPolyData> append;
    int used = 0;
    for (vtkPolyData* part : parts) {
        if (!hasCells(part))
            continue;
        append->AddInputData(part);
        ++used;
    }
    if (used == 0)
        return nullptr;
    append->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // Detaches the result from the filter, which is destroyed on return.
    out->DeepCopy(append->GetOutput());
    return out;
}

namespace {

/// How far a register pin's place reaches beyond its solid's bounds (mm).
constexpr double kPinPlaceMarginMm = 1.0;


// All or nothing: a seat that cannot be placed, a pin failure, an unclosable shell or a failed
// union gives null. Placements and pins are measured on the shell as given, before any hole
// filling.
vtkSmartPointer<vtkPolyData> composeWithLidSeatsOrThrow(const std::vector<LidSeatEntry>& seats,
    const std::vector<std::vector<std::array<double, 3>>>& seam, vtkSmartPointer<vtkPolyData> shell,
    LidLockPair* locks)
{
    if (seats.empty())
        return shell;

    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(shell);
    locator->BuildLocator();

    std::vector<LidLockPlacement> placements;
    placements.reserve(seats.size());
    for (const LidSeatEntry& entry : seats) {
        LidLockPlacement placement = placeLidLock(entry.seat.frame, shell, locator, 0.0);
        if (!placement.ok)
            return nullptr;
        placements.push_back(std::move(placement));
    }

    std::vector<std::array<double, 3>> anchors;
    for (const LidSeatEntry& entry : seats)
        anchors.push_back(entry.seat.anchor);
    // The pins belong to the seam as a whole, so its normal and cut width are taken from the first
    // seat, while the anchors come from all seats.
    const SeamPinSolids pins = buildLidLockCompositionSolids(
        shell, locator, seam, seats.front().seat.seamNormal, anchors, seats.front().seat.cutWidthMm);
    // A helmet whose lid would close without its register pins is not what was designed.
    if (!pins.failure.empty())
        return nullptr;

    auto partsOf = [&](vtkSmartPointer<vtkPolyData> LidLockPlacement::*part) {
        // These raw pointers are owned by placements, which must stay alive and unchanged until
        // the parts have been appended.
        std::vector<vtkPolyData*> list;
        for (const LidLockPlacement& placement : placements)
            list.push_back(placement.*part);
        return list;
    };
    std::vector<vtkPolyData*> pinParts;
    for (const auto& solid : pins.solids)
        pinParts.push_back(solid);

    // Parts laid over the shell unfused would overlap its wall: no solid to
    // print. Without a closed base or an exact union there is no helmet.
    vtkSmartPointer<vtkPolyData> base = closedBaseFor(shell);
    if (!base)
        return nullptr;
    vtkSmartPointer<vtkPolyData> frames = appendPolyDataList(partsOf(&LidLockPlacement::frameMesh));
    vtkSmartPointer<vtkPolyData> framePads = appendPolyDataList(partsOf(&LidLockPlacement::framePadMesh));
    vtkSmartPointer<vtkPolyData> keepers = appendPolyDataList(partsOf(&LidLockPlacement::keeperMesh));
    vtkSmartPointer<vtkPolyData> keeperPads = appendPolyDataList(partsOf(&LidLockPlacement::keeperPadMesh));
    vtkSmartPointer<vtkPolyData> pinGroup = appendPolyDataList(pinParts);
    // The keys stay separate parts: they turn in the frame, and the lock files carry them.
    vtkSmartPointer<vtkPolyData> fused
        = volume::composeSolids(base, nullptr, {frames, framePads, keepers, keeperPads, pinGroup});
    if (!fused)
        return nullptr;
    vtkSmartPointer<vtkPolyData> result = appendPolyDataList({fused});
    // The register pins and their bores are thin by design (a 0.9 mm pin):
    // the product check judges the wall around them, not them.
    std::vector<mesh::ThinByDesignBox> pinPlaces;
    for (const auto& solid : pins.solids) {
        double b[6];
        solid->GetBounds(b);
        mesh::ThinByDesignBox box;
        // Bounds come as low and high per axis. A pin spanning x from 0 to 4 gives centre 2 and
        // half extent 3 with the margin; z from 0 to 10 gives minW -6 and maxW 6, measured from
        // the centre.
        box.center = {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
        box.halfExtentU = 0.5 * (b[1] - b[0]) + kPinPlaceMarginMm;
        box.halfExtentV = 0.5 * (b[3] - b[2]) + kPinPlaceMarginMm;
        box.minW = -0.5 * (b[5] - b[4]) - kPinPlaceMarginMm;
        box.maxW = -box.minW;
        pinPlaces.push_back(box);
    }
    mesh::stateThinByDesign(result, pinPlaces);

    // Filled only after the last early return, so a failed composition hands out no locks. A null
    // locks skips the loop, and of two seats on the same side the later one stays.
    for (std::size_t i = 0; locks && i < seats.size(); ++i)
        (seats[i].seat.rightSide ? locks->right : locks->left) = mergeLidLockParts(placements[i]);
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> composeWithLidSeats(const std::vector<LidSeatEntry>& seats,
    const std::vector<std::vector<std::array<double, 3>>>& seam, vtkSmartPointer<vtkPolyData> shell,
    LidLockPair* locks)
{
    // Cleared before anything can fail, so that a null result never comes with locks from an
    // earlier call.
    if (locks)
        *locks = {};
    if (!shell)
        return nullptr;
    // Turns standard exceptions into the same null result as an ordinary failure, so callers have
    // one case to handle.
    try {
        return composeWithLidSeatsOrThrow(seats, seam, std::move(shell), locks);
    } catch (const std::exception&) { // std::bad_alloc among others
        // Nothing half-handed back: the locks of an earlier seat are dropped again.
        if (locks)
            *locks = {};
        return nullptr;
    }
}
