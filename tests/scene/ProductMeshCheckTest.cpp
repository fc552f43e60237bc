#include "scene/ProductMeshCheck.h"
#include "scene/ProductMeshCheckText.h"

#include "support/MeshFactory.h"
#include "support/TransformedMesh.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSTLWriter.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using mesh::ProductRule;
using testsupport::MeshFactory;

namespace {

using testsupport::joined;

/// A closed 10 mm box of 12 triangles, moved by (dx, dy, dz).
vtkSmartPointer<vtkPolyData> box(double dx = 0.0, double dy = 0.0, double dz = 0.0)
{
    vtkSmartPointer<vtkPolyData> b = MeshFactory::cube(10.0, 1);
    for (vtkIdType i = 0; i < b->GetNumberOfPoints(); ++i) {
        double p[3];
        b->GetPoint(i, p);
        b->GetPoints()->SetPoint(i, p[0] + dx, p[1] + dy, p[2] + dz);
    }
    return b;
}

/// `mesh` with its polygons rebuilt by `edit` (which gets them as id lists).
vtkSmartPointer<vtkPolyData> withFaces(
    vtkPolyData* mesh, const std::function<void(std::vector<std::vector<vtkIdType>>&)>& edit)
{
    std::vector<std::vector<vtkIdType>> faces;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetPolys()->GetCellAtId(c, n, ids);
        faces.emplace_back(ids, ids + n);
    }
    edit(faces);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(mesh->GetPoints());
    out->SetPoints(points);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& f : faces)
        cells->InsertNextCell(static_cast<vtkIdType>(f.size()), f.data());
    out->SetPolys(cells);
    return out;
}

/// The box with one more point at the position of point 0, and the first
/// face using it: a seam split as a PLY or OBJ writer keeps it.
vtkSmartPointer<vtkPolyData> boxWithSplitSeam()
{
    vtkSmartPointer<vtkPolyData> b = box();
    const vtkIdType twin = b->GetPoints()->InsertNextPoint(b->GetPoint(0));
    return withFaces(b, [twin](auto& faces) {
        for (auto& f : faces)
            for (vtkIdType& id : f)
                if (id == 0) {
                    id = twin;
                    return;
                }
    });
}

struct Case {
    std::string name;
    std::function<vtkSmartPointer<vtkPolyData>()> mesh;
    mesh::ProductMeshCheckParams params;
    ProductRule rule;
    /// figures: triangles, parts, open, non-manifold, misoriented, duplicates, zero-area
    std::array<long long, 7> figures;
};

} // namespace

