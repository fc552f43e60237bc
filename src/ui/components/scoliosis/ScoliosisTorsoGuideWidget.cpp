/*
 * Draws schematic torso views, either with clickable landmarks or with the planned correction, and
 * reports hovering and clicks. Setters store state and request a repaint; paintEvent() then lays
 * out the views side by side and draws them from shapes kept in design units. While painting
 * landmarks it also records where each marker landed, and landmarkAt() answers pointer queries
 * from that record, so hit testing always follows the last painted picture. Scale, slot positions
 * and preferred height come from one width formula, which keeps the layout and the size hints in
 * agreement.
 */
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"
#include "ui/components/scoliosis/ScoliosisPaintHelpers.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scoliosis::ui {

namespace {

// Each view is drawn in a space of 300 by 462 units with y pointing down; silhouettes, strokes and
// marker positions share these coordinates.
constexpr double kViewWidth = 300.0; // design units
constexpr double kViewHeight = 462.0;
constexpr double kSlotGap = 8.0; // px
constexpr double kCaptionBand = 16.0; // px above each slot
// Landmarks are numbered 0 to 9 and -1 means none. The marker table and kRecommendedView use the
// same numbers.
constexpr int kLandmarkCount = 10;

// The values also index the caption and direction tables in drawViewCaption(), so their order
// matters there.
enum View { Front = 0, Back = 1, Side = 2 };

// One marker in one view, in design units. Front and back mirror each other about x = 150:
// landmark 4, the left axilla, is at 223 in front and at 300 - 223 = 77 in the back view.
struct MarkerPosition {
    int view;
    int landmark;
    double x;
    double y;
};

// Searched in this order; the side view puts both sides of a pair on one point.
constexpr MarkerPosition kMarkers[] = {
    {Front, 5, 77, 119},
    {Front, 4, 223, 119},
    {Front, 7, 90, 286},
    {Front, 6, 210, 286},
    {Front, 2, 100, 320},
    {Front, 1, 200, 320},
    {Front, 3, 150, 362},
    {Front, 9, 69, 388},
    {Front, 8, 231, 388},
    {Back, 0, 150, 62},
    {Back, 4, 77, 119},
    {Back, 5, 223, 119},
    {Back, 6, 90, 286},
    {Back, 7, 210, 286},
    {Back, 8, 69, 388},
    {Back, 9, 231, 388},
    {Side, 0, 183, 64},
    {Side, 4, 150, 116},
    {Side, 5, 150, 116},
    {Side, 6, 156, 286},
    {Side, 7, 156, 286},
    {Side, 1, 105, 320},
    {Side, 2, 105, 320},
    {Side, 3, 112, 362},
    {Side, 8, 160, 388},
    {Side, 9, 160, 388},
};

// C7 back; ASIS and pubis front; axillae and crests side; trochanters front.
constexpr int kRecommendedView[kLandmarkCount]
    = {Back, Front, Front, Front, Side, Side, Side, Side, Front, Front};

// Maps anything outside 0 to 9 to -1, so later code can index the landmark tables after a single
// check for >= 0.
int normalizedLandmark(int which)
{
    return which >= 0 && which < kLandmarkCount ? which : -1;
}

// Expects a valid landmark, since the cast would turn -1 into a very large number.
QString shortLabel(int landmark)
{
    return Lang::tr(scoliosis::landmarkNameKey(static_cast<unsigned>(landmark)));
}

/// Small builder for the silhouettes, written as in the drawing's notation.
class PathBuilder {
public:
    // The path calls return nothing, so the comma operator runs them and then yields the builder
    // for chaining.
    PathBuilder& m(double x, double y) { return path_.moveTo(x, y), *this; }
    PathBuilder& l(double x, double y) { return path_.lineTo(x, y), *this; }
    PathBuilder& c(double x1, double y1, double x2, double y2, double x, double y)
    {
        return path_.cubicTo(x1, y1, x2, y2, x, y), *this;
    }
    PathBuilder& q(double x1, double y1, double x, double y) { return path_.quadTo(x1, y1, x, y), *this; }
    // Closes the stored path itself and returns a copy of it.
    QPainterPath closed() { return path_.closeSubpath(), path_; }
    QPainterPath open() const { return path_; }

private:
    QPainterPath path_;
};

// The paths are kept in the drawing's M/L/C/Q notation.
// clang-format off
const QPainterPath& frontBackSilhouette()
{
    // Built on the first call and reused by later paints. The outline is symmetric about x = 150,
    // from 128 to 172 at the neck, so one shape serves the front and the back view.
    static const QPainterPath path = PathBuilder()
        .m(128, 18).c(127, 46, 124, 58, 112, 64).c(96, 70, 78, 76, 68, 84)
        .c(54, 92, 46, 100, 50, 108).c(54, 116, 64, 119, 74, 116).c(78, 160, 84, 220, 92, 256)
        .c(92, 272, 90, 280, 88, 286).c(82, 300, 74, 330, 70, 360).c(68, 380, 65, 395, 68, 405)
        .c(72, 420, 80, 440, 88, 450).l(132, 450).q(150, 396, 168, 450).l(212, 450)
        .c(220, 440, 228, 420, 232, 405).c(235, 395, 232, 380, 230, 360)
        .c(226, 330, 218, 300, 212, 286).c(210, 280, 208, 272, 208, 256)
        .c(216, 220, 222, 160, 226, 116).c(236, 119, 246, 116, 250, 108)
        .c(254, 100, 246, 92, 232, 84).c(222, 76, 204, 70, 188, 64).c(176, 58, 173, 46, 172, 18)
        .closed();
    return path;
}

// The front of the body faces left, matching the direction labels of the side view. It runs from y
// = 18 to 450 like the other outline, so landmark heights agree across the views.
const QPainterPath& sideSilhouette()
{
    static const QPainterPath path = PathBuilder()
        .m(132, 18).l(132, 56).c(128, 68, 108, 80, 100, 94).c(90, 112, 88, 140, 92, 172)
        .c(95, 204, 96, 240, 98, 270).c(100, 302, 104, 332, 110, 360)
        .c(116, 384, 118, 412, 116, 450).l(196, 450).c(202, 430, 206, 410, 204, 392)
        .c(210, 366, 216, 338, 210, 308).c(202, 286, 198, 264, 200, 244)
        .c(206, 210, 216, 176, 212, 134).c(208, 110, 198, 94, 190, 82)
        .c(186, 76, 186, 68, 181, 62).c(176, 56, 172, 40, 170, 18)
        .closed();
    return path;
}

// Two open strokes shared by front and back. Returned as a builder so that each view can go on
// adding its own strokes.
PathBuilder shoulders()
{
    PathBuilder b;
    b.m(70, 86).c(60, 98, 62, 110, 74, 116).m(230, 86).c(240, 98, 238, 110, 226, 116);
    return b;
}

// The three paths are made once, on the first call. A view other than Front or Back gets the side
// strokes.
const QPainterPath& detailStrokes(int view)
{
    static const QPainterPath front = shoulders()
        .m(150, 80).c(132, 74, 106, 70, 86, 74).m(150, 80).c(168, 74, 194, 70, 214, 74)
        .m(150, 84).l(150, 178)
        .m(150, 178).c(132, 188, 112, 200, 98, 222).m(150, 178).c(168, 188, 188, 200, 202, 222)
        .m(101, 323).c(114, 338, 132, 352, 147, 363).m(199, 323).c(186, 338, 168, 352, 153, 363)
        .open();
    // The lambda is needed because the polygons can't be added through the builder.
    static const QPainterPath back = [] {
        QPainterPath path = shoulders()
            .m(150, 70).l(150, 314)
            .m(88, 284).c(100, 290, 118, 296, 132, 304).m(212, 284).c(200, 290, 182, 296, 168, 304)
            .m(150, 336).l(150, 398)
            .open();
        path.addPolygon(QPolygonF({{124, 92}, {122, 196}, {88, 110}}));
        // addPolygon() leaves the shape open; this draws the third side of the triangle.
        path.closeSubpath();
        path.addPolygon(QPolygonF({{176, 92}, {178, 196}, {212, 110}}));
        path.closeSubpath();
        return path;
    }();
    static const QPainterPath side = [] {
        QPainterPath path = PathBuilder()
            .m(110, 318).c(122, 296, 140, 284, 156, 284).c(174, 284, 192, 294, 204, 308)
            .m(160, 396).l(158, 450)
            .open();
        path.addEllipse(QRectF(116, 64, 68, 52));
        return path;
    }();
    return view == Front ? front : view == Back ? back : side;
}
// clang-format on

struct Dot {
    double x;
    double y;
    double radius;
};

// Radii are in design units and shrink with the view, unlike the pen widths. The side view has no
// dots.
QList<Dot> detailDots(int view)
{
    if (view == Front)
        return {{150, 300, 2.4}};
    if (view == Back)
        return {{131, 306, 2.6}, {169, 306, 2.6}};
    return {};
}

// A cosmetic pen keeps its width in pixels under the painter's scaling, so an outline stays
// equally thin at scale 0.15 and at 0.85.
QPen cosmeticPen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, width, style, Qt::RoundCap, Qt::RoundJoin);
    pen.setCosmetic(true);
    return pen;
}

