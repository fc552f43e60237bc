#include "tools/splint/geometry/PalmarBandCut.h"
#include "tools/splint/geometry/PalmarField.h"
#include "tools/splint/geometry/PalmarHandleCurve.h"
#include "tools/splint/geometry/PalmarLoop.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "tools/geom/MeshEquality.h"
#include "tools/geom/PointMerge.h"
#include "tools/splint/PalmarTestHand.h"

#include <vtkAppendPolyData.h>
#include <vtkCellData.h>
#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkStaticPointLocator.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct HandFixture {
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand();
    std::array<double, 3> up {0, 0, 1};
    vtkSmartPointer<vtkPolyData> patch = splint::extractPalmarSurface(hand, up, 60.0);
    std::vector<double> dist = splint::computePalmarDistances(hand, patch);
    vtkSmartPointer<vtkStaticPointLocator> locator;

    HandFixture()
    {
        locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(hand);
        locator->BuildLocator();
    }

    /// The loop of the relaxed level set at `level`, as curve points and the
    /// ids of their nearest mesh points (consecutive repeats dropped).
    std::pair<std::vector<std::array<double, 3>>, std::vector<long long>> loopAt(double level)
    {
        std::vector<double> offset(dist.size(), 0.0);
        splint::relaxPalmarLevelSet(hand, locator, dist, offset, level);
        auto curve = splint::extractPalmarLoopPoints(
            splint::buildPalmarLoopGraph(hand, locator, dist, offset, level), hand->GetLength());
        std::vector<long long> ids;
        for (auto p : curve) {
            const long long id = locator->FindClosestPoint(p.data());
            if (ids.empty() || ids.back() != id)
                ids.push_back(id);
        }
        return {curve, ids};
    }
};

double meanOf(const std::vector<double>& values, const std::vector<double>& weights, bool kept)
{
    double sum = 0.0;
    int n = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if ((weights[i] >= 0.5) == kept) {
            sum += values[i];
            ++n;
        }
    return n ? sum / n : 0.0;
}

} // namespace

TEST(PalmarBandCut, AdjacencyFollowsPolygonEdges)
{
    // Quads: diagonals are not neighbours.
    vtkSmartPointer<vtkPolyData> quads = testsupport::MeshFactory::quadMesh(2, 2, 1.0);
    const splint::PointAdjacency adj = splint::buildPointAdjacency(quads);
    ASSERT_EQ(adj.offsets.size(), static_cast<size_t>(quads->GetNumberOfPoints()) + 1);
    double p[3];
    for (vtkIdType i = 0; i < quads->GetNumberOfPoints(); ++i) {
        quads->GetPoint(i, p);
        const long long degree
            = adj.offsets[static_cast<size_t>(i) + 1] - adj.offsets[static_cast<size_t>(i)];
        const bool corner = (p[0] == 0 || p[0] == 2) && (p[1] == 0 || p[1] == 2);
        const bool centre = p[0] == 1 && p[1] == 1;
        EXPECT_EQ(degree, corner ? 2 : (centre ? 4 : 3)) << p[0] << "," << p[1];
        EXPECT_TRUE(std::is_sorted(adj.neighbours.begin() + adj.offsets[static_cast<size_t>(i)],
            adj.neighbours.begin() + adj.offsets[static_cast<size_t>(i) + 1]));
    }
    EXPECT_TRUE(splint::buildPointAdjacency(nullptr).empty());
}

