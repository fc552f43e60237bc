/*
 * Runs the seam functions on small synthetic meshes whose measurements follow from their formulas,
 * mainly a band between two latitudes of a 70 mm sphere. The tests follow the order of use: a
 * plane section of the mesh gives polylines, tracing keeps or drops their pieces, a cut along one
 * polyline opens the mesh, and a detector then finds that cut. Expected values are worked out from
 * radius, angle and grid size, with tolerances for the flat facets. Each test builds its own
 * meshes, so no state passes between them.
 */
#include "tools/hsd/geometry/LidSeamGeometry.h"
#include "support/LidFixtures.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkStaticCellLocator.h>

#include <cmath>

namespace {

using testsupport::lidBand;
using testsupport::parametricSheet;

// Sums the straight steps between neighbouring points. An empty or one-point line never enters the
// loop and gives 0.
double seamLengthOf(const SeamPolyline& line)
{
    double length = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i)
        length += std::sqrt(std::pow(line[i][0] - line[i - 1][0], 2)
            + std::pow(line[i][1] - line[i - 1][1], 2) + std::pow(line[i][2] - line[i - 1][2], 2));
    return length;
}

/// Two flat strips in the plane z = 0 along x, the second starting `gapMm`
/// after the first ends: their sections by y = 0 are two segments that
/// nearly meet.
vtkSmartPointer<vtkPolyData> twoSeamStrips(double gapMm)
{
    auto at = [](double u, double v) { return std::array<double, 3> {u, v, 0.0}; };
    // The second strip shrinks as the gap grows and still ends at x = 20, so a joined section
    // spans 20 mm whatever the gap.
    return testsupport::combined({parametricSheet(20, 5, 0.0, 10.0, -1.0, 1.0, at),
        parametricSheet(20, 5, 10.0 + gapMm, 20.0, -1.0, 1.0, at)});
}

TEST(LidSeamGeometryTest, SectionsOfTheBandRunFromRimToRimInThePlane)
{
    auto band = lidBand();
    const SeamPolylines sections = seamPlaneSections(band, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0});
    ASSERT_EQ(sections.size(), 2u); // one arc on each side of the head
    for (const SeamPolyline& line : sections) {
        // The direction of a polyline is left open, so the two ends are sorted by height. The rims
        // lie at 70 sin 12° ≈ 14.55 mm and 70 sin 52° ≈ 55.16 mm.
        const double zLow = std::min(line.front()[2], line.back()[2]);
        const double zHigh = std::max(line.front()[2], line.back()[2]);
        EXPECT_NEAR(zLow, 70.0 * std::sin(12.0 * 3.14159265358979 / 180.0), 0.1);
        EXPECT_NEAR(zHigh, 70.0 * std::sin(52.0 * 3.14159265358979 / 180.0), 0.1);
        for (const SeamPoint& p : line)
            EXPECT_NEAR(p[1], 0.0, 1e-9);
        // The arc of 40° of a 70 mm sphere, as chords a little shorter.
        EXPECT_NEAR(seamLengthOf(line), 70.0 * 40.0 * 3.14159265358979 / 180.0, 0.3);
    }
    // A null mesh and a mesh without cells both give an empty list instead of failing.
    EXPECT_TRUE(seamPlaneSections(nullptr, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}).empty());
    EXPECT_TRUE(seamPlaneSections(vtkNew<vtkPolyData>(), {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}).empty());
}

TEST(LidSeamGeometryTest, SectionPiecesJoinWhenTheirEndsMeetWithin075Millimetres)
{
    struct Case {
        double gapMm;
        std::size_t polylines;
    };
    // 0.7 and 1.0 bracket the joining distance from both sides. A change of that distance past
    // either value makes a case fail.
    for (const Case c : {Case {0.5, 1u}, Case {0.7, 1u}, Case {1.0, 2u}}) {
        SCOPED_TRACE(c.gapMm);
        const SeamPolylines sections
            = seamPlaneSections(twoSeamStrips(c.gapMm), {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0});
        ASSERT_EQ(sections.size(), c.polylines);
        if (c.polylines == 1u) {
            // 41 points per strip (21 vertical and 20 diagonal edges cut); the
            // touching ends are stored once.
            EXPECT_EQ(sections[0].size(), 81u);
            EXPECT_NEAR(std::fabs(sections[0].back()[0] - sections[0].front()[0]), 20.0, 1e-9);
        }
    }
}