TEST(ProductMeshCheckTest, JudgesATableOfSmallMeshes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"closed box", [] { return box(); }, {}, ProductRule::None, {12, 1, 0, 0, 0, 0, 0}},
        {"open box (one face gone)", [] { return withFaces(box(), [](auto& f) { f.pop_back(); }); }, {},
            ProductRule::Open, {11, 1, 3, 0, 0, 0, 0}},
        // A shares its edge x = 5, y = 5 with B: four triangles on that edge.
        {"two boxes sharing an edge", [] { return joined(box(), box(10.0, 10.0, 0.0)); }, {},
            ProductRule::NonManifold, {24, 1, 0, 1, 0, 0, 0}},
        {"duplicate face", [] { return withFaces(box(), [](auto& f) { f.push_back(f.front()); }); }, {},
            ProductRule::NonManifold, {13, 1, 0, 3, 0, 1, 0}},
        // Closed, manifold and oriented, yet one face lies on the other.
        {"two-sided triangle",
            [] {
                vtkSmartPointer<vtkPolyData> b = box();
                return withFaces(b, [](auto& f) { f = {f[0], {f[0][0], f[0][2], f[0][1]}}; });
            },
            {}, ProductRule::DuplicateFaces, {2, 1, 0, 0, 0, 1, 0}},
        {"zero-area face (a collinear corner inside a closed box)",
            [] {
                // Triangle 0 (a, b, c) split at the midpoint m of its edge a-b:
                // (a, m, c), (m, b, c) and the flat (a, b, m) fills the gap on the
                // neighbour side, so every edge keeps two triangles.
                vtkSmartPointer<vtkPolyData> b = box();
                return withFaces(b, [b](auto& faces) {
                    const std::vector<vtkIdType> t = faces[0];
                    double pa[3], pb[3];
                    b->GetPoint(t[0], pa);
                    b->GetPoint(t[1], pb);
                    const vtkIdType m = b->GetPoints()->InsertNextPoint(
                        0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]), 0.5 * (pa[2] + pb[2]));
                    faces[0] = {t[0], m, t[2]};
                    faces.push_back({m, t[1], t[2]});
                    faces.push_back({t[1], m, t[0]});
                });
            },
            {}, ProductRule::ZeroArea, {14, 1, 0, 0, 0, 0, 1}},
        {"flipped face", [] { return withFaces(box(), [](auto& f) { std::swap(f[0][1], f[0][2]); }); }, {},
            ProductRule::Misoriented, {12, 1, 0, 0, 3, 0, 0}},
        {"two disjoint closed boxes, one part expected", [] { return joined(box(), box(30.0)); }, {},
            ProductRule::PartCount, {24, 2, 0, 0, 0, 0, 0}},
        {"two disjoint closed boxes, two parts expected", [] { return joined(box(), box(30.0)); },
            {.expectedParts = 2}, ProductRule::None, {24, 2, 0, 0, 0, 0, 0}},
        {"small shell beside a large one counted apart",
            [] { return joined(MeshFactory::cube(100.0, 2), box(200.0)); },
            {.expectedParts = 1, .minPartAreaFraction = 0.1}, ProductRule::None, {60, 1, 0, 0, 0, 0, 0}},
        {"any number of parts", [] { return joined(box(), box(30.0)); }, {.expectedParts = 0},
            ProductRule::None, {24, 2, 0, 0, 0, 0, 0}},
        {"seam split into two ids at one position", boxWithSplitSeam, {}, ProductRule::None,
            {12, 1, 0, 0, 0, 0, 0}},
        {"stray unused vertex",
            [] {
                vtkSmartPointer<vtkPolyData> b = box();
                b->GetPoints()->InsertNextPoint(900.0, 0.0, 0.0);
                return b;
            },
            {}, ProductRule::None, {12, 1, 0, 0, 0, 0, 0}},
        {"NaN point",
            [nan] {
                vtkSmartPointer<vtkPolyData> b = box();
                b->GetPoints()->SetPoint(3, nan, 0.0, 0.0);
                return b;
            },
            {}, ProductRule::NonFinitePoint, {0, 0, 0, 0, 0, 0, 0}},
        {"no faces", [] { return vtkSmartPointer<vtkPolyData>::New(); }, {}, ProductRule::Empty,
            {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const vtkSmartPointer<vtkPolyData> input = c.mesh();
        const vtkIdType cellsBefore = input->GetNumberOfCells();
        const mesh::ProductMeshCheckResult r = mesh::checkProductMesh(input, c.params);
        EXPECT_EQ(r.failedRule, c.rule) << c.name << ": " << r.detail;
        EXPECT_EQ(r.passed, c.rule == ProductRule::None) << c.name;
        EXPECT_EQ(r.messageKey, mesh::productRuleKey(c.rule)) << c.name;
        const std::array<long long, 7> got {r.triangles, r.parts, r.openEdges, r.nonManifoldEdges,
            r.misorientedEdges, r.duplicateFaces, r.zeroAreaFaces};
        EXPECT_EQ(got, c.figures) << c.name << ": " << r.detail;
        EXPECT_EQ(input->GetNumberOfCells(), cellsBefore) << c.name << ": the input was changed";
    }
    EXPECT_EQ(mesh::checkProductMesh(nullptr).failedRule, ProductRule::Empty);
}