TEST(PalmarBandCut, LoopKeepFieldSplitsTheHand)
{
    HandFixture f;
    const auto [curve, ids] = f.loopAt(12.0);
    ASSERT_GE(ids.size(), 3u);
    const std::vector<double> keep = splint::computeLoopKeepField(f.hand, f.dist, ids, curve);
    ASSERT_EQ(keep.size(), f.dist.size());
    EXPECT_TRUE(std::all_of(keep.begin(), keep.end(), [](double v) { return v >= 0.0 && v <= 1.0; }));
    // The kept side is the palm side.
    EXPECT_LT(meanOf(f.dist, keep, true), meanOf(f.dist, keep, false));

    // The palm-side shell from that field, from the offset and from the plain field.
    for (int mode = 0; mode < 3; ++mode) {
        std::vector<double> offset;
        if (mode == 1) {
            offset.assign(f.dist.size(), 0.0);
            splint::relaxPalmarLevelSet(f.hand, f.locator, f.dist, offset, 12.0);
        }
        vtkSmartPointer<vtkPolyData> shell = splint::computePalmarCut(
            f.hand, f.up, mode == 0 ? keep : std::vector<double> {}, offset, 60.0, 12.0);
        ASSERT_TRUE(shell) << mode;
        // The tool hands the cut the field step's surface and distances: the
        // same shell, bit for bit.
        const splint::PalmarCutField field {f.patch, f.dist};
        vtkSmartPointer<vtkPolyData> fromField = splint::computePalmarCut(
            f.hand, f.up, mode == 0 ? keep : std::vector<double> {}, offset, 60.0, 12.0, nullptr, &field);
        ASSERT_TRUE(fromField) << mode;
        EXPECT_EQ(testsupport::sortedTriangles(fromField), testsupport::sortedTriangles(shell)) << mode;
        EXPECT_GT(shell->GetNumberOfCells(), 100) << mode;
        EXPECT_LT(shell->GetNumberOfCells(), f.hand->GetNumberOfCells()) << mode;
        EXPECT_FALSE(shell->GetPointData()->GetArray("PalmarDist"));
        EXPECT_FALSE(shell->GetPointData()->GetArray("RegionId"));
        double bounds[6];
        shell->GetBounds(bounds);
        EXPECT_GT(bounds[4], -15.0 + 1.0) << "the back of the hand is cut away";
        EXPECT_NEAR(bounds[5], 15.0, 1e-6);
    }
}

TEST(PalmarBandCut, ALoopClosingAcrossAnOpenRimKeepsNoSliverOfTheCutSideAlongIt)
{
    // A slab of a hand open at the elbow, cut as the tool cuts it: handles
    // from the relaxed level, the curve through them closing across the
    // opening, the keep field of that curve. The curve closes along the rim
    // of the side that is cut, while its path on the mesh runs a row of
    // points in from the rim: the strip between the two must be cut with
    // that side, not kept as a sliver along the rim (the shell's wall there
    // would only be as deep as the sliver is wide).
    const testsupport::MeshFactory::HandParams p {.lengthMm = 120.0};
    vtkSmartPointer<vtkPolyData> hand = testsupport::MeshFactory::handWithFingers(p);
    const double h = p.thicknessMm / 2.0, level = 14.0;
    const std::array<double, 3> palm = splint::palmarDirection(splint::estimatePalmarAxis(hand), false);
    ASSERT_NEAR(std::abs(palm[1]), 1.0, 1e-9) << "the palm faces along y";
    const double cutSide = palm[1] > 0.0 ? -h : h; // the face the level leaves out
    vtkSmartPointer<vtkPolyData> patch = splint::extractPalmarSurface(hand, palm, 60.0);
    const std::vector<double> dist = splint::computePalmarDistances(hand, patch);
    vtkSmartPointer<vtkStaticPointLocator> locator = splinttest::pointLocator(hand);
    std::vector<double> offset(dist.size(), 0.0);
    splint::relaxPalmarLevelSet(hand, locator, dist, offset, level);
    std::vector<std::array<double, 3>> handles = splint::extractPalmarLoopPoints(
        splint::buildPalmarLoopGraph(hand, locator, dist, offset, level), splint::faceDiagonal(hand));
    for (auto& handle : handles)
        hand->GetPoint(locator->FindClosestPoint(handle.data()), handle.data());
    const std::vector<std::array<double, 3>> curve = splint::sampleHandleCurve(hand, handles);
    std::vector<long long> ids;
    for (auto c : curve) {
        const long long id = locator->FindClosestPoint(c.data());
        if (ids.empty() || ids.back() != id)
            ids.push_back(id);
    }
    if (ids.size() > 2 && ids.front() == ids.back())
        ids.pop_back();
    const std::vector<double> keep = splint::computeLoopKeepField(hand, dist, ids, curve);
    ASSERT_EQ(keep.size(), dist.size());

    // Beside the rim (within 4 mm of it) nothing of the cut side's face is kept.
    const auto besideTheRimOnTheCutFace
        = [&](const double q[3]) { return std::abs(q[1] - cutSide) < 1e-6 && q[2] > p.lengthMm - 4.0; };
    int besideTheRim = 0;
    for (vtkIdType i = 0; i < hand->GetNumberOfPoints(); ++i)
        if (besideTheRimOnTheCutFace(hand->GetPoint(i))) {
            ++besideTheRim;
            EXPECT_LT(keep[static_cast<size_t>(i)], 0.5) << "point " << i << " beside the rim is kept";
        }
    ASSERT_GT(besideTheRim, 10);
    vtkSmartPointer<vtkPolyData> band = splint::computePalmarCut(hand, palm, keep, {}, 60.0, level);
    ASSERT_TRUE(band);
    int slivers = 0;
    for (vtkIdType i = 0; i < band->GetNumberOfPoints(); ++i)
        slivers += besideTheRimOnTheCutFace(band->GetPoint(i)) ? 1 : 0;
    EXPECT_EQ(slivers, 0) << "points of the cut side's face kept beside the rim";
    // The palm's own face still reaches the rim.
    double b[6];
    band->GetBounds(b);
    EXPECT_NEAR(b[5], p.lengthMm, 1e-9);
}