TEST(LidSeamGeometryTest, BandPiecesAreKeptByLengthOrWhenTheyCrossFromRimToRim)
{
    auto band = lidBand();
    const SeamPolyline section = testsupport::lidRightSection(band);
    // The index size / 2 below needs at least one point, so the test stops here on an empty
    // section.
    ASSERT_FALSE(section.empty());
    const SeamPoint middle = section[section.size() / 2];
    // Stops within 10 mm of the middle, compared as squares (10² = 100). Of the arc of about 48.9
    // mm, roughly 24.4 - 10 = 14.4 mm is left on each side: below the minimum of 30, above that of
    // 10.
    auto nearMiddle = [middle](const SeamPoint& p) {
        return std::pow(p[0] - middle[0], 2) + std::pow(p[1] - middle[1], 2) + std::pow(p[2] - middle[2], 2)
            < 100.0;
    };
    auto thinBand = lidBand(30.0, 33.0, 360, 6); // a 3.7 mm wide band
    const SeamPolyline shortSection = testsupport::lidRightSection(thinBand);
    auto closed = testsupport::MeshFactory::ellipsoidHead();
    const SeamPolylines closedSections = seamPlaneSections(closed, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0});
    ASSERT_FALSE(closedSections.empty());

    struct Case {
        const char* name;
        // Not owned: the smart pointers declared above must outlive the table.
        vtkPolyData* mesh;
        SeamPolylines sections;
        SeamStopPredicate stop;
        double minimum;
        std::size_t kept;
    };
    // A piece stays if it is long enough or if both its ends lie on different rims. The 48.9 mm
    // arc therefore survives a minimum of 100, while each 14.4 mm half, with one end on a rim,
    // needs the length rule. The closed mesh has no rim, so only length can keep its sections.
    const Case cases[] = {
        {"whole arc, longer than the minimum", band, {section}, {}, 30.0, 1u},
        {"whole arc, shorter than the minimum but rim to rim", band, {section}, {}, 100.0, 1u},
        {"split in the middle: pieces touch one rim only", band, {section}, nearMiddle, 30.0, 0u},
        {"split in the middle, pieces above a small minimum", band, {section}, nearMiddle, 10.0, 2u},
        {"narrow band, rim to rim over 3 mm", thinBand, {shortSection}, {}, 30.0, 1u},
        {"closed mesh: length alone", closed, closedSections, {}, 1e6, 0u},
        {"closed mesh: a long loop", closed, closedSections, {}, 30.0, closedSections.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SeamPolylines kept = traceSeamBand(c.mesh, c.sections, c.stop, c.minimum);
        EXPECT_EQ(kept.size(), c.kept);
        for (const SeamPolyline& piece : kept)
            for (const SeamPoint& p : piece)
                EXPECT_FALSE(c.stop && c.stop(p));
    }
}

TEST(LidSeamGeometryTest, SurfaceNormalPointsAwayFromTheReferenceCentre)
{
    auto band = lidBand();
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(band);
    locator->BuildLocator();
    // Latitude 0.5 rad is about 28.6°, inside the band's 12° to 52°. On a sphere about the origin
    // the outward normal is the point divided by the radius, here (cos 0.5, 0, sin 0.5).
    const SeamPoint onRight {70.0 * std::cos(0.5), 0.0, 70.0 * std::sin(0.5)};
    const SeamPoint outward = seamSurfaceNormal(band, locator, {0.0, 0.0, 0.0}, onRight);
    EXPECT_NEAR(outward[0], std::cos(0.5), 0.02);
    EXPECT_NEAR(outward[2], std::sin(0.5), 0.02);
    // Seen from x = 200 the point lies towards the origin: the offset (-138.6, 0, 33.6) against
    // the outward normal gives about -106, so the same facet's normal must flip.
    const SeamPoint inward = seamSurfaceNormal(band, locator, {200.0, 0.0, 0.0}, onRight);
    EXPECT_NEAR(inward[0], -std::cos(0.5), 0.02);
}

