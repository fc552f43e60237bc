/*
 * Keeps one marker for each of three foot regions and aligns the scan by their positions. Bus
 * events drive it: one selects the region, a picked point places that region's marker through a
 * command, and the apply event runs alignByRegionMarkers. That function builds one rigid
 * transform, writes it into the points of the scan and the markers, and updates the stored
 * positions, so a later run starts from the moved state. The region list is the shared state: a
 * markerId of -1 means unmarked, and alignment needs all three marked.
 */
#include "tools/insoles/InsolesRegionSelectionHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/MarkerEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Marker.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/insoles/InsolesMarkerAddForRegionCommand.h"
#include "tools/insoles/InsolesRegionSelectionEvents.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kRegionSelectionInteractionMode = 29;
constexpr double kRegionDegenerateTolerance = 1e-8;
constexpr double kRegionAngleToleranceDeg = 1e-6;
constexpr double kRegionRadToDeg = 57.295779513082320876798;

using RegionVec = std::array<double, 3>;

RegionVec regionSub(const RegionVec& a, const RegionVec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
RegionVec regionCross(const RegionVec& a, const RegionVec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double regionNorm(const RegionVec& a)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// Returns a pointer into the vector itself, so callers change the stored region; it holds only
// while the vector is not resized. An unknown name gives null.
FootRegion* regionNamed(std::vector<FootRegion>& regions, const std::string& name)
{
    auto it
        = std::find_if(regions.begin(), regions.end(), [&](const FootRegion& r) { return r.name == name; });
    return it == regions.end() ? nullptr : &*it;
}

Marker* regionMarker(MarkerHandler* handler, int id)
{
    if (!handler || id < 0)
        return nullptr;
    auto it = handler->markers.find(id);
    return it == handler->markers.end() ? nullptr : it->second.get();
}

// Copies the result back into the same object, so whatever already refers to this poly data sees
// the moved points without being rewired.
void transformPolyDataInPlace(vtkPolyData* polyData, vtkTransform* transform)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    polyData->DeepCopy(filter->GetOutput());
    polyData->Modified();
}

} // namespace

InsolesRegionSelectionHandler::InsolesRegionSelectionHandler(InsolesRegionSelectionContext context)
    : context_(std::move(context))
    , regions_ {FootRegion {"heel"}, FootRegion {"firstMetatarsal"}, FootRegion {"fifthMetatarsal"}}
{
}

InsolesRegionSelectionHandler::~InsolesRegionSelectionHandler()
{
    // The subscribed callbacks capture this, so they must not outlive the handler.
    if (context_.bus)
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
}

void InsolesRegionSelectionHandler::subscribeToEvents()
{
    // Held ids mean the handler is already subscribed; a second call would otherwise make every
    // click place two markers.
    if (!context_.bus || !subscriptions_.empty())
        return;
    subscriptions_.push_back(context_.bus->subscribe<InsolesRegionSelectionMarkerRequestedEvent>(
        [this](InsolesRegionSelectionMarkerRequestedEvent& e) {
            placeMarker({e.x, e.y, e.z});
        }));
    subscriptions_.push_back(context_.bus->subscribe<SelectedInsolesRegionEvent>(
        [this](SelectedInsolesRegionEvent& e) { selectRegion(e.regionId); }));
    subscriptions_.push_back(context_.bus->subscribe<ApplyInsolesRegionSelectionRequestedEvent>(
        [this](ApplyInsolesRegionSelectionRequestedEvent& e) { applySelection(e.reverse); }));
}

std::array<double, 3> InsolesRegionSelectionHandler::regionColour(const std::string& name)
{
    if (name == "heel")
        return {1.0, 0.0, 0.0};
    if (name == "firstMetatarsal")
        return {0.0, 0.75, 0.2};
    if (name == "fifthMetatarsal")
        return {0.1, 0.3, 1.0};
    return {1.0, 1.0, 1.0};
}

