#include "tools/scoliosis/geometry/BraceMapData.h"

#include "TorsoModelFixtures.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace brace_map_data_test {

using scoliosis::BraceMapData;
using scoliosis::RectifiedTorso;
using scoliosis::TorsoLandmarks;
using scoliosis::Vec3;

TEST(BraceMapDataTest, SpineLevelHeightsFollowTheLevelListsAndTheirEnds)
{
    TorsoLandmarks l;
    l.c7 = {0.0, -100.0, 450.0};
    l.s1 = {0.0, -100.0, 10.0};
    for (int k = 0; k < 12; ++k)
        l.thoracicLevels.push_back({0.0, -100.0, 420.0 - 20.0 * k});
    l.lumbarLevels = {{0.0, -100.0, 170.0}, {0.0, -100.0, 140.0}, {0.0, -100.0, 110.0}}; // L1-L3 only

    struct Case {
        int level;
        double z;
    };
    const Case cases[] = {
        {0, 450.0}, {1, 420.0}, {8, 280.0}, {12, 200.0}, // C7, T1, T8, T12
        {13, 170.0}, {14, 140.0}, {15, 110.0}, {17, 110.0}, // L1, L2, L3, L5 past the list's end
        {18, 10.0}, {-4, 450.0}, {40, 10.0}, // S1 and levels out of range
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(scoliosis::spineLevelHeight(l, c.level), c.z) << "level " << c.level;

    TorsoLandmarks bare;
    bare.c7 = l.c7;
    bare.s1 = l.s1;
    EXPECT_DOUBLE_EQ(scoliosis::spineLevelHeight(bare, 5), 450.0); // no thoracic list: C7
    EXPECT_DOUBLE_EQ(scoliosis::spineLevelHeight(bare, 15), 10.0); // no lumbar list: S1
}

/// The synthetic torso rectified with its first rigo_cheneau design, as the
/// mould job hands it over (untrimmed full torso with the deviation array).
class BraceMapDataTorsoTest : public scoliosis_test::EstimatedTorsoTest {
protected:
    static void SetUpTestSuite()
    {
        EstimatedTorsoTest::SetUpTestSuite();
        curves_ = scoliosis::classifyCurves(estimate_);
        scoliosis::RectifyInput in;
        in.scan = mesh_;
        in.landmarks = estimate_;
        in.curves = curves_;
        in.design = scoliosis::generateTemplateDesign("rigo_cheneau", curves_, {});
        in.profile = scoliosis::buildTorsoProfile(mesh_, estimate_, 10.0);
        in.trim = true;
        design_ = in.design;
        profile_ = in.profile;
        rectified_ = scoliosis::rectifyTorso(in);
    }
    static void TearDownTestSuite()
    {
        rectified_ = {};
        EstimatedTorsoTest::TearDownTestSuite();
    }

    inline static scoliosis::CurveSummary curves_;
    inline static scoliosis::BraceDesign design_;
    inline static scoliosis::TorsoProfile profile_;
    inline static RectifiedTorso rectified_;
};

TEST_F(BraceMapDataTorsoTest, PanelMapSharesItsGridAndCarriesTheCorrectedHeights)
{
    ASSERT_TRUE(rectified_.error.empty()) << rectified_.error;
    ASSERT_TRUE(rectified_.fullTorso);
    const BraceMapData map = scoliosis::braceMapData(rectified_, mesh_, profile_, design_.trim, curves_);
    ASSERT_TRUE(map.valid);

    double b[6];
    rectified_.fullTorso->GetBounds(b);
    EXPECT_EQ(map.deviation.columns, 180);
    EXPECT_EQ(map.deviation.rows, static_cast<int>(std::ceil((b[5] - b[4]) / 5.0)));
    EXPECT_DOUBLE_EQ(map.deviation.zStart, b[4]);
    // Both grids share rows and columns, so the panel can overlay them cell by cell.
    EXPECT_EQ(map.anatomy.columns, map.deviation.columns);
    EXPECT_EQ(map.anatomy.rows, map.deviation.rows);
    EXPECT_DOUBLE_EQ(map.anatomy.zStart, map.deviation.zStart);
    ASSERT_EQ(map.rowRadius.size(), static_cast<std::size_t>(map.deviation.rows));
    EXPECT_DOUBLE_EQ(map.rowRadius[3], scoliosis::profileRadiusAt(rectified_.profile, b[4] + 3.5 * 5.0));

    // The design presses in under its pads: the map has pressure (negative) cells.
    const auto [lo, hi] = std::minmax_element(map.deviation.values.begin(), map.deviation.values.end());
    EXPECT_LT(*lo, -1.0f);
    EXPECT_LE(*lo, *hi);

    // Heights are those of the corrected landmarks, C7 down to S1.
    const TorsoLandmarks& c = rectified_.landmarks;
    for (int level = 0; level < scoliosis::kSpineLevelCount; ++level)
        EXPECT_DOUBLE_EQ(map.levelZ[std::size_t(level)], scoliosis::spineLevelHeight(c, level)) << level;
    EXPECT_GT(map.levelZ[0], map.levelZ[12]);
    EXPECT_GT(map.levelZ[12], map.levelZ[18]);
    EXPECT_DOUBLE_EQ(map.asisZ, 0.5 * (c.asisLeft[2] + c.asisRight[2]));
    EXPECT_DOUBLE_EQ(map.scapulaZ, 0.5 * (c.scapulaLeft[2] + c.scapulaRight[2]));
    EXPECT_DOUBLE_EQ(map.crestRightZ, c.crestRight[2]);
    const scoliosis::TrimHeights trim = scoliosis::trimHeights(c, design_.trim);
    EXPECT_EQ(map.trim.upper, trim.upper);
    EXPECT_EQ(map.trim.lower, trim.lower);

    EXPECT_EQ(map.mainThoracicApex, curves_.mainThoracic.apexLevel);
    EXPECT_EQ(map.thoracolumbarApex, curves_.thoracolumbar.apexLevel);
    EXPECT_EQ(map.mainThoracicRight, curves_.mainThoracic.convexRight);

    // The report's coarser map: same heights, 90 columns of 8 mm rows, nothing else.
    const BraceMapData coarse = scoliosis::deviationMapData(rectified_, 90, 8.0);
    ASSERT_TRUE(coarse.valid);
    EXPECT_EQ(coarse.deviation.columns, 90);
    EXPECT_EQ(coarse.deviation.rows, static_cast<int>(std::ceil((b[5] - b[4]) / 8.0)));
    EXPECT_EQ(coarse.rowRadius.size(), static_cast<std::size_t>(coarse.deviation.rows));
    EXPECT_EQ(coarse.levelZ, map.levelZ);
    EXPECT_EQ(coarse.anatomy.rows, 0);
    EXPECT_EQ(coarse.mainThoracicApex, 8);
    EXPECT_DOUBLE_EQ(coarse.asisZ, 0.0);
}

TEST_F(BraceMapDataTorsoTest, AnatomyOfAScanLikeTorsoShowsTheRibHump)
{
    // Scanner noise and a stray vertex beside the torso, which no face uses;
    // beside it the same torso without its rib hump.
    const auto scan
        = scoliosis_test::scanLike(mesh_, 0.3, scoliosis_test::unmoved(), Vec3 {400.0, 0.0, 260.0});
    testsupport::SyntheticTorso flatModel;
    flatModel.humpHeight = 0.0;
    const auto flat = flatModel.build();
    const auto anatomy = [&](vtkPolyData* s) {
        const auto p = scoliosis::buildTorsoProfile(s, estimate_, 10.0);
        return scoliosis::braceMapData(rectified_, s, p, design_.trim, curves_).anatomy;
    };
    const scoliosis::SurfaceMap humped = anatomy(scan);
    const scoliosis::SurfaceMap plain = anatomy(flat);
    ASSERT_EQ(humped.rows,
        scoliosis::braceMapData(rectified_, mesh_, profile_, design_.trim, curves_).deviation.rows);
    ASSERT_EQ(plain.rows, humped.rows);
    for (float v : humped.values)
        ASSERT_TRUE(std::isfinite(v));
    const int row = static_cast<int>((testsupport::SyntheticTorso::kHumpZ - humped.zStart) / 5.0);
    const auto raise = [&](double angle) {
        const std::size_t cell
            = std::size_t(row * humped.columns + static_cast<int>((angle + 180.0) / 360.0 * humped.columns));
        return humped.values[cell] - plain.values[cell];
    };
    // The hump (x about 55 on the back) is a prominence of the right back
    // (angle about -60), not of the left back (about -120).
    EXPECT_GT(raise(-60.0), 4.0f);
    EXPECT_GT(raise(-60.0) - raise(-120.0), 4.0f);
}

TEST_F(BraceMapDataTorsoTest, AStrayVertexDoesNotStretchTheRows)
{
    // The rectified torso keeps a scanner's stray vertex (no face uses it),
    // here 1.5 m above the neck, with its values in every point array.
    RectifiedTorso stray = rectified_;
    auto full = vtkSmartPointer<vtkPolyData>::New();
    full->DeepCopy(rectified_.fullTorso);
    full->GetPoints()->InsertNextPoint(0.0, 0.0, 2000.0);
    vtkPointData* pd = full->GetPointData();
    for (int a = 0; a < pd->GetNumberOfArrays(); ++a)
        pd->GetArray(a)->InsertNextTuple(pd->GetArray(a)->GetTuple(0));
    stray.fullTorso = full;
    const BraceMapData plain = scoliosis::braceMapData(rectified_, mesh_, profile_, design_.trim, curves_);
    const BraceMapData map = scoliosis::braceMapData(stray, mesh_, profile_, design_.trim, curves_);
    ASSERT_TRUE(map.valid);
    EXPECT_EQ(map.deviation.rows, plain.deviation.rows);
    EXPECT_DOUBLE_EQ(map.deviation.zEnd, plain.deviation.zEnd);
    EXPECT_EQ(map.anatomy.rows, plain.anatomy.rows);
    EXPECT_EQ(map.rowRadius.size(), plain.rowRadius.size());
}

TEST_F(BraceMapDataTorsoTest, UnusableInputGivesTheDefaultRecord)
{
    RectifiedTorso failed = rectified_;
    failed.error = scoliosis::kTrimEmpty;
    RectifiedTorso noFull = rectified_;
    noFull.fullTorso = nullptr;
    RectifiedTorso noTorso = rectified_;
    noTorso.torso = nullptr;
    const BraceMapData maps[] = {
        scoliosis::braceMapData(failed, mesh_, profile_, design_.trim, curves_),
        scoliosis::braceMapData(noFull, mesh_, profile_, design_.trim, curves_),
        scoliosis::braceMapData(noTorso, mesh_, profile_, design_.trim, curves_),
        scoliosis::braceMapData(rectified_, nullptr, profile_, design_.trim, curves_),
        scoliosis::deviationMapData(failed, 90, 8.0),
    };
    for (const BraceMapData& m : maps) {
        EXPECT_FALSE(m.valid);
        EXPECT_EQ(m.deviation.rows, 0);
        EXPECT_TRUE(m.rowRadius.empty());
        EXPECT_EQ(m.mainThoracicApex, 8);
        EXPECT_EQ(m.thoracolumbarApex, 14);
        EXPECT_TRUE(m.mainThoracicRight);
        EXPECT_FALSE(m.thoracolumbarRight);
    }
}

} // namespace brace_map_data_test
