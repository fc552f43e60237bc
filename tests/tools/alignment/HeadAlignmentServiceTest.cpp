// Head alignment from the ear and orbitale landmarks: the frame, the
// identity / translation-only / full cases, failures that change nothing,
// and the midline check.

#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/alignment/HeadAlignmentService.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace {

using Vec = std::array<double, 3>;

/// A dome of radius 100 about the origin, open at the neck (z = -50); ears at
/// (-70, 0, 0) and (70, 0, 0), orbitale at `orbitale`; all moved by `pose`.
struct HeadScene {
    explicit HeadScene(vtkTransform* pose = nullptr, Vec orbitale = {0, 90, 0}, bool swapEars = false)
    {
        vtkSmartPointer<vtkSphereSource> dome = vtkSmartPointer<vtkSphereSource>::New();
        dome->SetRadius(100);
        dome->SetThetaResolution(48);
        dome->SetPhiResolution(24);
        dome->SetStartPhi(0);
        dome->SetEndPhi(120);
        dome->Update();
        scan = vtkSmartPointer<vtkPolyData>::New();
        scan->DeepCopy(dome->GetOutput());
        Vec l{-70, 0, 0};
        Vec r{70, 0, 0};
        if (swapEars)
            std::swap(l, r);
        if (pose) {
            auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
            filter->SetInputData(scan);
            filter->SetTransform(pose);
            filter->Update();
            scan->DeepCopy(filter->GetOutput());
            pose->TransformPoint(l.data(), l.data());
            pose->TransformPoint(r.data(), r.data());
            pose->TransformPoint(orbitale.data(), orbitale.data());
        }
        markers->placeMarker(HeadMarker::LeftEar, l[0], l[1], l[2]);
        markers->placeMarker(HeadMarker::RightEar, r[0], r[1], r[2]);
        markers->placeMarker(HeadMarker::Orbitale, orbitale[0], orbitale[1], orbitale[2]);
    }
    Vec marker(int type) { return scene::headMarkerWorldPosition(markers->firstMarkerOfType(type)).value(); }
    Vec point0() // a point on the dome's side (the pole stays put under turns about z)
    {
        Vec p;
        scan->GetPoint(scan->GetNumberOfPoints() / 2, p.data());
        return p;
    }

    vtkSmartPointer<vtkPolyData> scan;
    std::shared_ptr<HeadMarkerHandler> markers = std::make_shared<HeadMarkerHandler>();
};

vtkSmartPointer<vtkTransform> pose(double degreesAboutZ, Vec shift)
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->PostMultiply();
    t->RotateZ(degreesAboutZ);
    t->Translate(shift.data());
    return t;
}

bool rotationIsIdentity(vtkMatrix4x4* m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::abs(m->GetElement(r, c) - (r == c ? 1.0 : 0.0)) > 1e-12)
                return false;
    return true;
}

} // namespace

TEST(HeadAlignmentService, FrameOfTheReferenceLandmarks)
{
    HeadScene head;
    HeadAlignmentService service;
    const HeadFrame f = service.computeHeadFrame(head.markers, {0, 0, 100});
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(f.xAxis[i], i == 0 ? 1 : 0, 1e-12);
        EXPECT_NEAR(f.yAxis[i], i == 1 ? 1 : 0, 1e-12);
        EXPECT_NEAR(f.zAxis[i], i == 2 ? 1 : 0, 1e-12);
        EXPECT_NEAR(f.origin[i], 0, 1e-12);
    }
}

// Small poses: within 0.5° and 1 mm nothing moves; within 0.5° only the
// shift is taken off; beyond 0.5° the full inverse is applied.
TEST(HeadAlignmentService, IdentityTranslationOnlyAndFullAlignment)
{
    struct Case {
        const char* name;
        double degrees;
        Vec shift;
        bool moved;
        bool turned;
    };
    const Case cases[] = {
        {"aligned", 0.0, {0, 0, 0}, false, false},
        {"0.8 mm", 0.0, {0, 0, 0.8}, false, false},
        {"5 mm", 0.0, {0, 0, 5}, true, false},
        {"0.4 deg + 3 mm", 0.4, {3, 0, 0}, true, false},
        {"0.6 deg", 0.6, {0, 0, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadScene head(pose(c.degrees, c.shift));
        const Vec before = head.point0();
        HeadAlignmentService service;
        ASSERT_TRUE(service.alignToMarkers(head.scan, head.markers));
        auto m = service.alignmentMatrix();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(!rotationIsIdentity(m), c.turned);
        const Vec after = head.point0();
        const double moved = std::hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]);
        EXPECT_EQ(moved > 1e-9, c.moved);
        if (c.moved && !c.turned) { // only the shift is removed (0.4° turns the 3 mm by 0.02 mm)
            EXPECT_NEAR(m->GetElement(0, 3), -c.shift[0], 0.05);
            EXPECT_NEAR(m->GetElement(2, 3), -c.shift[2], 1e-9);
        }
        if (c.moved) { // markers are baked: actor at 0, geometry at the aligned place
            auto ear = head.markers->firstMarkerOfType(HeadMarker::LeftEar);
            EXPECT_EQ(ear->mesh->actor->GetUserTransform(), nullptr);
            EXPECT_EQ(ear->mesh->actor->GetPosition()[0], 0.0);
        }
        if (c.turned) {
            // Marker geometry is stored in single precision.
            EXPECT_NEAR(head.marker(HeadMarker::LeftEar)[0], -70, 1e-4);
            EXPECT_NEAR(head.marker(HeadMarker::Orbitale)[1], 90, 1e-4);
        }
    }
}

