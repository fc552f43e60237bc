/*
 * Checks RenderingHandler by applying settings and reading the resulting VTK objects back, without
 * drawing a frame. Settings go in through applyViewportSettings or applyRenderSettings and come
 * out as the renderer's pass, the light kit's values, actor properties and the SSAO radius. Actors
 * join through setActorStyle, which also decides whether the material sliders reach them. Several
 * tests depend on what the layer remembers between calls: the FXAA choice, the last sliders and
 * the actors registered so far.
 */
#include "viewport/RenderingHandler.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkLightKit.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSSAOPass.h>

namespace {

// Gives an actor whose bounds are a cube with edge `size`, which the scene size is measured from.
// The caller's smart pointer owns it, so clearing that pointer can destroy the actor.
vtkSmartPointer<vtkActor> meshActor(double size)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(testsupport::MeshFactory::cube(size));
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

} // namespace

TEST(RenderingHandler, StartsWithTheRenderStepsPassAndTheDarkBackdrop)
{
    RenderingHandler layer;
    ASSERT_NE(layer.renderer(), nullptr);
    EXPECT_EQ(layer.renderer()->GetPass(), layer.basicPass());
    // SSAO draws the scene through the same basic pass, so the render steps are shared by both
    // paths.
    EXPECT_EQ(layer.ssaoPass()->GetDelegatePass(), layer.basicPass());
    EXPECT_DOUBLE_EQ(layer.lightKit()->GetKeyLightIntensity(), 0.75);
    EXPECT_TRUE(layer.renderer()->GetTwoSidedLighting());
    EXPECT_TRUE(layer.renderer()->GetGradientBackground());
    EXPECT_NEAR(layer.renderer()->GetBackground()[0], 0.18, 1e-12);
    EXPECT_NEAR(layer.renderer()->GetBackground2()[2], 0.38, 1e-12);
    EXPECT_FALSE(layer.ssaoOn());
}

// The render path: SSAO wins over FXAA; FXAA alone runs on VTK's default path
// (no pass); neither gives the render-steps pass.
TEST(RenderingHandler, ChoosesTheRenderPathFromSsaoAndFxaa)
{
    struct Case {
        bool ssao;
        bool fxaa;
        enum { Ssao, None, Basic } expected;
    };
    const Case cases[] = {{true, true, Case::Ssao}, {true, false, Case::Ssao}, {false, true, Case::None},
                          {false, false, Case::Basic}};
    for (const Case& c : cases) {
        // A new layer for each row, so no row inherits the pass chosen by the one before.
        RenderingHandler layer;
        RenderSettings s;
        s.ssaoEnabled = c.ssao;
        layer.applyViewportSettings(s, true, c.fxaa);
        // The casts give all three branches one pointer type; nullptr stands for VTK's default
        // path.
        vtkRenderPass* expected = c.expected == Case::Ssao   ? static_cast<vtkRenderPass*>(layer.ssaoPass())
                                  : c.expected == Case::None ? nullptr
                                                             : static_cast<vtkRenderPass*>(layer.basicPass());
        EXPECT_EQ(layer.renderer()->GetPass(), expected) << c.ssao << c.fxaa;
        // The FXAA flag follows its own setting even where SSAO decides the pass, as in the first
        // row.
        EXPECT_EQ(layer.renderer()->GetUseFXAA(), c.fxaa);
    }

    // Switching SSAO off afterwards goes back to the path of the FXAA choice.
    RenderingHandler layer;
    RenderSettings s;
    s.ssaoEnabled = true;
    layer.applyViewportSettings(s, true, true);
    s.ssaoEnabled = false;
    // This call carries no FXAA argument, so the layer has to use the `true` remembered from the
    // call before, which leads to no pass.
    layer.applyRenderSettings(s);
    EXPECT_EQ(layer.renderer()->GetPass(), nullptr);
    layer.applyViewportSettings(s, true, false);
    EXPECT_EQ(layer.renderer()->GetPass(), layer.basicPass());
}

TEST(RenderingHandler, LightsFollowTheSliders)
{
    struct Case {
        int intensity, fill, warmth;
        bool dark;
        double keyIntensity, keyToFill, keyWarmth, otherWarmth;
    };
    // The rows fit straight lines. Intensity 75 gives 1.0 and 150 gives 2.0. The key-to-fill ratio
    // is 3.3 - 0.02 * fill, so 40 gives 2.5, and a higher slider means a smaller ratio and a
    // stronger fill light. Key warmth is 0.45 + 0.002 * warmth, and the other lights stay 0.05
    // below it.
    const Case cases[] = {
        {75, 40, 50, false, 1.0, 2.5, 0.55, 0.5},   // defaults
        {75, 40, 50, true, 1.1, 2.5, 0.55, 0.5},    // dark plane boost
        {0, 100, 0, false, 0.0, 1.3, 0.45, 0.4},
        {-20, 0, 100, false, 0.0, 3.3, 0.65, 0.6},  // negative intensity is no light, not negative light
        {150, 40, 50, false, 2.0, 2.5, 0.55, 0.5},
    };
    for (const Case& c : cases) {
        RenderingHandler layer;
        RenderSettings s;
        s.lightIntensity = c.intensity;
        s.fillLightRatio = c.fill;
        s.warmth = c.warmth;
        layer.applyViewportSettings(s, c.dark, true);
        vtkLightKit* kit = layer.lightKit();
        EXPECT_NEAR(kit->GetKeyLightIntensity(), c.keyIntensity, 1e-9) << c.intensity;
        EXPECT_NEAR(kit->GetKeyToFillRatio(), c.keyToFill, 1e-9) << c.fill;
        EXPECT_NEAR(kit->GetKeyLightWarmth(), c.keyWarmth, 1e-9) << c.warmth;
        EXPECT_NEAR(kit->GetFillLightWarmth(), c.otherWarmth, 1e-9);
        EXPECT_NEAR(kit->GetHeadLightWarmth(), c.otherWarmth, 1e-9);
        EXPECT_NEAR(kit->GetBackLightWarmth(), c.otherWarmth, 1e-9);
    }
}

