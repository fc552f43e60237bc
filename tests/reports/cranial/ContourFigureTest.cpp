/*
 * Checks the SVG text of contour figures by matching its elements and comparing their coordinates
 * with positions worked out by hand. The figure is a 300 by 300 box centred on 150; the expected
 * scale is 0.94 * 249 divided by the limiting extent of the contours. ellipse() supplies contours
 * whose extent is known, and linesOf() reads the guide lines back by stroke colour. The
 * expectations depend on attribute order and number format, so a change in how the SVG is written
 * can fail them without any change in the picture.
 */
#include "reports/cranial/ContourFigure.h"

#include "reports/cranial/SliceContours.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <numbers>

using namespace cranialreport;
using namespace cranialreport::internal;

namespace {

// The quarter-step offset keeps the points off the axes: with n = 180 the angles are 0.5°, 2.5°
// and so on, so no point lies exactly at 0° or 90°. The extent falls short of the radii by very
// little, about 0.002 for a radius of 60, well within the tolerances used here.
std::vector<QPointF> ellipse(double rx, double ry, double cx, double cy, int n = 180)
{
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * (i + 0.25) / n;
        points.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
    }
    return points;
}

int count(const QString& svg, const QString& what)
{
    return static_cast<int>(svg.count(what));
}

/// The (x1, y1, x2, y2) of the guide lines drawn in `colour`.
QList<QList<double>> linesOf(const QString& svg, const QString& colour)
{
    QList<QList<double>> lines;
    const QRegularExpression re(QStringLiteral(
        "<line x1=\"([-0-9.]+)\" y1=\"([-0-9.]+)\" x2=\"([-0-9.]+)\" y2=\"([-0-9.]+)\" stroke=\"%1\"")
                                    .arg(colour));
    for (const auto& m : re.globalMatch(svg))
        lines.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
            m.captured(4).toDouble()});
    return lines;
}

} // namespace

TEST(ContourFigureTest, EmptyAndShortContours)
{
    // A contour without points still gives a complete figure: the 14 grid elements are drawn,
    // followed by the text in place of a path.
    ContourFigure empty;
    empty.contours.append(ContourFigure::Contour {});
    const QString none = contourFigureSvg(empty, Lang::En);
    EXPECT_TRUE(none.startsWith(
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 300\" class=\"cfig\">")));
    EXPECT_EQ(count(none, QStringLiteral("class=\"cg\"")), 14);
    EXPECT_TRUE(none.endsWith(QStringLiteral(">Slice not available</text></svg>")));
    EXPECT_EQ(count(none, QStringLiteral("<path")), 0);

    ContourFigure shortOnes;
    // The guides are tied to contour 0, which has only two points and is not drawn, so no guide
    // circle may appear either.
    shortOnes.guideContour = 0;
    shortOnes.contours.append(ContourFigure::Contour {
        {QPointF(-50, 0), QPointF(50, 0)}, QStringLiteral("#000000"), 1.0, false, false});
    shortOnes.contours.append(ContourFigure::Contour {
        {QPointF(0, 0), QPointF(10, 0), QPointF(0, 10)}, QStringLiteral("#0f766e"), 2.4, true, false});
    const QString svg = contourFigureSvg(shortOnes, Lang::En);
    EXPECT_EQ(count(svg, QStringLiteral("<path")), 1); // 2 points: not drawn, 3 points: drawn
    EXPECT_EQ(count(svg, QStringLiteral("<circle")), 0); // the guide contour was skipped
    EXPECT_TRUE(svg.contains(QStringLiteral("stroke-width=\"2.4\" stroke-dasharray=\"5.0 4.0\"")));
    // The 2-point contour still widens the extent: the triangle sits right of centre, small.
    const QRegularExpression path(QStringLiteral("d=\"M([0-9.]+),([0-9.]+) L([0-9.]+),"));
    // The first two path points are (0, 0) and (10, 0). With the extent at [-50, 50] the scale is
    // 0.94 * 249 / 100 = 2.34, which puts them at 150 and about 173.4. If the two-point contour
    // were left out of the extent, the first point would land near 33 instead.
    const auto m = path.match(svg);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), 150.0, 0.1);
    EXPECT_NEAR(m.captured(3).toDouble(), 150.0 + 10.0 * 0.94 * (300 - 51) / 100.0, 0.1);
}

TEST(ContourFigureTest, SymmetricExtentCentresTheMidline)
{
    ContourFigure figure;
    // The ellipse spans x from 40 to 80, entirely right of the midline. The symmetric extent
    // widens this to [-80, 80], so x = 0 falls on 150; with the plain extent the frame would
    // centre on x = 60.
    figure.symmetricExtent = true;
    figure.showMidline = true;
    figure.contours.append(
        ContourFigure::Contour {ellipse(20, 30, 60, 0), QStringLiteral("#0f766e"), 2.4, false, false});
    const QString svg = contourFigureSvg(figure, Lang::En);
    EXPECT_TRUE(svg.contains(QStringLiteral("<line x1=\"150.0\"")));
    EXPECT_TRUE(svg.contains(QStringLiteral("stroke-dasharray=\"4 3\"")));
}

