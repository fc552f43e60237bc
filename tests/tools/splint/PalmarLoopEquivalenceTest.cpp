// The loop kernels visit only the cells across the level, search the relaxed
// nodes in a tree and find islands in one pass; the first versions (kept in
// PalmarLoopReference.h) visited every candidate cell through VTK, asked a
// locator for every candidate point and ran one pass per class. Both must
// give the same nodes in the same order and the same offsets, bit for bit.

#include "tools/splint/geometry/PalmarDepthIndex.h"
#include "tools/splint/geometry/PalmarField.h"
#include "tools/splint/geometry/PalmarLoop.h"

#include "support/MeshFactory.h"
#include "tools/splint/PalmarLoopReference.h"
#include "tools/splint/PalmarTestHand.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkStaticPointLocator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool samePoint(const splint::Point3& a, const splint::Point3& b)
{
    return sameBits(a[0], b[0]) && sameBits(a[1], b[1]) && sameBits(a[2], b[2]);
}

void expectSameGraph(
    const splint::PalmarLoopGraph& expected, const splint::PalmarLoopGraph& actual, const std::string& what)
{
    ASSERT_EQ(expected.valid, actual.valid) << what;
    ASSERT_EQ(expected.nodes.size(), actual.nodes.size()) << what;
    EXPECT_EQ(expected.candidatePointIds, actual.candidatePointIds) << what;
    for (size_t i = 0; i < expected.nodes.size(); ++i) {
        const splint::PalmarLoopNode& e = expected.nodes[i];
        const splint::PalmarLoopNode& a = actual.nodes[i];
        ASSERT_TRUE(samePoint(e.anchor, a.anchor) && samePoint(e.direction, a.direction)
            && samePoint(e.position, a.position) && e.neighbours == a.neighbours
            && e.neighbourCount == a.neighbourCount)
            << what << ": node " << i;
    }
}

size_t firstDifferentOffset(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i]))
            return i;
    return a.size();
}

/// Quads with a vertex cell and a polyline of three points beside them: cells
/// of several kinds, polygons of four corners and a line long enough to be
/// read as a triangle.
vtkSmartPointer<vtkPolyData> mixedCellSheet()
{
    vtkSmartPointer<vtkPolyData> sheet = testsupport::MeshFactory::quadMesh(24, 24, 1.0);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    verts->InsertNextCell({0});
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell({30, 31, 80});
    sheet->SetVerts(verts);
    sheet->SetLines(lines);
    return sheet;
}

} // namespace

TEST(PalmarLoopEquivalence, GraphsFeasibilityAndSnappingMatchTheFullScan)
{
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand();
    const std::vector<double> dist
        = splint::computePalmarDistances(hand, splint::extractPalmarSurface(hand, {0, 0, 1}, 60.0));
    ASSERT_EQ(dist.size(), static_cast<size_t>(hand->GetNumberOfPoints()));
    auto locator = splinttest::pointLocator(hand);
    const double diagonal = hand->GetLength();
    const std::vector<double> zero(dist.size(), 0.0);
    const splint::PalmarDepthIndex index(hand, dist);
    ASSERT_TRUE(index.usable());

    int feasibleCount = 0;
    for (int mm = 1; mm <= 40; ++mm) {
        const double level = mm;
        expectSameGraph(palmarref::buildPalmarLoopGraph(hand, locator, dist, zero, level),
            splint::buildPalmarLoopGraph(hand, locator, dist, zero, level), "level " + std::to_string(mm));
        const bool expected = palmarref::isPalmarDepthFeasible(hand, locator, dist, level, diagonal);
        EXPECT_EQ(splint::isPalmarDepthFeasible(hand, locator, dist, level, diagonal), expected) << mm;
        EXPECT_EQ(splint::isPalmarDepthFeasible(index, hand, locator, dist, level, diagonal), expected) << mm;
        feasibleCount += expected ? 1 : 0;
    }
    // Both answers occur, so the table below snaps in both directions.
    EXPECT_GT(feasibleCount, 0);
    EXPECT_LT(feasibleCount, 40);

    for (double requested : {0.4, 1.0, 12.0, 12.5, 28.5, 33.0, 40.0}) {
        const double expected = splint::snapPalmarDepth(requested,
            [&](double mm) { return palmarref::isPalmarDepthFeasible(hand, locator, dist, mm, diagonal); });
        const double indexed = splint::snapPalmarDepth(requested, [&](double mm) {
            return splint::isPalmarDepthFeasible(index, hand, locator, dist, mm, diagonal);
        });
        EXPECT_EQ(indexed, expected) << requested;
    }
}

