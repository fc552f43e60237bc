// The look of the scoliosis overlays without a window: the preview map's
// table, the marker size and the visibility of every overlay per step.

#include "tools/scoliosis/ScoliosisOverlayStyle.h"

#include <gtest/gtest.h>

#include <vtkLookupTable.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using scoliosis::OverlayState;
using scoliosis::OverlayVisibility;

// vtkLookupTable keeps its entries as bytes: half a step of 1/255 either way.
constexpr double kByteTolerance = 0.5 / 255.0 + 1e-9;

void expectColour(const double* actual, const scoliosis::Rgb& expected, const char* where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], kByteTolerance) << where << " channel " << c;
}

TEST(ScoliosisOverlayStyleTest, PreviewTableRunsFromPressureRedOverGreyToReliefBlue)
{
    auto table = scoliosis::makePreviewLookupTable();
    ASSERT_EQ(table->GetNumberOfTableValues(), 256);
    const double* range = table->GetRange();
    EXPECT_DOUBLE_EQ(range[0], -15.0);
    EXPECT_DOUBLE_EQ(range[1], 15.0);

    const scoliosis::Rgb red = scoliosis::previewMapColour(0);
    const scoliosis::Rgb blue = scoliosis::previewMapColour(255);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(red[c], (scoliosis::Rgb {0.82, 0.21, 0.19})[c], 1e-12);
        EXPECT_NEAR(blue[c], (scoliosis::Rgb {0.18, 0.45, 0.88})[c], 1e-12);
    }

    double rgb[3];
    table->GetColor(-15.0, rgb);
    expectColour(rgb, {0.82, 0.21, 0.19}, "-15 mm");
    table->GetColor(-20.0, rgb); // beyond the range: the same red, not a wrap or a special colour
    expectColour(rgb, {0.82, 0.21, 0.19}, "-20 mm");
    table->GetColor(15.0, rgb);
    expectColour(rgb, {0.18, 0.45, 0.88}, "+15 mm");
    table->GetColor(40.0, rgb);
    expectColour(rgb, {0.18, 0.45, 0.88}, "+40 mm");
    table->GetColor(std::numeric_limits<double>::quiet_NaN(), rgb);
    expectColour(rgb, scoliosis::kPreviewNanColour, "no value");

    // The middle entries are the nearest to grey, and both halves fade
    // monotonically away from it: no entry is darker nearer the centre.
    const scoliosis::Rgb mid = scoliosis::previewMapColour(128);
    EXPECT_NEAR(mid[0], 0.86, 0.01);
    EXPECT_NEAR(mid[1], 0.87, 0.01);
    for (int i = 1; i < 128; ++i)
        EXPECT_LE(scoliosis::previewMapColour(i - 1)[1], scoliosis::previewMapColour(i)[1]) << i;
    for (int i = 129; i < 256; ++i)
        EXPECT_LE(scoliosis::previewMapColour(i)[0], scoliosis::previewMapColour(i - 1)[0]) << i;
    double alpha[4];
    table->GetTableValue(0, alpha);
    EXPECT_DOUBLE_EQ(alpha[3], 1.0);
}

TEST(ScoliosisOverlayStyleTest, ColourModesClampAndNameTheirArrays)
{
    const struct {
        int mode;
        int clamped;
        const char* array;
    } cases[] = {
        {-3, 0, "scoliosisDeviationMm"},
        {0, 0, "scoliosisDeviationMm"},
        {1, 1, "scoliosisClearanceMm"},
        {2, 2, nullptr},
        {5, 2, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scoliosis::clampPreviewColourMode(c.mode), c.clamped) << c.mode;
        const char* array = scoliosis::previewMapArray(c.mode);
        if (c.array)
            EXPECT_STREQ(array, c.array) << c.mode;
        else
            EXPECT_EQ(array, nullptr) << c.mode;
    }
}

TEST(ScoliosisOverlayStyleTest, MarkersAreOnePercentOfTheSceneOrThreeMillimetres)
{
    EXPECT_DOUBLE_EQ(scoliosis::landmarkMarkerRadius(800.0), 8.0);
    EXPECT_DOUBLE_EQ(scoliosis::landmarkMarkerRadius(0.0), 3.0);
    EXPECT_DOUBLE_EQ(scoliosis::landmarkMarkerRadius(1e-7), 3.0);
    EXPECT_DOUBLE_EQ(scoliosis::landmarkMarkerRadius(std::numeric_limits<double>::infinity()), 3.0);
    EXPECT_DOUBLE_EQ(scoliosis::landmarkMarkerColour(0)[0], 0.95);
    EXPECT_DOUBLE_EQ(scoliosis::landmarkMarkerColour(9)[2], 0.95);
    EXPECT_DOUBLE_EQ(scoliosis::landmarkMarkerColour(10)[1], 0.5);
}

TEST(ScoliosisOverlayStyleTest, VisibilityFollowsTheStep)
{
    // Columns: mesh, preview, ghost, features, landmarks, spine.
    struct Case {
        const char* step;
        OverlayState state;
        OverlayVisibility expected;
    };
    const OverlayState ready {.rectifiedReady = true};
    const OverlayState readyDesign {.designStep = true, .rectifiedReady = true};
    const Case cases[] = {
        {"", ready, {true, false, false, false, false, false}},
        {"import", ready, {true, false, false, false, false, false}},
        {"spine_alignment", ready, {true, false, false, false, true, true}},
        {"scoliosis_analysis", ready, {true, false, false, false, true, true}},
        {"scoliosis_design", readyDesign, {false, true, false, true, false, true}},
        // a later design step: the preview takes the scan's place, the spine path goes
        {"scoliosis_pads", readyDesign, {false, true, false, true, false, false}},
        {"scoliosis_pads",
            {.designStep = true, .rectifiedReady = true, .showTorso = true, .showFeatures = false},
            {false, true, true, false, false, false}},
        // no rectified torso (or one with an error): the scan stays, nothing of the preview
        {"scoliosis_pads", {.designStep = true, .showTorso = true},
            {true, false, false, false, false, false}},
        {"scoliosis_final", ready, {false, true, false, true, false, false}},
        // a shell of the current design is the working mesh: it shows, the preview hides
        {"scoliosis_final", {.rectifiedReady = true, .shellCurrent = true},
            {true, false, false, false, false, false}},
        // the shell does not hide the preview in a design step
        {"scoliosis_trimline", {.designStep = true, .rectifiedReady = true, .shellCurrent = true},
            {false, true, false, true, false, false}},
    };
    for (const Case& c : cases) {
        const OverlayVisibility v = scoliosis::overlayVisibility(c.step, c.state);
        const std::string where = std::string("step '") + c.step + "'";
        EXPECT_EQ(v.workingMesh, c.expected.workingMesh) << where;
        EXPECT_EQ(v.preview, c.expected.preview) << where;
        EXPECT_EQ(v.ghost, c.expected.ghost) << where;
        EXPECT_EQ(v.features, c.expected.features) << where;
        EXPECT_EQ(v.landmarks, c.expected.landmarks) << where;
        EXPECT_EQ(v.spine, c.expected.spine) << where;
    }
}

} // namespace
