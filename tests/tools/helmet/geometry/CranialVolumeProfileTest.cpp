#include "tools/helmet/geometry/CranialVolumeProfile.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

namespace {

RadialField roundField(int rays, std::vector<double> z, double r = 50.0)
{
    RadialField f;
    f.valid = true;
    f.angularSamples = rays;
    f.sliceZ = std::move(z);
    f.radii.assign(f.sliceZ.size() * static_cast<std::size_t>(rays), r);
    f.spineCenters.assign(f.sliceZ.size(), {0.0, 0.0});
    f.zStart = f.sliceZ.front();
    f.zEnd = f.sliceZ.back();
    return f;
}

TEST(CranialVolumeProfileTest, RaysAlongYCountOnThePositiveSide)
{
    struct Case {
        int rays;
        double asymmetry;
    };
    for (const Case c : {Case {64, 3.125}, Case {128, 1.5625}}) {
        const CranialVolumeProfile p = computeVolumeProfile(roundField(c.rays, {0, 3, 6, 9}), 1.5);
        ASSERT_TRUE(p.valid);
        EXPECT_NEAR(p.volumeAsymmetryPct, c.asymmetry, 1e-9) << c.rays;
        EXPECT_EQ(p.flatterSide, -1);
        EXPECT_DOUBLE_EQ(p.sliceSpacingMm, 3.0);
        EXPECT_NEAR(p.totalVolume, 4 * M_PI * 2500.0 * 3.0, 1e-6);
    }
    // Equal halves (a negative radius counts as 0 on the extra positive rays) and a threshold ≤ 0.
    RadialField balanced = roundField(64, {0, 0});
    for (std::size_t s = 0; s < 2; ++s) {
        balanced.radii[s * 64 + 0] = -5.0;
        balanced.radii[s * 64 + 32] = -5.0;
    }
    const CranialVolumeProfile even = computeVolumeProfile(balanced, 0.0);
    EXPECT_DOUBLE_EQ(even.sliceSpacingMm, 2.5);
    EXPECT_NEAR(even.volumeAsymmetryPct, 0.0, 1e-12);
    EXPECT_EQ(even.flatterSide, 1);
}

TEST(CranialVolumeProfileTest, UnusableFieldsAreRejected)
{
    const CranialVolumeProfile one = computeVolumeProfile(roundField(64, {5.0}), 1.5);
    EXPECT_FALSE(one.valid);
    EXPECT_EQ(one.warnings, (std::vector<std::string> {"RadialField gecersiz — hacim profili yok."}));
    EXPECT_EQ(one.zStart, 5.0);
    const CranialVolumeProfile none = computeVolumeProfileFromMesh(nullptr, {});
    EXPECT_EQ(none.warnings, (std::vector<std::string> {"Mesh yok — hacim profili uretilemedi."}));
}

TEST(CranialVolumeProfileTest, HeadMeshGivesItsHalfVolumes)
{
    auto head = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    VolumeProfileOptions options;
    options.angularSamples = 200; // used as 96
    options.sliceSpacingMm = 1.0; // used as 2
    const CranialVolumeProfile p = computeVolumeProfileFromMesh(head, options);
    ASSERT_TRUE(p.valid);
    // 112 mm of range at 2 mm would be 56 slices: capped at 28, and the field's warning follows.
    EXPECT_NEAR(p.sliceSpacingMm, (p.zEnd - p.zStart) / 27.0, 1e-9);
    EXPECT_EQ(p.warnings, (std::vector<std::string> {"RadialField dilim sayisi tavanlandi (28)."}));
    // 96 rays of sections symmetric in x: the two extra rays along ±y (the long
    // axis) make the x ≥ 0 side the larger one.
    EXPECT_GT(p.volumeAsymmetryPct, 2.0 / 96.0 * 100.0);
    EXPECT_EQ(p.flatterSide, -1);
}

} // namespace