// The name is stored unchecked; with one that matches no region, placeMarker ignores the clicks
// that follow.
void InsolesRegionSelectionHandler::selectRegion(const std::string& regionId)
{
    if (context_.setInteractionMode)
        context_.setInteractionMode(kRegionSelectionInteractionMode);
    currentRegion_ = regionId;
}

void InsolesRegionSelectionHandler::placeMarker(const std::array<double, 3>& point)
{
    FootRegion* region = regionNamed(regions_, currentRegion_);
    MarkerHandler* markers = context_.meshModule ? context_.meshModule->getSecondaryMarkerHandler() : nullptr;
    if (!region || !markers || !context_.commands)
        return;

    // A new click replaces the region's marker; the old one goes without an
    // undo step, so undoing the new placement does not bring it back.
    if (region->markerId >= 0) {
        Marker* old = regionMarker(markers, region->markerId);
        if (old && old->mesh && old->mesh->actor && context_.sceneView)
            context_.sceneView->removeActor(old->mesh->actor);
        if (old)
            markers->removeMarker(region->markerId);
        region->markerId = -1;
    }

    // Must be read after the old marker is removed and before the command runs, because the
    // command picks its id from the same map state. With markers 1, 2 and 3, replacing 3 gives 3
    // again, while replacing 1 gives 4.
    const int newId = markers->markers.empty() ? 1 : markers->markers.rbegin()->first + 1;
    if (!context_.commands->executeCommand(
            std::make_unique<InsolesMarkerAddForRegionCommand>(markers, context_.sceneView, point)))
        return;

    // The region takes over the id and position only once the marker and its actor are there;
    // until then it stays unmarked and alignment refuses.
    Marker* added = regionMarker(markers, newId);
    if (!added || !added->mesh || !added->mesh->actor)
        return;
    const auto colour = regionColour(region->name);
    added->mesh->actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    region->markerId = newId;
    region->position = point;
    if (context_.sceneView)
        context_.sceneView->requestRender();
}

void InsolesRegionSelectionHandler::applySelection(bool reverse)
{
    if (alignByRegionMarkers(context_.meshModule, regions_, "default", reverse) && context_.sceneView)
        context_.sceneView->requestRender();
}