TEST(LidSeamGeometryTest, SeamCutOpensBothLipsAndIsThenFoundPresent)
{
    auto band = lidBand();
    const SeamPolyline section = testsupport::lidRightSection(band);
    const SeamPoint anchor = section[section.size() / 2];
    const SeamPoint normal {0.0, 1.0, 0.0};
    // Baseline: the uncut band must not count as cut, or the positive result below would prove
    // nothing.
    EXPECT_FALSE(isSeamCutPresent(band, anchor, normal, 1.4, 25.0));

    vtkSmartPointer<vtkPolyData> cut = cutSeamPolyline(band, section, {}, nullptr, 0.8);
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut.Get(), band.Get());
    // The lips lie on either side of the plane, about half the width away.
    auto edges = boundaryEdgePolyData(cut);
    int lipPoints = 0;
    for (vtkIdType i = 0; i < edges->GetNumberOfPoints(); ++i) {
        double p[3];
        edges->GetPoint(i, p);
        // Picks out the lips on the right side. The z range leaves out the rims at about 14.55 and
        // 55.16 mm, whose points lie at every y and would break the distance checks.
        if (p[0] > 20.0 && p[2] > 20.0 && p[2] < 50.0) {
            ++lipPoints;
            EXPECT_GT(std::fabs(p[1]), 0.25);
            EXPECT_LT(std::fabs(p[1]), 0.6);
        }
    }
    // Without this count the checks in the loop would also pass if no lip point were found.
    EXPECT_GT(lipPoints, 60);
    EXPECT_TRUE(isSeamCutPresent(cut, anchor, normal, 1.4, 25.0));
    // Farther than 30 mm from the anchor nothing counts.
    EXPECT_FALSE(isSeamCutPresent(cut, {anchor[0] - 75.0, anchor[1], anchor[2]}, normal, 1.4, 25.0));
    // Each lip is about 48 mm long: not more than 60.
    EXPECT_FALSE(isSeamCutPresent(cut, anchor, normal, 1.4, 60.0));
    EXPECT_EQ(band->GetNumberOfPoints(), lidBand()->GetNumberOfPoints()); // input untouched
}

TEST(LidSeamGeometryTest, AOneSidedLipIsNotACut)
{
    // The band's half in front of the plane y = 0.3: its open edge runs along
    // the plane on the + side only.
    auto half = parametricSheet(180, 40, 0.01, 3.1316, 12.0 * 3.14159265 / 180.0, 52.0 * 3.14159265 / 180.0,
        [](double az, double lat) {
            // sin(az) stays at or above about 0.01, so the open edge lies at y from about 0.73
            // (upper rim) to 0.98 (lower rim) and nothing lies at negative y.
            return std::array<double, 3> {70.0 * std::cos(lat) * std::cos(az),
                0.3 + 70.0 * std::cos(lat) * std::sin(az), 70.0 * std::sin(lat)};
        });
    const SeamPoint anchor {70.0 * std::cos(0.55), 0.0, 70.0 * std::sin(0.55)};
    EXPECT_FALSE(isSeamCutPresent(half, anchor, {0.0, 1.0, 0.0}, 1.4, 25.0));
    EXPECT_FALSE(isSeamCutPresent(nullptr, anchor, {0.0, 1.0, 0.0}, 1.4, 25.0));
}