/// A 2 px shaft and a filled head; the head is at most 8 px and half the length.
void drawArrow(QPainter& p, const QPointF& from, const QPointF& to, const QColor& colour)
{
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    // Also keeps the division below away from zero.
    if (length < 1.0)
        return;
    const QPointF d = delta / length;
    // Perpendicular to the shaft; it spreads the base of the head.
    const QPointF n(-d.y(), d.x());
    // A 10 px arrow gets a head of 5 px, a 40 px one is held at 8 px.
    const double k = std::min(length / 2.0, 8.0);
    p.setPen(cosmeticPen(colour, 2.0));
    p.setBrush(Qt::NoBrush);
    // The shaft ends 0.6 k before the tip, while the head begins k before it. The overlap leaves
    // no gap, and the blunt end of the line stays hidden under the head.
    p.drawLine(from, to - 0.6 * k * d);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({to, to - k * d + (k / 2.0) * n, to - k * d - (k / 2.0) * n}));
}

// Number and suffix come from the same units module, so they change together when the display unit
// does.
QString lengthWithUnit(double mm)
{
    return ortivex::measure::lengthValue(mm, 1) + QLatin1Char(' ') + ortivex::measure::unitSuffix();
}

QList<int> viewsForKind(ScoliosisTorsoGuideWidget::Kind kind)
{
    if (kind == ScoliosisTorsoGuideWidget::Landmarks)
        return {Front, Back, Side};
    return {Back};
}