namespace {

/// `b` with every point scaled by (sx, sy, sz).
vtkSmartPointer<vtkPolyData> scaled(vtkSmartPointer<vtkPolyData> b, double sx, double sy, double sz)
{
    for (vtkIdType i = 0; i < b->GetNumberOfPoints(); ++i) {
        double p[3];
        b->GetPoint(i, p);
        b->GetPoints()->SetPoint(i, p[0] * sx, p[1] * sy, p[2] * sz);
    }
    return b;
}

/// A closed flat square of 10 mm: its top split along one diagonal, its
/// bottom (turned the other way) along the other. Closed, manifold and
/// oriented, and no solid at all.
vtkSmartPointer<vtkPolyData> flatClosedSquare()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(10, 0, 0);
    points->InsertNextPoint(10, 10, 0);
    points->InsertNextPoint(0, 10, 0);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const std::array<vtkIdType, 3>& t :
        std::vector<std::array<vtkIdType, 3>> {{0, 1, 2}, {0, 2, 3}, {1, 0, 3}, {1, 3, 2}})
        cells->InsertNextCell(3, t.data());
    auto square = vtkSmartPointer<vtkPolyData>::New();
    square->SetPoints(points);
    square->SetPolys(cells);
    return square;
}

/// A hollow box: the 20 mm box with a 16 mm box turned inward inside it, a
/// wall of 2 mm all round.
vtkSmartPointer<vtkPolyData> hollowBox()
{
    vtkSmartPointer<vtkPolyData> inner = MeshFactory::cube(16.0, 3);
    inner = withFaces(inner, [](auto& faces) {
        for (auto& f : faces)
            std::reverse(f.begin(), f.end());
    });
    return joined(MeshFactory::cube(20.0, 3), inner);
}

/// The box with one face split at a point a hair off its edge: a sliver
/// with a height of 1e-11 of its length next to the two faces that close it.
vtkSmartPointer<vtkPolyData> boxWithSliver()
{
    vtkSmartPointer<vtkPolyData> b = box();
    return withFaces(b, [b](auto& faces) {
        const std::vector<vtkIdType> t = faces[0];
        double pa[3], pb[3], pc[3];
        b->GetPoint(t[0], pa);
        b->GetPoint(t[1], pb);
        b->GetPoint(t[2], pc);
        double m[3];
        for (int k = 0; k < 3; ++k)
            m[k] = 0.5 * (pa[k] + pb[k]) + 1e-10 * (pc[k] - 0.5 * (pa[k] + pb[k]));
        const vtkIdType id = b->GetPoints()->InsertNextPoint(m);
        faces[0] = {t[0], id, t[2]};
        faces.push_back({id, t[1], t[2]});
        faces.push_back({t[1], id, t[0]});
    });
}

} // namespace

