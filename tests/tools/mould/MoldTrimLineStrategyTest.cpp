#include "tools/mould/MoldTrimLineStrategy.h"

#include "support/MeshFactory.h"
#include "tools/geom/Vec3Math.h"

#include <vtkPolyData.h>

#include <gtest/gtest.h>

namespace {

using geom::vec3::Vec3;
using Landmarks = std::vector<std::array<double, 3>>;

/// A right leg standing on +z: malleoli 60 mm apart across x, fibular head
/// 300 mm up, metatarsal heads 150 mm forward (+y).
Landmarks afoLandmarks()
{
    return {{-30, 0, 80}, {30, 0, 80}, {25, 0, 380}, {-30, 150, 10}, {30, 140, 10}};
}

TEST(AfoMoldTrimLine, AnklePointsOfTheTwoTypes)
{
    const Landmarks lm = afoLandmarks();
    const auto solid = afoMoldControlPolygon(lm, 0, AfoMoldSettings {});
    // The leg axis leans a little toward the fibular head; the ankle points
    // lie 15 mm along the anterior axis from each malleolus.
    EXPECT_NEAR(geom::vec3::distance(solid[6], lm[0]), 15.0, 1e-9);
    EXPECT_NEAR(geom::vec3::distance(solid[2], lm[1]), 15.0, 1e-9);
    EXPECT_GT(solid[6][1], lm[0][1]); // toward the forefoot
    EXPECT_EQ(solid[3], lm[4]);
    EXPECT_EQ(solid[5], lm[3]);

    const auto spring = afoMoldControlPolygon(lm, 1, AfoMoldSettings {});
    const Vec3 ankle {0, 0, 80};
    EXPECT_NEAR(geom::vec3::distance(spring[2], spring[6]), 24.0, 1e-9);
    const Vec3 strutMiddle = geom::vec3::scale(geom::vec3::add(spring[2], spring[6]), 0.5);
    EXPECT_NEAR(geom::vec3::distance(strutMiddle, ankle), 18.0, 1e-9);
    EXPECT_LT(strutMiddle[1], 0.0); // behind the ankle
}

TEST(AfoMoldTrimLine, DegenerateLandmarksFallBackToFixedAxes)
{
    struct Case {
        const char* what;
        Landmarks lm;
        Vec3 across; ///< expected direction from Q0 to Q1
    };
    for (const Case& c : {
             // fibular head at the malleolar midpoint: leg axis +z; across from the malleoli.
             Case {"fibula at ankle", {{0, -30, 80}, {0, 30, 80}, {0, 0, 80}, {60, 0, 0}, {60, 5, 0}},
                 {0, 1, 0}},
             // coincident malleoli: across +x.
             Case {"coincident malleoli", {{0, 0, 80}, {0, 0, 80}, {0, 0, 380}, {0, 150, 0}, {5, 150, 0}},
                 {1, 0, 0}},
             // malleoli in line with the leg axis: across +x.
             Case {"malleoli on the axis", {{0, 0, 70}, {0, 0, 90}, {0, 0, 380}, {0, 150, 0}, {5, 150, 0}},
                 {1, 0, 0}},
         }) {
        const auto q = afoMoldControlPolygon(c.lm, 0, AfoMoldSettings {});
        const Vec3 top = geom::vec3::normalized(geom::vec3::sub(q[1], q[0]));
        EXPECT_NEAR(geom::vec3::dot(top, c.across), 1.0, 1e-9) << c.what;
        // narrow malleoli: the top is 2 x 0.6 x 20 mm wide
        if (geom::vec3::distance(c.lm[0], c.lm[1]) < 20.0)
            EXPECT_NEAR(geom::vec3::distance(q[0], q[1]), 24.0, 1e-9) << c.what;
    }
}

TEST(AfoMoldTrimLine, ControlPointSettingAndFactory)
{
    struct Case {
        double value;
        int expected;
    };
    for (const Case& c : {Case {4, 8}, Case {8.9, 8}, Case {9, 9}, Case {30.7, 30}}) {
        AfoMoldTrimLineStrategy s(0);
        s.setParameters({20, 15, 10, c.value});
        EXPECT_EQ(s.settings().controlPoints, c.expected) << c.value;
    }
    AfoMoldTrimLineStrategy s(1);
    s.setParameters({5});
    EXPECT_EQ(s.settings().topDrop, 5);
    EXPECT_EQ(s.settings().strutHalfWidth, 12);
    EXPECT_STREQ(s.name(), "AFO PLS");
    EXPECT_EQ(s.referenceLabelKeys().size(), 5u);

    auto afo = createMoldTrimLineStrategy("AFO");
    ASSERT_NE(afo, nullptr);
    EXPECT_STREQ(afo->name(), "AFO Solid");
    EXPECT_EQ(afo->requiredReferenceCount(), 5);
    auto leg = createMoldTrimLineStrategy("Lower Extremity");
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->requiredReferenceCount(), 1);
    for (const char* other : {"afo", "AFO ", "lower extremity", "Insoles", ""})
        EXPECT_EQ(createMoldTrimLineStrategy(other), nullptr) << other;
    EXPECT_EQ(createAfoMoldTrimLineStrategy(1)->type(), 1);
}

TEST(MoldTrimLineStrategies, GenerateOnALegOrReportWhyNot)
{
    // An open tube around the landmarks: radius 60, z 0 to 400.
    auto leg = testsupport::MeshFactory::openCylinder(60.0, 400.0, 64, 80);
    AfoMoldTrimLineStrategy afo(0);
    Landmarks six = afoLandmarks();
    six.push_back({1000, 1000, 1000}); // a sixth landmark is not read
    const MoldTrimLineResult line = afo.generate(leg, six);
    ASSERT_TRUE(line.ok);
    ASSERT_EQ(line.loops.size(), 1u);
    EXPECT_EQ(line.loops[0].size(), 18u);
    for (const auto& p : line.loops[0])
        EXPECT_NEAR(std::hypot(p[0], p[1]), 60.0, 0.5); // relaxed onto the surface
    EXPECT_FALSE(line.message.empty());

    EXPECT_FALSE(afo.generate(leg, {six.begin(), six.begin() + 4}).ok);
    EXPECT_FALSE(afo.generate(nullptr, six).ok);

    LegMoldTrimLineStrategy legLine;
    EXPECT_FALSE(legLine.generate(leg, {}).ok);
    EXPECT_FALSE(legLine.generate(nullptr, {{60, 0, 200}}).ok);
    const MoldTrimLineResult ptb = legLine.generate(leg, {{60, 0, 200}});
    ASSERT_TRUE(ptb.ok);
    EXPECT_EQ(ptb.loops.at(0).size(), 12u);
}

} // namespace