TEST(PalmarLoopEquivalence, RelaxedOffsetsAndHandlesMatchTheFullScan)
{
    struct Case {
        int resolution;
        double level;
    };
    // Coarse and fine hands, shallow to deep cuts (where the relaxed loop
    // still lies within the write radius of some points); the hand is
    // symmetric, so points at the same distance from two relaxed nodes occur.
    for (const Case& c : {Case {40, 20.0}, Case {80, 12.0}, Case {80, 24.0}, Case {120, 9.5}}) {
        vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand(c.resolution);
        const std::vector<double> dist
            = splint::computePalmarDistances(hand, splint::extractPalmarSurface(hand, {0, 0, 1}, 60.0));
        auto locator = splinttest::pointLocator(hand);
        const std::string what = std::to_string(c.resolution) + " at " + std::to_string(c.level);

        std::vector<double> expected(dist.size(), 0.0);
        std::vector<double> actual(dist.size(), 0.0);
        palmarref::relaxPalmarLevelSet(hand, locator, dist, expected, c.level);
        splint::relaxPalmarLevelSet(hand, locator, dist, actual, c.level);
        EXPECT_EQ(firstDifferentOffset(expected, actual), dist.size()) << what;
        EXPECT_TRUE(std::any_of(actual.begin(), actual.end(), [](double v) { return v != 0.0; })) << what;

        expectSameGraph(palmarref::buildPalmarLoopGraph(hand, locator, dist, expected, c.level),
            splint::buildPalmarLoopGraph(hand, locator, dist, actual, c.level), what + " relaxed");
    }
}

TEST(PalmarLoopEquivalence, IslandsMatchOnAGridWithScatteredIslands)
{
    // A kept half with cut holes and kept specks scattered over both halves.
    vtkSmartPointer<vtkPolyData> grid = testsupport::MeshFactory::flatGrid(60, 60, 1.0);
    std::vector<double> dist(static_cast<size_t>(grid->GetNumberOfPoints()));
    double p[3];
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        grid->GetPoint(i, p);
        const bool speck = (static_cast<int>(p[0]) % 13 == 5) && (static_cast<int>(p[1]) % 11 == 3);
        const bool kept = p[0] < 30.0;
        dist[static_cast<size_t>(i)] = (kept != speck) ? 2.0 : 30.0;
    }
    std::vector<double> expected(dist.size(), 0.0);
    std::vector<double> actual(dist.size(), 0.0);
    palmarref::removeSmallKeepIslands(grid, dist, expected, 10.0);
    splint::removeSmallKeepIslands(grid, dist, actual, 10.0);
    EXPECT_EQ(firstDifferentOffset(expected, actual), dist.size());
    EXPECT_TRUE(std::any_of(actual.begin(), actual.end(), [](double v) { return v == 1.0; }));
    EXPECT_TRUE(std::any_of(actual.begin(), actual.end(), [](double v) { return v == -1.0; }));
}

TEST(PalmarLoopEquivalence, MixedCellKindsAndQuadsMatchTheFullScan)
{
    for (bool mixed : {false, true}) {
        vtkSmartPointer<vtkPolyData> sheet
            = mixed ? mixedCellSheet() : testsupport::MeshFactory::quadMesh(24, 24, 1.0);
        std::vector<double> dist(static_cast<size_t>(sheet->GetNumberOfPoints()));
        double p[3];
        for (vtkIdType i = 0; i < sheet->GetNumberOfPoints(); ++i) {
            sheet->GetPoint(i, p);
            dist[static_cast<size_t>(i)] = std::hypot(p[0] - 3.0, p[1] - 4.0);
        }
        auto locator = splinttest::pointLocator(sheet);
        const splint::PalmarDepthIndex index(sheet, dist);
        EXPECT_EQ(index.usable(), !mixed) << "one cell kind only";
        const std::vector<double> zero(dist.size(), 0.0);
        for (double level : {2.0, 6.5, 11.0, 19.0}) {
            const std::string what = (mixed ? "mixed at " : "quads at ") + std::to_string(level);
            expectSameGraph(palmarref::buildPalmarLoopGraph(sheet, locator, dist, zero, level),
                splint::buildPalmarLoopGraph(sheet, locator, dist, zero, level), what);
            const bool expected = palmarref::isPalmarDepthFeasible(sheet, locator, dist, level, 40.0);
            EXPECT_EQ(splint::isPalmarDepthFeasible(index, sheet, locator, dist, level, 40.0), expected)
                << what;
            std::vector<double> refOffset(dist.size(), 0.0);
            std::vector<double> newOffset(dist.size(), 0.0);
            palmarref::relaxPalmarLevelSet(sheet, locator, dist, refOffset, level);
            splint::relaxPalmarLevelSet(sheet, locator, dist, newOffset, level);
            EXPECT_EQ(firstDifferentOffset(refOffset, newOffset), dist.size()) << what;
        }
    }
}
