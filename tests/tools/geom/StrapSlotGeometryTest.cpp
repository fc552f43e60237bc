#include "tools/geom/StrapSlotGeometry.h"

#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/vtkStadiumPrism.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using testsupport::pointsOf;

vtkIdType boundaryEdgeCount(vtkPolyData* mesh)
{
    return geom::boundaryEdgePolyData(mesh)->GetNumberOfCells();
}

int regionCount(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(mesh);
    regions->SetExtractionModeToAllRegions();
    regions->Update();
    return regions->GetNumberOfExtractedRegions();
}

/// A plate of 2 x 40 x 40 triangles in z = 0 centred on the origin, mean edge 3 mm.
vtkSmartPointer<vtkPolyData> plate()
{
    auto grid = testsupport::MeshFactory::flatGrid(40, 40, 3.0);
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(grid);
    for (vtkIdType i = 0; i < moved->GetNumberOfPoints(); ++i) {
        double p[3];
        moved->GetPoint(i, p);
        moved->GetPoints()->SetPoint(i, p[0] - 60.0, p[1] - 60.0, p[2]);
    }
    return moved;
}

StrapSlot slotAt(std::array<double, 3> position, std::array<double, 3> normal = {0, 0, 1})
{
    StrapSlot slot;
    slot.position = position;
    slot.normal = normal;
    slot.direction = {1.0, 0.0, 0.0};
    return slot;
}

TEST(StrapSlotFrame, RotationTurnsTheLongDirectionAboutTheNormal)
{
    struct Case {
        double rotationDeg;
        std::array<double, 3> u;
    };
    const Case cases[] = {{0.0, {1, 0, 0}}, {90.0, {0, 1, 0}}, {-90.0, {0, -1, 0}}, {180.0, {-1, 0, 0}}};
    for (const Case& c : cases) {
        StrapSlot slot = slotAt({0, 0, 0}, {0, 0, 5}); // an unnormalised normal
        slot.rotationDeg = c.rotationDeg;
        const StrapSlotFrame f = strapSlotFrame(slot);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(f.n[i], i == 2 ? 1.0 : 0.0, 1e-12);
            EXPECT_NEAR(f.u[i], c.u[i], 1e-12) << c.rotationDeg;
        }
        // v = n x u
        EXPECT_NEAR(f.v[0], -c.u[1], 1e-12);
        EXPECT_NEAR(f.v[1], c.u[0], 1e-12);
    }
}

TEST(StrapSlotTemplate, IsAClosedLoopOfTheStatedLayout)
{
    vtkSmartPointer<vtkPolyData> templ = splint::loadStrapSlotTemplate();
    ASSERT_TRUE(templ);
    double b[6];
    templ->GetBounds(b);
    const double expected[6] = {-15, 1, -10, -5, 0, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(b[i], expected[i], 1e-5) << i;
    EXPECT_EQ(boundaryEdgeCount(splint::triangulateAndClean(templ)), 0);
    EXPECT_EQ(regionCount(templ), 3); // two posts and the bar
}

TEST(StrapSlotTemplate, ConcurrentFirstCallsShareOneTemplate)
{
    vtkSmartPointer<vtkPolyData> a, b;
    std::thread first([&] { a = splint::loadStrapSlotTemplate(); });
    std::thread second([&] { b = splint::loadStrapSlotTemplate(); });
    first.join();
    second.join();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Get(), b.Get());
}

TEST(StrapSlotTemplate, PlacementFollowsTheSlotFrame)
{
    vtkSmartPointer<vtkPolyData> templ = splint::loadStrapSlotTemplate();
    ASSERT_TRUE(templ);
    StrapSlot slot = slotAt({5.0, -3.0, 10.0});
    slot.rotationDeg = 90.0; // long side along +y, width along -x
    slot.lengthMm = 20.0;
    slot.widthMm = 6.0;
    slot.extrusionMm = 8.0;
    vtkSmartPointer<vtkPolyData> part = splint::placeStrapSlotTemplate(templ, slot);
    ASSERT_TRUE(part);
    double b[6];
    part->GetBounds(b);
    const double expected[6] = {2.0, 8.0, -13.0, 7.0, 9.0, 17.0}; // base 1 mm inside the wall
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(b[i], expected[i], 1e-4) << i;
    EXPECT_FALSE(splint::placeStrapSlotTemplate(nullptr, slot));
}

TEST(CutStrapSlots, DefaultSlotCutsAStadiumHoleThroughARefinedPlate)
{
    vtkSmartPointer<vtkPolyData> shell = plate();
    const auto before = pointsOf(shell);
    std::vector<int> reports;
    const StrapSlot slot = slotAt({1.0, 2.0, 0.0});
    vtkSmartPointer<vtkPolyData> cut
        = splint::cutStrapSlots(shell, {slot}, [&](int p) { reports.push_back(p); });
    ASSERT_TRUE(cut);
    EXPECT_EQ(pointsOf(shell), before); // input untouched
    EXPECT_EQ(reports, (std::vector<int> {5, 30, 45, 75, 88, 95}));
    // Mean edge 3, target 1: two passes of four times the triangles each.
    EXPECT_GT(cut->GetNumberOfCells(), 12 * shell->GetNumberOfCells());

    const auto loops = geom::extractBoundaryLoops(cut, false);
    ASSERT_EQ(loops.size(), 2u); // the plate's rim and the slot
    const double perimeter = 2.0 * 21.0 + 3.14159265358979 * 4.0;
    double shortest = 1e9;
    for (const auto& loop : loops)
        shortest = std::min(shortest, geom::loopLength(cut, loop.ids, true));
    EXPECT_NEAR(shortest, perimeter, 1.5); // the polygonal outline runs just outside the stadium

    vtkNew<vtkStadiumPrism> prism;
    prism->SetCenter(1.0, 2.0, 0.0);
    for (const auto& p : pointsOf(cut)) {
        double q[3] = {p[0], p[1], p[2]};
        // The clip interpolates the curved zero level linearly along 0.75 mm edges.
        EXPECT_GT(prism->EvaluateFunction(q), -0.1) << p[0] << " " << p[1];
    }
}

