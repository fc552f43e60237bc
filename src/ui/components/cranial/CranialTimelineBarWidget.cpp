/*
 * Shows a horizontally scrollable row of phase and visit cards and turns clicks and keys into
 * requests. Geometry comes from one cached layout that painting, hit testing and scrolling share,
 * so a change of items, size or scroll offset has to reach that cache before the next use. The
 * widget does not switch phase itself: it emits a signal and publishes a bus event, and the
 * highlight moves when setCurrentPhase is called. Card positions in the items list and the index
 * stored in an item are different numbers; hover and press use the first, requests the second.
 */
#include "ui/components/cranial/CranialTimelineBarWidget.h"

#include "core/CranialCvaiClass.h"
#include "core/CranialTimelineEvents.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QColor>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kStripInset = 12; ///< strip margin left and right
constexpr int kCardGap = 8;
constexpr int kCardMinWidth = 88;
constexpr int kCardMaxWidth = 150;
constexpr int kCardWidthWithoutCards = 124;
constexpr int kCardInsetY = 10;

/// The bar's colours for one theme.
struct TimelineColours {
    QColor background;
    QColor connector;
    QColor phaseFill;
    QColor hoverFill;
    QColor phaseBorder;
    QColor visitFill;
    QColor visitBorder;
    QColor currentFill;
    QColor accent;
    QColor title;
    QColor detail;
};

TimelineColours timelineColours(bool dark)
{
    const auto c = [dark](const char* d, const char* l) { return QColor(QLatin1String(dark ? d : l)); };
    // The braces fill TimelineColours by position, so the order of pairs must match the order of
    // its fields. In a pair the dark colour comes first.
    return {c("#0f172a", "#f8fafc"), c("#475569", "#cbd5e1"), c("#1e293b", "#ffffff"),
        c("#334155", "#f1f5f9"), c("#475569", "#e2e8f0"), c("#0f172a", "#f8fafc"), c("#64748b", "#cbd5e1"),
        c("#334155", "#f0f5ff"), c("#60a5fa", "#4a90e2"), c("#e2e8f0", "#1e293b"), c("#94a3b8", "#64748b")};
}

QColor cvaiColour(double cvai)
{
    return QColor(QLatin1String(cranial::cvaiClassBand(cvai).colour));
}

