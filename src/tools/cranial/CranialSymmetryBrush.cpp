// The symmetry mode's mirrored sand brush and automatic fill: both push only
// vertices that lie inside the symmetric shape (negative push-field
// deviation) outward along their normals, and stop at the symmetric surface.

#include "tools/cranial/CranialSymmetryHandler.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/geom/SurfaceNormals.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "viewport/InteractionPresent.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>

namespace {

using Vec3 = std::array<double, 3>;

// Brush limits: its reach, the share of the gap closed by one sample at the centre, the cap on one
// sample's push and the cap on a vertex's distance from its place at the start of the stroke.
constexpr double kBrushRadiusMm = 12.0;
constexpr double kBrushWeight = 0.35;
constexpr double kMaxPushPerSampleMm = 1.0;
constexpr double kMaxStrokeDisplacementMm = 6.0;
// Vertices deeper inside the symmetric shape than this are left alone by both brush and fill.
constexpr double kDeepestDeviationMm = -20.0;
constexpr int kSamplesPerLayersEvent = 5;
constexpr double kFillRampMm = 15.0;
// Each fill pass closes only a share of the gap, so the fill counts a vertex as done slightly
// inside the surface instead of chasing ever smaller steps.
constexpr double kFillStopMm = -0.05;
constexpr double kFillMaxStepMm = 2.0;
constexpr double kFillGapShare = 0.7;
constexpr int kFillMaxPasses = 16;

/// One unit normal per vertex: the summed polygon normals (vtkPolyDataNormals
/// without splitting, computed in parallel). Their sign does not matter here:
/// every push is turned away from the stroke centre.
std::vector<Vec3> pointNormals(vtkPolyData* mesh)
{
    std::vector<Vec3> out;
    vtkSmartPointer<vtkFloatArray> array = geom::summedPolygonNormals(mesh);
    // The list stays empty when no normals come back; users of the result check their index
    // against its size.
    if (!array)
        return out;
    out.resize(static_cast<std::size_t>(array->GetNumberOfTuples()));
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i)
        array->GetTuple(i, out[static_cast<std::size_t>(i)].data());
    return out;
}

/// n turned to point away from `centre` as seen from p.
Vec3 outward(const Vec3& n, const Vec3& p, const Vec3& centre)
{
    const double side = (p[0] - centre[0]) * n[0] + (p[1] - centre[1]) * n[1] + (p[2] - centre[2]) * n[2];
    // The sign of the dot product tells which side the normal points to; a normal at a right angle
    // to the line from the centre is kept.
    return side < 0.0 ? Vec3{-n[0], -n[1], -n[2]} : n;
}

} // namespace

std::array<double, 3> CranialSymmetryHandler::strokeCentre(vtkPolyData* mesh) const
{
    double b[6];
    mesh->GetBounds(b);
    // X comes from the symmetry plane and not from the bounding box, so a head that bulges to one
    // side does not shift the centre sideways.
    return {plane_.referenceX, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5};
}

void CranialSymmetryHandler::rebuildBrushLocator()
{
    vtkPolyData* mesh = defaultPolyData();
    if (!mesh)
        return;
    brushLocator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
    brushLocator_->SetDataSet(mesh);
    brushLocator_->BuildLocator();
    brushNormals_ = pointNormals(mesh);
    // This stamp lets beginSandStroke see whether the locator and normals still belong to the
    // mesh's present state.
    locatorTime_ = mesh->GetMTime();
}

// Common gate of brush and fill: null while the mode is off or its step inactive. It also builds
// the push field on first use, since both tools need its deviations.
vtkPolyData* CranialSymmetryHandler::meshToPaint()
{
    if (!enabled_ || !stepActive_)
        return nullptr;
    vtkPolyData* mesh = defaultPolyData();
    if (mesh && !pushField_.isBuilt())
        updateSymmetryFields(mesh);
    return mesh;
}

void CranialSymmetryHandler::beginSandStroke()
{
    vtkPolyData* mesh = meshToPaint();
    if (!mesh)
        return;
    if (!brushLocator_ || brushNormals_.empty() || mesh->GetMTime() != locatorTime_)
        rebuildBrushLocator();
    paintSampleCounter_ = 0;
    // Stays set until endSandStroke, so the layers events published during the stroke do not make
    // the handler rebuild its own fields.
    painting_ = true;
    strokeStart_ = {};
    strokeStart_.resize(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    // Indexed by point id. These positions are the base for the displacement cap, the mirror
    // lookup and the check for real changes at the end of the stroke.
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, strokeStart_[static_cast<std::size_t>(i)].data());
    strokeCentre_ = strokeCentre(mesh);
}

void CranialSymmetryHandler::paintSand(double x, double y)
{
    if (!enabled_ || !stepActive_ || !brushLocator_ || !pushField_.isBuilt() || !context_.viewport)
        return;
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    MeshHandler* meshes = context_.meshModule ? context_.meshModule->getMeshHandler() : nullptr;
    RenderingHandler* layer = context_.viewport->sceneLayer();
    if (!mesh || !meshes || !layer)
        return;
    const PickedPoint hit = meshes->pickPointOnMesh(mesh, layer->renderer(), x, y);
    if (hit)
        paintSandAt(*hit);
}