// Correction has two slots, the back view and one more for the cross-sections. The lower bound of
// one keeps scaleForWidth() from dividing by zero.
int slotCountForKind(ScoliosisTorsoGuideWidget::Kind kind)
{
    const int views = int(viewsForKind(kind).size());
    return std::max(1, kind == ScoliosisTorsoGuideWidget::Correction ? views + 1 : views);
}

// Pixels per design unit such that the slots and their gaps fill the width. Three slots in 340 px
// give (340 - 16) / 900 = 0.36. Below 0.15 the views would be unreadable, so they overflow instead
// of shrinking further; above 0.85 they stop growing and are centred.
double scaleForWidth(double width, int slotTotal)
{
    return std::clamp((width - kSlotGap * (slotTotal - 1)) / (kViewWidth * slotTotal), 0.15, 0.85);
}

} // namespace

// Colours of one theme, created anew for each paint from the dark flag.
struct ScoliosisTorsoGuideWidget::Palette {
    QColor fill, outline, detail, strong, muted, accent, placed, derotation;
    QColor markerRim, labelBox;

    // QColor ignores the alpha bits of such a number, so these are opaque; drawing code adds
    // transparency with withAlpha().
    explicit Palette(bool dark)
        : fill(dark ? 0x273449 : 0xe8eaf3)
        , outline(dark ? 0xd5dae8 : 0x2a3147)
        , detail(dark ? 0x6f788f : 0x8a93a8)
        , strong(dark ? 0xf8fafc : 0x0f172a)
        , muted(dark ? 0x94a3b8 : 0x64748b)
        , accent(dark ? 0x8f92f2 : 0x4338ca)
        , placed(dark ? 0x4ade80 : 0x16a34a)
        , derotation(dark ? 0xfbbf24 : 0xd97706)
        , markerRim(dark ? 0x1e293b : 0xffffff)
        , labelBox(dark ? 0x0f172a : 0xffffff)
    {
    }
};

// Arrow length in pixels with the sign of the shift kept; positive points to screen right. At
// scale 0.5 a shift of 10 mm gives 10 * 0.614 * 4 * 0.5 = 12.28 px.
double torsoGuideShiftArrowPx(double shiftMm, double scale)
{
    return shiftMm * 0.614 * 4.0 * scale;
}

// Arc span in degrees, six times the real angle so that small rotations can be seen. A derotation
// of 10 gives 60, 30 would give 180 and is held at 150, and 0.5 gives 3, which is too short to
// draw.
std::optional<double> torsoGuideDerotationArcSpan(double derotationDeg)
{
    const double span = 6.0 * derotationDeg;
    // Written as a negated comparison so that NaN also ends up here.
    if (!(std::abs(span) >= 4.0))
        return std::nullopt;
    return std::clamp(span, -150.0, 150.0);
}

ScoliosisTorsoGuideWidget::ScoliosisTorsoGuideWidget(Kind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth(), so the height follows the width the panel grants.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, Qt sends moves only while a button is held, and hovering would not work.
    // The correction view has nothing to hover.
    setMouseTracking(kind_ == Landmarks);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(false);
    pulseTimer_.setInterval(45);
    connect(&pulseTimer_, &QTimer::timeout, this, [this] { advancePulse(); });
}

void ScoliosisTorsoGuideWidget::setDarkMode(bool dark)
{
    dark_ = dark;
    update();
}

