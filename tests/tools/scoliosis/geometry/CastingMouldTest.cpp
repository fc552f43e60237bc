#include "tools/scoliosis/geometry/CastingMould.h"

#include "core/io/AtomicFileWrite.h"
#include "tools/scoliosis/geometry/BraceShell.h"

#include "scene/SegmentChains.h"
#include "support/MeshFactory.h"
#include "support/RealScanTraits.h"
#include "support/SyntheticTorso.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>

namespace casting_mould_test {

using scoliosis::BraceDesign;
using scoliosis::MouldResult;
using scoliosis::RectifiedTorso;
using scoliosis::TorsoProfile;
using scoliosis::Vec3;
using testsupport::MeshFactory;
using testsupport::SyntheticTorso;

/// A straight axis through the origin of radius `radius` every 10 mm.
TorsoProfile straightAxis(double zLo, double zHi, double radius)
{
    TorsoProfile profile;
    for (double z = zLo; z <= zHi; z += 10.0)
        profile.push_back({z, 0.0, 0.0, radius});
    return profile;
}

/// The synthetic torso as its rectification hands it over: trim band 20-400 mm.
RectifiedTorso rectifiedTorso(double lower = 20.0, double upper = 400.0)
{
    RectifiedTorso r;
    r.fullTorso = SyntheticTorso().build(240, 2.0);
    r.torso = r.fullTorso;
    r.profile = straightAxis(SyntheticTorso::kBottomZ, SyntheticTorso::kTopZ, 140.0);
    r.trimHeights.lower.fill(lower);
    r.trimHeights.upper.fill(upper);
    return r;
}

/// Area of a closed polygon given by its x, y points (shoelace).
double polygonArea(const std::vector<std::array<double, 2>>& ring)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % ring.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return std::abs(0.5 * twice);
}

TEST(CastingMouldTest, StrayScanVertexTakesNoPartInTheMould)
{
    // A scanner's loose vertex far beside the torso, inside the mould's height
    // range, used by no face: the plan and the trim lines ignore it.
    const RectifiedTorso clean = rectifiedTorso();
    RectifiedTorso stray = rectifiedTorso();
    stray.fullTorso->GetPoints()->InsertNextPoint(900.0, -700.0, 250.0);
    stray.torso = stray.fullTorso;
    const BraceDesign design;
    const MouldResult a = scoliosis::buildMould(clean, design, true);
    const MouldResult b = scoliosis::buildMould(stray, design, true);
    ASSERT_TRUE(a.ok && b.ok) << b.error;
    EXPECT_DOUBLE_EQ(b.sizeX, a.sizeX);
    EXPECT_DOUBLE_EQ(b.sizeY, a.sizeY);
    EXPECT_EQ(b.fits, a.fits);
    ASSERT_EQ(b.upperTrimLine.size(), a.upperTrimLine.size());
    for (std::size_t i = 0; i < a.upperTrimLine.size(); ++i)
        EXPECT_NEAR(b.upperTrimLine[i][0], a.upperTrimLine[i][0], 1e-9) << i;
}

