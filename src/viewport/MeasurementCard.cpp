/*
 * Paints a rounded translucent panel and runs the life cycle shared by the cards that subclass it:
 * styling, sizing, placement and bus subscriptions. A subclass builds its labels and then calls
 * finishBuild; from then on palette and style changes reach its applyTheme. Showing a result sizes
 * the card before placing it, because the corner position depends on the final size. Subscriptions
 * last until the card joins another bus or is destroyed.
 */
#include "viewport/MeasurementCard.h"

#include "core/EventBus.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kCornerMargin = 16;

} // namespace

MeasurementCard::MeasurementCard(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

MeasurementCard::~MeasurementCard()
{
    leaveBus();
}

void MeasurementCard::leaveBus()
{
    // The bus is a plain pointer, so it must still be alive when the card leaves it. Resetting
    // both members makes a second call do nothing.
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
    }
    subscriptionIds_.clear();
    bus_ = nullptr;
}

bool MeasurementCard::isDarkTheme() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

QString MeasurementCard::titleColour() const
{
    return isDarkTheme() ? "#e2e8f0" : "#0f172a";
}
QString MeasurementCard::secondaryColour() const
{
    return isDarkTheme() ? "#cbd5e1" : "#334155";
}
QString MeasurementCard::valueColour() const
{
    return isDarkTheme() ? "#f8fafc" : "#0f172a";
}
QString MeasurementCard::mutedColour() const
{
    return isDarkTheme() ? "#94a3b8" : "#64748b";
}

void MeasurementCard::finishBuild()
{
    built_ = true;
    applyTheme();
    hide();
}

void MeasurementCard::placeInCorner()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    // A 200 × 100 card in an 800 × 600 parent lands with its top left corner at (584, 484).
    move(host->width() - width() - kCornerMargin, host->height() - height() - kCornerMargin);
    raise();
}

void MeasurementCard::showWithResult()
{
    show();
    fitToContents();
    update();
    placeInCorner();
}

void MeasurementCard::fitToContents()
{
    adjustSize();
    // Wrapped labels need the height for the card's fixed width, which the
    // plain size hint underestimates.
    if (hasHeightForWidth())
        resize(width(), std::max(height(), heightForWidth(width())));
}

void MeasurementCard::addDropShadow()
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setColor(QColor(0, 0, 0, 100));
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

void MeasurementCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 2, width() - 4, height() - 4), 12, 12);
    const bool dark = isDarkTheme();
    painter.fillPath(path, dark ? QColor(2, 6, 23, 236) : QColor(248, 250, 252, 244));
    painter.setPen(QPen(dark ? QColor(148, 163, 184, 150) : QColor(100, 116, 139, 120), 1));
    painter.drawPath(path);
}

bool MeasurementCard::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // These events can arrive while a subclass is still constructing, before its labels exist;
        // built_ holds back the restyling until finishBuild.
        if (built_) {
            applyTheme();
            update();
        }
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void setLabelStyle(QLabel* label, const QString& style, const QString& colour)
{
    if (label)
        label->setStyleSheet(style.arg(colour));
}
