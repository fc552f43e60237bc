// The helmet as Apply Volume makes it in the helmet design workspace: a
// cropped head split by the lid seam, its locks planned by the lid step,
// thickened into a 4 mm shell and composed with the frames, pads, keepers and
// seam pins, then judged by the product check as the export judges it.
#include "tools/volume/VolumeCompositionStrategy.h"

#include "core/EventBus.h"
#include "scene/ProductMeshCheck.h"
#include "support/SyntheticHead.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/geometry/RailShellMeasurement.h"
#include "tools/hsd/HsdLidHandler.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"
#include "tools/volume/VolumeHandler.h"
#include "tools/volume/VolumeShell.h"

#include <gtest/gtest.h>

#include <vtkClipPolyData.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

/// The plagiocephalic head cut 8 mm above the ear plane: the open vault a
/// helmet covers, its rim a smooth cut and its crown gap the top edge.
vtkSmartPointer<vtkPolyData> croppedPlagiocephalicHead()
{
    testsupport::SyntheticHeadParams params = testsupport::SyntheticHead::plagiocephalic();
    params.targetTriangles = 60000;
    const testsupport::SyntheticHead head(params);
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.0, 0.0, 8.0);
    plane->SetNormal(0.0, 0.0, 1.0);
    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(head.mesh());
    clip->SetClipFunction(plane);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(triangles->GetOutput());
    return out;
}

/// `mesh` with its coordinates rounded to single precision, as a binary STL stores them.
vtkSmartPointer<vtkPolyData> asStoredInStl(vtkPolyData* mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    points->DeepCopy(mesh->GetPoints());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(mesh->GetPolys());
    return out;
}

struct ComposedHelmet {
    std::string failure; ///< empty when a shell came out
    vtkSmartPointer<vtkPolyData> shell;
    double composeSeconds = 0.0;
    std::vector<helmet::LidSeatBox> lidSeats; ///< as the shell pipeline takes them from the lid step
};

/// The lid step's plan and cut, then the volume step with the helmet's
/// composition, as the workspace runs them.
ComposedHelmet composeHelmet(vtkPolyData* cropped, EventBus& bus)
{
    ComposedHelmet out;
    HsdLidHandler::PreviewPlan plan;
    plan.request = {10.0, 0.0, 0.0, 0.0, 0.8};
    plan.meshCopy = vtkSmartPointer<vtkPolyData>::New();
    plan.meshCopy->DeepCopy(cropped);
    HsdLidHandler::computePlan(plan);
    if (!plan.ok) {
        out.failure = "lid plan: " + plan.statusKey;
        return out;
    }
    vtkSmartPointer<vtkPolyData> cut = cropped;
    for (const auto& line : plan.seamPolylines) {
        cut = cutSeamPolyline(cut, line, {}, nullptr, plan.request.cutWidthMm);
        if (!cut) {
            out.failure = "seam cut";
            return out;
        }
    }
    HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    seats.seamPolylines = plan.seamPolylines;
    for (const bool right : {true, false}) {
        LidSeatEntry entry;
        entry.seat.rightSide = right;
        entry.seat.anchor = right ? plan.rightAnchor : plan.leftAnchor;
        entry.seat.seamNormal = plan.seamNormal;
        entry.seat.cutWidthMm = plan.request.cutWidthMm;
        entry.seat.frame = right ? plan.rightFrame : plan.leftFrame;
        seats.seats.push_back(entry);
        helmet::LidSeatBox box;
        box.center = entry.seat.frame.origin;
        box.axisU = entry.seat.frame.across;
        box.axisV = entry.seat.frame.along;
        box.axisW = entry.seat.frame.normal;
        out.lidSeats.push_back(box);
    }
    HSDVolumeCompositionStrategy strategy;
    bus.publish(seats);

    VolumeShellSettings settings;
    settings.wallThickness = 4.0;
    settings.taperEdges = 1;
    const VolumeWorkerComposer composer = strategy.workerComposer();
    const VolumeJobOutcome outcome = runVolumeJob(
        cut, nullptr, settings, VolumeHandler::kMaxEdgeLengthMm, strategy.gradientBoundaryExclusion(),
        [&](vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData> extra, const std::atomic<bool>* cancel) {
            const auto composeStart = std::chrono::steady_clock::now();
            vtkSmartPointer<vtkPolyData> composed = composer(std::move(shell), std::move(extra), cancel);
            out.composeSeconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - composeStart).count();
            return composed;
        },
        nullptr);
    if (!outcome.shell) {
        out.failure = "volume: " + outcome.failure.detail;
        return out;
    }
    out.shell = outcome.shell;
    return out;
}

class HelmetLockCompositionTest : public testing::Test {
protected:
    HelmetLockCompositionTest() { EventBus::SetInstance(bus); }
    ~HelmetLockCompositionTest() override
    {
        bus->clearSubscriptions();
        clearLidLockMeshes();
    }
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
};

} // namespace

// The pin blocks came out of their contour with flat triangles: the exact
// union refused them and the locks were laid over the wall unfused, a file
// with flat triangles and bodies inside the wall. Now every lock part grows
// out of the shell or the lid: the helmet's two pieces and nothing else, clean
// also in the single precision of the STL the export writes.
TEST_F(HelmetLockCompositionTest, TheLocksAreFusedIntoTheShellAndTheLidAsCleanSolids)
{
    const vtkSmartPointer<vtkPolyData> cropped = croppedPlagiocephalicHead();
    const ComposedHelmet helmet = composeHelmet(cropped, *bus);
    ASSERT_TRUE(helmet.failure.empty()) << helmet.failure;
    std::printf("composition with the locks and pins: %.1f s\n", helmet.composeSeconds);
    EXPECT_FALSE(mesh::statedThinByDesign(helmet.shell).empty()) << "the composition stated no register pin";
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "as stored in the STL" : "as composed");
        const vtkSmartPointer<vtkPolyData> judged = stored ? asStoredInStl(helmet.shell) : helmet.shell;
        const mesh::ProductMeshCheckResult check
            = mesh::checkProductMesh(judged, helmetProductCheckParams(helmet::helmetThinByDesign(helmet.shell, helmet.lidSeats)));
        EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
        // The lid seats and the register pins are thin by design (a 0.9 mm
        // pin, its bore); everywhere else the wall is the helmet's.
        const mesh::ProductMeshCheckResult designJudged
            = mesh::checkProductMesh(judged, {.expectedParts = 0, .minThicknessMm = kHelmetMinWallMm});
        std::printf("wall under %.1f mm with the seats and pins judged: %lld faces, thinnest %.3f mm at "
                    "(%.1f, %.1f, %.1f)\n",
            kHelmetMinWallMm, static_cast<long long>(designJudged.thinFaces), designJudged.thinnestMm,
            designJudged.place[0], designJudged.place[1], designJudged.place[2]);
        EXPECT_EQ(check.smallParts, 0) << "a lock part lies beside the helmet unfused: " << check.detail;
    }
}
