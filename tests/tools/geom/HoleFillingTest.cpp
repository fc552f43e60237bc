#include "tools/geom/HoleFilling.h"

#include "tools/geom/BoundaryLoops.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIntArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Ids = std::vector<vtkIdType>;

/// A polydata holding only the given points (fillHole reads nothing else).
vtkSmartPointer<vtkPolyData> pointsOnly(const std::vector<std::array<double, 3>>& xyz)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const auto& p : xyz)
        points->InsertNextPoint(p.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    return mesh;
}

Ids iota(vtkIdType n)
{
    Ids ids;
    for (vtkIdType i = 0; i < n; ++i)
        ids.push_back(i);
    return ids;
}

int interiorCount(vtkPolyData* patch)
{
    auto* flags = vtkDoubleArray::SafeDownCast(patch->GetPointData()->GetArray(geom::kHoleFillInteriorArray));
    int count = 0;
    for (vtkIdType i = 0; i < flags->GetNumberOfTuples(); ++i)
        count += flags->GetValue(i) > 0.5 ? 1 : 0;
    return count;
}

/// Rectangle loop in the z = 0 plane, counter-clockwise seen from +z.
vtkSmartPointer<vtkPolyData> rectangle(double sizeX, double sizeY)
{
    return pointsOnly({{0, 0, 0}, {sizeX, 0, 0}, {sizeX, sizeY, 0}, {0, sizeY, 0}});
}

TEST(HoleFillingTest, ReferenceEdgeLengthIsTheMedianSegment)
{
    auto triangle = pointsOnly({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}); // sides 3, 4, 5
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType tri[] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    triangle->SetPolys(polys);
    EXPECT_DOUBLE_EQ(geom::referenceEdgeLength(triangle), 4.0);
    // Edges with an out-of-range end are left out: 3, 4, 5 and two more 3s.
    auto broken = vtkSmartPointer<vtkPolyData>::New();
    broken->DeepCopy(triangle);
    for (const vtkIdType far : {99, 98}) {
        const vtkIdType ids[] = {0, 1, far};
        broken->GetPolys()->InsertNextCell(3, ids);
    }
    EXPECT_DOUBLE_EQ(geom::referenceEdgeLength(broken), 3.0);

    EXPECT_DOUBLE_EQ(geom::referenceEdgeLength(nullptr), 1.0);
    EXPECT_DOUBLE_EQ(geom::referenceEdgeLength(pointsOnly({{1, 1, 1}})), 1.0);
    // All corners on one spot: the median is 0, which falls back to 1.
    auto collapsed = pointsOnly({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    collapsed->SetPolys(polys);
    EXPECT_DOUBLE_EQ(geom::referenceEdgeLength(collapsed), 1.0);
}

/// The median of the side lengths with an in-range id pair, measured one by one.
double sortedMedianSide(vtkPolyData* mesh)
{
    std::vector<double> lengths;
    const vtkIdType n = mesh->GetNumberOfPoints();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, count, ids);
        for (vtkIdType i = 0; i < count; ++i) {
            const vtkIdType a = ids[i], b = ids[(i + 1) % count];
            if (a < 0 || a >= n || b < 0 || b >= n)
                continue;
            double p[3], q[3];
            mesh->GetPoint(a, p);
            mesh->GetPoint(b, q);
            lengths.push_back(std::sqrt(vtkMath::Distance2BetweenPoints(p, q)));
        }
    }
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    return lengths[lengths.size() / 2];
}

