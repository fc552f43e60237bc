/*
 * Builds a fixed-width card that shows one large angle above three plane rows, and repaints its
 * texts from measurement events. A calculated event runs showResult, which fills the large label
 * and the rows by index and then shows the card; a cleared event runs clearResult, which puts the
 * dash back and hides it. Each row draws its own rounded background and dot, and reports the
 * pointer entering or leaving through the event bus. Colours are not fixed at construction: the
 * applyTheme methods set them again, and the muted colour depends on the flag that says whether a
 * value is present.
 */
#include "viewport/AngleMeasurementCard.h"

#include "core/EventBus.h"
#include "scene/AngleMeasureEvents.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QString kNoValue = QStringLiteral("—");
// Object name given to both separator lines; applyTheme finds them again by it, so no pointers to
// them are kept.
constexpr const char* kSeparatorName = "angleMeasurementSeparator";

// `value` is ignored when `present` is false. An angle that really is 0 arrives with `present`
// true and is formatted as a number, not shown as the dash.
QString angleText(bool present, double value)
{
    return present ? ortivex::measure::deg(value) : kNoValue;
}

// The line has no colour of its own yet; applyTheme gives it one through its object name.
QWidget* makeSeparator(QWidget* parent)
{
    auto* separator = new QWidget(parent);
    separator->setObjectName(kSeparatorName);
    separator->setFixedHeight(1);
    return separator;
}

} // namespace

// ---- plane row --------------------------------------------------------------------

AngleMeasurementCard::PlaneRowWidget::PlaneRowWidget(
    const QString& planeCode, const QString& name, const QColor& dotColour, EventBus* bus, QWidget* parent)
    : QWidget(parent)
    , planeCode_(planeCode)
    , dotColour_(dotColour)
    , bus_(bus)
{
    // Makes Qt send the hover events that event() handles and repaint the row when the pointer
    // crosses its edge.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(8);
    // Keeps the dot's space free in the layout: 11 px after the 8 px margin, so x 8 to 19.
    // paintEvent draws the dot there, at x 9 to 17.
    auto* dotPlaceholder = new QWidget(this);
    dotPlaceholder->setFixedSize(11, 11);
    dotPlaceholder->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(dotPlaceholder);
    nameLabel_ = new QLabel(name, this);
    layout->addWidget(nameLabel_);
    layout->addStretch();
    valueLabel_ = new QLabel(kNoValue, this);
    valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(valueLabel_);
    // Both labels must exist by now, since applyTheme styles the name and, through
    // updateValueStyle, the value.
    applyTheme();
    setValue(false, 0);
}

// Lightness runs from 0 to 255 and is the mean of the largest and smallest channel: a window
// colour of #0f172a gives (42 + 15) / 2, about 28, and counts as dark.
bool AngleMeasurementCard::PlaneRowWidget::isDark() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

void AngleMeasurementCard::PlaneRowWidget::setValue(bool present, double value)
{
    // Set before updateValueStyle, which picks the normal or the muted colour from this flag.
    hasValue_ = present;
    value_ = value;
    valueLabel_->setText(angleText(present, value));
    updateValueStyle();
}

QString AngleMeasurementCard::PlaneRowWidget::valueText() const
{
    return valueLabel_->text();
}

void AngleMeasurementCard::PlaneRowWidget::applyTheme()
{
    setLabelStyle(nameLabel_, QStringLiteral("color: %1; font-size: 12px; background: transparent;"),
        isDark() ? "#f1f5f9" : "#0f172a");
    updateValueStyle();
}

void AngleMeasurementCard::PlaneRowWidget::updateValueStyle()
{
    const bool dark = isDark();
    const QString colour = hasValue_ ? (dark ? "#f8fafc" : "#0f172a") : (dark ? "#94a3b8" : "#64748b");
    setLabelStyle(valueLabel_,
        QStringLiteral("color: %1; font-size: 13px; font-weight: 700; background: transparent;"), colour);
}