// Draws shape 0 as a disc, 1 as a diamond, 2 as a triangle, 3 as a square and 4 as a ring; any
// other number draws nothing.
void drawMarker(QPainter& painter, int shape, const QRect& square, const QColor& colour)
{
    const double r = 5.0;
    const QPointF c = QRectF(square).center();
    painter.save();
    if (shape == 4) {
        painter.setPen(QPen(colour, 1.6));
        painter.setBrush(Qt::NoBrush);
        // The ring's radius is 4.2 and half its 1.6 pen adds 0.8, so its outer edge matches the
        // disc's radius of 5.
        painter.drawEllipse(c, r - 0.8, r - 0.8);
        painter.restore();
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    switch (shape) {
    case 0:
        painter.drawEllipse(c, r, r);
        break;
    case 1:
        painter.drawPolygon(QPolygonF() << QPointF(c.x(), c.y() - r) << QPointF(c.x() + r, c.y())
                                        << QPointF(c.x(), c.y() + r) << QPointF(c.x() - r, c.y()));
        break;
    case 2:
        painter.drawPolygon(QPolygonF()
            << QPointF(c.x(), c.y() - r) << QPointF(c.x() + r, c.y() + r) << QPointF(c.x() - r, c.y() + r));
        break;
    case 3: {
        const double side = 1.8 * r;
        painter.drawRect(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
        break;
    }
    default:
        break;
    }
    painter.restore();
}

} // namespace

CranialTimelineBarWidget::CranialTimelineBarWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CranialTimelineBarWidget"));
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events would arrive only while a button is held and hovering would
    // not show.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then no longer clears the background, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Replaces the cards. The `current` flags of the incoming items are overwritten from
// currentPhase_, and hover and press are dropped because they are positions in the old list. The
// scroll offset is kept unless the current card needs another one.
void CranialTimelineBarWidget::setItems(const QVector<Item>& items)
{
    items_ = items;
    markCurrentCards();
    hoverIndex_ = -1;
    pressedIndex_ = -1;
    invalidateLayout();
    updateGeometry();
    ensureCurrentVisible();
    update();
    Q_EMIT itemsChanged();
}

void CranialTimelineBarWidget::setCurrentPhase(int phaseIndex)
{
    if (phaseIndex == currentPhase_)
        return;
    currentPhase_ = phaseIndex;
    markCurrentCards();
    ensureCurrentVisible();
    update();
}

// An empty value goes back to judging the theme by the palette.
void CranialTimelineBarWidget::setDarkOverride(std::optional<bool> dark)
{
    darkOverride_ = dark;
    update();
}

// Matches on the stored index and not the list position, since visits can stand between phases. A
// visit with the same index is not marked.
void CranialTimelineBarWidget::markCurrentCards()
{
    for (Item& item : items_)
        item.current = item.kind == 0 && item.index == currentPhase_;
}

int CranialTimelineBarWidget::maxScroll() const
{
    return ensureLayout().maxScroll;
}

QRect CranialTimelineBarWidget::stripRect() const
{
    return ensureLayout().strip;
}

// The card in unscrolled coordinates; subtract the layout's drawScroll to get its place in the
// widget. An index outside the list gives a null rectangle.
QRect CranialTimelineBarWidget::cardRect(int index) const
{
    const Layout& layout = ensureLayout();
    return index >= 0 && index < layout.cards.size() ? layout.cards.at(index) : QRect();
}

// Five cards ask for 124 * 5 + 8 * 5 + 16 = 676 pixels; up to three cards stay at the floor of
// 420.
QSize CranialTimelineBarWidget::sizeHint() const
{
    const int n = static_cast<int>(items_.size());
    return {std::max(124 * n + kCardGap * std::max(n, 1) + 16, 420), 76};
}

// Counts at most three cards, so a long timeline does not keep the window wide: five cards still
// need only 96 * 3 + 16 = 304 pixels, and the rest is reached by scrolling.
QSize CranialTimelineBarWidget::minimumSizeHint() const
{
    const int n = static_cast<int>(items_.size());
    return {96 * std::max(std::min(n, 3), 1) + 16, 64};
}

// Recomputes the geometry only when the size, scroll offset or card count differs from the cached
// one, or after an invalidation. The returned reference points at the cache itself, so a later
// call can change what it shows.
const CranialTimelineBarWidget::Layout& CranialTimelineBarWidget::ensureLayout() const
{
    const int n = static_cast<int>(items_.size());
    Layout& l = layout_;
    if (l.valid && l.size == size() && l.scrollOffset == scrollOffset_ && l.cardCount == n)
        return l;
    l.valid = true;
    l.size = size();
    l.scrollOffset = scrollOffset_;
    l.cardCount = n;

    // The floors keep the arithmetic sane before the widget has a real size: at width 24 the strip
    // is empty rather than negative.
    const int wc = std::max(width(), 24);
    const int hc = std::max(height(), 64);
    l.strip = QRect(QPoint(kStripInset, 0), QPoint(wc - kStripInset - 1, hc - 1));
    // Cards share the width within their limits. With 600 pixels and 4 cards, (600 - 32 - 16) / 4
    // = 138, and the row of 4 * 146 - 8 = 576 exactly fills the strip. With 10 cards the share of
    // 50 is raised to 88, the row becomes 952 wide and maxScroll is 952 - 576 = 376.
    const int cardWidth = n > 0 ? std::clamp((wc - kCardGap * n - 16) / n, kCardMinWidth, kCardMaxWidth)
                                : kCardWidthWithoutCards;
    const int pitch = cardWidth + kCardGap;
    l.contentWidth = n > 0 ? pitch * n - kCardGap : 0;
    l.maxScroll = std::max(0, l.contentWidth - (wc - 2 * kStripInset));
    // scrollOffset_ can exceed the limit, for instance after the list gets shorter; drawing and
    // hit testing use this clamped value instead.
    l.drawScroll = scrollOffset_ < 0 ? 0 : std::min(scrollOffset_, l.maxScroll);

    l.cards.resize(n);
    l.visible.resize(n);
    for (int i = 0; i < n; ++i) {
        const int left = kStripInset + i * pitch;
        l.cards[i] = QRect(QPoint(left, kCardInsetY), QPoint(left + cardWidth - 1, hc - kCardInsetY - 1));
        // What is left of the card inside the strip after scrolling. A null rectangle marks a card
        // that is out of view, which painting and cardAt both skip.
        const QRect shown = l.cards[i].translated(-l.drawScroll, 0).intersected(l.strip);
        l.visible[i] = shown.isEmpty() ? QRect() : shown;
    }
    return l;
}

// Scrolls by the least amount that brings the current phase's card fully into the strip, and does
// nothing when no card is current. Callers repaint where needed; this only moves the offset.
void CranialTimelineBarWidget::ensureCurrentVisible()
{
    const auto it = std::find_if(items_.cbegin(), items_.cend(),
        [this](const Item& item) { return item.kind == 0 && item.index == currentPhase_; });
    if (it == items_.cend())
        return;
    const Layout& l = ensureLayout();
    // With all cards fitting, a leftover offset is reset so that it cannot take effect when the
    // row grows again.
    if (l.maxScroll == 0) {
        if (scrollOffset_ != 0) {
            scrollOffset_ = 0;
            invalidateLayout();
        }
        return;
    }
    const QRect card = l.cards.at(static_cast<int>(it - items_.cbegin()));
    const int f = l.drawScroll;
    int wanted = f;
    // In the 600-pixel, 10-card example, the last card ends at 963 and the strip at 587, so the
    // offset becomes 376, the maximum. Going back to the fourth card, whose left edge is 300,
    // gives 300 - 12 = 288.
    if (card.left() - f < l.strip.left())
        wanted = card.left() - kStripInset;
    else if (card.right() - f > l.strip.right())
        wanted = card.right() - l.strip.right();
    wanted = std::clamp(wanted, 0, l.maxScroll);
    if (wanted != scrollOffset_) {
        scrollOffset_ = wanted;
        invalidateLayout();
    }
}

// Returns the list position of the card under `pos`, or -1 in the side margins, in a gap between
// cards, or above and below them.
int CranialTimelineBarWidget::cardAt(const QPoint& pos) const
{
    const Layout& l = ensureLayout();
    if (!l.strip.contains(pos))
        return -1;
    for (int i = 0; i < l.visible.size(); ++i) {
        if (!l.visible.at(i).isNull() && l.visible.at(i).contains(pos))
            return i;
    }
    return -1;
}

bool CranialTimelineBarWidget::isDark() const
{
    if (darkOverride_)
        return *darkOverride_;
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return palette().color(QPalette::Window).lightness() <= 127;
}

// Drops an index that no phase card has. The argument is a copy, so it stays valid for the bus
// event even if a slot of the signal replaces the items.
void CranialTimelineBarWidget::requestPhase(int phaseIndex)
{
    const bool known = std::any_of(items_.cbegin(), items_.cend(),
        [phaseIndex](const Item& item) { return item.kind == 0 && item.index == phaseIndex; });
    if (!known)
        return;
    Q_EMIT phaseActivateRequested(phaseIndex);
    // The bus may not exist, in which case the signal alone carries the request.
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(CranialPhaseSwitchRequestedEvent {phaseIndex, key_.toStdString()});
}

void CranialTimelineBarWidget::requestVisit(int visitIndex)
{
    const bool known = std::any_of(items_.cbegin(), items_.cend(),
        [visitIndex](const Item& item) { return item.kind == 1 && item.index == visitIndex; });
    if (!known)
        return;
    Q_EMIT visitActivateRequested(visitIndex);
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(CranialCheckInActivateRequestedEvent {visitIndex, key_.toStdString()});
}

void CranialTimelineBarWidget::paintEvent(QPaintEvent*)
{
    const Layout& l = ensureLayout();
    const TimelineColours colours = timelineColours(isDark());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colours.background);

    painter.save();
    // Keeps partly scrolled-out cards from painting into the side margins.
    painter.setClipRect(l.strip);
    // The connector runs between the centres of the first and last card and is drawn first, so the
    // opaque cards cover it and it shows only in the gaps.
    if (items_.size() >= 2) {
        painter.setPen(QPen(colours.connector, 3));
        const QPoint from = l.cards.first().center() - QPoint(l.drawScroll, 0);
        const QPoint to = l.cards.last().center() - QPoint(l.drawScroll, 0);
        painter.drawLine(from, to);
    }
    for (int i = 0; i < items_.size(); ++i) {
        if (!l.visible.at(i).isNull())
            paintCard(painter, i, l.cards.at(i).translated(-l.drawScroll, 0));
    }
    painter.restore();

    // Fades an edge of the strip only where more cards lie beyond it, so at either end of the
    // scroll range that side stays sharp.
    if (l.maxScroll > 0) {
        const auto fade = [&](const QRect& area, bool opaqueLeft) {
            QLinearGradient gradient(area.left(), 0, area.right() + 1, 0);
            QColor clear = colours.background;
            clear.setAlpha(0);
            gradient.setColorAt(0, opaqueLeft ? colours.background : clear);
            gradient.setColorAt(1, opaqueLeft ? clear : colours.background);
            painter.fillRect(area, gradient);
        };
        if (l.drawScroll > 0)
            fade(QRect(l.strip.left(), 0, 14, height()), true);
        if (l.drawScroll < l.maxScroll)
            fade(QRect(l.strip.right() - 14, 0, 15, height()), false);
    }
}

