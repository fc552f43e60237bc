#include "tools/geom/StrapSlotGeometry.h"

#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "support/UniformNoise.h"
#include "tools/MeshToolTestScene.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/vtkStadiumPrism.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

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
    // Mean edge 3, target 1: the triangles along the outline are refined
    // (two passes), the plate's other triangles stay as they are.
    EXPECT_LT(cut->GetNumberOfCells(), shell->GetNumberOfCells() + shell->GetNumberOfCells() / 4);

    const auto loops = geom::extractBoundaryLoops(cut, false);
    ASSERT_EQ(loops.size(), 2u); // the plate's rim and the slot
    const double perimeter = 2.0 * 21.0 + 3.14159265358979 * 4.0;
    std::size_t slotLoop = 0;
    for (std::size_t k = 0; k < loops.size(); ++k)
        if (geom::loopLength(cut, loops[k].ids, true) < geom::loopLength(cut, loops[slotLoop].ids, true))
            slotLoop = k;
    EXPECT_NEAR(geom::loopLength(cut, loops[slotLoop].ids, true), perimeter, 1.5)
        << "the polygonal outline runs just outside the stadium";
    const auto& ids = loops[slotLoop].ids;
    double longest = 0.0;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        double a[3], b[3];
        cut->GetPoint(ids[k], a);
        cut->GetPoint(ids[(k + 1) % ids.size()], b);
        longest = std::max(longest, std::sqrt(vtkMath::Distance2BetweenPoints(a, b)));
    }
    EXPECT_LT(longest, 1.5) << "the outline is not refined towards a quarter of the slot's width";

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

namespace {

/// The corners of every triangle of `mesh` lying wholly farther than `marginMm`
/// outside `prism`, in the order of the triangles.
std::vector<std::array<double, 9>> trianglesAwayFrom(vtkPolyData* mesh, vtkStadiumPrism* prism, double marginMm)
{
    std::vector<std::array<double, 9>> away;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(n, ids);
        std::array<double, 9> corners {};
        bool far = true;
        for (int c = 0; c < 3; ++c) {
            mesh->GetPoint(ids[c], corners.data() + 3 * c);
            far = far && prism->EvaluateFunction(corners.data() + 3 * c) > marginMm;
        }
        if (far)
            away.push_back(corners);
    }
    return away;
}

} // namespace

TEST(StrapSlotCut, TheSurfaceAwayFromTheSlotIsLeftAsItWasToTheBit)
{
    // A noisy plate with a notch far from the slot: its two sides lie 4 µm
    // apart and share no edge, as a scan's trimmed rim may. The cut merged
    // close points over the whole surface and zipped the notch shut.
    auto mesh = testsupport::withUniformNoise(plate(), 0.2);
    const vtkIdType gridPoints = mesh->GetNumberOfPoints();
    std::vector<vtkIdType> twin(static_cast<std::size_t>(gridPoints), -1);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(n, ids);
        double centroid[3] = {0.0, 0.0, 0.0};
        for (int c = 0; c < 3; ++c) {
            double p[3];
            mesh->GetPoint(ids[c], p);
            for (int k = 0; k < 3; ++k)
                centroid[k] += p[k] / 3.0;
        }
        vtkIdType t[3] = {ids[0], ids[1], ids[2]};
        // Left of the grid line x = -30 below y = -3, the corners on that line are twins.
        if (centroid[0] < -30.0 && centroid[1] < 0.0)
            for (vtkIdType& id : t) {
                double p[3];
                mesh->GetPoint(id, p);
                if (std::abs(p[0] + 30.0) > 0.5 || p[1] > -1.5)
                    continue;
                vtkIdType& copy = twin[static_cast<std::size_t>(id)];
                if (copy < 0)
                    copy = mesh->GetPoints()->InsertNextPoint(p[0] - 0.004, p[1], p[2]);
                id = copy;
            }
        polys->InsertNextCell(3, t);
    }
    mesh->SetPolys(polys);
    ASSERT_GT(mesh->GetNumberOfPoints(), gridPoints + 15);

    const StrapSlot slot = slotAt({1.0, 2.0, 0.0});
    vtkNew<vtkStadiumPrism> prism;
    prism->SetCenter(1.0, 2.0, 0.0);
    // The refinement along the outline splits the triangles across it and
    // their neighbours: two of the plate's triangles (3 mm legs) on either side.
    constexpr double kNeighbourhoodMm = 10.0;
    const auto before = trianglesAwayFrom(mesh, prism, kNeighbourhoodMm);
    const vtkIdType openBefore = boundaryEdgeCount(mesh);

    const vtkSmartPointer<vtkPolyData> cut = splint::cutStrapSlots(mesh, {slot});
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetPoints()->GetDataType(), mesh->GetPoints()->GetDataType());
    const auto after = trianglesAwayFrom(cut, prism, kNeighbourhoodMm);
    ASSERT_EQ(after.size(), before.size()) << "triangles away from the slot were changed";
    for (std::size_t k = 0; k < before.size(); ++k)
        ASSERT_EQ(std::memcmp(after[k].data(), before[k].data(), sizeof(before[k])), 0)
            << "triangle " << k << " away from the slot moved";
    // The notch is still open on both sides; the slot adds its own rim.
    EXPECT_EQ(geom::extractBoundaryLoops(cut, false).size(), 2u);
    EXPECT_GT(boundaryEdgeCount(cut), openBefore);
}