// One brush sample: collects the vertices in reach, evaluates their deviations together, pushes
// those inside the symmetric shape and refreshes the stored deviation of the moved ones.
void CranialSymmetryHandler::paintSandAt(const std::array<double, 3>& hit)
{
    if (!enabled_ || !stepActive_ || !brushLocator_ || !pushField_.isBuilt())
        return;
    vtkPolyData* mesh = defaultPolyData();
    if (!mesh || !mesh->GetPoints())
        return;
    vtkPoints* points = mesh->GetPoints();
    auto* sym = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray(cranial::kCranialSymmetryArray));

    auto ids = vtkSmartPointer<vtkIdList>::New();
    brushLocator_->FindPointsWithinRadius(kBrushRadiusMm, hit.data(), ids);
    std::vector<Vec3> before(static_cast<std::size_t>(ids->GetNumberOfIds()));
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
        points->GetPoint(ids->GetId(k), before[static_cast<std::size_t>(k)].data());
    const std::vector<double> deviation = pushField_.evaluateMany(before);

    std::vector<vtkIdType> movedIds;
    std::vector<Vec3> after;
    for (std::size_t k = 0; k < before.size(); ++k) {
        const vtkIdType i = ids->GetId(static_cast<vtkIdType>(k));
        const auto slot = static_cast<std::size_t>(i);
        const Vec3& p = before[k];
        const double d = deviation[k];
        // A deviation of zero or more means the vertex has reached the symmetric surface or lies
        // beyond it, so it is never pushed further out.
        if (d < kDeepestDeviationMm || d >= 0.0 || slot >= brushNormals_.size())
            continue;
        const double t = std::sqrt((p[0] - hit[0]) * (p[0] - hit[0]) + (p[1] - hit[1]) * (p[1] - hit[1]) +
                                   (p[2] - hit[2]) * (p[2] - hit[2])) /
            kBrushRadiusMm;
        const double w = t < 1.0 ? kBrushWeight * (1.0 - t * t) : 0.0;
        if (w <= 0.0)
            continue;
        const Vec3 n = outward(brushNormals_[slot], p, strokeCentre_);
        // The weight falls from 0.35 at the hit to 0 at the rim. At 6 mm, t = 0.5 and w = 0.35 *
        // 0.75 = 0.2625: a deviation of -2 mm gives a push of 0.525 mm, while -10 mm would give
        // 2.625 mm and is capped at 1 mm.
        const double s = std::min(kMaxPushPerSampleMm, w * -d);
        Vec3 moved{p[0] + s * n[0], p[1] + s * n[1], p[2] + s * n[2]};
        if (slot < strokeStart_.size()) {
            const Vec3& q = strokeStart_[slot];
            const Vec3 e{moved[0] - q[0], moved[1] - q[1], moved[2] - q[2]};
            const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            // Samples add up over a stroke, so the total is limited as well: a vertex 8 mm from
            // its start gets f = 0.75 and is pulled back to 6 mm in the same direction.
            if (length > kMaxStrokeDisplacementMm) {
                const double f = kMaxStrokeDisplacementMm / length;
                moved = {q[0] + f * e[0], q[1] + f * e[1], q[2] + f * e[2]};
            }
        }
        points->SetPoint(i, moved.data());
        movedIds.push_back(i);
        after.push_back(moved);
    }
    if (sym) {
        // Evaluated again at the new positions, so the array holds what is left of the gap and not
        // the value from before the push.
        const std::vector<double> reached = pushField_.evaluateMany(after);
        for (std::size_t k = 0; k < movedIds.size(); ++k) {
            const vtkIdType i = movedIds[k];
            const auto e = static_cast<float>(reached[k]);
            sym->SetValue(i, e);
            // The start position is reflected, not the moved one, so the point looked up stays the
            // same throughout the stroke.
            if (static_cast<std::size_t>(i) < strokeStart_.size()) {
                // The mirror partner shows the opposite value.
                const Vec3 partner = cranial::reflectPointAcrossPlane(strokeStart_[static_cast<std::size_t>(i)],
                                                                      plane_.origin, plane_.normal);
                const vtkIdType j = brushLocator_->FindClosestPoint(partner.data());
                if (j >= 0)
                    sym->SetValue(j, -e);
            }
        }
    }
    // SetPoint and SetValue do not raise modification times. Raising them here lets the next
    // render pick up the new shape and values.
    points->Modified();
    if (sym)
        sym->Modified();
    mesh->Modified();
    if (context_.viewport)
        if (auto* window = context_.viewport->renderWindow())
            ortivex::InteractionPresent::instance().presentThrottled(window);

    // Listeners hear of every fifth sample only; endSandStroke publishes once more, so the samples
    // after the last full five are covered too.
    if (++paintSampleCounter_ >= kSamplesPerLayersEvent) {
        paintSampleCounter_ = 0;
        if (context_.bus)
            context_.bus->publish(HsdLayersChangedEvent{});
    }
}