void CranialTimelineBarWidget::paintCard(QPainter& painter, int index, const QRect& card) const
{
    const Item& item = items_.at(index);
    const TimelineColours colours = timelineColours(isDark());
    // Any kind other than 1 is drawn as a phase, though only kind 0 can be current or requested.
    const bool phase = item.kind != 1;
    QColor fill = phase ? colours.phaseFill : colours.visitFill;
    QColor border = phase ? colours.phaseBorder : colours.visitBorder;
    // Later choices override earlier ones: the CVAI class colours the border, hover or press
    // changes the fill, and the current card replaces both.
    if (phase && item.hasCvai)
        border = cvaiColour(item.cvai);
    if (index == hoverIndex_ || index == pressedIndex_)
        fill = colours.hoverFill;
    if (item.current) {
        fill = colours.currentFill;
        border = colours.accent;
    }
    const double penWidth = item.current ? 2.4 : 1.2;
    painter.setPen(QPen(border, penWidth));
    painter.setBrush(fill);
    // The stroke is centred on its path, so moving in by half the pen width keeps it within the
    // card: 1.2 for the current card, 0.6 for others.
    const double inset = penWidth / 2.0;
    painter.drawRoundedRect(QRectF(card).adjusted(inset, inset, -inset, -inset), 10, 10);

    const QColor markerColour = item.current ? colours.accent : (phase ? colours.title : colours.detail);
    drawMarker(painter, item.marker, QRect(card.left() + 8, card.top() + 7, 10, 10), markerColour);

    const int x1 = card.left();
    const int y1 = card.top();
    const int x2 = card.right();
    const int y2 = card.bottom();
    // Splits the card into two text rows. At widget height 76 the card spans y 10 to 65 and half
    // is 28, so the title takes 14 to 35 and the detail 38 to 59.
    const int half = (y2 - y1 + 1) / 2;

    QFont titleFont = font();
    // Pixel sizes keep the text within these fixed rows whatever size the widget's font has.
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Bold);
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    smallFont.setWeight(QFont::Normal);
    QFont smallBold = smallFont;
    smallBold.setWeight(QFont::Bold);

    QString title = item.title;
    if (item.date.isValid()) {
        const QLocale locale = ortivex::measure::localeForLanguage(Lang::currentLanguage());
        title += QStringLiteral(" \u00b7 ") + locale.toString(item.date, QStringLiteral("dd MMM"));
    }
    const QRect titleRect(QPoint(x1 + 23, y1 + 4), QPoint(x2 - 8, y1 + half - 3));
    painter.setFont(titleFont);
    painter.setPen(colours.title);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRect.width()));

    QStringList parts;
    for (const QString& part : {item.detail, item.note}) {
        if (!part.isEmpty())
            parts << part;
    }
    QString detail = parts.join(QStringLiteral(" \u00b7 "));
    const QRect detailRect(QPoint(x1 + 8, y1 + half), QPoint(x2 - 8, y2 - 6));
    const QFontMetrics smallMetrics(smallFont);
    painter.setFont(smallFont);
    painter.setPen(colours.detail);
    if (!item.hasCvai) {
        painter.drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(detail, Qt::ElideRight, detailRect.width()));
        return;
    }
    const QString cvaiNumber = ortivex::measure::number(item.cvai, 1);
    QString cvaiText = Lang::tr("cranial_timeline_cvai");
    // A result equal to the key counts as no translation, and a built-in text is used instead.
    cvaiText = cvaiText == QLatin1String("cranial_timeline_cvai")
        ? QStringLiteral("CVAI ") + Lang::percentText(cvaiNumber)
        : cvaiText.arg(cvaiNumber);
    const QFontMetrics boldMetrics(smallBold);
    const int cvaiWidth = boldMetrics.horizontalAdvance(cvaiText);
    if (!detail.isEmpty())
        detail += QStringLiteral(" \u00b7 ");
    // The CVAI text gets its width first and the detail is elided into the rest: a 138-pixel card
    // has a row of 122, so a CVAI text of 60 leaves 62. The value then follows directly after the
    // shown detail.
    const int room = std::max(0, detailRect.width() - cvaiWidth);
    const QString shown = smallMetrics.elidedText(detail, Qt::ElideRight, room);
    painter.drawText(QRect(detailRect.left(), detailRect.top(), room, detailRect.height()),
        Qt::AlignLeft | Qt::AlignVCenter, shown);
    const int cvaiLeft = x1 + 8 + std::min(smallMetrics.horizontalAdvance(shown), room);
    painter.setFont(smallBold);
    painter.setPen(cvaiColour(item.cvai));
    painter.drawText(QRect(cvaiLeft, detailRect.top(), cvaiWidth + 1, detailRect.height()),
        Qt::AlignLeft | Qt::AlignVCenter, cvaiText);
}

void CranialTimelineBarWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    invalidateLayout();
    // A new width changes both card width and scroll range, which can push the current card out of
    // view.
    ensureCurrentVisible();
}

void CranialTimelineBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int card = cardAt(event->position().toPoint());
    if (card != hoverIndex_) {
        hoverIndex_ = card;
        setCursor(card >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CranialTimelineBarWidget::leaveEvent(QEvent* event)
{
    if (hoverIndex_ >= 0 || pressedIndex_ >= 0) {
        hoverIndex_ = -1;
        pressedIndex_ = -1;
        setCursor(Qt::ArrowCursor);
        update();
    }
    QWidget::leaveEvent(event);
}

// A right press asks for a context menu at once, at the global position; a left press only
// remembers the card, and the release decides whether it was a click.
void CranialTimelineBarWidget::mousePressEvent(QMouseEvent* event)
{
    const int card = cardAt(event->position().toPoint());
    if (event->button() == Qt::RightButton && card >= 0) {
        const Item& item = items_.at(card);
        const QPoint global = event->globalPosition().toPoint();
        if (item.kind == 1)
            Q_EMIT visitMenuRequested(item.index, global);
        else
            Q_EMIT phaseMenuRequested(item.index, global);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && card >= 0) {
        pressedIndex_ = card;
        update();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        pressedIndex_ = -1;
    QWidget::mousePressEvent(event);
}

void CranialTimelineBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int card = cardAt(event->position().toPoint());
    // Pressing one card and releasing over another, or over a gap, does nothing.
    const bool sameCard = card >= 0 && card == pressedIndex_;
    pressedIndex_ = -1;
    update();
    if (!sameCard) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const Item& item = items_.at(card);
    if (item.kind == 1)
        requestVisit(item.index);
    else if (item.index != currentPhase_)
        requestPhase(item.index);
}

void CranialTimelineBarWidget::wheelEvent(QWheelEvent* event)
{
    const int limit = ensureLayout().maxScroll;
    if (limit <= 0) {
        // Ignored so that an enclosing scroll area can use the wheel when there is nothing to
        // scroll here.
        event->ignore();
        return;
    }
    const QPoint angle = event->angleDelta();
    // A horizontal angle wins over a vertical one, so an ordinary wheel scrolls the row sideways.
    // One notch of 120 moves it 60 pixels, and a positive angle moves towards the first card.
    const int delta = angle.x() != 0 ? angle.x() : angle.y();
    const int next = std::clamp(scrollOffset_ - delta / 2, 0, limit);
    if (next != scrollOffset_) {
        scrollOffset_ = next;
        invalidateLayout();
        update();
    }
    // Accepted even at either end, so the surroundings do not start scrolling when the row stops.
    event->accept();
}

// Steps through the phase cards in list order and passes over visits. With phases 0, 1 and 4 and
// phase 1 current, Right requests 4 and Left requests 0; both stop at the ends. If the current
// phase has no card, either arrow goes to the first.
void CranialTimelineBarWidget::keyPressEvent(QKeyEvent* event)
{
    QVector<int> phases;
    for (const Item& item : items_) {
        if (item.kind == 0)
            phases << item.index;
    }
    const int key = event->key();
    const bool handled
        = key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Left || key == Qt::Key_Right;
    if (phases.isEmpty() || !handled) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int current = static_cast<int>(phases.indexOf(currentPhase_));
    const int last = static_cast<int>(phases.size()) - 1;
    // Home needs no branch of its own: it keeps this start value.
    int target = 0;
    if (key == Qt::Key_End)
        target = last;
    else if (key == Qt::Key_Left)
        target = current < 0 ? 0 : std::max(current - 1, 0);
    else if (key == Qt::Key_Right)
        target = current < 0 ? 0 : std::min(current + 1, last);
    event->accept();
    if (phases.at(target) != currentPhase_)
        requestPhase(phases.at(target));
}

void CranialTimelineBarWidget::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::StyleChange:
        // Only a repaint is needed, since card geometry depends on neither font nor palette.
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