void AngleMeasurementCard::PlaneRowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by one pixel on each side so that the antialiased outline is not cut off at the
    // widget's edge.
    path.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 6, 6);
    const bool dark = isDark();
    QColor fill;
    QColor outline;
    if (dark) {
        fill = hovered_ ? QColor(51, 65, 85, 235) : QColor(30, 41, 59, 225);
        outline = hovered_ ? QColor(191, 219, 254, 180) : QColor(148, 163, 184, 110);
    } else {
        fill = hovered_ ? QColor(241, 245, 249, 248) : QColor(255, 255, 255, 235);
        outline = hovered_ ? QColor(59, 130, 246, 165) : QColor(148, 163, 184, 95);
    }
    painter.fillPath(path, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hovered_ ? dotColour_.lighter(130) : dotColour_);
    // Centred by height: with the fixed 30 px the dot spans y 11 to 19.
    painter.drawEllipse(QRectF(9, height() / 2 - 4, 8, 8));
}

// Tells subscribers which plane the pointer entered or left, by the row's plane code. A row built
// without a bus asks the card at the moment of the hover, so it also reaches a bus that was
// registered after the rows were made.
void AngleMeasurementCard::PlaneRowWidget::publishHover(bool hovered)
{
    EventBus* bus = bus_;
    if (!bus) {
        if (auto* card = qobject_cast<AngleMeasurementCard*>(parentWidget()))
            bus = card->eventBus();
    }
    if (bus)
        bus->publish(AngleMeasurePlaneHoverEvent {planeCode_.toStdString(), hovered});
}

bool AngleMeasurementCard::PlaneRowWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // The row's colours come from the palette, so a change restyles the labels and repaints
        // the background; the event then still goes on to QWidget.
        applyTheme();
        update();
        break;
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // With WA_Hover one crossing can bring both Enter and HoverEnter, and each publishes, so a
        // subscriber must accept the same state twice in a row.
        hovered_ = true;
        update();
        publishHover(true);
        return true;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        hovered_ = false;
        update();
        publishHover(false);
        return true;
    default:
        break;
    }
    return QWidget::event(e);
}

// ---- card -------------------------------------------------------------------------

AngleMeasurementCard::AngleMeasurementCard(QWidget* parent)
    : MeasurementCard(parent)
{
    setObjectName(QStringLiteral("angleMeasurementCard"));
    setFixedWidth(245);
    // Comes before finishBuild because the card's styling methods use the labels made here without
    // a null check.
    buildLayout();
    finishBuild();
}

void AngleMeasurementCard::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(0);
    titleLabel_ = new QLabel(Lang::tr("measurement_angle_card_title"), this);
    layout->addWidget(titleLabel_);
    layout->addWidget(makeSeparator(this));
    layout->addSpacing(6);
    auto* resultant = new QHBoxLayout;
    resultant->setContentsMargins(0, 0, 0, 0);
    resultant->setSpacing(0);
    captionLabel_ = new QLabel(Lang::tr("measurement_angle_resultant_3d"), this);
    resultant->addWidget(captionLabel_);
    resultant->addStretch();
    valueLabel_ = new QLabel(kNoValue, this);
    valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resultant->addWidget(valueLabel_);
    layout->addLayout(resultant);
    layout->addSpacing(4);
    layout->addWidget(makeSeparator(this));
    layout->addSpacing(6);
    // The order is a contract with showResult, which writes XY to row 0, YZ to row 1 and XZ to row
    // 2. The code is also what the row sends in its hover event.
    const struct {
        const char* code;
        const char* key;
        QColor colour;
    } planes[3] = {{"XY", "measurement_plane_transversal", QColor(74, 144, 226)},
        {"YZ", "measurement_plane_sagittal", QColor(239, 68, 68)},
        {"XZ", "measurement_plane_coronal", QColor(16, 185, 129)}};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            layout->addSpacing(2);
        rows_[i] = new PlaneRowWidget(
            QString::fromLatin1(planes[i].code), Lang::tr(planes[i].key), planes[i].colour, eventBus(), this);
        layout->addWidget(rows_[i]);
    }
    layout->addSpacing(4);
    hintLabel_ = new QLabel(Lang::tr("measurement_angle_planes_hint"), this);
    hintLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hintLabel_);
    addDropShadow();
}