TEST(ContourFigureTest, GuidesCentreOnTheOriginOrTheCentroid)
{
    // Two placements decide the guide centre. The ellipse around x = 5 contains the origin, so the
    // guides centre there, at 150 - 5 * 1.463 = 142.7. The one around x = 100 does not, so they
    // centre on its centroid, which is also the middle of the frame at 150.
    for (const bool aroundOrigin : {true, false}) {
        ContourFigure figure;
        figure.guideContour = 0;
        figure.contours.append(ContourFigure::Contour {
            ellipse(60, 80, aroundOrigin ? 5.0 : 100.0, 0.0), QStringLiteral("#1e293b"), 2.2, false, true});
        const QString svg = contourFigureSvg(figure, Lang::En);
        // Frame: extent x [c-60, c+60], y [-80, 80]; scale 0.94 * 249 / 160.
        const double s = 0.94 * (300.0 - 51.0) / 160.0;
        const double cx = aroundOrigin ? 5.0 : 100.0;
        const double expectedX = 150.0 + ((aroundOrigin ? 0.0 : cx) - cx) * s;
        const QRegularExpression dot(
            QStringLiteral("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"1.8\" fill=\"#0f172a\"/>"));
        const auto m = dot.match(svg);
        ASSERT_TRUE(m.hasMatch()) << aroundOrigin;
        EXPECT_NEAR(m.captured(1).toDouble(), expectedX, 0.11) << aroundOrigin;
        EXPECT_NEAR(m.captured(2).toDouble(), 150.0, 0.11);
        EXPECT_TRUE(svg.contains(QStringLiteral("fill=\"#f8fafc\"")));
        for (const char* colour : {"#00aabe", "#d400c8", "#ff7a00", "#0074e8", "#00b400", "#f0c000"})
            EXPECT_EQ(linesOf(svg, QLatin1String(colour)).size(), 1) << colour;
    }
    // On a centred ellipse the shortest diameter is the 0° chord and the longest the 90° chord.
    ContourFigure centred;
    centred.guideContour = 0;
    centred.contours.append(
        ContourFigure::Contour {ellipse(60, 80, 0, 0), QStringLiteral("#1e293b"), 2.2, false, false});
    const QString svg = contourFigureSvg(centred, Lang::En);
    const double s = 0.94 * 249.0 / 160.0;
    // value(0) gives an empty list when no line has that colour, so the size assertion has to come
    // before the indexing. At a scale of 1.463 the two chords measure about 175.5 and 234.1.
    const QList<double> shortest = linesOf(svg, QStringLiteral("#00aabe")).value(0);
    const QList<double> longest = linesOf(svg, QStringLiteral("#d400c8")).value(0);
    ASSERT_EQ(shortest.size(), 4);
    EXPECT_NEAR(std::hypot(shortest[2] - shortest[0], shortest[3] - shortest[1]), 120.0 * s, 0.5);
    EXPECT_NEAR(std::hypot(longest[2] - longest[0], longest[3] - longest[1]), 160.0 * s, 0.5);
}

TEST(ContourFigureTest, ScanFigureMarksTheFlattestPoint)
{
    const std::vector<QPointF> contour = ellipse(70, 85, 5, 10);
    MirrorDifference mirror;
    mirror.found = true;
    mirror.angleRad = std::numbers::pi; // pointing left
    const QString marked = scanContourFigureSvg(contour, mirror, Lang::En);
    EXPECT_EQ(count(marked, QStringLiteral("<path")), 2);
    // SVG paints in document order, so the grey outline has to come first for the teal contour to
    // lie on top of it.
    EXPECT_TRUE(marked.indexOf(QStringLiteral("stroke=\"#94a3b8\""))
        < marked.indexOf(QStringLiteral("stroke=\"#0f766e\"")));
    const QRegularExpression marker(
        QStringLiteral("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"4.2\" fill=\"#dc2626\""));
    const auto m = marker.match(marked);
    ASSERT_TRUE(m.hasMatch());
    // Symmetric extent: x in [-75, 75]; the leftmost point of the contour is at x = -65.
    const double s = 0.94 * std::min(249.0 / 170.0, 249.0 / 150.0);
    EXPECT_NEAR(m.captured(1).toDouble(), 150.0 - 65.0 * s, 0.3);

    // Without a found difference the angle must be ignored, although it still holds its earlier
    // value.
    mirror.found = false;
    EXPECT_FALSE(scanContourFigureSvg(contour, mirror, Lang::En).contains(QStringLiteral("#dc2626")));
}