TEST(RenderingHandler, MaterialSlidersActOnClayOnly)
{
    RenderingHandler layer;
    auto clay = meshActor(10);
    auto skin = meshActor(10);
    auto metal = meshActor(10);
    layer.setActorStyle(clay, RenderingHandler::Clay);
    layer.setActorStyle(skin, RenderingHandler::Skin);
    layer.setActorStyle(metal, RenderingHandler::Metallic);
    EXPECT_NEAR(skin->GetProperty()->GetColor()[0], 0.92, 1e-12);
    EXPECT_EQ(skin->GetProperty()->GetInterpolation(), VTK_PHONG);

    // These values differ from the skin and metal presets, so a slider that leaked into them would
    // show: skin keeps ambient 0.35 rather than 0.55, metal keeps specular 0.5 rather than 0.
    RenderSettings s;
    s.ambient = 55;
    s.diffuse = 40;
    s.specular = 0;
    s.specularPower = 0;
    layer.applyRenderSettings(s);
    EXPECT_NEAR(clay->GetProperty()->GetAmbient(), 0.55, 1e-12);
    EXPECT_NEAR(clay->GetProperty()->GetDiffuse(), 0.40, 1e-12);
    EXPECT_NEAR(clay->GetProperty()->GetSpecular(), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(clay->GetProperty()->GetSpecularPower(), 1.0); // 0 is applied as 1
    EXPECT_NEAR(skin->GetProperty()->GetAmbient(), 0.35, 1e-12);
    EXPECT_NEAR(metal->GetProperty()->GetSpecular(), 0.5, 1e-12);

    // A mesh styled clay after the sliders were applied takes them at once.
    auto late = meshActor(10);
    layer.setActorStyle(late, RenderingHandler::Clay);
    EXPECT_NEAR(late->GetProperty()->GetAmbient(), 0.55, 1e-12);
}

TEST(RenderingHandler, ListsEachActorOnceAndDropsDestroyedOnes)
{
    RenderingHandler layer;
    auto a = meshActor(10);
    auto b = meshActor(10);
    layer.setActorStyle(a, RenderingHandler::Clay);
    layer.setActorStyle(b, RenderingHandler::Clay);
    // Styling an actor again moves its entry to the end instead of adding a second one: a, b
    // becomes b, a, and the last call leaves a there as clay.
    layer.setActorStyle(a, RenderingHandler::Skin);
    layer.setActorStyle(a, RenderingHandler::Clay);
    auto list = layer.registeredActors();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, b.Get());
    EXPECT_EQ(list[1].first, a.Get());
    EXPECT_EQ(list[1].second, RenderingHandler::Clay);

    // The layer must not keep the actor alive itself. The settings applied next run over a
    // registry that has just lost an actor, and have to cope with that.
    b = nullptr; // destroyed by its owner
    layer.applyRenderSettings(RenderSettings{});
    list = layer.registeredActors();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, a.Get());
    layer.setActorStyle(nullptr, RenderingHandler::Clay); // ignored
    EXPECT_EQ(layer.registeredActors().size(), 1u);
}

TEST(RenderingHandler, SsaoRadiusScalesWithTheSceneSize)
{
    RenderingHandler layer;
    layer.applyRenderSettings(RenderSettings{});
    // With no actor the scene size is 0, and scaling by it would give a radius of 0; the radius
    // stays at 25 instead.
    EXPECT_DOUBLE_EQ(layer.ssaoPass()->GetRadius(), 25.0); // no actor: unchanged
    EXPECT_DOUBLE_EQ(layer.sceneSize(), 0.0);

    auto big = meshActor(200.0);
    layer.setActorStyle(big, RenderingHandler::Clay);
    // The size is the cube's edge, not its diagonal of about 346 mm. Registering the actor is
    // enough to update the radius, with no further settings call.
    EXPECT_NEAR(layer.sceneSize(), 200.0, 1e-9);
    EXPECT_NEAR(layer.ssaoPass()->GetRadius(), 30.0, 1e-9); // 15 % of 200 mm

    RenderSettings s;
    s.ssaoRadius = 30;
    layer.applyRenderSettings(s);
    // The slider is a percentage of the scene size: 30 % of 200 mm is 60 mm.
    EXPECT_NEAR(layer.ssaoPass()->GetRadius(), 60.0, 1e-9);
}