// Starts the pulse from its beginning for a new landmark. Setting the same one again returns
// early, so the running animation doesn't jump, and the timer runs only while a landmark is
// active.
void ScoliosisTorsoGuideWidget::setActiveLandmark(int which)
{
    which = normalizedLandmark(which);
    if (which == activeLandmark_)
        return;
    activeLandmark_ = which;
    pulsePhase_ = 0.0;
    if (which >= 0)
        pulseTimer_.start();
    else
        pulseTimer_.stop();
    update();
}

// Sets the hover from outside. Unlike setHoverFromPointer() it neither emits landmarkHovered nor
// changes the cursor, so a caller mirroring the hover of another widget gets no echo.
void ScoliosisTorsoGuideWidget::setHoveredLandmark(int which)
{
    which = normalizedLandmark(which);
    if (which == hoveredLandmark_)
        return;
    hoveredLandmark_ = which;
    update();
}

// Indexed by landmark. The list may be short or empty, as isPlaced() treats a missing entry as not
// placed.
void ScoliosisTorsoGuideWidget::setPlacedLandmarks(const QList<bool>& placed)
{
    placed_ = placed;
    update();
}

// Clamped to T1 to T12 and L1 to L5, so the labels name real vertebrae and the apex lines stay on
// the spine.
void ScoliosisTorsoGuideWidget::setCurveInfo(int thoracicApex, int lumbarApex)
{
    thoracicApex_ = std::clamp(thoracicApex, 1, 12);
    lumbarApex_ = std::clamp(lumbarApex, 1, 5);
    update();
}

// Shifts are in mm and derotations in degrees, both signed. They are stored unlimited; the bounds
// are applied when drawing.
void ScoliosisTorsoGuideWidget::setCorrection(bool lockPelvis, double thoracicShift,
    double thoracicDerotation, double lumbarShift, double lumbarDerotation)
{
    lockPelvis_ = lockPelvis;
    thoracicShift_ = thoracicShift;
    thoracicDerotation_ = thoracicDerotation;
    lumbarShift_ = lumbarShift;
    lumbarDerotation_ = lumbarDerotation;
    update();
}

int ScoliosisTorsoGuideWidget::slotCount() const
{
    return slotCountForKind(kind_);
}

// Uses the same formula as heightForWidth(), so the views fit the height that was asked for.
double ScoliosisTorsoGuideWidget::viewScale() const
{
    return scaleForWidth(width(), slotCount());
}

// Slot in widget pixels, with the group of slots centred. Three slots in 1000 px reach the scale
// limit of 0.85 and take 765 + 16 = 781 px, so the first starts at 109.5.
QRectF ScoliosisTorsoGuideWidget::viewRect(int slot) const
{
    const int n = slotCount();
    const double l = viewScale();
    // When the slots are wider than the widget, the left edge stays visible and the right side is
    // cut.
    const double x0 = std::max(0.0, (width() - (n * kViewWidth * l + kSlotGap * (n - 1))) / 2.0);
    return {x0 + slot * (kViewWidth * l + kSlotGap), kCaptionBand, kViewWidth * l, kViewHeight * l};
}

int ScoliosisTorsoGuideWidget::heightForWidth(int width) const
{
    const double l = scaleForWidth(width, slotCount());
    // The slots start 16 px down, so 18 leaves 2 px below them and 36 leaves 20 px, where the
    // legend goes. For landmarks at 340 px this is 167 + 18 = 185.
    return int(std::ceil(l * kViewHeight)) + (kind_ == Landmarks ? 18 : 36);
}

QSize ScoliosisTorsoGuideWidget::sizeHint() const
{
    return {340, heightForWidth(340)};
}

QSize ScoliosisTorsoGuideWidget::minimumSizeHint() const
{
    return {180, heightForWidth(180)};
}

// One step per timer tick of 45 ms. The phase passes 1 on the 29th step, so a pulse lasts about
// 1.3 s.
void ScoliosisTorsoGuideWidget::advancePulse()
{
    pulsePhase_ += 0.035;
    if (pulsePhase_ >= 1.0)
        pulsePhase_ = 0.0;
    update();
}

bool ScoliosisTorsoGuideWidget::isPlaced(int which) const
{
    return which >= 0 && which < placed_.size() && placed_[which];
}

