/*
 * Checks the parts of NavigationCube that work without a window: the camera view for each part,
 * the conversion of slots to viewports, and the painting of face labels. Most checks call static
 * functions and compare the results with tables or with limits worked out again here. Only the
 * slot test builds a cube, to see which viewport it reports before and after slots are set.
 */
#include "viewport/NavigationCube.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

#include <vtkImageData.h>
#include <vtkTexture.h>

namespace {

void expectVec(const std::array<double, 3>& v, double x, double y, double z, const char* what)
{
    EXPECT_NEAR(v[0], x, 1e-9) << what;
    EXPECT_NEAR(v[1], y, 1e-9) << what;
    EXPECT_NEAR(v[2], z, 1e-9) << what;
}

} // namespace

TEST(NavigationCubeViews, LookFromThePartWithAnUprightViewUp)
{
    const double h = std::sqrt(0.5);
    struct Case {
        int index;
        std::array<double, 3> up;
        const char* name;
    };
    const Case cases[] = {
        {0, {0, 0, 1}, "front"},
        {2, {0, 1, 0}, "top (looking straight down)"},
        {3, {0, 1, 0}, "bottom"},
        {5, {0, 0, 1}, "right"},
        {6, {0, -h, h}, "edge (0, 1, 1)"},
    };
    for (const Case& c : cases) {
        const NavigationCube::View view = NavigationCube::canonicalView(c.index);
        // The direction is not assumed to have unit length: (0, 1, 1) has length 1.414, so the
        // expected position is 5 / 1.414 along y and z, about (0, 3.54, 3.54).
        const auto d = NavigationCube::partDirection(c.index);
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        expectVec(view.position, 5 * d[0] / len, 5 * d[1] / len, 5 * d[2] / len, c.name);
        expectVec(view.focal, 0, 0, 0, c.name);
        expectVec(view.up, c.up[0], c.up[1], c.up[2], c.name);
    }
    // Every view-up is a unit vector across the view direction.
    for (int i = 0; i < NavigationCube::kPartCount; ++i) {
        const auto v = NavigationCube::canonicalView(i);
        const double dot = v.up[0] * v.position[0] + v.up[1] * v.position[1] + v.up[2] * v.position[2];
        EXPECT_NEAR(std::hypot(v.up[0], v.up[1], v.up[2]), 1.0, 1e-9) << i;
        // Leaves out views from straight above or below, where z reaches 5 and passes the limit of
        // 4.75; their up vectors are in the table above. The edge (0, 1, 1) has z 3.54 and is
        // checked.
        if (std::abs(v.position[2]) <= 0.95 * 5) {
            EXPECT_NEAR(dot, 0.0, 1e-9) << i;
        }
    }
}

TEST(NavigationCubeSlots, SlotsBecomeNormalisedViewportsWithYUp)
{
    struct Case {
        double x, y, w, h, W, H;
        std::array<double, 4> vp;
    };
    // In the first row y flips: the top edge is 1 - 50 / 500 = 0.9 and the bottom edge 1 - 150 /
    // 500 = 0.7. In the second, x starts at -0.05 and y ends at 1.1 before clamping. The third has
    // no width to divide by and gives zeros.
    const Case cases[] = {
        {100, 50, 200, 100, 1000, 500, {0.1, 0.7, 0.3, 0.9}},
        {-50, -50, 100, 100, 1000, 500, {0.0, 0.9, 0.05, 1.0}}, // clamped to 0..1
        {10, 10, 10, 10, 0, 500, {0, 0, 0, 0}},                 // no size
    };
    for (const Case& c : cases) {
        const auto vp = NavigationCube::slotToViewport(c.x, c.y, c.w, c.h, c.W, c.H);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(vp[k], c.vp[k], 1e-12) << c.x << " " << k;
    }

    NavigationCube cube;
    const std::array<double, 4> corner{0.0, 0.68, 0.19, 0.94};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(cube.currentViewport()[k], corner[k], 1e-12);
    cube.setViewportSlot(100, 50, 0, 100, 1000, 500); // zero width: default corner
    EXPECT_NEAR(cube.currentViewport()[1], 0.68, 1e-12);
    // A valid slot still takes effect after the unusable one.
    cube.setViewportSlot(100, 50, 200, 100, 1000, 500);
    EXPECT_NEAR(cube.currentViewport()[0], 0.1, 1e-12);
}