// Failures leave scan, markers and the previous matrix as they were.
TEST(HeadAlignmentService, FailuresChangeNothing)
{
    struct Case {
        const char* name;
        Vec orbitale;
        bool swapEars;
        bool dropOrbitale;
    };
    const Case cases[] = {
        {"swapped ears", {0, 90, 0}, true, false},
        {"orbitale missing", {0, 90, 0}, false, true},
        {"collinear", {30, 0, 0}, false, false},
        {"orbitale on an ear", {70, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadScene head(pose(10, {5, 5, 5}), c.orbitale, c.swapEars);
        if (c.dropOrbitale)
            eraseHeadMarkersOfType(head.markers.get(), HeadMarker::Orbitale);
        const Vec before = head.point0();
        const Vec ear = head.marker(HeadMarker::LeftEar);
        HeadAlignmentService service;
        auto previous = vtkSmartPointer<vtkMatrix4x4>::New();
        previous->SetElement(0, 3, 7.0);
        auto scratch = vtkSmartPointer<vtkPolyData>::New();
        scratch->DeepCopy(head.scan);
        ASSERT_TRUE(service.applyAlignmentMatrix(scratch, previous, nullptr));
        EXPECT_FALSE(service.alignToMarkers(head.scan, head.markers));
        EXPECT_EQ(head.point0(), before);
        EXPECT_EQ(head.marker(HeadMarker::LeftEar), ear);
        EXPECT_EQ(service.alignmentMatrix()->GetElement(0, 3), 7.0);
    }
}

// The orbitale's distance difference to the two ears: 15 mm is the limit.
TEST(HeadAlignmentService, MidlineCheckReportsTheEarDistanceDifference)
{
    struct Case {
        double x;
        double difference;
        bool warn;
    };
    for (const Case& c : {Case{10, 12.25, false}, Case{13, 15.9, true}}) {
        HeadScene head(nullptr, {c.x, 90, 0});
        EventBus bus;
        std::vector<HeadAlignmentMidlineCheckEvent> seen;
        bus.subscribe<HeadAlignmentMidlineCheckEvent>([&](HeadAlignmentMidlineCheckEvent& e) { seen.push_back(e); });
        HeadAlignmentHandler handler;
        handler.setEventBus(&bus);
        handler.alignToHeadMarkers(head.scan, head.markers);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NEAR(seen[0].earDistanceDifferenceMm, c.difference, 0.01);
        EXPECT_EQ(seen[0].exceedsTolerance, c.warn);
    }
}

TEST(HeadAlignmentService, PercentilePicksTheFlooredIndex)
{
    std::vector<double> v{5, 1, 4, 2, 3, 9, 7, 8, 6, 0};
    EXPECT_EQ(HeadAlignmentService::percentile(v, 0.95), 8.0); // floor(9 x 0.95) = 8
    EXPECT_EQ(HeadAlignmentService::percentile(v, 0.05), 0.0);
}

// A closed scan has no border to show the neck: the side of the skull is the
// side where most of the scan lies, so swapped ears are still caught there.
TEST(HeadAlignmentService, ClosedScanSideFollowsTheBulkOfThePoints)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "as placed");
        vtkSmartPointer<vtkSphereSource> ball = vtkSmartPointer<vtkSphereSource>::New();
        ball->SetRadius(100);
        ball->SetThetaResolution(32);
        ball->SetPhiResolution(32);
        ball->Update();
        auto scan = vtkSmartPointer<vtkPolyData>::New();
        scan->DeepCopy(ball->GetOutput());
        auto markers = std::make_shared<HeadMarkerHandler>();
        markers->placeMarker(swapped ? HeadMarker::RightEar : HeadMarker::LeftEar, -70, 0, -30);
        markers->placeMarker(swapped ? HeadMarker::LeftEar : HeadMarker::RightEar, 70, 0, -30);
        markers->placeMarker(HeadMarker::Orbitale, 0, 90, -30);
        HeadAlignmentService service;
        EXPECT_EQ(service.alignToMarkers(scan, markers), !swapped);
    }
}