TEST(CastingMouldTest, ExportedMouldIsAClosedSolidInStockCoordinates)
{
    const RectifiedTorso r = rectifiedTorso();
    const BraceDesign design;
    const MouldResult m = scoliosis::buildMould(r, design, true);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_DOUBLE_EQ(m.bottomZ, 20.0 - design.mouldBlock.margin);
    EXPECT_DOUBLE_EQ(m.topZ, 400.0 + design.mouldBlock.margin);
    ASSERT_TRUE(m.mould);
    EXPECT_TRUE(m.watertight);
    EXPECT_EQ(scoliosis::countBoundaryEdges(m.mould), 0);
    // The solid sits inside the stock, the allowance from each face.
    double b[6];
    m.mould->GetBounds(b);
    const double a = design.mouldBlock.allowance;
    EXPECT_NEAR(b[0], a, 1e-6);
    EXPECT_NEAR(b[2], a, 1e-6);
    EXPECT_NEAR(b[4], a, 1e-6);
    EXPECT_NEAR(b[1], m.stockX - a, 1e-6);
    EXPECT_NEAR(b[3], m.stockY - a, 1e-6);
    EXPECT_NEAR(b[5], m.stockZ - a, 1e-6);

    // The solid's volume against its sections every 2 mm (midpoint rule):
    // the sections are exact polygons of the same rings, so 0.5 % covers the rule.
    double sections = 0.0;
    for (double z = m.bottomZ + 1.0; z < m.topZ; z += 2.0)
        sections += 2.0 * polygonArea(scoliosis::sectionContourAt(r.fullTorso, z));
    EXPECT_NEAR(m.mouldVolumeCm3, sections / 1000.0, 0.005 * sections / 1000.0);
    EXPECT_NEAR(m.stockVolumeCm3, m.stockX * m.stockY * m.stockZ / 1000.0, 1e-9);
    EXPECT_NEAR(m.wastePercent, (1.0 - m.mouldVolumeCm3 / m.stockVolumeCm3) * 100.0, 1e-9);
    EXPECT_GT(m.wastePercent, 0.0);
    EXPECT_NEAR(m.foamMassKg, m.stockVolumeCm3 * 1e-6 * 160.0, 1e-12);

    // Every 3 degrees a trim point at the trim height itself.
    ASSERT_EQ(m.lowerTrimLine.size(), 120U);
    ASSERT_EQ(m.upperTrimLine.size(), 120U);
    for (const Vec3& p : m.upperTrimLine)
        EXPECT_DOUBLE_EQ(p[2], 400.0 + m.shiftZ);
    for (const Vec3& p : m.lowerTrimLine)
        EXPECT_DOUBLE_EQ(p[2], 20.0 + m.shiftZ);
    // The lower line at 90 degrees is on the front of the torso.
    const Vec3& front = m.lowerTrimLine[30];
    EXPECT_NEAR(front[1] - m.shiftY, SyntheticTorso().surfaceY(front[0] - m.shiftX, 20.0, true), 1.5);
}

// A trunk that widens downwards, its rings far apart: the clip at the mould's
// bottom makes points further out than any ring kept. The stock still holds
// the mould with the whole allowance on every side.
TEST(CastingMouldTest, TheStockHoldsThePointsTheClipMakes)
{
    RectifiedTorso r;
    r.fullTorso = MeshFactory::openCylinder(150.0, 300.0, 120, 14); // rings 21.4 mm apart
    vtkPoints* points = r.fullTorso->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double scale = (150.0 - 0.25 * p[2]) / 150.0;
        points->SetPoint(i, p[0] * scale, p[1] * scale, p[2]);
    }
    r.torso = r.fullTorso;
    r.profile = straightAxis(0.0, 300.0, 110.0);
    r.trimHeights.lower.fill(60.0);
    r.trimHeights.upper.fill(200.0);
    const BraceDesign design;
    const MouldResult m = scoliosis::buildMould(r, design, true);
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_GT(m.bottomZ, 0.0);
    double b[6];
    m.mould->GetBounds(b);
    const double a = design.mouldBlock.allowance;
    EXPECT_NEAR(b[0], a, 1e-6);
    EXPECT_NEAR(b[2], a, 1e-6);
    EXPECT_NEAR(b[1], m.stockX - a, 1e-6);
    EXPECT_NEAR(b[3], m.stockY - a, 1e-6);
}