TEST(PalmarBandCut, LoopsThatDoNotSplitFail)
{
    // A loop along the border of an open sheet encloses nothing.
    vtkSmartPointer<vtkPolyData> sheet = testsupport::MeshFactory::flatGrid(10, 10, 1.0);
    std::vector<long long> border;
    std::vector<std::array<double, 3>> curve;
    double p[3];
    for (vtkIdType i = 0; i < sheet->GetNumberOfPoints(); ++i) {
        sheet->GetPoint(i, p);
        if ((p[0] == 0 || p[0] == 10) && (p[1] == 0 || p[1] == 10)) {
            border.push_back(i);
            curve.push_back({p[0], p[1], p[2]});
        }
    }
    ASSERT_EQ(border.size(), 4u);
    std::swap(border[2], border[3]); // around the square, not across it
    std::swap(curve[2], curve[3]);
    const std::vector<double> flat(static_cast<size_t>(sheet->GetNumberOfPoints()), 1.0);
    EXPECT_TRUE(splint::computeLoopKeepField(sheet, flat, border, curve).empty());

    // Consecutive loop ids in two separate pieces: no path between them.
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Translate(100, 0, 0);
    auto move = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    move->SetInputData(sheet);
    move->SetTransform(t);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(sheet);
    append->AddInputConnection(move->GetOutputPort());
    append->Update();
    vtkPolyData* two = append->GetOutput();
    const vtkIdType n = sheet->GetNumberOfPoints();
    const std::vector<double> twoDist(static_cast<size_t>(two->GetNumberOfPoints()), 1.0);
    EXPECT_TRUE(splint::computeLoopKeepField(two, twoDist, {5, 60, n + 5}, curve).empty());

    // Inputs that do not fit.
    EXPECT_TRUE(splint::computeLoopKeepField(sheet, {1.0, 2.0}, border, curve).empty());
    EXPECT_TRUE(splint::computeLoopKeepField(nullptr, flat, border, curve).empty());
    EXPECT_FALSE(splint::cutPalmarBand(sheet, {1.0}, nullptr, 1.0));
    EXPECT_FALSE(splint::computePalmarCut(nullptr, {0, 0, 1}, {}, {}, 60.0, 12.0));
}

TEST(PalmarBandCut, ACutAHairBeyondAColumnOfPointsLeavesNoCollapsedCells)
{
    // The level passes a hair beyond a column of points: the slivers the clip
    // leaves there merge into that column and must go, not stay in the
    // splint as loose lines and vertices.
    vtkSmartPointer<vtkPolyData> sheet = testsupport::MeshFactory::flatGrid(20, 20, 1.0);
    double b[6];
    sheet->GetBounds(b);
    std::vector<double> field;
    for (vtkIdType i = 0; i < sheet->GetNumberOfPoints(); ++i)
        field.push_back(sheet->GetPoint(i)[0] - b[0]);
    vtkSmartPointer<vtkPolyData> band = splint::cutPalmarBand(sheet, field, nullptr, 10.0 + 1e-9);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->GetNumberOfLines() + band->GetNumberOfVerts(), 0);
    EXPECT_EQ(band->GetNumberOfPolys(), 10 * 20 * 2) << "the ten columns of cells before the level";
}