// Works on the positions recorded by the last paint, in widget pixels, and returns -1 when no
// marker is near or nothing has been painted yet.
int ScoliosisTorsoGuideWidget::landmarkAt(const QPointF& pos) const
{
    // Nearest marker within 12 px. Both sides of a pair share one point in the side
    // view: on a tie the earlier marker wins, except that the active landmark wins
    // within half a pixel and the hovered one keeps its hover. Without the last rule
    // the hovered marker, drawn last, would hand the hover to its twin on the next
    // pointer move and the two would alternate while the pointer rests there.
    double best = 12.0;
    int result = -1;
    for (const auto& [landmark, centre] : markerHits_) {
        const double distance = std::hypot(centre.x() - pos.x(), centre.y() - pos.y());
        const bool active = landmark == activeLandmark_;
        // Gives way once the active landmark has been chosen, so on a shared point the active one
        // wins over the hovered one.
        const bool keepsHover = landmark == hoveredLandmark_ && !(result >= 0 && result == activeLandmark_);
        // A tie fails the strict comparison, which is how the earlier marker stays chosen. As the
        // search starts at 12, the slack lets the active marker be hit up to 12.5 px away.
        if (distance < best || (active && distance <= best + 0.5) || (keepsHover && distance <= best)) {
            best = distance;
            result = landmark;
        }
    }
    return result;
}

void ScoliosisTorsoGuideWidget::setHoverFromPointer(int which)
{
    if (which == hoveredLandmark_)
        return;
    // Stored before the signal goes out, so a slot that calls setHoveredLandmark() with the same
    // number returns at once.
    hoveredLandmark_ = which;
    setCursor(which >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Q_EMIT landmarkHovered(which);
    update();
}

void ScoliosisTorsoGuideWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (kind_ != Landmarks) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    setHoverFromPointer(landmarkAt(event->position()));
}

