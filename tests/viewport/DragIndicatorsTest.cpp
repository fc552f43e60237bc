// The rotation dial and the translation ruler build their geometry from the
// strategy's state and the camera; a counting window stands in for the GL one.

#include "viewport/CountingRenderWindow.h"
#include "viewport/RotationAngleIndicator.h"
#include "viewport/TranslationDistanceIndicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <vtkCamera.h>
#include <vtkCoordinate.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

// Tolerances of 1e-5: VTK points are stored as floats.
namespace {

vtkPolyData* geometryOf(vtkActor* actor) { return vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->GetInput(); }

std::array<double, 3> pointOf(vtkPolyData* polyData, vtkIdType id)
{
    std::array<double, 3> p{};
    polyData->GetPoint(id, p.data());
    return p;
}

void expectNear(const std::array<double, 3>& actual, const std::array<double, 3>& expected, double tolerance)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

/// A 400 x 400 window whose camera looks down -z from (0, 0, 100), y up.
class DragIndicatorsTest : public testing::Test {
protected:
    void SetUp() override
    {
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        camera()->SetPosition(0, 0, 100);
        camera()->SetFocalPoint(0, 0, 0);
        camera()->SetViewUp(0, 1, 0);
    }
    vtkCamera* camera() { return renderer->GetActiveCamera(); }

    /// A dial of radius 10 around (1, 2, 3) about z showing `degrees`.
    std::unique_ptr<RotationAngleIndicator> dial(double degrees)
    {
        auto indicator = std::make_unique<RotationAngleIndicator>(
            std::make_unique<TransientRotationAngleStrategy>(), 7.6);
        indicator->attach(renderer);
        const double centre[3] = {1, 2, 3};
        const double axis[3] = {0, 0, 2};
        indicator->setWorldFrame(centre, axis, 10.0);
        indicator->rotationStarted(2);
        indicator->rotationDelta(2, degrees);
        return indicator;
    }

    /// A ruler from the origin along `direction` showing `mm`.
    std::unique_ptr<TranslationDistanceIndicator> ruler(double mm, std::array<double, 3> direction = {1, 0, 0})
    {
        auto indicator = std::make_unique<TranslationDistanceIndicator>(
            std::make_unique<TransientTranslationDistanceStrategy>());
        indicator->attachOverlay(renderer);
        const double origin[3] = {0, 0, 0};
        indicator->setWorldFrame(origin, direction.data(), 10.0);
        indicator->translationStarted(0);
        indicator->translationDelta(0, mm);
        return indicator;
    }

    vtkNew<testsupport::CountingRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
};

} // namespace

// One segment per degree (at least two), a tick every 5°; below 0.05° only
// the text is left.
TEST_F(DragIndicatorsTest, DialSegmentsAndTicks)
{
    struct Case {
        double degrees;
        bool dialShown;
        vtkIdType segments;
        vtkIdType ticks;
    };
    for (const Case c : std::vector<Case>{{0.04, false, 0, 0}, {0.05, true, 2, 0}, {5.0, true, 5, 1},
                                          {7.0, true, 7, 1}, {-12.0, true, 12, 2}, {400.0, true, 40, 8}}) {
        auto indicator = dial(c.degrees);
        EXPECT_EQ(indicator->fillActor()->GetVisibility() != 0, c.dialShown) << c.degrees;
        EXPECT_EQ(indicator->textActor()->GetVisibility(), 1) << c.degrees;
        if (!c.dialShown)
            continue;
        EXPECT_EQ(geometryOf(indicator->fillActor())->GetNumberOfPolys(), c.segments) << c.degrees;
        // The outline is the arc, two radii and the ticks.
        EXPECT_EQ(geometryOf(indicator->outlineActor())->GetNumberOfLines(), 3 + c.ticks) << c.degrees;
    }
    EXPECT_STREQ(dial(0.04)->textActor()->GetInput(), "0.0\xC2\xB0");
}

// θ = 0 points up on screen and the sector turns the way the object turns as
// seen by the viewer; fill, arc and ticks sit at their radii.
TEST_F(DragIndicatorsTest, DialFacesTheScreenAndTurnsWithTheObject)
{
    auto indicator = dial(90.0);
    vtkPolyData* outline = geometryOf(indicator->outlineActor());
    const std::array<double, 3> centre{1, 2, 3};
    expectNear(pointOf(outline, 0), centre, 1e-5);
    expectNear(pointOf(outline, 1), {1, 12, 3}, 1e-5);   // up on screen
    expectNear(pointOf(outline, 91), {-9, 2, 3}, 1e-5);  // counter-clockwise: left
    vtkPolyData* fill = geometryOf(indicator->fillActor());
    expectNear(pointOf(fill, 1), {1, 2 + 9.92, 3}, 1e-5);
    // The first tick at 5° reaches from the arc to 1.118 R.
    const vtkIdType tickOuter = outline->GetNumberOfPoints() - 2 * 18 + 1;
    const auto outer = pointOf(outline, tickOuter);
    EXPECT_NEAR(std::hypot(outer[0] - 1, outer[1] - 2), 11.18, 1e-5);
    EXPECT_EQ(indicator->fillActor()->GetProperty()->GetColor()[2], 0.98);

    // Seen from below, screen left is +x and the sweep runs clockwise on
    // screen: the sector still covers the same quarter of the world.
    camera()->SetPosition(0, 0, -100);
    indicator->rebuildGauge(indicator->lastState());
    outline = geometryOf(indicator->outlineActor());
    expectNear(pointOf(outline, 91), {-9, 2, 3}, 1e-5);
}