TEST(PalmarBandCut, SmallFragmentsAreDropped)
{
    vtkSmartPointer<vtkPolyData> big = testsupport::MeshFactory::flatGrid(40, 40, 1.0); // 3200 cells
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Translate(100, 0, 0);
    auto move = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    move->SetInputData(testsupport::MeshFactory::flatGrid(2, 2, 1.0)); // 8 cells, below 1 %
    move->SetTransform(t);
    auto mid = vtkSmartPointer<vtkTransform>::New();
    mid->Translate(-100, 0, 0);
    auto moveMid = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    moveMid->SetInputData(testsupport::MeshFactory::flatGrid(5, 5, 1.0)); // 50 cells, kept
    moveMid->SetTransform(mid);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(big);
    append->AddInputConnection(move->GetOutputPort());
    append->AddInputConnection(moveMid->GetOutputPort());
    append->Update();
    vtkSmartPointer<vtkPolyData> out = splint::dropSmallFragments(append->GetOutput());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetNumberOfCells(), 3200 + 50);
    EXPECT_EQ(out->GetNumberOfPoints(), 41 * 41 + 36);
    EXPECT_FALSE(out->GetCellData()->GetArray("RegionId"));
    EXPECT_EQ(splint::dropSmallFragments(big).Get(), big.Get()) << "one piece: unchanged";
}

namespace {

/// The band as the clip filter and the point merge make it, for a field
/// whose band is one piece.
vtkSmartPointer<vtkPolyData> filterBand(vtkPolyData* mesh, const std::vector<double>& field, double level)
{
    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->ShallowCopy(mesh);
    auto scalars = vtkSmartPointer<vtkDoubleArray>::New();
    scalars->SetName("PalmarDist");
    for (double v : field)
        scalars->InsertNextValue(v);
    input->GetPointData()->AddArray(scalars);
    input->GetPointData()->SetActiveScalars("PalmarDist");
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(input);
    clip->SetValue(level);
    clip->InsideOutOn();
    clip->Update();
    vtkSmartPointer<vtkPolyData> band
        = geom::mergePoints(clip->GetOutput(), {.tolerance = 1e-6 * splint::faceDiagonal(mesh)}).mesh;
    if (band) {
        band->GetPointData()->RemoveArray("PalmarDist");
        band->GetPointData()->SetActiveScalars(nullptr);
    }
    return band;
}

} // namespace

TEST(PalmarBandCut, TheBandIsTheClipFiltersToTheBit)
{
    // A field that meets the level exactly at many corners (the clip's
    // points then fall on mesh points and some triangles collapse), a point
    // doubled at the same place, point and cell data, points in float and
    // in double, and a mesh with a quad (the filter's own path).
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand(60);
    auto doubled = vtkSmartPointer<vtkPolyData>::New();
    doubled->DeepCopy(hand);
    const vtkIdType twin = doubled->GetPoints()->InsertNextPoint(doubled->GetPoint(400));
    auto normals = vtkDataArray::SafeDownCast(doubled->GetPointData()->GetNormals());
    ASSERT_TRUE(normals);
    normals->InsertNextTuple(normals->GetTuple(400));
    for (vtkIdType c = 0; c < doubled->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        doubled->GetCellPoints(c, n, ids);
        if (std::find(ids, ids + n, 400) != ids + n) {
            doubled->ReplaceCellPoint(c, 400, twin);
            break;
        }
    }
    auto labels = vtkSmartPointer<vtkIntArray>::New();
    labels->SetName("Label");
    for (vtkIdType c = 0; c < doubled->GetNumberOfCells(); ++c)
        labels->InsertNextValue(static_cast<int>(c % 7));
    doubled->GetCellData()->AddArray(labels);
    auto inDouble = vtkSmartPointer<vtkPolyData>::New();
    inDouble->DeepCopy(doubled);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < doubled->GetNumberOfPoints(); ++i) {
        double p[3];
        doubled->GetPoint(i, p);
        p[1] += 1e-4 * std::sin(static_cast<double>(i));
        points->InsertNextPoint(p);
    }
    inDouble->SetPoints(points);
    vtkSmartPointer<vtkPolyData> quads = testsupport::MeshFactory::quadMesh(12, 12, 1.0);

    for (vtkPolyData* mesh : {hand.Get(), doubled.Get(), inDouble.Get(), quads.Get()}) {
        std::vector<double> field;
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double z = mesh->GetPoint(i)[0] / 10.0;
            field.push_back(i % 3 == 0 ? std::round(z) : z + 0.3 * std::sin(static_cast<double>(i)));
        }
        for (double level : {0.0, 2.0, 2.0 + 1e-9, 3.7}) {
            SCOPED_TRACE(testing::Message() << mesh->GetNumberOfPoints() << " points, level " << level);
            vtkSmartPointer<vtkPolyData> expected = filterBand(mesh, field, level);
            ASSERT_TRUE(expected);
            ASSERT_GT(expected->GetNumberOfCells(), 0);
            testsupport::equality::expectSameMesh(
                expected, splint::cutPalmarBand(mesh, field, nullptr, level));
        }
    }
}