void ScoliosisTorsoGuideWidget::mousePressEvent(QMouseEvent* event)
{
    // Takes the hovered landmark instead of searching again, so the click goes to the marker that
    // is highlighted and labelled. Other presses go on to the base class.
    if (kind_ == Landmarks && event->button() == Qt::LeftButton && hoveredLandmark_ >= 0) {
        Q_EMIT landmarkClicked(hoveredLandmark_);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ScoliosisTorsoGuideWidget::leaveEvent(QEvent* event)
{
    // No move event follows once the pointer is outside, so the hover has to be cleared here.
    if (kind_ == Landmarks && hoveredLandmark_ != -1)
        setHoverFromPointer(-1);
    QWidget::leaveEvent(event);
}

void ScoliosisTorsoGuideWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Palette colours(dark_);
    // Emptied on each paint because the positions change with the width; drawLandmarkMarkers()
    // fills it again view by view.
    markerHits_.clear();

    // The hovered landmark takes precedence over the active one, so the user can look at others
    // without changing the selection.
    const int highlighted = hoveredLandmark_ >= 0 ? hoveredLandmark_ : activeLandmark_;
    const QList<int> views = viewsForKind(kind_);
    for (int i = 0; i < views.size(); ++i) {
        const int view = views[i];
        const QRectF slot = viewRect(i);
        // The test for >= 0 has to come before the table lookup, as -1 is no valid index.
        const bool recommended
            = kind_ == Landmarks && highlighted >= 0 && kRecommendedView[highlighted] == view;
        drawViewCaption(p, colours, view, slot, recommended);
        drawTorso(p, colours, view, slot);
        if (kind_ == Landmarks)
            drawLandmarkMarkers(p, colours, view, slot, highlighted);
        else
            drawCorrectionOverlay(p, colours, slot);
    }
    // The cross-sections use the slot after the last view.
    if (kind_ == Correction)
        drawSectionInsets(p, colours, viewRect(int(views.size())));
    drawLegend(p, colours);
}

void ScoliosisTorsoGuideWidget::drawViewCaption(
    QPainter& p, const Palette& c, int view, const QRectF& slot, bool recommended) const
{
    static constexpr const char* kTitles[] = {"scg_view_front", "scg_view_back", "scg_view_side_left"};
    QString title = Lang::tr(kTitles[view]);
    if (recommended)
        title += Lang::tr("scg_view_recommended_suffix");
    // A caption wider than its view (" · recommended" on a narrow panel) gets
    // smaller type down to 6 pt, then an ellipsis, rather than being cut off.
    QFont captionFont = sizedFont(font(), 8.0, true);
    const double width = QFontMetricsF(captionFont).horizontalAdvance(title);
    // Scales the type by the ratio of available to needed width: a 120 px title in a 100 px slot
    // gets 6.67 pt. At 150 px it would be 5.33 pt, so it stays at 6 and is elided.
    if (width > slot.width() && width > 0.0)
        captionFont.setPointSizeF(std::max(6.0, 8.0 * slot.width() / width));
    p.setFont(captionFont);
    p.setPen(recommended ? c.accent : c.strong);
    p.drawText(QRectF(slot.x(), 0, slot.width(), kCaptionBand), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(captionFont).elidedText(title, Qt::ElideRight, slot.width()));
    if (recommended) {
        p.setPen(cosmeticPen(withAlpha(c.accent, 170), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(slot.adjusted(-2, -2, 2, 2), 4, 4);
    }

    // Screen left / right of each view.
    static constexpr const char* kSides[][2] = {{"scg_dir_right", "scg_dir_left"},
        {"scg_dir_left", "scg_dir_right"}, {"scg_dir_front", "scg_dir_back"}};
    p.setFont(sizedFont(font(), 6.5, false));
    p.setPen(c.muted);
    p.drawText(QRectF(slot.x() + 4, slot.y() + 2, slot.width() - 4, 10), Qt::AlignLeft | Qt::AlignVCenter,
        Lang::tr(kSides[view][0]));
    p.drawText(QRectF(slot.x(), slot.y() + 2, slot.width() - 4, 10), Qt::AlignRight | Qt::AlignVCenter,
        Lang::tr(kSides[view][1]));
}

void ScoliosisTorsoGuideWidget::drawTorso(QPainter& p, const Palette& c, int view, const QRectF& slot) const
{
    const double l = viewScale();
    // The translation and scale apply between save and restore only, so callers go on drawing in
    // widget pixels.
    p.save();
    p.translate(slot.topLeft());
    p.scale(l, l);
    p.setPen(cosmeticPen(c.outline, 1.3));
    p.setBrush(c.fill);
    p.drawPath(view == Side ? sideSilhouette() : frontBackSilhouette());
    p.setPen(cosmeticPen(c.detail, 1.0, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(detailStrokes(view));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c.detail, 140));
    for (const Dot& dot : detailDots(view))
        p.drawEllipse(QPointF(dot.x, dot.y), dot.radius, dot.radius);
    p.restore();
}

// Draws the markers of one view and records their centres for landmarkAt(), which is why it isn't
// const.
void ScoliosisTorsoGuideWidget::drawLandmarkMarkers(
    QPainter& p, const Palette& c, int view, const QRectF& slot, int highlighted)
{
    const double l = viewScale();
    // With a landmark highlighted, the others fade so that it stands out.
    const int dimmedAlpha = highlighted < 0 ? 255 : 110;
    const QFont labelFont = sizedFont(font(), 7.5, true);
    const QFontMetricsF metrics(labelFont);

    auto drawMarker = [&](const MarkerPosition& row) {
        // Converted to pixels here instead of scaling the painter, so that markers and labels keep
        // their size on a narrow panel.
        const QPointF centre = slot.topLeft() + l * QPointF(row.x, row.y);
        markerHits_.append({row.landmark, centre});
        const bool isHighlighted = row.landmark == highlighted;
        const int alpha = isHighlighted ? 255 : dimmedAlpha;
        // Highlighting outranks the placed colour.
        const QColor colour = isHighlighted ? c.accent : isPlaced(row.landmark) ? c.placed : c.outline;
        if (isHighlighted && row.landmark == activeLandmark_) {
            // The ring widens from 6 towards 15 px while it fades; at phase 0.5 it has a radius of
            // 10.5 px and an alpha of 115.
            const double ring = 6.0 + 9.0 * pulsePhase_;
            p.setPen(cosmeticPen(withAlpha(c.accent, int((1.0 - pulsePhase_) * 230)), 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, ring, ring);
        }
        const double radius = isHighlighted ? 5.0 : 3.6;
        p.setPen(cosmeticPen(withAlpha(c.markerRim, alpha), 1.4));
        p.setBrush(withAlpha(colour, alpha));
        p.drawEllipse(centre, radius, radius);
        if (!isHighlighted)
            return;

        const QString text = shortLabel(row.landmark);
        const double boxWidth = metrics.horizontalAdvance(text) + 8.0;
        const double boxHeight = metrics.height() + 2.0;
        // Keeps the label inside the widget. The inner maximum matters when the label is wider
        // than the widget, since std::clamp needs an upper bound that is not below the lower one.
        const double boxX
            = std::clamp(centre.x() - boxWidth / 2.0, 1.0, std::max(1.0, width() - boxWidth - 1.0));
        // Labels go above the marker, except for those near the top, such as C7 at y = 62, where
        // they go below.
        const double boxY = row.y > 100 ? centre.y() - 9.0 - boxHeight : centre.y() + 9.0;
        const QRectF box(boxX, boxY, boxWidth, boxHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c.labelBox, 225));
        p.drawRoundedRect(box, 3, 3);
        p.setFont(labelFont);
        p.setPen(c.accent);
        p.drawText(box, Qt::AlignCenter, text);
    };

    // The highlighted marker is left for a second pass, so its label covers its neighbours and it
    // lies on top of a twin at the same point. The hit list gets the same order.
    for (const MarkerPosition& row : kMarkers)
        if (row.view == view && row.landmark != highlighted)
            drawMarker(row);
    for (const MarkerPosition& row : kMarkers)
        if (row.view == view && row.landmark == highlighted)
            drawMarker(row);
}

void ScoliosisTorsoGuideWidget::drawCorrectionOverlay(QPainter& p, const Palette& c, const QRectF& slot) const
{
    const double l = viewScale();
    // T1 at 68.4 down to T12 at 209.4; L1 at 225.2 down to L5 at 300.6 (design units).
    const double yT = 62.0 + (thoracicApex_ - 0.5) * 153.76 / 12.0;
    // The thoracic range ends at 62 + 153.76 = 215.76, just where the lumbar one begins at 310 -
    // 94.24. L3 lies halfway down the latter, at 262.88.
    const double yL = 310.0 - 94.24 * (1.0 - (lumbarApex_ - 0.5) / 5.0);

    p.save();
    p.translate(slot.topLeft());
    p.scale(l, l);
    // Trims the hatching and the apex lines to the body, so both can be drawn wider than it.
    p.setClipPath(frontBackSilhouette());
    if (lockPelvis_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(withAlpha(c.muted, 70), Qt::BDiagPattern));
        p.drawRect(QRectF(-20, 320, 340, 200));
    }
    p.setPen(cosmeticPen(withAlpha(c.muted, 160), 1.0, Qt::DotLine));
    p.drawLine(QPointF(40, yT), QPointF(260, yT));
    p.drawLine(QPointF(40, yL), QPointF(260, yL));
    // Also lifts the clip, so the arrows below may reach beyond the body.
    p.restore();

    p.setFont(sizedFont(font(), 6.5, true));
    auto shiftMarker = [&](double y, double shift, const QString& label) {
        const QPointF spine = slot.topLeft() + l * QPointF(150, y);
        const double a = torsoGuideShiftArrowPx(shift, l);
        // A shift too small for a readable arrow still gets a dot marking the apex.
        if (std::abs(a) < kMinShiftArrowPx) {
            p.setPen(cosmeticPen(c.accent, 1.2));
            p.setBrush(c.accent);
            p.drawEllipse(spine, 2.5, 2.5);
        } else {
            drawArrow(p, spine, spine + QPointF(a, 0), c.accent);
        }
        p.setPen(c.strong);
        p.drawText(QRectF(spine.x() - 50, spine.y() - 14, 100, 11), Qt::AlignCenter, label);
    };
    shiftMarker(yT, thoracicShift_,
        QStringLiteral("T%1  %2 %3")
            .arg(thoracicApex_)
            .arg(ortivex::measure::lengthValue(thoracicShift_, 1), ortivex::measure::unitSuffix()));
    shiftMarker(yL, lumbarShift_,
        QStringLiteral("L%1  %2 %3")
            .arg(lumbarApex_)
            .arg(ortivex::measure::lengthValue(lumbarShift_, 1), ortivex::measure::unitSuffix()));

    if (lockPelvis_) {
        p.setPen(c.muted);
        // At 350 units the text lies inside the hatched area, which starts at 320.
        p.drawText(QRectF(slot.x(), slot.y() + 350 * l, slot.width(), 11), Qt::AlignCenter,
            Lang::tr("scg_pelvis_locked"));
    }
}

void ScoliosisTorsoGuideWidget::drawSectionInsets(QPainter& p, const Palette& c, const QRectF& slot) const
{
    // Equals the view scale, so shift arrows have the same length here as in the back view.
    const double s = slot.width() / kViewWidth;
    p.setFont(sizedFont(font(), 8.0, true));
    p.setPen(c.strong);
    p.drawText(QRectF(slot.x(), 0, slot.width(), kCaptionBand), Qt::AlignLeft | Qt::AlignVCenter,
        Lang::tr("scg_top_section"));
    // The centres are 200 units apart and each ellipse reaches 68 up and down, which leaves 64
    // units between them for the labels.
    drawInset(p, c, slot.topLeft() + QPointF(150 * s, 130 * s), s,
        Lang::tr("scg_inset_thoracic").arg(thoracicApex_), thoracicShift_, thoracicDerotation_);
    drawInset(p, c, slot.topLeft() + QPointF(150 * s, 330 * s), s,
        Lang::tr("scg_inset_lumbar").arg(lumbarApex_), lumbarShift_, lumbarDerotation_);
}

void ScoliosisTorsoGuideWidget::drawInset(QPainter& p, const Palette& c, const QPointF& centre, double s,
    const QString& label, double shift, double derotation) const
{
    // A cross-section seen from above, front at the top, spine behind the centre.
    const double rx = 105 * s;
    const double ry = 68 * s;
    p.setPen(cosmeticPen(c.outline, 1.2));
    p.setBrush(c.fill);
    p.drawEllipse(centre, rx, ry);
    p.setPen(Qt::NoPen);
    p.setBrush(c.detail);
    // Back is down and the patient's right is at screen right, as in the back view, so a shift
    // points the same way in both pictures.
    p.drawEllipse(QPointF(centre.x(), centre.y() + 0.72 * ry), 3.0, 3.0);
    p.setPen(cosmeticPen(c.detail, 1.0, Qt::DashLine));
    p.drawLine(QPointF(centre.x(), centre.y() - ry), QPointF(centre.x(), centre.y() + ry));

    p.setFont(sizedFont(font(), 6.5, false));
    p.setPen(c.muted);
    p.drawText(
        QRectF(centre.x() - 30, centre.y() - ry - 12, 60, 10), Qt::AlignCenter, Lang::tr("scg_dir_front"));
    p.drawText(QRectF(centre.x() + rx + 2, centre.y() - 5, 30, 10), Qt::AlignLeft | Qt::AlignVCenter,
        Lang::tr("scg_dir_right"));
    p.drawText(QRectF(centre.x() - rx - 32, centre.y() - 5, 30, 10), Qt::AlignRight | Qt::AlignVCenter,
        Lang::tr("scg_dir_left"));

    const double a = torsoGuideShiftArrowPx(shift, s);
    if (std::abs(a) >= kMinShiftArrowPx)
        drawArrow(p, centre, centre + QPointF(a, 0), c.accent);

    if (const std::optional<double> span = torsoGuideDerotationArcSpan(derotation)) {
        // Qt angles: 0 at three o'clock, counterclockwise positive; 270 is the back.
        const double f = 0.9 * ry;
        // Centres the arc on the spine side. A derotation of 10 spans 60 degrees from 240 to 300;
        // with -10 it runs from 300 back to 240.
        const double start = 270.0 - *span / 2.0;
        p.setPen(cosmeticPen(c.derotation, 2.0));
        p.setBrush(Qt::NoBrush);
        // drawArc() takes sixteenths of a degree, so a span of 60 is passed as 960.
        p.drawArc(QRectF(centre.x() - f, centre.y() - f, 2 * f, 2 * f), int(std::lround(start * 16)),
            int(std::lround(*span * 16)));
        const double b = (start + *span) * std::numbers::pi / 180.0;
        // The sine is negated because screen y points down: at 300 degrees the end lies to the
        // lower right.
        const QPointF end = centre + QPointF(f * std::cos(b), -f * std::sin(b));
        const double direction = *span >= 0 ? 1.0 : -1.0;
        // The tangent at the arc's end, reversed for a negative span so that the head points the
        // way the arc runs.
        const QPointF u = direction * QPointF(-std::sin(b), -std::cos(b));
        drawArrow(p, end - 6.0 * u, end + 4.0 * u, c.derotation);
    }

    p.setFont(sizedFont(font(), 7.0, true));
    p.setPen(c.strong);
    // The label gives the real shift and angle, while the arrow and the arc are exaggerated.
    p.drawText(QRectF(centre.x() - 70, centre.y() + ry + 3, 140, 11), Qt::AlignCenter,
        QStringLiteral("%1 · %2 · %3°")
            .arg(label, lengthWithUnit(shift), ortivex::measure::number(derotation, 1)));
}

void ScoliosisTorsoGuideWidget::drawLegend(QPainter& p, const Palette& c) const
{
    if (kind_ != Correction)
        return;
    const QFont legendFont = sizedFont(font(), 6.8, false);
    const QFontMetricsF metrics(legendFont);
    p.setFont(legendFont);
    const std::pair<QColor, const char*> items[] = {{c.accent, "scg_legend_translation"},
        {c.derotation, "scg_legend_derotation"}, {c.muted, "scg_legend_arrows_scaled"}};
    // Anchored to the bottom edge, in the extra height that heightForWidth() adds for this kind.
    const double bottom = height();
    double x = 2.0;
    for (const auto& [swatch, key] : items) {
        // An item isn't started with less than 20 px left.
        if (x > width() - 20.0)
            break;
        p.setPen(Qt::NoPen);
        p.setBrush(swatch);
        p.drawRoundedRect(QRectF(x, bottom - 13.0, 8.0, 8.0), 2, 2);
        // The 8 px swatch plus a gap of 3.
        x += 11.0;
        const QString text = Lang::tr(key);
        p.setPen(c.muted);
        p.drawText(QPointF(x, bottom - 5.0), text);
        x += metrics.horizontalAdvance(text) + 10.0;
    }
}

} // namespace scoliosis::ui