void AngleMeasurementCard::registerEvents(EventBus& bus)
{
    // The handlers capture `this`; their ids go into the vector that subscribeOn supplies, so that
    // they can be unsubscribed again.
    subscribeOn(bus, [this](EventBus& b, std::vector<std::uint64_t>& ids) {
        ids.push_back(b.subscribe<AngleMeasureCalculatedEvent>(
            [this](AngleMeasureCalculatedEvent& e) { showResult(e); }));
        ids.push_back(
            b.subscribe<AngleMeasureClearedEvent>([this](AngleMeasureClearedEvent&) { clearResult(); }));
    });
}

void AngleMeasurementCard::applyTheme()
{
    const bool dark = isDarkTheme();
    setLabelStyle(titleLabel_,
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent; "
                       "padding-bottom: 2px;"),
        titleColour());
    setLabelStyle(captionLabel_, QStringLiteral("color: %1; font-size: 12px; background: transparent;"),
        secondaryColour());
    setLabelStyle(hintLabel_,
        QStringLiteral("color: %1; font-size: 10px; font-style: italic; background: transparent; "
                       "padding-top: 2px;"),
        dark ? "#94a3b8" : "#475569");
    // Looks the lines up by name among the card's descendants, so another separator made with
    // makeSeparator is coloured without a change here.
    for (QWidget* separator : findChildren<QWidget*>(QString::fromLatin1(kSeparatorName)))
        separator->setStyleSheet(QStringLiteral("background: %1;")
                                     .arg(dark ? "rgba(148, 163, 184, 0.5)" : "rgba(100, 116, 139, 0.32)"));
    for (PlaneRowWidget* row : rows_) {
        if (row) {
            row->applyTheme();
            row->update();
        }
    }
    // Last, the large value, whose colour depends on hasResultant_ as well as on the theme.
    updateValueStyle();
}

void AngleMeasurementCard::updateValueStyle()
{
    setLabelStyle(valueLabel_,
        QStringLiteral("color: %1; font-size: 24px; font-weight: 700; background: transparent;"),
        hasResultant_ ? valueColour() : mutedColour());
}

QString AngleMeasurementCard::valueText() const
{
    return valueLabel_->text();
}

// Each angle is optional by itself: with angle3d and angleXY set but angleYZ empty, the large
// value and row 0 show numbers while row 1 shows the dash. The zero from value_or is only a filler
// that angleText does not print. The card is shown even when some angles are absent.
void AngleMeasurementCard::showResult(const AngleMeasureCalculatedEvent& e)
{
    hasResultant_ = e.angle3d.has_value();
    valueLabel_->setText(angleText(e.angle3d.has_value(), e.angle3d.value_or(0)));
    updateValueStyle();
    rows_[0]->setValue(e.angleXY.has_value(), e.angleXY.value_or(0));
    rows_[1]->setValue(e.angleYZ.has_value(), e.angleYZ.value_or(0));
    rows_[2]->setValue(e.angleXZ.has_value(), e.angleXZ.value_or(0));
    showWithResult();
}

// Resets the texts as well as hiding, so that valueText, hasResultant and the rows hold no old
// angle while the card is out of sight.
void AngleMeasurementCard::clearResult()
{
    hasResultant_ = false;
    valueLabel_->setText(kNoValue);
    updateValueStyle();
    for (PlaneRowWidget* row : rows_)
        row->setValue(false, 0);
    hide();
}
