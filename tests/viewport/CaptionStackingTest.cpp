// Captions on the viewport's overlay (the ring labels) kept from covering one
// another: the shifts for boxes on screen, and the pass over a renderer.
#include "viewport/CaptionStacking.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkCaptionActor2D.h>
#include <vtkCoordinate.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>

#include <cmath>
#include <vector>

namespace {

/// Whether two boxes, each spanning [anchor + shift, anchor + shift + height]
/// upwards and `width` to the right, overlap.
bool overlap(const CaptionBox& a, double shiftA, const CaptionBox& b, double shiftB)
{
    const double ay = a.anchorY + shiftA;
    const double by = b.anchorY + shiftB;
    const bool apartX = std::abs(a.anchorX - b.anchorX) >= std::max(a.width, b.width);
    const bool apartY = std::abs(ay - by) >= std::max(a.height, b.height);
    return !apartX && !apartY;
}

TEST(CaptionStackingTest, OverlappingCaptionsMoveDownAndOthersStay)
{
    const CaptionBox ring {400, 300, 90, 54};
    struct Case {
        const char* what;
        std::vector<CaptionBox> boxes;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {ring}, {0.0}},
        {"far apart vertically", {ring, {400, 200, 90, 54}}, {0.0, 0.0}},
        {"side by side", {ring, {500, 300, 90, 54}}, {0.0, 0.0}},
        // 10 px below the first: moved to 54 + 2 below it.
        {"close below", {ring, {400, 290, 90, 54}}, {0.0, -46.0}},
        // Given bottom first: the higher anchor still keeps its place.
        {"close, lower one first", {{400, 290, 90, 54}, ring}, {-46.0, 0.0}},
        // Same height: input order decides.
        {"same anchor", {ring, ring}, {0.0, -56.0}},
        // A shorter (two-line) caption keeps the taller one's distance.
        {"taller above", {ring, {405, 280, 90, 36}}, {0.0, -36.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stackedCaptionShifts(c.boxes, 2.0), c.expected) << c.what;
    }
}

TEST(CaptionStackingTest, FiveCloseRingsEndUpWithNoTwoCaptionsOverlapping)
{
    // Rings 5 mm apart on a limb seen from afar: anchors a few pixels apart,
    // with a little sideways jitter of the ring centres.
    std::vector<CaptionBox> boxes;
    for (int i = 0; i < 5; ++i)
        boxes.push_back({400.0 + (i % 2) * 3.0, 300.0 - 6.0 * i, 90.0, i == 2 ? 36.0 : 54.0});
    const std::vector<double> shifts = stackedCaptionShifts(boxes, 2.0);
    ASSERT_EQ(shifts.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_LE(shifts[i], 0.0);
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(overlap(boxes[i], shifts[i], boxes[j], shifts[j])) << i << " and " << j;
    }
    EXPECT_EQ(shifts[0], 0.0) << "the top caption stays where it was";
}

class CaptionStackingRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window->SetSize(800, 600);
        window->AddRenderer(renderer);
        renderer->GetActiveCamera()->SetPosition(0, -1000, 0);
        renderer->GetActiveCamera()->SetFocalPoint(0, 0, 0);
        renderer->GetActiveCamera()->SetViewUp(0, 0, 1);
        renderer->ResetCameraClippingRange(-200, 200, -200, 200, -200, 200);
        for (int i = 0; i < 2; ++i) {
            captions[i]->SetCaption(i == 0 ? "Ring 1\n263 mm\n19% constriction" : "Ring 2\n270 mm");
            captions[i]->GetCaptionTextProperty()->SetFontSize(15);
            captions[i]->GetCaptionTextProperty()->BoldOn();
            renderer->AddViewProp(captions[i]);
        }
    }

    double displayY(vtkCaptionActor2D* caption)
    {
        return caption->GetAttachmentPointCoordinate()->GetComputedDoubleDisplayValue(renderer)[1]
            + caption->GetPosition()[1];
    }

    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkCaptionActor2D> captions[2];
    vtkNew<CaptionStackingObserver> stacker;
};

TEST_F(CaptionStackingRendererTest, CloseRingLabelsAreStackedAndGoBackWhenApart)
{
    const double base[2] = {captions[0]->GetPosition()[0], captions[0]->GetPosition()[1]};
    captions[0]->SetAttachmentPoint(0, 0, 100);
    captions[1]->SetAttachmentPoint(0, 0, 98); // 2 mm lower: a pixel or two on screen
    stacker->stack(renderer);
    EXPECT_EQ(captions[0]->GetPosition()[1], base[1]);
    EXPECT_EQ(captions[0]->GetPosition()[0], base[0]);
    EXPECT_GE(displayY(captions[0]) - displayY(captions[1]), 30.0)
        << "the second label still covers the first (three lines of 15 pt)";

    // Far apart again: both at their own place; a hidden caption is not moved.
    captions[1]->SetAttachmentPoint(0, 0, -100);
    stacker->stack(renderer);
    EXPECT_EQ(captions[1]->GetPosition()[1], base[1]);
    captions[1]->SetAttachmentPoint(0, 0, 98);
    captions[1]->VisibilityOff();
    stacker->stack(renderer);
    EXPECT_EQ(captions[1]->GetPosition()[1], base[1]);
}

} // namespace
