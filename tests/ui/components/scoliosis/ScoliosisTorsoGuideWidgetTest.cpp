#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include "scene/Lang.h"

#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using scoliosis::ui::ScoliosisTorsoGuideWidget;

// Dark-scheme colours the checks look for.
const QColor kAccent(0x8f92f2);
const QColor kPlaced(0x4ade80);
const QColor kOutline(0xd5dae8);
const QColor kDerotation(0xfbbf24);

/// Paints the widget at `size` into a black image (the widget fills no background).
QImage paint(ScoliosisTorsoGuideWidget& guide, QSize size)
{
    guide.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    guide.render(&image);
    return image;
}

bool near(QColor a, const QColor& b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

/// Whether any pixel of the 3 × 3 block around `at` has about `colour`.
bool colourNear(const QImage& image, QPointF at, const QColor& colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
            if (image.rect().contains(p) && near(image.pixelColor(p), colour))
                return true;
        }
    return false;
}

/// Pixel position of design point (x, y) in a view slot.
QPointF designPoint(const ScoliosisTorsoGuideWidget& guide, int slot, double x, double y)
{
    return guide.viewRect(slot).topLeft() + guide.viewScale() * QPointF(x, y);
}

void moveTo(ScoliosisTorsoGuideWidget& guide, QPointF pos)
{
    QMouseEvent move(
        QEvent::MouseMove, pos, guide.mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&guide, &move);
}

void leave(ScoliosisTorsoGuideWidget& guide)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&guide, &event);
}

TEST(ScoliosisTorsoGuideWidget, HeightFollowsWidthPerKind)
{
    struct Case {
        ScoliosisTorsoGuideWidget::Kind kind;
        int width;
        int height;
    };
    // Scale (w - 8·(n - 1)) / (300·n), limited to 0.15-0.85; three slots for the
    // landmark views, two (back view and insets) for the correction.
    const Case cases[] = {
        {ScoliosisTorsoGuideWidget::Landmarks, 340, 167 + 18},
        {ScoliosisTorsoGuideWidget::Correction, 340, 256 + 36},
        {ScoliosisTorsoGuideWidget::Correction, 180, 133 + 36},
        {ScoliosisTorsoGuideWidget::Landmarks, 40, 70 + 18}, // lower limit 0.15
        {ScoliosisTorsoGuideWidget::Landmarks, 4000, 393 + 18}, // upper limit 0.85
    };
    for (const Case& c : cases) {
        ScoliosisTorsoGuideWidget guide(c.kind);
        EXPECT_TRUE(guide.hasHeightForWidth());
        EXPECT_EQ(guide.heightForWidth(c.width), c.height) << c.kind << " at " << c.width;
    }
    ScoliosisTorsoGuideWidget landmarks(ScoliosisTorsoGuideWidget::Landmarks);
    EXPECT_EQ(landmarks.sizeHint(), QSize(340, 185));
    ScoliosisTorsoGuideWidget correction(ScoliosisTorsoGuideWidget::Correction);
    EXPECT_EQ(correction.minimumSizeHint(), QSize(180, 169));
}

TEST(ScoliosisTorsoGuideWidget, IndicesOutsideTheLandmarksMeanNoneAndThePulseRunsOnlyWhileOneIsActive)
{
    ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Landmarks);
    EXPECT_FALSE(guide.isPulsing());

    guide.setActiveLandmark(3);
    EXPECT_EQ(guide.activeLandmark(), 3);
    EXPECT_TRUE(guide.isPulsing());

    for (int outside : {-7, 10, 42}) {
        guide.setActiveLandmark(4);
        guide.setActiveLandmark(outside);
        EXPECT_EQ(guide.activeLandmark(), -1) << outside;
        EXPECT_FALSE(guide.isPulsing()) << outside;

        guide.setHoveredLandmark(2);
        guide.setHoveredLandmark(outside);
        EXPECT_EQ(guide.hoveredLandmark(), -1) << outside;
    }
}