// What a printer needs beyond a closed surface: material inside, faces that
// keep apart, no slivers, a wall as thick as the device says.
TEST(ProductMeshCheckTest, KnowsASolidFromASurface)
{
    struct SolidCase {
        std::string name;
        std::function<vtkSmartPointer<vtkPolyData>()> mesh;
        mesh::ProductMeshCheckParams params;
        ProductRule rule;
        bool placed; ///< the message can say where
    };
    const std::vector<SolidCase> cases = {
        {"flat zero-volume shell", flatClosedSquare, {}, ProductRule::NoVolume, false},
        {"box turned inside out",
            [] {
                return withFaces(box(), [](auto& faces) {
                    for (auto& f : faces)
                        std::reverse(f.begin(), f.end());
                });
            },
            {}, ProductRule::NoVolume, false},
        {"two crossing boxes", [] { return joined(box(), box(5.0, 5.0, 5.0)); },
            {.expectedParts = 0, .refuseCrossingFaces = true}, ProductRule::SelfIntersecting, true},
        {"two crossing boxes, crossings counted only", [] { return joined(box(), box(5.0, 5.0, 5.0)); },
            {.expectedParts = 0}, ProductRule::None, false},
        {"two crossing boxes, crossings not searched for", [] { return joined(box(), box(5.0, 5.0, 5.0)); },
            {.expectedParts = 0, .countCrossingFaces = false}, ProductRule::None, false},
        {"two crossing boxes, refused crossings searched for all the same",
            [] { return joined(box(), box(5.0, 5.0, 5.0)); },
            {.expectedParts = 0, .refuseCrossingFaces = true, .countCrossingFaces = false},
            ProductRule::SelfIntersecting, true},
        {"a sliver face", boxWithSliver, {}, ProductRule::ZeroArea, true},
        // Embossed text or a lock: a small body sunk into the wall it sits on.
        {"a small body sunk into a large one", [] { return joined(MeshFactory::cube(100.0, 2), box(50.0)); },
            {.expectedParts = 1, .minPartAreaFraction = 0.1}, ProductRule::None, false},
        {"the same, every body a part", [] { return joined(MeshFactory::cube(100.0, 2), box(50.0)); },
            {.expectedParts = 0, .refuseCrossingFaces = true}, ProductRule::SelfIntersecting, true},
        {"thin wall: a 0.5 mm plate, 1 mm asked", [] { return scaled(box(), 1.0, 1.0, 0.05); },
            {.minThicknessMm = 1.0}, ProductRule::TooThin, true},
        {"the same plate, 0.4 mm asked", [] { return scaled(box(), 1.0, 1.0, 0.05); }, {.minThicknessMm = 0.4},
            ProductRule::None, false},
        {"the same plate, no thickness asked", [] { return scaled(box(), 1.0, 1.0, 0.05); }, {},
            ProductRule::None, false},
        {"hollow box, 2 mm wall, 1.5 mm asked", hollowBox, {.expectedParts = 2, .minThicknessMm = 1.5},
            ProductRule::None, false},
        {"hollow box, 2 mm wall, 2.5 mm asked", hollowBox, {.expectedParts = 2, .minThicknessMm = 2.5},
            ProductRule::TooThin, true},
    };
    for (const SolidCase& c : cases) {
        const mesh::ProductMeshCheckResult r = mesh::checkProductMesh(c.mesh(), c.params);
        EXPECT_EQ(r.failedRule, c.rule) << c.name << ": " << r.detail;
        EXPECT_EQ(r.hasPlace, c.placed) << c.name << ": " << r.detail;
        if (r.passed)
            continue;
        const std::string text = mesh::productCheckText(r, c.params, QStringLiteral("en")).toStdString();
        EXPECT_EQ(text.find("Near x") != std::string::npos, c.placed) << c.name << ": " << text;
    }

    const mesh::ProductMeshCheckResult plate
        = mesh::checkProductMesh(scaled(box(), 1.0, 1.0, 0.05), {.minThicknessMm = 1.0});
    EXPECT_NEAR(plate.thinnestMm, 0.5, 1e-9);
    EXPECT_EQ(plate.thinFaces, 4); // top and bottom; the sides see 10 mm across
    EXPECT_EQ(mesh::productCheckText(plate, {.minThicknessMm = 1.0}, QStringLiteral("en")).toStdString(),
        "The wall is thinner than 1.00 mm at 4 faces (thinnest 0.50 mm). Near x "
            + QString::number(plate.place[0], 'f', 1).toStdString() + ", y "
            + QString::number(plate.place[1], 'f', 1).toStdString() + ", z "
            + QString::number(plate.place[2], 'f', 1).toStdString() + " mm.");
    const mesh::ProductMeshCheckResult hollow = mesh::checkProductMesh(hollowBox(), {.expectedParts = 2, .minThicknessMm = 2.5});
    EXPECT_NEAR(hollow.thinnestMm, 2.0, 1e-9);
    EXPECT_NEAR(hollow.volumeMm3, 20.0 * 20.0 * 20.0 - 16.0 * 16.0 * 16.0, 1e-6);

    const mesh::ProductMeshCheckResult flat = mesh::checkProductMesh(flatClosedSquare());
    EXPECT_EQ(mesh::productCheckText(flat, {}, QStringLiteral("en")).toStdString(),
        "The product encloses no volume (0.0 ml): its faces are flat or turned inward.");
    const mesh::ProductMeshCheckResult crossing
        = mesh::checkProductMesh(joined(box(), box(5.0, 5.0, 5.0)), {.expectedParts = 0, .refuseCrossingFaces = true});
    EXPECT_GT(crossing.crossingPairs, 0);
    const mesh::ProductMeshCheckResult unsearched = mesh::checkProductMesh(
        joined(box(), box(5.0, 5.0, 5.0)), {.expectedParts = 0, .countCrossingFaces = false});
    EXPECT_EQ(unsearched.crossingPairs, 0);
    EXPECT_NE(unsearched.detail.find("crossing pairs (unchecked)"), std::string::npos) << unsearched.detail;
    for (int a = 0; a < 3; ++a) // the crossing lies where the boxes overlap, give or take half a face
        EXPECT_TRUE(crossing.place[std::size_t(a)] > -5.0 && crossing.place[std::size_t(a)] < 10.0) << a;
}

