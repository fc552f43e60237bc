// Landmark picking of the scoliosis handler without a render window: the
// missing scan, arming against a pending pad, and the principal frame that a
// click on a large scan must not recompute.

#include "ScoliosisHandlerFixture.h"

#include "scene/Lang.h"
#include "support/RealScanTraits.h"

#include <vtkPoints.h>

namespace {

class ScoliosisLandmarksTest : public scoliosis_test::ScoliosisHandlerFixture {
protected:
    void SetUp() override
    {
        ScoliosisHandlerFixture::SetUp();
        events.watch<scoliosis::ScoliosisActiveLandmarkEvent>("active")
            .watch<scoliosis::ScoliosisLandmarkStateEvent>("state");
    }
    void pick(int index) { bus->publish(scoliosis::ScoliosisLandmarkPickRequestedEvent {index}); }
};

TEST_F(ScoliosisLandmarksTest, WithoutAScanThePickAsksForOne)
{
    pick(0);
    EXPECT_EQ(Access::activeLandmark(*handler), -1);
    EXPECT_EQ(events.count<scoliosis::ScoliosisActiveLandmarkEvent>(), 0u);
    const auto states = events.all<scoliosis::ScoliosisLandmarkStateEvent>();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].message, Lang::tr("scs_import_scan_first").toStdString());
    EXPECT_FALSE(states[0].canAlign);

    // Without a viewport the pick still arms; a click places and asks on.
    loadTorso();
    pick(0);
    EXPECT_EQ(Access::activeLandmark(*handler), 0);
    click(scanPoint(0));
    EXPECT_TRUE(Access::landmarks(*handler).isPlaced(scoliosis::LandmarkIndex::C7));
    EXPECT_EQ(Access::activeLandmark(*handler), 1);
}

TEST_F(ScoliosisLandmarksTest, ArmingALandmarkDropsAPendingPadAndNegativeIndicesDisarm)
{
    loadTorso();
    Access::activePad(*handler) = 2;
    pick(1);
    EXPECT_EQ(Access::activePad(*handler), -1);
    EXPECT_EQ(Access::activeLandmark(*handler), 1);
    pick(-1);
    EXPECT_EQ(Access::activeLandmark(*handler), -1);
    EXPECT_EQ(events.all<scoliosis::ScoliosisActiveLandmarkEvent>().back().index, -1);

    // A landmark outside the triplet, placed before the alignment, leads on
    // to the first missing triplet point.
    pick(4);
    click(scanPoint(4));
    EXPECT_TRUE(Access::landmarks(*handler).isPlaced(scoliosis::LandmarkIndex::AxillaLeft));
    EXPECT_EQ(Access::activeLandmark(*handler), 0);
}

TEST_F(ScoliosisLandmarksTest, PromptsNameTheLandmarkInTheInterfaceLanguage)
{
    struct LanguageReset {
        ~LanguageReset() { Lang::setLanguageSource({}); }
    } reset;
    Lang::setLanguageSource([] { return QStringLiteral("it"); });
    loadTorso();
    pick(4);
    click(scanPoint(4));
    EXPECT_EQ(events.all<scoliosis::ScoliosisLandmarkStateEvent>().back().message.rfind(
                  "Punto posizionato: Ascella sinistra.", 0),
        0u)
        << events.all<scoliosis::ScoliosisLandmarkStateEvent>().back().message;
    pick(2);
    EXPECT_NE(events.all<scoliosis::ScoliosisLandmarkStateEvent>().back().message.find("SIAS destra"),
        std::string::npos)
        << events.all<scoliosis::ScoliosisLandmarkStateEvent>().back().message;
}

TEST_F(ScoliosisLandmarksTest, ThePrincipalFrameIsKeptUntilTheScanChanges)
{
    Mesh* mesh = loadTorso();
    auto& cache = Access::principalCache(*handler);
    Access::refreshPrincipalCache(*handler);
    ASSERT_TRUE(cache.valid);
    EXPECT_EQ(Access::principalCacheMesh(*handler), mesh->polyData.GetPointer());
    EXPECT_TRUE(cache.upright) << "the scanner pose tilts the torso by 35 degrees only";

    // A marked cache survives clicks on the unchanged scan: nothing recomputed.
    cache.halfWidth = -7.0;
    pick(0);
    click(scanPoint(0));
    pick(1);
    click(scanPoint(1));
    EXPECT_EQ(cache.halfWidth, -7.0);

    // Points moved in place: the modification time tells.
    mesh->polyData->GetPoints()->Modified();
    Access::refreshPrincipalCache(*handler);
    EXPECT_GT(cache.halfWidth, 0.0);

    // Another surface as the working mesh.
    cache.halfWidth = -7.0;
    Mesh* other = loadTorso();
    Access::refreshPrincipalCache(*handler);
    EXPECT_EQ(Access::principalCacheMesh(*handler), other->polyData.GetPointer());
    EXPECT_GT(cache.halfWidth, 0.0);

    // No working mesh: the initial frame, no key.
    scene.getMeshHandler()->meshes.clear();
    Access::refreshPrincipalCache(*handler);
    EXPECT_FALSE(cache.valid);
    EXPECT_EQ(cache.mainAxis, (scoliosis::Vec3 {0.0, 0.0, 1.0}));
    EXPECT_EQ(Access::principalCacheMesh(*handler), nullptr);
}

TEST_F(ScoliosisLandmarksTest, AScanAsTheScannerGivesItRaisesNoFalseWarnings)
{
    // Noise, the scanner's pose and a vertex left in the air 400 mm off.
    vtkSmartPointer<vtkPolyData> scan = torsoModel.build();
    testsupport::realscan::makeScanLike(scan, 0.5, pose, true);
    loadTorso(scan);
    events.watch<scoliosis::ScoliosisAlignedEvent>("aligned");
    const auto text = [](const char* key, const char* nameKey) {
        return Lang::tr(key).arg(Lang::tr(nameKey)).toStdString();
    };

    pick(0);
    click(scanPoint(0));
    EXPECT_EQ(events.all<scoliosis::ScoliosisLandmarkStateEvent>().back().message,
        text("scs_landmark_placed", "scg_short_c7") + " " + Lang::tr("scs_stage_c7").toStdString() + " "
            + text("scs_pick_landmark_prompt", "scg_short_asis_l"));
    click(scanPoint(1));
    EXPECT_EQ(events.all<scoliosis::ScoliosisLandmarkStateEvent>().back().message,
        text("scs_landmark_placed", "scg_short_asis_l") + " " + text("scs_pick_landmark_prompt", "scg_short_asis_r"));
    click(scanPoint(2));
    const auto aligned = events.all<scoliosis::ScoliosisAlignedEvent>();
    ASSERT_EQ(aligned.size(), 1u);
    EXPECT_TRUE(aligned[0].ok);
    EXPECT_GT(Access::landmarks(*handler).at(scoliosis::LandmarkIndex::AsisRight)[0], 0.0)
        << "the right ASIS lies towards +x of the aligned frame";
}

} // namespace