TEST(NavigationCubeTexture, LabelFontStartsAt140AndStepsDownByTwoUntilItFits)
{
    // For a 256 pixel face the text may be 183.7 wide and its capitals 117.8 high. The start size
    // of 140 is 0.55 * 256 = 140.8 cut to a whole number.
    const double widthLimit = 0.78 * 0.92 * 256;
    const double heightLimit = 0.5 * 0.92 * 256;
    // Widths are comparable only when measured with the same family, weight and style hint that
    // the face label uses.
    auto fontOf = [](int px) {
        QFont font(QStringLiteral("sans-serif"));
        font.setStyleHint(QFont::SansSerif);
        font.setWeight(QFont::Black);
        font.setPixelSize(px);
        return font;
    };
    auto fits = [&](const QString& text, int px) {
        const QFontMetricsF m(fontOf(px));
        return m.horizontalAdvance(text) <= widthLimit && m.capHeight() <= heightLimit;
    };
    for (const QString& text : {QStringLiteral("I"), QStringLiteral("TOP"), QStringLiteral("SINISTRA"),
                               QString(40, QLatin1Char('W'))}) {
        const int px = NavigationCube::faceFontPixelSize(text, 256);
        EXPECT_LE(px, 140) << text.toStdString();
        EXPECT_EQ((140 - px) % 2, 0) << text.toStdString();
        EXPECT_GE(px, 12) << text.toStdString();
        // 12 is the floor of the search, where a text may still be too wide, as with the forty
        // W's; so a fit is demanded only above it.
        if (px > 12) {
            EXPECT_TRUE(fits(text, px)) << text.toStdString();
        }
        if (px < 140) {
            EXPECT_FALSE(fits(text, px + 2)) << text.toStdString(); // the largest size that fits
        }
    }
    EXPECT_EQ(NavigationCube::faceFontPixelSize(QString(40, QLatin1Char('W')), 256), 12);
    EXPECT_EQ(NavigationCube::faceFontPixelSize(QStringLiteral("W"), 20), 11); // 0.55 × 20 is not fitted
}

TEST(NavigationCubeTexture, FacePictureIsOpaqueWithTheLabelDrawnInTheCentre)
{
    const auto& palette = NavigationCube::facePalette(false);
    // The same face without text serves as the reference, so the pixels that differ below come
    // from the label alone.
    const QImage blank = NavigationCube::paintFaceImage(QString(), palette, 256);
    const QImage face = NavigationCube::paintFaceImage(QStringLiteral("TOP"), palette, 256);
    ASSERT_EQ(face.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(face.pixel(128, 128)), 255); // the gradient covers the whole face
    int changed = 0;
    // Covers the middle 192 x 128 pixels, where the label sits; 500 changed pixels are about 2 %
    // of them.
    for (int y = 64; y < 192; ++y)
        for (int x = 32; x < 224; ++x)
            changed += face.pixel(x, y) != blank.pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 500); // the text is there

    vtkSmartPointer<vtkTexture> texture = NavigationCube::makeFaceTexture(QStringLiteral("TOP"), palette, 64);
    auto* image = vtkImageData::SafeDownCast(texture->GetInput());
    ASSERT_NE(image, nullptr);
    int dims[3];
    image->GetDimensions(dims);
    EXPECT_EQ(dims[0], 64);
    EXPECT_EQ(dims[1], 64);
    EXPECT_EQ(image->GetNumberOfScalarComponents(), 4);
    // Row 0 of the texture is the picture's bottom row: the corner dot (top right) is near the last rows.
    const QImage small = NavigationCube::paintFaceImage(QStringLiteral("TOP"), palette, 64)
                             .convertToFormat(QImage::Format_RGBA8888);
    // Picture row 5 lies at texture row 63 - 5 = 58. A texture stored upside down would be read at
    // the wrong row here.
    const auto* px = static_cast<unsigned char*>(image->GetScalarPointer(10, 63 - 5, 0));
    const QRgb expected = small.pixel(10, 5);
    EXPECT_EQ(px[0], qRed(expected));
    EXPECT_EQ(px[1], qGreen(expected));
    EXPECT_EQ(px[2], qBlue(expected));
}