TEST(ProductMeshCheckTest, NonFinitePointsAreCounted)
{
    vtkSmartPointer<vtkPolyData> b = box();
    b->GetPoints()->SetPoint(1, std::numeric_limits<double>::infinity(), 0.0, 0.0);
    b->GetPoints()->SetPoint(2, 0.0, std::nan(""), 0.0);
    const mesh::ProductMeshCheckResult r = mesh::checkProductMesh(b);
    EXPECT_EQ(r.nonFinitePoints, 2);
    EXPECT_EQ(r.messageKey, "product_check_fail_nonfinite");
}

// The refusal counts in the grammar of its language: one face, one part and
// one point are singular ("1 bordi aperti", "1 part(s) where 2 are expected"
// before).
TEST(ProductMeshCheckTest, TheRefusalTextAgreesWithItsCount)
{
    struct Case {
        const char* language;
        ProductRule rule;
        std::int64_t count;
        const char* expected;
    };
    const Case cases[] = {
        {"en", ProductRule::ZeroArea, 1, "1 face without area."},
        {"en", ProductRule::ZeroArea, 3, "3 faces without area."},
        {"en", ProductRule::PartCount, 1, "1 part (expected: 2)."},
        {"en", ProductRule::PartCount, 3, "3 parts (expected: 2)."},
        {"it", ProductRule::Open, 1, "Il prodotto non è chiuso: 1 bordo aperto."},
        {"it", ProductRule::Open, 12, "Il prodotto non è chiuso: 12 bordi aperti."},
        {"it", ProductRule::DuplicateFaces, 1, "1 faccia duplicata."},
        {"it", ProductRule::NonFinitePoint, 1, "1 punto senza coordinate valide (NaN o infinito)."},
        {"it", ProductRule::PartCount, 1, "1 parte (attese: 2)."},
        {"tr", ProductRule::PartCount, 1, "1 parça var, 2 bekleniyordu."},
    };
    const mesh::ProductMeshCheckParams params {.expectedParts = 2};
    for (const Case& c : cases) {
        mesh::ProductMeshCheckResult r;
        r.failedRule = c.rule;
        r.messageKey = mesh::productRuleKey(c.rule);
        r.openEdges = r.duplicateFaces = r.zeroAreaFaces = r.nonFinitePoints = r.parts = c.count;
        EXPECT_EQ(mesh::productCheckText(r, params, QString::fromLatin1(c.language)).toStdString(), c.expected)
            << c.language << " " << c.count;
    }
}

// What a real export is: a noisy scanned surface written as binary STL (float
// coordinates, one record per triangle, no shared points) and read back. The
// check welds the corners by position and finds the closed solid it was.
TEST(ProductMeshCheckTest, NoisyShellPassesAfterAnStlRoundTrip)
{
    MeshFactory::EllipsoidParams head;
    head.targetTriangles = 40000;
    head.noiseMm = 0.4;
    head.seed = 11;
    const vtkSmartPointer<vtkPolyData> shell = MeshFactory::ellipsoidHead(head);
    const mesh::ProductMeshCheckResult before = mesh::checkProductMesh(shell);
    ASSERT_TRUE(before.passed) << before.detail;

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("shell.stl")).toStdString();
    auto writer = vtkSmartPointer<vtkSTLWriter>::New();
    writer->SetInputData(shell);
    writer->SetFileTypeToBinary();
    writer->SetFileName(path.c_str());
    ASSERT_EQ(writer->Write(), 1);
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.c_str());
    reader->MergingOff(); // the corners stay apart: the check must weld them itself
    reader->Update();
    const mesh::ProductMeshCheckResult after = mesh::checkProductMesh(reader->GetOutput());
    EXPECT_TRUE(after.passed) << after.detail;
    EXPECT_EQ(after.triangles, before.triangles);
    EXPECT_EQ(after.points, before.points);
}