TEST(HoleFillingTest, ReferenceEdgeLengthOfALargeMeshIsItsExactMedian)
{
    // 40000 triangles over 20000 points: large enough for the measuring pass
    // that keeps only the lengths near the median.
    constexpr vtkIdType kPoints = 20000;
    constexpr vtkIdType kCells = 40000;
    struct Case {
        const char* name;
        bool grid;        ///< points on a coarse grid: few distinct lengths, many ties
        bool sampleShort; ///< every 19th triangle (the ones a sample of 2048 reads) tiny, the rest long
        bool broken;      ///< some corners out of range
        bool normals; ///< measured in the one pass (the misleading sample needs a second)
    };
    for (const Case& c : {Case {"noisy", false, false, false, true}, Case {"ties", true, false, false, true},
             Case {"misleading sample", false, true, false, false},
             Case {"out-of-range corners", false, false, true, false}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(0.0, 50.0);
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        for (vtkIdType i = 0; i < kPoints; ++i) {
            double p[3] = {coordinate(random), coordinate(random), coordinate(random)};
            for (double& v : p)
                v = c.grid ? std::floor(v / 10.0) : v;
            points->InsertNextPoint(p);
        }
        std::uniform_int_distribution<vtkIdType> id(0, kPoints - 1);
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (vtkIdType t = 0; t < kCells; ++t) {
            vtkIdType ids[3] = {id(random), id(random), id(random)};
            if (c.sampleShort && t % 19 == 0)
                ids[1] = ids[2] = ids[0];
            if (c.broken && t % 7 == 0)
                ids[t % 3] = kPoints + t;
            polys->InsertNextCell(3, ids);
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        EXPECT_EQ(geom::referenceEdgeLength(mesh), sortedMedianSide(mesh));
        // Asked for them, the one pass gives every triangle's unit normal,
        // to the bit as vtkTriangle computes it; none when a corner is out
        // of range or the median needed a second pass.
        geom::LargeBuffer<double> normals;
        EXPECT_EQ(geom::referenceEdgeLength(mesh, &normals), sortedMedianSide(mesh));
        if (!c.normals) {
            EXPECT_EQ(normals.size(), 0u);
            continue;
        }
        ASSERT_EQ(normals.size(), 3u * kCells);
        int differing = 0;
        for (vtkIdType t = 0; t < kCells; ++t) {
            const vtkIdType* ids = nullptr;
            vtkIdType count = 0;
            mesh->GetCellPoints(t, count, ids);
            double v[3][3], expected[3];
            for (int j = 0; j < 3; ++j)
                points->GetPoint(ids[j], v[j]);
            vtkTriangle::ComputeNormal(v[0], v[1], v[2], expected);
            differing += std::memcmp(expected, normals.data() + 3 * t, sizeof expected) != 0 ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(HoleFillingTest, TriangleSmallerThanTheSpacingIsItsOwnPatch)
{
    auto mesh = pointsOnly({{0, 0, 0}, {1, 0, 0}, {0.5, 0.8, 0}});
    auto patch = geom::fillHole(mesh, {2, 0, 1}, 20000, 1.0);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetNumberOfPoints(), 3);
    EXPECT_EQ(patch->GetNumberOfPolys(), 1);
    EXPECT_EQ(interiorCount(patch), 0);
    // Patch id i is loop position i.
    const Ids loop{2, 0, 1};
    for (vtkIdType i = 0; i < 3; ++i) {
        double a[3];
        double b[3];
        patch->GetPoint(i, a);
        mesh->GetPoint(loop[i], b);
        EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 0.0, 1e-6);
    }
}

TEST(HoleFillingTest, LoopsWithoutAreaOrTooFewIdsGiveNoPatch)
{
    auto line = pointsOnly({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {1, 1, 1}});
    EXPECT_EQ(geom::fillHole(line, {0, 1, 2, 3}, 20000, 1.0), nullptr);
    EXPECT_EQ(geom::fillHole(rectangle(5, 5), {0, 1}, 20000, 1.0), nullptr);
    EXPECT_EQ(geom::fillHole(nullptr, {0, 1, 2}, 20000, 1.0), nullptr);
}

TEST(HoleFillingTest, ThreeCornerHoleOnOneLineIsClosedByItsFlatTriangle)
{
    // A dropped sliver leaves such a hole: corners 0 and 2 with 1 between them.
    auto line = pointsOnly({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}});
    vtkSmartPointer<vtkPolyData> patch = geom::fillHole(line, {0, 1, 2}, 20000, 1.0);
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->GetNumberOfPoints(), 3);
    ASSERT_EQ(patch->GetNumberOfPolys(), 1);
    for (vtkIdType i = 0; i < 3; ++i) {
        double p[3], q[3];
        patch->GetPoint(i, p);
        line->GetPoint(i, q);
        EXPECT_EQ(p[0], q[0]);
        EXPECT_EQ(p[2], q[2]);
    }
    auto* flags = vtkDoubleArray::SafeDownCast(patch->GetPointData()->GetArray(geom::kHoleFillInteriorArray));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->GetValue(1), 0.0);
}