// Turns the scan about its point centre until the plane through the three markers is level, then
// about z to set the heading, and last shifts it so that plane lies on z = 0. All checks come
// before the first change, so a false return leaves scan and markers as they were.
bool InsolesRegionSelectionHandler::alignByRegionMarkers(
    IMeshModule* module, std::vector<FootRegion>& regions, const std::string& meshName, bool reverse)
{
    Mesh* mesh = module && module->getMeshHandler() ? scene::findMesh(module, meshName) : nullptr;
    if (!mesh || !mesh->polyData || !mesh->polyData->GetPoints())
        return false;
    FootRegion* heel = regionNamed(regions, "heel");
    FootRegion* first = regionNamed(regions, "firstMetatarsal");
    FootRegion* fifth = regionNamed(regions, "fifthMetatarsal");
    if (!heel || !first || !fifth || heel->markerId < 0 || first->markerId < 0 || fifth->markerId < 0)
        return false;

    // The order of the operands decides which side the normal points to. With the heel at the
    // origin, first at (30, 150, 0) and fifth at (-40, 120, 0), the z part is 30 * 120 + 150 * 40
    // = 9600, so it points along +z.
    RegionVec n
        = regionCross(regionSub(first->position, heel->position), regionSub(fifth->position, heel->position));
    const double nLength = regionNorm(n);
    // Markers that coincide or lie on one line span no plane. The negated comparison also turns
    // away NaN.
    if (!(nLength >= kRegionDegenerateTolerance))
        return false;
    for (double& v : n)
        v /= nLength;

    const RegionVec target {0.0, 0.0, reverse ? 1.0 : -1.0};
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    const double cosine = std::clamp(n[0] * target[0] + n[1] * target[1] + n[2] * target[2], -1.0, 1.0);
    const double angleDeg = std::acos(cosine) * kRegionRadToDeg;

    // Unweighted centre of the scan's points.
    vtkPoints* points = mesh->polyData->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    RegionVec c {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        points->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            c[k] += p[k];
    }
    if (count > 0)
        for (double& v : c)
            v /= double(count);

    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Each later step now applies after the earlier ones, so translate, rotate, translate back
    // turns about c instead of the origin.
    transform->PostMultiply();
    transform->Translate(-c[0], -c[1], -c[2]);
    const RegionVec axis = regionCross(n, target);
    const double axisLength = regionNorm(axis);
    // The cross product vanishes when the normal is parallel to the target. If it already points
    // the right way no turn is needed; if it points the opposite way, any horizontal axis will do
    // for the half turn, and x is used.
    if (axisLength > kRegionDegenerateTolerance && angleDeg > kRegionAngleToleranceDeg)
        transform->RotateWXYZ(angleDeg, axis[0] / axisLength, axis[1] / axisLength, axis[2] / axisLength);
    else if (cosine < 0.0)
        transform->RotateWXYZ(180.0, 1.0, 0.0, 0.0);
    transform->Translate(c[0], c[1], c[2]);

    // Captures the transform by reference, so each call uses the steps added so far; points
    // computed earlier must be computed again after a further step.
    auto moved = [&](const RegionVec& p) {
        RegionVec out;
        transform->TransformPoint(p.data(), out.data());
        return out;
    };
    RegionVec h = moved(heel->position), f1 = moved(first->position), f5 = moved(fifth->position);

    // Turn about z so the forefoot points along +y (reverse) or -y.
    const double dx = 0.5 * (f1[0] + f5[0]) - h[0];
    const double dy = 0.5 * (f1[1] + f5[1]) - h[1];
    // With the middle of the forefoot directly above or below the heel there is no heading to
    // correct.
    if (std::hypot(dx, dy) > kRegionDegenerateTolerance) {
        const double s = reverse ? 1.0 : -1.0;
        // The angle that carries (dx, dy) onto the wanted y direction. For dx = 10, dy = 0 it is
        // 90 degrees with reverse, turning +x to +y, and -90 without, turning +x to -y.
        const double zDeg = std::atan2(s * dx, s * dy) * kRegionRadToDeg;
        if (std::abs(zDeg) > kRegionAngleToleranceDeg) {
            transform->Translate(-c[0], -c[1], -c[2]);
            transform->RotateWXYZ(zDeg, 0.0, 0.0, 1.0);
            transform->Translate(c[0], c[1], c[2]);
            h = moved(heel->position);
            f1 = moved(first->position);
            f5 = moved(fifth->position);
        }
    }
    // The levelled markers share one height apart from rounding, so taking off their mean puts the
    // plane on z = 0.
    transform->Translate(0.0, 0.0, -(h[2] + f1[2] + f5[2]) / 3.0);

    transformPolyDataInPlace(mesh->polyData, transform);
    // The pose is now in the points themselves; a user transform left on the actor would be
    // applied on top of it.
    if (mesh->actor)
        mesh->actor->SetUserTransform(nullptr);

    MarkerHandler* markers = module->getSecondaryMarkerHandler();
    for (FootRegion& region : regions) {
        if (region.markerId < 0)
            continue;
        // The stored positions take the same complete transform as the scan, so they stay on its
        // surface for the next alignment, even where the marker itself is no longer found.
        region.position = moved(region.position);
        Marker* marker = regionMarker(markers, region.markerId);
        if (marker && marker->mesh && marker->mesh->polyData) {
            transformPolyDataInPlace(marker->mesh->polyData, transform);
            if (marker->mesh->actor)
                marker->mesh->actor->SetUserTransform(nullptr);
        }
    }
    return true;
}
