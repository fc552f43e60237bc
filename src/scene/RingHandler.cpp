/*
 * Cuts rings out of a scan and keeps them in a map by id, with one id selected. createRing takes
 * the longest loop cutLoops finds, or a circle when there is none; insertRing, removeRing and
 * renumberRings then work on the same map. Storing a ring shows nothing, while removing one asks
 * through the bus for its actor to be dropped. Bus events and unit changes arrive in callbacks
 * that use the handler directly, so they must end with it. An id is only good until the next
 * renumberRings, which can give it to another ring.
 */
#include "scene/RingHandler.h"

#include "core/EventBus.h"
#include "scene/Attachment.h"
#include "scene/GeometryInputChecks.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "scene/RingEvents.h"
#include "scene/RingLabelText.h"
#include "scene/SceneEvents.h"
#include "scene/SegmentChains.h"

#include <QObject>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSplineFilter.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMergeToleranceMm = 0.5;
constexpr double kResampleStepMm = 1.0;
constexpr int kSubstituteCirclePoints = 100;

/// Closed loops of at least three points found by a horizontal cut.
std::vector<std::vector<Ring::Point>> cutLoops(vtkPolyData* surface, const std::array<double, 3>& centre)
{
    std::vector<std::vector<Ring::Point>> loops;
    // A scan with a point that is not finite or far beyond any limb gives
    // no cut; the ring then takes its substitute circle.
    if (!geom::pointsUsable(surface))
        return loops;
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(centre[0], centre[1], centre[2]);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(surface);
    cutter->SetCutFunction(plane);
    cutter->Update();
    // Two points make at most one segment, which cannot enclose anything.
    if (cutter->GetOutput()->GetNumberOfPoints() <= 2)
        return loops;

    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    // The cutter emits separate short segments. They have to be joined into polylines first,
    // because the steps below treat each line cell as one candidate loop.
    clean->SetInputData(mesh::joinLineSegments(cutter->GetOutput()));
    // By default the filter reads its tolerance as a fraction of the bounding box. Absolute mode
    // keeps it in millimetres whatever the size of the cut.
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(kMergeToleranceMm);
    clean->Update();
    if (!clean->GetOutput() || clean->GetOutput()->GetNumberOfPoints() <= 2)
        return loops;
    // One point per millimetre along every polyline.
    auto spline = vtkSmartPointer<vtkSplineFilter>::New();
    spline->SetInputConnection(clean->GetOutputPort());
    spline->SetSubdivideToLength();
    spline->SetLength(kResampleStepMm);
    spline->Update();
    vtkPolyData* lines = spline->GetOutput();
    if (!lines || lines->GetNumberOfPoints() <= 2 || !lines->GetLines())
        return loops;

    auto cell = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* cells = lines->GetLines();
    cells->InitTraversal();
    while (cells->GetNextCell(cell)) {
        std::vector<Ring::Point> loop;
        for (vtkIdType i = 0; i < cell->GetNumberOfIds(); ++i) {
            Ring::Point p;
            lines->GetPoint(cell->GetId(i), p.data());
            // A closed polyline repeats its first point at the end, and merging
            // can leave repeated neighbours: a loop lists each point once.
            if (!loop.empty() && p == loop.back())
                continue;
            loop.push_back(p);
        }
        // The closing point comes out of spline evaluation and may differ from the first by
        // rounding, so this test allows a tiny difference where the neighbour test above is exact.
        const auto samePoint = [](const Ring::Point& a, const Ring::Point& b) {
            return std::abs(a[0] - b[0]) < 1e-9 && std::abs(a[1] - b[1]) < 1e-9 && std::abs(a[2] - b[2]) < 1e-9;
        };
        if (loop.size() > 1 && samePoint(loop.front(), loop.back()))
            loop.pop_back();
        // Counted after the closing point is gone: A, B, C, A leaves three points and is kept,
        // while A, B, A leaves two and is dropped.
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    return loops;
}

std::vector<Ring::Point> substituteCircle(const std::array<double, 3>& centre, double radius)
{
    std::vector<Ring::Point> circle;
    circle.reserve(kSubstituteCirclePoints);
    // The angle stops one step short of the full turn, at 356.4 degrees, so the first point is not
    // repeated; buildTube closes the loop itself.
    for (int i = 0; i < kSubstituteCirclePoints; ++i) {
        const double a = 2.0 * M_PI * i / kSubstituteCirclePoints;
        circle.push_back({centre[0] + radius * std::cos(a), centre[1] + radius * std::sin(a), centre[2]});
    }
    return circle;
}

/// Height used to order rings: the centre of the tube actor, or the mean
/// height of the loop for a ring without visual.
double ringHeight(const Ring& ring)
{
    // This is the middle of the actor's bounds, not the mean of the points, so the two branches
    // can differ for a tilted or uneven loop.
    if (ring.visual && ring.visual->actor)
        return ring.visual->actor->GetCenter()[2];
    const auto& loop = ring.points.empty() ? ring.cutPoints : ring.points;
    if (loop.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& p : loop)
        sum += p[2];
    return sum / static_cast<double>(loop.size());
}

} // namespace

RingHandler::~RingHandler()
{
    // The notifier is its own context object for this connection, so Qt would not drop it when the
    // handler goes; a later unit change would then call into a destroyed handler.
    QObject::disconnect(unitConnection);
    if (auto bus = EventBus::GetInstance()) {
        for (std::uint64_t id : busSubscriptions_)
            bus->unsubscribe(id);
    }
}

