/*
 * Feeds synthetic circles through the left-right comparison of a head outline and through the two
 * drawings made from it. maxMirrorDifference yields the result that flattenedSideLabel puts into
 * words and contourMirrorImage marks in red, while sliceOutlineSvg draws outlines independently of
 * it. The drawings are checked by pixel colour or SVG text, and input with too few points has to
 * give a usable empty picture.
 */
#include "reports/cranial/SliceContours.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <numbers>

using namespace cranialreport;
using namespace cranialreport::internal;

namespace {

// Builds a circle centred 20 mm off the origin in y, so the front and back halves differ while
// centreX alone sets the left-right asymmetry. Fewer points give a coarser outline, as the
// degenerate and SVG cases use.
QList<QPointF> circle(double radius, double centreX, int points = 360)
{
    QList<QPointF> contour;
    for (int i = 0; i < points; ++i) {
        const double a = i * 2.0 * std::numbers::pi / points + 0.001; // no vertex exactly on a ray
        contour << QPointF(centreX + radius * std::cos(a), 20.0 + radius * std::sin(a));
    }
    return contour;
}

TEST(SliceContoursTest, MirrorDifferenceOfAnOffsetCircle)
{
    // 5 mm right of the midline: the ray to the left is 10 mm shorter than its mirror.
    const MirrorDifference offset = maxMirrorDifference(circle(70, 5));
    ASSERT_TRUE(offset.found);
    EXPECT_NEAR(offset.differenceMm, 10.0, 0.1);
    EXPECT_FALSE(offset.rightSide);
    // Either front or back is accepted, as the sideways shift settles the side but not which half
    // holds the largest difference.
    EXPECT_EQ(flattenedSideLabel(offset, Lang::En), offset.frontSide ? "left-front" : "left-back");

    const MirrorDifference symmetric = maxMirrorDifference(circle(70, 0));
    // found reports that a comparison was possible, not that the outline is asymmetric: a centred
    // circle gives true with a difference near 0.
    EXPECT_TRUE(symmetric.found);
    EXPECT_NEAR(symmetric.differenceMm, 0.0, 0.05);

    EXPECT_FALSE(maxMirrorDifference(circle(70, 0, 7)).found); // fewer than 8 points
    EXPECT_FALSE(maxMirrorDifference(circle(10, 200)).found); // does not surround the origin
    // A default result still gets a label, so the text alone cannot tell a real finding from none;
    // found has to be consulted for that.
    EXPECT_EQ(flattenedSideLabel(MirrorDifference {}, Lang::En), "left-back");
    EXPECT_EQ(flattenedSideLabel(MirrorDifference {true, 3, 0.5, true, true}, Lang::It), "destra-anteriore");
}

TEST(SliceContoursTest, MirrorPictureMarksTheFlattestRegion)
{
    const QList<QPointF> contour = circle(70, 5);
    const MirrorDifference difference = maxMirrorDifference(contour);
    const QImage picture = contourMirrorImage(contour, difference, Lang::En);
    // Stops the test on a wrong size, because the loops below read pixels up to 899.
    ASSERT_EQ(picture.size(), QSize(900, 900));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    // The red mark sits on the flattened (left) side, left of the symmetry axis at x = 449.
    int redLeft = 0, redRight = 0;
    for (int y = 100; y < 800; ++y)
        for (int x = 0; x < 900; ++x) {
            const QColor c = picture.pixelColor(x, y);
            // A range of reds is accepted, so blended edge pixels of the mark may count too.
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                (x < 449 ? redLeft : redRight) += 1;
        }
    EXPECT_GT(redLeft, 100);
    EXPECT_EQ(redRight, 0);

    // Too few points: only the frame of the picture and its message, no teal outline.
    const QImage empty = contourMirrorImage({}, MirrorDifference {}, Lang::En);
    int teal = 0;
    for (int y = 0; y < 900; y += 3)
        for (int x = 0; x < 900; x += 3)
            teal += empty.pixelColor(x, y) == QColor("#0f766e") ? 1 : 0;
    EXPECT_EQ(teal, 0);
}

TEST(SliceContoursTest, OutlineSvgDrawsEveryOutlineOrSaysItCannot)
{
    // The flags true, false give a thin dashed line for the previous outline; false, true give a
    // thick solid one for the current outline.
    OutlineContour previous {circle(60, 0, 12), "#94a3b8", true, false, "T1"};
    OutlineContour current {circle(70, 3, 12), "#0f766e", false, true, "T2"};
    const QString svg = sliceOutlineSvg({previous, current}, Lang::En);
    EXPECT_TRUE(svg.startsWith("<svg") && svg.endsWith("</svg>"));
    EXPECT_EQ(svg.count("<path "), 2);
    EXPECT_TRUE(svg.contains("stroke=\"#94a3b8\" stroke-width=\"1.6\" stroke-dasharray=\"6 5\""));
    EXPECT_TRUE(svg.contains("stroke=\"#0f766e\" stroke-width=\"2.6\" stroke-linejoin"));
    EXPECT_TRUE(svg.contains(">FRONT</text>"));
    EXPECT_FALSE(svg.contains("could not be generated"));
    // Every drawn coordinate stays inside the frame.
    const QRegularExpression coordinate("[ML] (-?[\\d.]+),(-?[\\d.]+) ");
    for (auto m = coordinate.globalMatch(svg); m.hasNext();) {
        const auto match = m.next();
        EXPECT_GE(match.captured(1).toDouble(), 40.0);
        EXPECT_LE(match.captured(1).toDouble(), 420.0);
        EXPECT_GE(match.captured(2).toDouble(), 30.0);
        EXPECT_LE(match.captured(2).toDouble(), 426.0);
    }

    // Two points enclose no area, so a list holding just this outline must give the same message
    // as an empty list.
    OutlineContour tooShort {{QPointF(0, 0), QPointF(1, 1)}, "#000", false, false, {}};
    for (const QList<OutlineContour>& none : {QList<OutlineContour> {}, QList<OutlineContour> {tooShort}}) {
        const QString empty = sliceOutlineSvg(none, Lang::En);
        EXPECT_TRUE(empty.contains(">Slice could not be generated</text>"));
        EXPECT_EQ(empty.count("<path "), 0);
    }
}

} // namespace