TEST(ScoliosisTorsoGuideWidget, MarkersOfAShortPlacedListCountTheRestAsNotPlaced)
{
    ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Landmarks);
    guide.setPlacedLandmarks({true, true}); // C7 and ASIS left only
    const QImage image = paint(guide, {340, 185});

    // Front view: ASIS left at (200, 320), ASIS right at (100, 320), pubis at (150, 362).
    EXPECT_TRUE(near(image.pixelColor(designPoint(guide, 0, 200, 320).toPoint()), kPlaced));
    EXPECT_TRUE(near(image.pixelColor(designPoint(guide, 0, 100, 320).toPoint()), kOutline));
    EXPECT_TRUE(near(image.pixelColor(designPoint(guide, 0, 150, 362).toPoint()), kOutline));
    // Back view: C7 at (150, 62).
    EXPECT_TRUE(near(image.pixelColor(designPoint(guide, 1, 150, 62).toPoint()), kPlaced));
}

TEST(ScoliosisTorsoGuideWidget, SideViewHoverOfTwinMarkersIsStableAndTheActiveOneWins)
{
    ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Landmarks);
    QSignalSpy hovered(&guide, &ScoliosisTorsoGuideWidget::landmarkHovered);
    QSignalSpy clicked(&guide, &ScoliosisTorsoGuideWidget::landmarkClicked);
    paint(guide, {340, 185});
    // Both axillae share (150, 116) in the side view; the left one comes first.
    const QPointF axillae = designPoint(guide, 2, 150, 116);

    moveTo(guide, axillae + QPointF(0.4, 0.3));
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered.takeFirst().at(0).toInt(), 4);

    // The hovered marker is now drawn last, after its twin: resting on the point
    // keeps the hover instead of handing it back and forth.
    for (int i = 0; i < 3; ++i) {
        paint(guide, {340, 185});
        moveTo(guide, axillae + QPointF(0.2 * i, 0.0));
    }
    EXPECT_EQ(hovered.count(), 0);
    EXPECT_EQ(guide.hoveredLandmark(), 4);

    QMouseEvent press(QEvent::MouseButtonPress, axillae, guide.mapToGlobal(axillae), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&guide, &press);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 4);

    leave(guide);
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered.takeFirst().at(0).toInt(), -1);

    // The right axilla being picked wins the shared point.
    guide.setActiveLandmark(5);
    paint(guide, {340, 185});
    moveTo(guide, axillae);
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered.takeFirst().at(0).toInt(), 5);

    // Far from every marker: none, and a press there clicks nothing.
    moveTo(guide, QPointF(2, 2));
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered.takeFirst().at(0).toInt(), -1);
    QMouseEvent pressAway(QEvent::MouseButtonPress, QPointF(2, 2), guide.mapToGlobal(QPoint(2, 2)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&guide, &pressAway);
    EXPECT_EQ(clicked.count(), 0);

    // The correction preview has no markers to hover.
    ScoliosisTorsoGuideWidget correction(ScoliosisTorsoGuideWidget::Correction);
    QSignalSpy correctionHovered(&correction, &ScoliosisTorsoGuideWidget::landmarkHovered);
    paint(correction, {340, 292});
    moveTo(correction, designPoint(correction, 0, 150, 62));
    EXPECT_EQ(correctionHovered.count(), 0);
    EXPECT_FALSE(correction.hasMouseTracking());
}