TEST(CastingMouldTest, PlanNumbersWithoutExport)
{
    const RectifiedTorso r = rectifiedTorso();
    BraceDesign design;
    MouldResult m = scoliosis::buildMould(r, design, false);
    ASSERT_TRUE(m.ok);
    EXPECT_FALSE(m.mould);
    EXPECT_TRUE(m.upperTrimLine.empty());
    EXPECT_NEAR(m.maxGirth, 2.0 * 3.14159265358979323846 * 140.0, 1e-9);
    EXPECT_DOUBLE_EQ(m.stockX, m.sizeX + 2.0 * design.mouldBlock.allowance);

    struct Fit {
        double width, depth;
        bool fits, rotated;
    };
    const double sx = m.stockX, sy = m.stockY;
    for (const Fit& f :
        {Fit {sx, sy, true, false}, Fit {sy, sx, true, true}, Fit {sx - 1.0, sx - 1.0, false, false}}) {
        design.mouldBlock.width = f.width;
        design.mouldBlock.depth = f.depth;
        m = scoliosis::buildMould(r, design, false);
        EXPECT_EQ(m.fits, f.fits) << f.width << " x " << f.depth;
        EXPECT_EQ(m.fitsRotated, f.rotated) << f.width << " x " << f.depth;
    }
    design.mouldBlock.height = 0.0;
    EXPECT_EQ(scoliosis::buildMould(r, design, false).layers, static_cast<int>(std::ceil(m.stockZ)));

    struct Sheet {
        double wall;
        scoliosis::ShellMaterial material;
        double thickness;
        bool thermoformable;
        int ovenMin, ovenMax, minutes;
    };
    using scoliosis::ShellMaterial;
    for (const Sheet& s : {Sheet {3.0, ShellMaterial::PP, 4.0, true, 180, 200, 6},
             Sheet {6.5, ShellMaterial::PETG, 10.0, true, 140, 160, 15},
             Sheet {2.0, ShellMaterial::PA12, 3.0, false, 0, 0, 5}}) {
        design.shell.wall = s.wall;
        design.shell.material = s.material;
        m = scoliosis::buildMould(r, design, false);
        EXPECT_EQ(m.sheetThickness, s.thickness) << s.wall;
        EXPECT_EQ(m.thermoformable, s.thermoformable) << s.wall;
        EXPECT_EQ(m.ovenMinC, s.ovenMin);
        EXPECT_EQ(m.ovenMaxC, s.ovenMax);
        EXPECT_EQ(m.heatMinutes, s.minutes) << s.wall;
    }
    EXPECT_DOUBLE_EQ(m.sheetWidth, m.maxGirth + 180.0);
    EXPECT_DOUBLE_EQ(m.sheetLength, m.sizeZ + 200.0);
}

TEST(CastingMouldTest, RangeLimitsAndRefusals)
{
    BraceDesign design;
    design.mouldBlock.margin = 0.0;
    // Exactly 50 mm passes; less is too short, with the range kept.
    EXPECT_TRUE(scoliosis::buildMould(rectifiedTorso(100.0, 150.0), design, false).ok);
    const MouldResult shortRange = scoliosis::buildMould(rectifiedTorso(100.0, 149.0), design, false);
    EXPECT_FALSE(shortRange.ok);
    EXPECT_EQ(shortRange.error, "scs_mfg_err_too_short");
    EXPECT_DOUBLE_EQ(shortRange.bottomZ, 100.0);
    EXPECT_DOUBLE_EQ(shortRange.topZ, 149.0);
    // Never within 2 mm of the torso's own ends.
    design.mouldBlock.margin = 150.0;
    const MouldResult wide = scoliosis::buildMould(rectifiedTorso(-150.0, 450.0), design, false);
    EXPECT_DOUBLE_EQ(wide.bottomZ, SyntheticTorso::kBottomZ + 2.0);
    EXPECT_DOUBLE_EQ(wide.topZ, SyntheticTorso::kTopZ - 2.0);

    RectifiedTorso missing = rectifiedTorso();
    missing.torso = nullptr;
    EXPECT_EQ(scoliosis::buildMould(missing, design, true).error, "scs_mfg_err_no_mould");
    RectifiedTorso failed = rectifiedTorso();
    failed.error = "scs_trim_empty";
    EXPECT_EQ(scoliosis::buildMould(failed, design, true).error, "scs_mfg_err_no_mould");
    EXPECT_EQ(scoliosis::buildMould(RectifiedTorso {}, design, true).error, "scs_mfg_err_no_mould");
}