void RingHandler::subscribeToMeshEvents()
{
    // The stored connection tests true once made, so another call does not connect a second time.
    if (!unitConnection) {
        auto* notifier = ortivex::measure::UnitNotifier::instance();
        unitConnection = QObject::connect(notifier, &ortivex::measure::UnitNotifier::unitChanged, notifier,
                                          [this](const QString&) { refreshRingLabels(); });
    }
    auto bus = EventBus::GetInstance();
    if (!bus)
        return;
    busSubscriptions_.push_back(bus->subscribe<RingAttachmentRequestedEvent>([this](RingAttachmentRequestedEvent& e) {
        auto it = rings.find(e.ringId);
        // A request for an unknown ring, or for one without a tube, is dropped, and the attachment
        // is then not subscribed either.
        if (it == rings.end() || !it->second || !it->second->visual || !e.attachment)
            return;
        std::shared_ptr<Mesh> visual = it->second->visual; // keep alive while attaching
        visual->attachments.push_back(e.attachment);
        e.attachment->subscribeEvents();
    }));
    busSubscriptions_.push_back(
        bus->subscribe<RingConstrictionValueChangedEvent>([this](RingConstrictionValueChangedEvent& e) {
            // The selection is looked up when the event arrives, not when subscribing. With -1 no
            // ring matches and the value is ignored.
            auto it = rings.find(selectedRingId);
            if (it == rings.end() || !it->second)
                return;
            it->second->constrictionPercent = e.percent;
            it->second->constrictionApplied = false;
        }));
}

void RingHandler::refreshRingLabels()
{
    auto bus = EventBus::GetInstance();
    if (!bus)
        return;
    for (const auto& [id, ring] : rings) {
        if (!ring)
            continue;
        // A percentage that is set but not applied counts as 0 here. After the panel sends 12, the
        // label text is built with 0 until constrictionApplied is true.
        const double percent = ring->constrictionApplied ? ring->constrictionPercent : 0.0;
        bus->publish(LabelTextChangeRequestedEvent{
            scene::ringLabelId(id), scene::ringLabelText(id, scene::closedLoopPerimeter(ring->points), percent)});
    }
}

void RingHandler::createRing(int id, const std::array<double, 3>& centre, Mesh* mesh, double tubeRadius)
{
    if (!mesh || !mesh->polyData || !geom::finitePoint(centre) || !std::isfinite(tubeRadius))
        return;
    std::vector<Ring::Point> best;
    double bestPerimeter = 0.0;
    for (auto& loop : cutLoops(mesh->polyData, centre)) {
        const double perimeter = scene::closedLoopPerimeter(loop);
        // The empty test lets the first loop in whatever its length; after that only a strictly
        // longer one replaces it. Where a plane crosses two limbs with loops of 310 and 420 mm,
        // the 420 mm loop becomes the ring.
        if (best.empty() || perimeter > bestPerimeter) {
            bestPerimeter = perimeter;
            best = std::move(loop);
        }
    }
    if (best.empty()) {
        rings[id] = std::make_shared<Ring>(substituteCircle(centre, tubeRadius), tubeRadius, 0.0);
        return;
    }
    rings[id] = std::make_shared<Ring>(std::move(best), tubeRadius, bestPerimeter);
}

void RingHandler::insertRing(int id, const Ring& ring)
{
    rings[id] = std::make_shared<Ring>(ring);
}

void RingHandler::removeRing(int id)
{
    auto it = rings.find(id);
    if (it == rings.end())
        return;
    std::shared_ptr<Ring> ring = it->second; // keep alive until the viewport dropped its actor
    vtkSmartPointer<vtkProp> actor;
    if (ring && ring->visual) {
        // Done before the event goes out, so listeners no longer find the label on this visual.
        ring->visual->attachments.clear();
        actor = ring->visual->actor;
    }
    if (actor) {
        if (auto bus = EventBus::GetInstance())
            bus->publish(ActorRemoveRequestedEvent{actor});
    }
    // Erased by id rather than through the iterator, which a listener could have invalidated by
    // changing the map during the publish.
    rings.erase(id);
}

bool RingHandler::renumberRings()
{
    if (rings.empty()) {
        selectedRingId = -1;
        return false;
    }
    struct Entry {
        int oldId;
        double height;
        std::shared_ptr<Ring> ring;
    };
    std::vector<Entry> order;
    order.reserve(rings.size());
    // Heights are taken once, before sorting. An entry without a ring counts as height 0 and still
    // receives a number.
    for (const auto& [id, ring] : rings)
        order.push_back({id, ring ? ringHeight(*ring) : 0.0, ring});
    // Entries start in ascending id; the stable sort keeps that order for
    // rings at (almost) the same height.
    std::stable_sort(order.begin(), order.end(),
                     [](const Entry& a, const Entry& b) { return a.height - b.height >= 1e-6; });

    // A second map is needed because old and new ids overlap; renumbering in place could overwrite
    // a ring not yet moved.
    std::map<int, std::shared_ptr<Ring>> renumbered;
    int newSelected = -1;
    bool changed = false;
    // Example: rings 1, 2 and 3 at heights 100, 250 and 180 with ring 2 selected. The order
    // becomes 2, 3, 1, so old 2 is now 1 and stays selected, old 3 is 2, old 1 is 3, and the
    // result is true. Closing a gap counts as a change too: ids 1 and 3 become 1 and 2.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int newId = static_cast<int>(i) + 1;
        changed = changed || newId != order[i].oldId;
        if (order[i].oldId == selectedRingId)
            newSelected = newId;
        renumbered[newId] = order[i].ring;
    }
    rings = std::move(renumbered);
    // Assigned only after the loop, which compares each old id with the previous selection.
    selectedRingId = newSelected;
    return changed;
}