TEST(LidSeamGeometryTest, CutSeamPolylineRefusesNoWorkAndCancels)
{
    auto band = lidBand();
    const SeamPolyline section = testsupport::lidRightSection(band);
    std::atomic<bool> cancelled {true};
    // The flag is already set when the call starts, and a cancelled cut returns null rather than a
    // partial mesh.
    EXPECT_EQ(cutSeamPolyline(band, section, {}, &cancelled, 0.8), nullptr);
    EXPECT_EQ(cutSeamPolyline(nullptr, section, {}, nullptr, 0.8), nullptr);
    // One point has no segment to cut along, which gives null just as a missing mesh does.
    EXPECT_EQ(cutSeamPolyline(band, {section.front()}, {}, nullptr, 0.8), nullptr);
    // A width of 0.2 is cut with the smallest half width, 0.25 mm.
    auto narrow = cutSeamPolyline(band, section, {}, nullptr, 0.2);
    ASSERT_NE(narrow, nullptr);
    EXPECT_TRUE(isSeamCutPresent(narrow, section[section.size() / 2], {0.0, 1.0, 0.0}, 1.0, 25.0));
}

TEST(LidSeamGeometryTest, OpenEdgesOutsideBoxes)
{
    auto band = lidBand();
    auto closed = testsupport::MeshFactory::ellipsoidHead();
    const SeamBox everything {-100.0, 100.0, -100.0, 100.0, -100.0, 100.0};
    // Boxes hold minimum and maximum for x, y and z in turn. The z range 0 to 20 takes in the
    // lower rim at 14.55 mm but not the upper one at 55.16 mm.
    const SeamBox bottomRimOnly {-100.0, 100.0, -100.0, 100.0, 0.0, 20.0};
    struct Case {
        const char* name;
        vtkPolyData* mesh;
        std::vector<SeamBox> boxes;
        bool expected;
    };
    // One open edge outside all boxes is enough for true. In the two-box case each box covers one
    // rim, so the boxes count together.
    const Case cases[] = {
        {"open band, no boxes", band, {}, true},
        {"closed mesh, no boxes", closed, {}, false},
        {"every rim inside a box", band, {everything}, false},
        {"top rim outside the boxes", band, {bottomRimOnly}, true},
        {"rims in two boxes", band, {bottomRimOnly, {-100.0, 100.0, -100.0, 100.0, 50.0, 60.0}}, false},
        {"no mesh", nullptr, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasOpenEdgeOutsideBoxes(c.mesh, c.boxes), c.expected);
    }
    EXPECT_EQ(boundaryEdgePolyData(nullptr), nullptr);
    // A closed mesh gives an empty result, not null; null is the answer to a null mesh.
    EXPECT_EQ(boundaryEdgePolyData(closed)->GetNumberOfCells(), 0);
    // The band has 360 columns around, each adding one open edge to either rim.
    EXPECT_EQ(boundaryEdgePolyData(band)->GetNumberOfCells(), 2 * 360);
}

TEST(LidSeamGeometryTest, SeamTubeActorFollowsThePolyline)
{
    // A tube needs two points, so shorter polylines give no actor.
    EXPECT_TRUE(makeSeamTubeActors({}, 0.8).empty());
    EXPECT_TRUE(makeSeamTubeActors({{0.0, 0.0, 0.0}}, 0.8).empty());
    const auto actors = makeSeamTubeActors({{0.0, 0.0, 0.0}, {10.0, 0.0, 0.0}, {10.0, 5.0, 0.0}}, 0.1);
    ASSERT_EQ(actors.size(), 1u);
    double colour[3];
    actors[0]->GetProperty()->GetColor(colour);
    EXPECT_NEAR(colour[1], 0.95, 1e-9);
    EXPECT_NEAR(actors[0]->GetProperty()->GetOpacity(), 0.7, 1e-9);
    double bounds[6];
    actors[0]->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], -0.25, 1e-3); // radius max(0.05, 0.25)
    // The second leg runs along x = 10, so the tube's radius of 0.25 puts its outer side at 10.25.
    EXPECT_NEAR(bounds[1], 10.25, 0.05);
}

} // namespace