TEST(CastingMouldTest, TrimLinesCsvFormatAndAtomicWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("trim.csv").toStdString();
    const auto read = [&] {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    };
    MouldResult m;
    ASSERT_TRUE(scoliosis::writeTrimLinesCsv(m, path));
    EXPECT_EQ(read(), "line,x_mm,y_mm,z_mm\n");

    m.upperTrimLine = {{12.5, 100.0, 0.00001}, {1234567.0, -0.5, 123.4564}};
    m.lowerTrimLine = {{0.0, 3.0, 1e-4}};
    ASSERT_TRUE(scoliosis::writeTrimLinesCsv(m, path));
    const std::string expected = "line,x_mm,y_mm,z_mm\n"
                                 "upper,12.5,100,1e-05\n"
                                 "upper,1.23457e+06,-0.5,123.456\n"
                                 "lower,0,3,0.0001\n";
    EXPECT_EQ(read(), expected);

    // A full disk leaves the previous file whole.
    m.lowerTrimLine.assign(500, Vec3 {1.0, 2.0, 3.0});
    {
        ortivex::io::testing::ScopedDiskFull full(64);
        EXPECT_FALSE(scoliosis::writeTrimLinesCsv(m, path));
    }
    EXPECT_EQ(read(), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(CastingMouldTest, SurfaceMapCellsAndFilling)
{
    const TorsoProfile axis = straightAxis(-10.0, 400.0, 50.0);
    auto tube = testsupport::MeshFactory::openCylinder(50.0, 300.0, 360, 150);
    // Refusals: 7 bins, no step, an empty range, a missing array.
    for (const auto& [bins, step, hi, name] :
        {std::tuple {7, 5.0, 300.0, (const char*)nullptr}, std::tuple {180, 0.0, 300.0, (const char*)nullptr},
            std::tuple {180, 5.0, 0.0, (const char*)nullptr}, std::tuple {180, 5.0, 300.0, "missing"}}) {
        const auto map = scoliosis::sampleSurfaceMap(tube, axis, name, bins, step, 0.0, hi);
        EXPECT_EQ(map.columns, 0);
        EXPECT_TRUE(map.values.empty());
    }
    // Radius deviation of the cylinder from its own axis: 0 wherever sampled.
    const auto map = scoliosis::sampleSurfaceMap(tube, axis, nullptr, 180, 5.0, 0.0, 300.0);
    ASSERT_EQ(map.columns, 180);
    ASSERT_EQ(map.rows, 60);
    EXPECT_DOUBLE_EQ(map.zEnd, 300.0);
    for (float v : map.values)
        EXPECT_NEAR(v, 0.0f, 1e-4f);
    // A scanner's stray vertex 200 mm off the wall at mid height, which no face uses, adds no spike.
    auto stray = vtkSmartPointer<vtkPolyData>::New();
    stray->DeepCopy(tube);
    stray->GetPoints()->InsertNextPoint(250.0, 0.0, 152.5);
    const auto strayMap = scoliosis::sampleSurfaceMap(stray, axis, nullptr, 180, 5.0, 0.0, 300.0);
    ASSERT_EQ(strayMap.values.size(), map.values.size());
    for (float v : strayMap.values)
        EXPECT_NEAR(v, 0.0f, 1e-4f);

    // Hand-placed points: one at zStart (row 0), one at zEnd (ignored), values from an array.
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    values->SetName("v");
    const auto add = [&](double angleDeg, double z, float v) {
        const double a = angleDeg * 3.14159265358979323846 / 180.0;
        points->InsertNextPoint(50.0 * std::cos(a), 50.0 * std::sin(a), z);
        values->InsertNextValue(v);
    };
    add(-178.0, 0.0, 1.0f); // column 0, row 0
    add(-178.0, 40.0, 9.0f); // at zEnd
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    cloud->GetPointData()->AddArray(values);
    auto two = scoliosis::sampleSurfaceMap(cloud, axis, "v", 8, 10.0, 0.0, 40.0);
    ASSERT_EQ(two.rows, 4);
    EXPECT_EQ(two.values[0], 1.0f);
    int filled = 0;
    for (float v : two.values)
        filled += std::isnan(v) ? 0 : 1;
    EXPECT_EQ(filled, 1); // one value never makes three
    // Eight full neighbours around an empty cell: filled in the first pass
    // (column 0 wraps to column 7).
    for (int row = 0; row < 3; ++row)
        for (int column : {7, 0, 1})
            if (!(row == 1 && column == 0))
                add(-180.0 + 45.0 * column + 22.5, 10.0 * row + 5.0, static_cast<float>(row + 1));
    cloud->Modified();
    auto ring = scoliosis::sampleSurfaceMap(cloud, axis, "v", 8, 10.0, 0.0, 40.0);
    EXPECT_NEAR(ring.values[8], 2.0f, 1e-6f); // row 1, column 0: mean of 1,1,1 / 2,2 / 3,3,3 is 2
}

TEST(CastingMouldTest, SectionContourIsTheLongestLoopOfTheWholeCut)
{
    // The section cuts only the polygons around its plane; it must give the
    // same outline as a cut of the whole mesh, also where a ring of vertices
    // lies exactly on the plane and on a scan with noise.
    const SyntheticTorso model;
    const auto clean = model.build(240, 2.0); // rings every 2 mm from z = -200
    std::vector<double> xyz(std::size_t(3 * clean->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < clean->GetNumberOfPoints(); ++i)
        clean->GetPoint(i, &xyz[std::size_t(3 * i)]);
    testsupport::realscan::addNoise(xyz, 0.4);
    auto noisy = vtkSmartPointer<vtkPolyData>::New();
    noisy->DeepCopy(clean);
    for (vtkIdType i = 0; i < noisy->GetNumberOfPoints(); ++i)
        noisy->GetPoints()->SetPoint(i, &xyz[std::size_t(3 * i)]);

    struct Case {
        vtkPolyData* mesh;
        double z;
        bool found;
    };
    const Case cases[] = {{clean, 260.0, true}, {noisy, 260.3, true}, {clean, 261.0, true},
        {clean, SyntheticTorso::kBottomZ + 0.5, true}, {clean, 600.0, false}};
    for (const Case& c : cases) {
        const auto contour = scoliosis::sectionContourAt(c.mesh, c.z);
        const auto whole = mesh::horizontalSectionLines(c.mesh, c.z);
        ASSERT_EQ(!contour.empty(), c.found) << c.z;
        if (!c.found)
            continue;
        // The torso gives one loop: the whole cut's single polyline, point by point.
        ASSERT_EQ(whole->GetNumberOfLines(), 1) << c.z;
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        whole->GetLines()->InitTraversal();
        whole->GetLines()->GetNextCell(count, ids);
        ASSERT_EQ(contour.size(), std::size_t(count)) << c.z;
        for (vtkIdType i = 0; i < count; ++i) {
            const double* p = whole->GetPoint(ids[i]);
            ASSERT_DOUBLE_EQ(contour[std::size_t(i)][0], p[0]) << c.z << " point " << i;
            ASSERT_DOUBLE_EQ(contour[std::size_t(i)][1], p[1]) << c.z << " point " << i;
        }
        EXPECT_EQ(contour.front(), contour.back()) << c.z; // closed
    }
}

/// The part of `mesh` whose triangles lie wholly on one side of x = 0: a
/// brace shell cut open at the front and back leaves two halves like these.
vtkSmartPointer<vtkPolyData> withoutTrianglesAcrossX0(vtkPolyData* mesh)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        auto list = vtkSmartPointer<vtkIdList>::New();
        mesh->GetCellPoints(c, list);
        count = list->GetNumberOfIds();
        ids = list->GetPointer(0);
        int left = 0, right = 0;
        for (vtkIdType k = 0; k < count; ++k)
            (mesh->GetPoint(ids[k])[0] < 0.0 ? left : right)++;
        if (left == 0 || right == 0)
            polys->InsertNextCell(count, ids);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(mesh->GetPoints());
    out->SetPolys(polys);
    return out;
}

TEST(CastingMouldTest, OutlineOfAnOpenedSectionHoldsEveryPiece)
{
    // Rings of 121 points: no point lies on x = 0, so the triangles across it
    // go at the front and at the back and two halves stay.
    vtkSmartPointer<vtkPolyData> halves
        = withoutTrianglesAcrossX0(MeshFactory::openCylinder(150.0, 300.0, 121, 30));
    ASSERT_EQ(mesh::horizontalSectionLines(halves, 150.0)->GetNumberOfLines(), 2);
    const auto longest = scoliosis::sectionContourAt(halves, 150.0);
    const auto outline = scoliosis::sectionOutlineAt(halves, 150.0);
    ASSERT_FALSE(outline.empty());
    double minX = 1e9, maxX = -1e9;
    for (const auto& p : outline) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 150.0, 0.1) << "on the cylinder";
    }
    EXPECT_LT(minX, -140.0) << "the left half is in the outline";
    EXPECT_GT(maxX, 140.0) << "and the right half";
    EXPECT_GT(outline.size(), longest.size() + 40) << "one half alone is what the longest piece gives";
    // In turn around the centre.
    for (std::size_t i = 1; i < outline.size(); ++i)
        EXPECT_LE(std::atan2(outline[i - 1][1], outline[i - 1][0]), std::atan2(outline[i][1], outline[i][0]));
    EXPECT_TRUE(scoliosis::sectionOutlineAt(nullptr, 0.0).empty());
}

} // namespace casting_mould_test