TEST(HoleFillingTest, PatchCoversTheLoopAndClosesIt)
{
    auto mesh = rectangle(10, 6);
    auto patch = geom::fillHole(mesh, iota(4), 0, 1.0);
    ASSERT_NE(patch, nullptr);
    double area = 0.0;
    for (vtkIdType c = 0; c < patch->GetNumberOfPolys(); ++c) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        patch->GetPolys()->GetCellAtId(c, npts, pts);
        ASSERT_EQ(npts, 3);
        double a[3], b[3], d[3];
        patch->GetPoint(pts[0], a);
        patch->GetPoint(pts[1], b);
        patch->GetPoint(pts[2], d);
        area += 0.5 * std::abs((b[0] - a[0]) * (d[1] - a[1]) - (d[0] - a[0]) * (b[1] - a[1]));
    }
    EXPECT_NEAR(area, 60.0, 1e-3);
    // The patch's own rim is the loop: one closed boundary loop of 4 ids.
    const auto loops = geom::findBoundaryLoops(patch, false, 3);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), 4u);
    EXPECT_GT(interiorCount(patch), 20);
}

TEST(HoleFillingTest, LatticePointsKeepOffTheLoopBy055Spacings)
{
    // Spacing 1 (budget 0). Along the 2D x axis the candidates sit at 0.25,
    // 1.25, 2.25 from the rim; a rim 2.8 wide puts the last one 0.55 from the
    // far side. Nudging the width by 1e-6 either way decides that one point.
    auto wide = geom::fillHole(rectangle(3.5, 2.8 + 1e-6), iota(4), 0, 1.0);
    auto narrow = geom::fillHole(rectangle(3.5, 2.8 - 1e-6), iota(4), 0, 1.0);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(interiorCount(wide), interiorCount(narrow) + 1);

    // No interior point is ever nearer than 0.55 x spacing to the rim.
    auto big = geom::fillHole(rectangle(20, 13), iota(4), 0, 1.0);
    for (vtkIdType i = 4; i < big->GetNumberOfPoints(); ++i) {
        double p[3];
        big->GetPoint(i, p);
        const double d = std::min({p[0], 20 - p[0], p[1], 13 - p[1]});
        EXPECT_GE(d, 0.55 - 1e-6);
    }
}

TEST(HoleFillingTest, BudgetBoundsTheInteriorPointCount)
{
    auto mesh = rectangle(100, 100);
    auto budgeted = geom::fillHole(mesh, iota(4), 500, 1.0);
    auto unbudgeted = geom::fillHole(mesh, iota(4), 0, 1.0);
    ASSERT_NE(budgeted, nullptr);
    ASSERT_NE(unbudgeted, nullptr);
    // 0.866 s^2 per point over 10000 mm^2 would be 500 points without the rim margin.
    EXPECT_LE(interiorCount(budgeted), 500);
    EXPECT_GT(interiorCount(budgeted), 350);
    // Without a budget the mesh's own edge length (1 mm) is the spacing.
    EXPECT_GT(interiorCount(unbudgeted), 10000);
}

TEST(HoleFillingTest, LoopFacingTheXAxisUsesTheYAxisForItsFrame)
{
    // A loop in the plane x = 2: with (1, 0, 0) as helper axis the frame
    // would collapse; with (0, 1, 0) the lattice rows run along z, so the
    // interior points come in rows of equal y, 0.866 spacings apart.
    auto mesh = pointsOnly({{2, 0, 0}, {2, 8, 0}, {2, 8, 8}, {2, 0, 8}});
    auto patch = geom::fillHole(mesh, iota(4), 0, 1.0);
    ASSERT_NE(patch, nullptr);
    std::set<long> rows;
    for (vtkIdType i = 4; i < patch->GetNumberOfPoints(); ++i) {
        double p[3];
        patch->GetPoint(i, p);
        EXPECT_NEAR(p[0], 2.0, 1e-5);
        rows.insert(std::lround(p[1] / 0.8660254 * 1000.0));
    }
    ASSERT_GE(rows.size(), 2u);
    for (auto it = std::next(rows.begin()); it != rows.end(); ++it)
        EXPECT_NEAR(static_cast<double>(*it - *std::prev(it)), 1000.0, 2.0);
}