TEST(ScoliosisTorsoGuideWidget, AButtonHoverOutranksTheActiveLandmarkWhichThenDoesNotPulse)
{
    const QColor labelBox(0x0f172a);
    ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Landmarks);
    guide.setActiveLandmark(1); // ASIS left, front view (200, 320)

    QImage image = paint(guide, {680, 370});
    const QPointF asis = designPoint(guide, 0, 200, 320);
    EXPECT_TRUE(near(image.pixelColor(asis.toPoint()), kAccent));
    EXPECT_TRUE(colourNear(image, asis + QPointF(6, 0), kAccent)) << "pulse ring at phase 0";
    // Its label sits above the marker.
    EXPECT_TRUE(colourNear(image, asis - QPointF(0, 16), labelBox));

    guide.setHoveredLandmark(0); // the pointer over the C7 button
    image = paint(guide, {680, 370});
    EXPECT_FALSE(near(image.pixelColor(asis.toPoint()), kAccent));
    EXPECT_FALSE(colourNear(image, asis + QPointF(6, 0), kAccent)) << "no ring unless highlighted";
    const QPointF c7 = designPoint(guide, 1, 150, 62);
    EXPECT_TRUE(near(image.pixelColor(c7.toPoint()), kAccent));
    // The C7 label sits below its marker; the back view is framed as recommended.
    EXPECT_TRUE(colourNear(image, c7 + QPointF(0, 16), labelBox));
    EXPECT_FALSE(colourNear(image, c7 - QPointF(0, 16), labelBox));
    // The frame is accent at alpha 170: bluish over the grey window background.
    auto framed = [&](double x) {
        const QColor pixel = image.pixelColor(QPointF(x, guide.viewRect(1).center().y()).toPoint());
        return pixel.blue() - pixel.red() > 40;
    };
    EXPECT_TRUE(framed(guide.viewRect(1).left() - 2) || framed(guide.viewRect(1).left() - 1.5));
    EXPECT_FALSE(framed(guide.viewRect(0).right() + 2));
    EXPECT_TRUE(guide.isPulsing());
}

TEST(ScoliosisTorsoGuideWidget, SmallShiftsShowAsADotOnTheBackViewAndNothingInTheInset)
{
    struct Case {
        double shift;
        int arrowSide; // +1 arrow to the right, -1 to the left, 0 dot
    };
    // 0.5 mm gives 1.228·l px, below 2 px at any scale.
    const Case cases[] = {{0.5, 0}, {-0.5, 0}, {10.0, 1}, {-10.0, -1}};
    for (const Case& c : cases) {
        ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Correction);
        guide.setCurveInfo(1, 5);
        guide.setCorrection(false, c.shift, 0.0, 0.0, 0.0);
        const QImage image = paint(guide, {340, 292});

        const QPointF spine = designPoint(guide, 0, 150, 68.4); // T1
        EXPECT_TRUE(colourNear(image, spine, kAccent)) << c.shift; // dot or arrow tail
        EXPECT_EQ(colourNear(image, spine + QPointF(5, 0), kAccent), c.arrowSide == 1) << c.shift;
        EXPECT_EQ(colourNear(image, spine - QPointF(5, 0), kAccent), c.arrowSide == -1) << c.shift;

        const double s = guide.viewRect(1).width() / 300.0;
        const QPointF inset = guide.viewRect(1).topLeft() + QPointF(150 * s, 130 * s);
        EXPECT_EQ(colourNear(image, inset + QPointF(5, 0), kAccent), c.arrowSide == 1) << c.shift;
        EXPECT_EQ(colourNear(image, inset - QPointF(5, 0), kAccent), c.arrowSide == -1) << c.shift;
    }
    EXPECT_LT(std::abs(scoliosis::ui::torsoGuideShiftArrowPx(0.5, 0.85)), scoliosis::ui::kMinShiftArrowPx);
}