TEST(CutStrapSlots, DegenerateSizesAndEarlyReturns)
{
    vtkSmartPointer<vtkPolyData> shell = plate();
    // A short slot is a round hole of the width's diameter.
    StrapSlot round = slotAt({0.0, 0.0, 0.0});
    round.lengthMm = 2.0;
    round.widthMm = 8.0;
    vtkSmartPointer<vtkPolyData> cut = splint::cutStrapSlots(shell, {round});
    ASSERT_TRUE(cut);
    for (const auto& p : pointsOf(cut))
        EXPECT_GT(std::hypot(p[0], p[1]), 3.9);

    // A zero width removes nothing and still finishes (h = 0.25, r = 1).
    StrapSlot flat = slotAt({0.0, 0.0, 0.0});
    flat.widthMm = 0.0;
    cut = splint::cutStrapSlots(shell, {flat});
    ASSERT_TRUE(cut);
    EXPECT_EQ(geom::extractBoundaryLoops(cut, false).size(), 1u);

    EXPECT_EQ(splint::cutStrapSlots(shell, {}).Get(), shell.Get());
    EXPECT_FALSE(splint::cutStrapSlots(nullptr, {round}));
    const std::atomic<bool> cancel {true};
    EXPECT_FALSE(splint::cutStrapSlots(shell, {round}, {}, &cancel));
}

TEST(AddStrapSlots, OpenShellGetsSeparateLoopsWithProgress)
{
    vtkSmartPointer<vtkPolyData> shell = plate();
    std::vector<StrapSlot> slotList;
    for (double x : {-40.0, -10.0, 20.0, 45.0})
        slotList.push_back(slotAt({x, 0.0, 0.0}));
    std::vector<int> reports;
    vtkSmartPointer<vtkPolyData> out
        = splint::addStrapSlots(shell, slotList, [&](int p) { reports.push_back(p); });
    ASSERT_TRUE(out);
    EXPECT_EQ(reports, (std::vector<int> {5, 27, 50, 72, 95, 95}));
    // Each loop is a shell of its own beside the plate, none is dropped.
    vtkIdType cells = shell->GetNumberOfCells();
    for (const StrapSlot& slot : slotList)
        cells += splint::makeStrapSlotPart(slot)->GetNumberOfCells();
    EXPECT_EQ(out->GetNumberOfCells(), cells);
    EXPECT_GE(regionCount(out), 1 + 4);
    double b[6];
    out->GetBounds(b);
    EXPECT_NEAR(b[5], 14.0, 1e-4); // height 15 from 1 mm below the surface

    const std::atomic<bool> cancel {true};
    EXPECT_FALSE(splint::addStrapSlots(shell, slotList, {}, &cancel));
    EXPECT_EQ(splint::addStrapSlots(shell, {}).Get(), shell.Get());
}

TEST(AddStrapSlots, ClosedSolidKeepsEveryLoop)
{
    vtkSmartPointer<vtkPolyData> box = testsupport::MeshFactory::cube(40.0, 8);
    const StrapSlot slot = slotAt({0.0, 0.0, 20.0});
    vtkSmartPointer<vtkPolyData> out = splint::addStrapSlots(box, {slot});
    ASSERT_TRUE(out);
    EXPECT_GT(out->GetNumberOfCells(), box->GetNumberOfCells());
    double b[6];
    out->GetBounds(b);
    EXPECT_NEAR(b[5], 34.0, 1e-3); // the loop stands on the top face, united or appended
}

} // namespace

TEST(StrapSlotCut, AScanThatCarriesLinesIsStillCutAndNeverEmptied)
{
    // A plate that also holds a polyline (as a scan's outline may): the
    // subdivision before the cut takes triangles only, and once refused it
    // left nothing, which was installed as a successful cut.
    auto mesh = plate();
    vtkNew<vtkCellArray> lines;
    const vtkIdType outline[3] = {0, 1, 2};
    lines->InsertNextCell(3, outline);
    mesh->SetLines(lines);
    StrapSlot slot = slotAt({0.0, 0.0, 0.0});
    slot.lengthMm = 20.0;
    slot.widthMm = 5.0;
    auto cut = splint::cutStrapSlots(mesh, {slot}, {}, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_GT(cut->GetNumberOfPolys(), mesh->GetNumberOfPolys() / 2);
    EXPECT_GT(boundaryEdgeCount(cut), boundaryEdgeCount(mesh)) << "the slot was not opened";

    // A slot that swallows the whole plate leaves nothing: a failure, not an empty shell.
    StrapSlot huge = slotAt({0.0, 0.0, 0.0});
    huge.lengthMm = huge.widthMm = 1000.0;
    huge.extrusionMm = 100.0;
    EXPECT_EQ(splint::cutStrapSlots(plate(), {huge}, {}, nullptr), nullptr);
}