TEST(HoleFillingTest, RelaxationMovesOnlyInteriorPoints)
{
    auto patch = geom::fillHole(rectangle(10, 10), iota(4), 0, 1.0);
    ASSERT_NE(patch, nullptr);
    for (vtkIdType i = 0; i < 4; ++i) { // lift the rim: the flat inside must follow
        double p[3];
        patch->GetPoint(i, p);
        patch->GetPoints()->SetPoint(i, p[0], p[1], 2.0);
    }

    std::vector<std::pair<int, int>> calls;
    geom::relaxHoleFillPatch(patch, 24, [&](int i, int n) { calls.emplace_back(i, n); }, 0.5);
    ASSERT_EQ(calls.size(), 24u);
    EXPECT_EQ(calls.front(), std::make_pair(1, 24));
    EXPECT_EQ(calls.back(), std::make_pair(24, 24));
    double rim[3];
    patch->GetPoint(0, rim);
    EXPECT_DOUBLE_EQ(rim[2], 2.0);
    double lowest = 2.0;
    double highest = 0.0;
    for (vtkIdType i = 4; i < patch->GetNumberOfPoints(); ++i) {
        double p[3];
        patch->GetPoint(i, p);
        lowest = std::min(lowest, p[2]);
        highest = std::max(highest, p[2]);
    }
    EXPECT_GT(highest, 0.5);
    EXPECT_GE(lowest, 0.0);
}

TEST(HoleFillingTest, RelaxationWithoutWorkChangesNothing)
{
    auto patch = geom::fillHole(rectangle(10, 10), iota(4), 0, 1.0);
    auto before = vtkSmartPointer<vtkPolyData>::New();
    before->DeepCopy(patch);
    const auto samePoints = [&]() {
        for (vtkIdType i = 0; i < patch->GetNumberOfPoints(); ++i) {
            double a[3], b[3];
            patch->GetPoint(i, a);
            before->GetPoint(i, b);
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
                return false;
        }
        return true;
    };
    int calls = 0;
    geom::relaxHoleFillPatch(patch, 0, [&](int, int) { ++calls; }, 0.5);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(samePoints());

    // Interior points without neighbours stay where they are.
    auto noCells = vtkSmartPointer<vtkPolyData>::New();
    noCells->DeepCopy(patch);
    noCells->SetPolys(vtkSmartPointer<vtkCellArray>::New());
    geom::relaxHoleFillPatch(noCells, 5, {}, 0.5);
    for (vtkIdType i = 0; i < patch->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        noCells->GetPoint(i, a);
        before->GetPoint(i, b);
        EXPECT_EQ(a[0], b[0]);
    }

    // Without a double array of that name nothing moves.
    auto wrongType = vtkSmartPointer<vtkIntArray>::New();
    wrongType->SetName(geom::kHoleFillInteriorArray);
    wrongType->SetNumberOfTuples(patch->GetNumberOfPoints());
    wrongType->FillValue(1);
    patch->GetPointData()->RemoveArray(geom::kHoleFillInteriorArray);
    patch->GetPointData()->AddArray(wrongType);
    geom::relaxHoleFillPatch(patch, 5, {}, 0.5);
    EXPECT_TRUE(samePoints());
    geom::relaxHoleFillPatch(nullptr, 5, {}, 0.5);
}

// The chords of several holes come from one pass: per loop, the pairs of its
// positions that are not rim neighbours and that a triangle side joins, each
// once, also for loops sharing a point; sides between two loops, rim sides
// (the closing one included) and ids out of range give none.
TEST(HoleFillingTest, ExistingChordsOfSeveralLoopsInOnePass)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 14; ++i)
        points->InsertNextPoint(i, (i * 7) % 5, 0.0);
    mesh->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const std::vector<std::array<vtkIdType, 3>> triangles {
        {0, 1, 2}, // 2 -> 0: chord (0, 2) of A
        {1, 3, 9}, // 1 -> 3: chord (1, 3) of A
        {5, 6, 7}, // 7 -> 5: chord (0, 2) of B
        {2, 6, 10}, // 2 -> 6: chord (1, 3) of B, through the shared point 2
        {3, 6, 11}, // 3 -> 6 joins the two loops: no chord
        {0, 2, 12}, // chord (0, 2) of A again
        {4, 0, 13}, // the closing rim side of A
    };
    for (const auto& t : triangles)
        polys->InsertNextCell(3, t.data());
    mesh->SetPolys(polys);
    const std::vector<std::vector<vtkIdType>> loops {{0, 1, 2, 3, 4}, {5, 6, 7, 2}, {8, 99, 10, 11}};
    const auto chords = geom::existingChords(mesh, loops);
    ASSERT_EQ(chords.size(), 3u);
    using Pairs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(chords[0], (Pairs {{0, 2}, {1, 3}}));
    EXPECT_EQ(chords[1], (Pairs {{0, 2}, {1, 3}}));
    EXPECT_TRUE(chords[2].empty());
    EXPECT_EQ(geom::existingChords(nullptr, loops).size(), 3u);
}

} // namespace