TEST(ScoliosisTorsoGuideWidget, DerotationArcIsLimitedTo150DegreesAndLeftOutBelowTwoThirdsOfADegree)
{
    struct Case {
        double derotation;
        std::optional<double> span;
    };
    const Case cases[] = {{0.0, std::nullopt}, {0.5, std::nullopt}, {-0.6, std::nullopt}, {0.7, 4.2},
        {-1.0, -6.0}, {20.0, 120.0}, {40.0, 150.0}, {-40.0, -150.0}};
    for (const Case& c : cases) {
        const std::optional<double> span = scoliosis::ui::torsoGuideDerotationArcSpan(c.derotation);
        ASSERT_EQ(span.has_value(), c.span.has_value()) << c.derotation;
        if (span) {
            EXPECT_NEAR(*span, *c.span, 1e-9) << c.derotation;
        }
    }

    // Painted: the arc is centred on the back (270°, Qt angles) of the thoracic inset.
    auto arcPixels = [](double derotation, std::initializer_list<double> anglesDeg) {
        ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Correction);
        guide.setCorrection(false, 0.0, derotation, 0.0, 0.0);
        const QImage image = paint(guide, {340, 292});
        const double s = guide.viewRect(1).width() / 300.0;
        const QPointF centre = guide.viewRect(1).topLeft() + QPointF(150 * s, 130 * s);
        const double f = 0.9 * 68 * s;
        std::vector<bool> found;
        for (double angle : anglesDeg) {
            const double b = angle * std::numbers::pi / 180.0;
            found.push_back(
                colourNear(image, centre + QPointF(f * std::cos(b), -f * std::sin(b)), kDerotation));
        }
        return found;
    };
    // 40° would span 240° unlimited (150° to 390°); limited it runs from 195° to 345°.
    EXPECT_EQ(arcPixels(40.0, {230.0, 270.0, 310.0, 170.0, 10.0}),
        (std::vector<bool> {true, true, true, false, false}));
    EXPECT_EQ(arcPixels(0.5, {260.0, 270.0, 280.0}), (std::vector<bool> {false, false, false}));
}

TEST(ScoliosisTorsoGuideWidget, HelpTextsFallBackAndMarkTheRequiredLandmarks)
{
    const QString overview = ScoliosisTorsoGuideWidget::overviewHtml();
    EXPECT_EQ(overview, Lang::tr("scg_guide_overview"));
    EXPECT_NE(overview, QStringLiteral("scg_guide_overview"));
    EXPECT_EQ(ScoliosisTorsoGuideWidget::landmarkHelpHtml(-1), overview);
    EXPECT_EQ(ScoliosisTorsoGuideWidget::landmarkHelpHtml(10), overview);

    EXPECT_EQ(ScoliosisTorsoGuideWidget::pageHelpHtml(3), Lang::tr("scg_guide_page_3"));
    EXPECT_TRUE(ScoliosisTorsoGuideWidget::pageHelpHtml(8).isEmpty());
    EXPECT_TRUE(ScoliosisTorsoGuideWidget::pageHelpHtml(-1).isEmpty());

    const QString required = Lang::tr("scg_guide_required");
    const QString optional = Lang::tr("scg_guide_optional");
    for (int which = 0; which < 10; ++which) {
        const QString help = ScoliosisTorsoGuideWidget::landmarkHelpHtml(which);
        EXPECT_EQ(help.contains(required), which <= 2) << which;
        EXPECT_EQ(help.contains(optional), which > 2) << which;
        EXPECT_FALSE(help.contains(QStringLiteral("scg_"))) << which; // every key has a text
        EXPECT_FALSE(help.contains(QRegularExpression(QStringLiteral("%[1-8]")))) << which;
    }
    EXPECT_TRUE(ScoliosisTorsoGuideWidget::landmarkHelpHtml(0).contains(Lang::tr("scg_guide_c7_mistake")));
}

} // namespace

namespace {

// A recommended view's caption ("Front · recommended") on a panel as narrow as
// the side column gives it: smaller type or an ellipsis, never cut off at the
// view's edge.
TEST(ScoliosisTorsoGuideWidget, ARecommendedViewsCaptionFitsItsView)
{
    ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Landmarks);
    guide.setActiveLandmark(1); // ASIS left: the front view is recommended
    const QImage image = paint(guide, {340, 185});
    const QRectF front = guide.viewRect(0);
    int rightmost = -1;
    for (int y = 0; y < int(front.top()) - 3; ++y)
        for (int x = int(front.left()); x < int(guide.viewRect(1).left()); ++x)
            if (near(image.pixelColor(x, y), kAccent, 60))
                rightmost = std::max(rightmost, x);
    ASSERT_GE(rightmost, 0) << "the caption is drawn in the accent colour";
    EXPECT_LT(rightmost, int(front.right()) - 1) << "the caption ends inside its view";
}

} // namespace