void CranialSymmetryHandler::endSandStroke()
{
    // The mode may have been switched off during the stroke; then only the flag is cleared and no
    // overlay or locator is rebuilt.
    if (!enabled_) {
        painting_ = false;
        return;
    }
    if (vtkPolyData* mesh = defaultPolyData()) {
        // The smaller count keeps both reads in range if the mesh no longer has the number of
        // points it had when the stroke began.
        const auto count = std::min(static_cast<std::size_t>(mesh->GetNumberOfPoints()), strokeStart_.size());
        for (std::size_t i = 0; i < count; ++i) {
            Vec3 p;
            mesh->GetPoint(static_cast<vtkIdType>(i), p.data());
            const Vec3& q = strokeStart_[i];
            // One moved coordinate is enough, so the search stops at the first hit. A stroke that
            // pushed nothing leaves modified_ as it was.
            if (std::abs(p[0] - q[0]) > 1e-7 || std::abs(p[1] - q[1]) > 1e-7 || std::abs(p[2] - q[2]) > 1e-7) {
                modified_ = true;
                break;
            }
        }
    }
    if (stepActive_) {
        refreshSymmetryOverlay();
        // Still painting while the layers event goes out: the fields were just
        // rebuilt, and the own subscription would only rebuild them again.
        if (context_.bus)
            context_.bus->publish(HsdLayersChangedEvent{});
        // Comes last so that the locator, normals and time stamp match the finished stroke, and
        // the next one can start without a rebuild if the mesh stays unchanged.
        rebuildBrushLocator();
    }
    painting_ = false;
}

// Repeats small outward pushes on the vertices above the cut until a pass moves none or the pass
// limit is reached. Positions are written straight to the mesh, so each pass continues from the
// one before.
void CranialSymmetryHandler::autoFill()
{
    vtkPolyData* mesh = meshToPaint();
    if (!mesh || !pushField_.isBuilt() || mesh->GetNumberOfPoints() == 0 || !mesh->GetPoints())
        return;
    // Taken once before the first pass, so the outward direction is judged from the same point
    // although the box grows with the fill.
    strokeCentre_ = strokeCentre(mesh);
    // The ramp starts here and ends 15 mm higher, at the slice height or, if none is known, at the
    // centre's height. With a slice height of 100, z = 85 and below stays put, z = 92.5 gets half
    // the push and z = 100 and above all of it.
    const double cut = (sliceHeightKnown_ ? sliceHeight_ : strokeCentre_[2]) - kFillRampMm;
    painting_ = true;

    vtkPoints* points = mesh->GetPoints();
    bool movedAny = false;
    for (int pass = 0; pass < kFillMaxPasses; ++pass) {
        // The last pass changed the shape, so the normals are taken afresh.
        const std::vector<Vec3> normals = pointNormals(mesh);
        const auto count = std::min(normals.size(), static_cast<std::size_t>(mesh->GetNumberOfPoints()));
        // Each vertex moves by its own deviation in the fixed push field, so
        // the deviations of a pass are taken together (on several threads).
        std::vector<std::size_t> candidates;
        std::vector<Vec3> positions;
        for (std::size_t j = 0; j < count; ++j) {
            Vec3 p;
            points->GetPoint(static_cast<vtkIdType>(j), p.data());
            if ((p[2] - cut) / kFillRampMm <= 0.0)
                continue;
            // Only vertices above the cut are evaluated; candidates maps each position back to its
            // point id.
            candidates.push_back(j);
            positions.push_back(p);
        }
        const std::vector<double> deviations = pushField_.evaluateMany(positions);
        std::size_t moved = 0;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const std::size_t j = candidates[k];
            const Vec3& p = positions[k];
            const double t = (p[2] - cut) / kFillRampMm;
            const double d = deviations[k];
            if (d > kFillStopMm || d >= 0.0 || d < kDeepestDeviationMm)
                continue;
            const double ramp = t < 1.0 ? t * t * (3.0 - 2.0 * t) : 1.0;
            // At full ramp a 3 mm gap first closes by the capped 2 mm, then by 0.7, 0.21 and 0.063
            // mm. About 0.027 mm remains, which is under the 0.05 mm limit, so the vertex rests
            // after four passes if each push closes the gap by its full length.
            const double s = std::min(kFillMaxStepMm, -kFillGapShare * d) * ramp;
            if (s <= 0.0)
                continue;
            const Vec3 n = outward(normals[j], p, strokeCentre_);
            const double q[3] = {p[0] + s * n[0], p[1] + s * n[1], p[2] + s * n[2]};
            points->SetPoint(static_cast<vtkIdType>(j), q);
            ++moved;
        }
        points->Modified();
        mesh->Modified();
        if (moved == 0)
            break;
        movedAny = true;
    }
    if (movedAny)
        modified_ = true;
    // Runs even when nothing moved, so the overlay is refreshed after every fill that gets past
    // the checks at the top.
    refreshSymmetryOverlay();
    if (context_.bus)
        context_.bus->publish(HsdLayersChangedEvent{});
    // Cleared only after the layers event, for the same reason as at the end of a stroke.
    painting_ = false;
    rebuildBrushLocator();
}