TEST_F(DragIndicatorsTest, DialWithoutAFrameSitsOnTheOriginWithTheTextInTheMiddle)
{
    RotationAngleIndicator indicator(std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    indicator.attach(renderer);
    indicator.rotationStarted(2);
    indicator.rotationDelta(2, 30.0);
    EXPECT_EQ(indicator.textActor()->GetPositionCoordinate()->GetCoordinateSystem(), VTK_NORMALIZED_VIEWPORT);
    EXPECT_DOUBLE_EQ(indicator.textActor()->GetPositionCoordinate()->GetValue()[0], 0.5);
    vtkPolyData* fill = geometryOf(indicator.fillActor());
    expectNear(pointOf(fill, 0), {0, 0, 0}, 0.0);
    EXPECT_NEAR(pointOf(fill, 1)[1], 7.6 - 0.06, 1e-5);
}

// The stop hides the dial and renders once; a second stop renders nothing.
TEST_F(DragIndicatorsTest, StopRendersOnceWhenThePictureChanged)
{
    auto indicator = dial(30.0);
    EXPECT_EQ(window->renders, 0); // callers render after started and delta
    indicator->rotationStopped();
    EXPECT_EQ(window->renders, 1);
    EXPECT_EQ(indicator->fillActor()->GetVisibility(), 0);
    EXPECT_EQ(indicator->textActor()->GetVisibility(), 0);
    indicator->rotationStopped();
    EXPECT_EQ(window->renders, 1);
}

// The overlay is a private layer-1 renderer sharing the camera; detach takes it away.
TEST_F(DragIndicatorsTest, OverlayRendererOnLayerOneSharesTheCamera)
{
    RotationAngleIndicator indicator(std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    indicator.attachOverlay(renderer);
    vtkRenderer* overlay = indicator.overlayRenderer();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(window->GetNumberOfLayers(), 2);
    EXPECT_EQ(overlay->GetLayer(), 1);
    EXPECT_EQ(overlay->GetInteractive(), 0);
    EXPECT_EQ(overlay->GetActiveCamera(), camera());
    EXPECT_TRUE(overlay->HasViewProp(indicator.fillActor()));
    EXPECT_EQ(window->GetRenderers()->GetNumberOfItems(), 2);

    vtkNew<vtkCamera> other;
    renderer->SetActiveCamera(other);
    indicator.attachOverlay(renderer); // an overlay exists: only the camera follows
    EXPECT_EQ(indicator.overlayRenderer(), overlay);
    EXPECT_EQ(overlay->GetActiveCamera(), other.Get());

    indicator.detach();
    EXPECT_EQ(indicator.overlayRenderer(), nullptr);
    EXPECT_EQ(window->GetRenderers()->GetNumberOfItems(), 1);
    indicator.attachOverlay(nullptr);
    EXPECT_EQ(indicator.renderer(), nullptr);
}

// At most about 12 ticks: 1, 2, 5, 10, 25, 50 or 100 mm apart, none at the end.
TEST_F(DragIndicatorsTest, RulerTickSteps)
{
    struct Case {
        double mm;
        double step;
        int ticks;
    };
    for (const Case c : std::vector<Case>{{12, 1, 11}, {13, 2, 6}, {61, 10, 6}, {2000, 100, 19}, {-12, 1, 11}}) {
        auto indicator = ruler(c.mm);
        vtkPolyData* lines = geometryOf(indicator->rulerActor());
        ASSERT_EQ(lines->GetNumberOfLines(), 3 + c.ticks) << c.mm;
        // Cells: line, two caps, then the ticks (two points each) outwards from the origin.
        const double first = pointOf(lines, 6)[0];
        const double second = pointOf(lines, 8)[0];
        EXPECT_NEAR(first, c.mm > 0 ? c.step : -c.step, 1e-5) << c.mm;
        EXPECT_NEAR(second - first, c.mm > 0 ? c.step : -c.step, 1e-5) << c.mm;
        EXPECT_NEAR(pointOf(lines, 1)[0], c.mm, 1e-5) << c.mm;
    }
    EXPECT_EQ(ruler(0.04)->rulerActor()->GetVisibility(), 0);
}

// Caps and ticks lie across the ruler and the line of sight; a ruler that
// points at the camera takes the view-up instead. The label sits beside the middle.
TEST_F(DragIndicatorsTest, RulerCapsFaceTheViewerAndTheLabelSitsBesideIt)
{
    auto across = ruler(20.0, {1, 0, 0});
    vtkPolyData* lines = geometryOf(across->rulerActor());
    // Start cap: 0.56 x 10 long along direction x view = -y.
    expectNear(pointOf(lines, 2), {0, 2.8, 0}, 1e-5);
    expectNear(pointOf(lines, 3), {0, -2.8, 0}, 1e-5);
    double label[3];
    across->textActor()->GetPositionCoordinate()->GetValue(label);
    EXPECT_NEAR(label[0], 10.0, 1e-5);
    EXPECT_GT(std::abs(label[1]), 1.3); // beyond the tick half-length
    EXPECT_EQ(across->textActor()->GetVisibility(), 1);
    EXPECT_EQ(across->rulerActor()->GetProperty()->GetColor()[0], 0.95);

    auto atCamera = ruler(20.0, {0, 0, 1});
    lines = geometryOf(atCamera->rulerActor());
    expectNear(pointOf(lines, 2), {2.8, 0, 0}, 1e-5); // direction x view-up = -x
    expectNear(pointOf(lines, 3), {-2.8, 0, 0}, 1e-5);
    EXPECT_EQ(atCamera->rulerActor()->GetVisibility(), 1);
}
