/*
 * Shows a small box beside the active gizmo in which its angle can be typed. The registry reports
 * the target, and a timer then polls it through refresh() for the axis, value and position.
 * Gaining focus starts an edit, typing sends delayed previews, Return or loss of focus commits,
 * and Escape restores the starting angle. editing_ links the two halves: while it is set, polling
 * leaves the axis and the typed text alone.
 */
#include "viewport/GizmoAngleInputBox.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "scene/MeasurementUnits.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/IGizmoAngleTarget.h"

namespace {

constexpr int kPollMs = 60;
constexpr int kPreviewMs = 80;
constexpr int kEdgeMargin = 8;     ///< minimum distance to the viewport's edges, px
constexpr int kAnchorGap = 17;     ///< box bottom above the anchor, px
constexpr double kLightFactor = 0.62; ///< axis colours are darkened on light backgrounds

const QString kBoxStyle = QStringLiteral(
    "#gizmoAngleInputBox {  background-color: %1;  border: 1px solid %2;  border-radius: 8px;}");
const QString kEditStyle = QStringLiteral(
    "QLineEdit {  background-color: %1;  border: 1px solid %2;  border-radius: 4px;  color: %3;  "
    "font-size: 12px; font-weight: 600;  padding: 1px 4px;}QLineEdit:focus { border: 1px solid %4; }");
const QString kUnitStyle = QStringLiteral("color: %1; font-size: 12px; background: transparent;");
const QString kCaptionStyle =
    QStringLiteral("color: %1; font-size: 12px; font-weight: 700; background: transparent;");

} // namespace

GizmoAngleInputBox::GizmoAngleInputBox(QWidget* parent)
    : QWidget(parent)
{
    hide();
    setObjectName(QStringLiteral("gizmoAngleInputBox"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(6);
    axisLabel_ = new QLabel(this);
    axisLabel_->setFixedWidth(14);
    axisLabel_->setAlignment(Qt::AlignCenter);
    edit_ = new QLineEdit(this);
    edit_->setFixedWidth(64);
    edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Focus comes by click and not by the Tab key, because gaining it already starts an edit on
    // the target.
    edit_->setFocusPolicy(Qt::ClickFocus);
    unitLabel_ = new QLabel(QStringLiteral("\u00B0"), this);
    layout->addWidget(axisLabel_);
    layout->addWidget(edit_);
    layout->addWidget(unitLabel_);

    auto* validator = new QDoubleValidator(-360.0, 360.0, 2, edit_);
    validator->setNotation(QDoubleValidator::StandardNotation);
    edit_->setValidator(validator);
    // The filter turns focus and key events of the field into beginEditing(), commit() and
    // cancel().
    edit_->installEventFilter(this);
    applyStyles();

    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollMs);
    // Starting a running single-shot timer restarts it, so a preview is sent once typing has
    // paused for kPreviewMs, not for every key.
    connect(edit_, &QLineEdit::textEdited, this, [this] { previewTimer_->start(kPreviewMs); });
    connect(previewTimer_, &QTimer::timeout, this, &GizmoAngleInputBox::preview);
    connect(pollTimer_, &QTimer::timeout, this, &GizmoAngleInputBox::refresh);

    GizmoAngleTargetRegistry& registry = GizmoAngleTargetRegistry::instance();
    listenerId_ = registry.addListener([this](IGizmoAngleTarget* target) { onTargetChanged(target); });
    // Takes over a target that was active before the box existed. With none, the same call leaves
    // the box hidden and the poll timer stopped.
    onTargetChanged(registry.active());
}

GizmoAngleInputBox::~GizmoAngleInputBox()
{
    // The listener captures this, so it has to be removed before the box is gone.
    GizmoAngleTargetRegistry::instance().removeListener(listenerId_);
}

void GizmoAngleInputBox::setDarkMode(bool dark)
{
    if (dark == darkMode_)
        return;
    darkMode_ = dark;
    cachedColor_.clear(); // the caption is restyled on the next refresh
    applyStyles();
}

void GizmoAngleInputBox::applyStyles()
{
    const bool d = darkMode_;
    setStyleSheet(kBoxStyle.arg(d ? "#1e293b" : "#ffffff", d ? "#334155" : "#e2e8f0"));
    edit_->setStyleSheet(kEditStyle.arg(d ? "#0f172a" : "#f8fafc", d ? "#475569" : "#d0d5dd",
                                        d ? "#e2e8f0" : "#1e293b", "#4a90e2"));
    unitLabel_->setStyleSheet(kUnitStyle.arg(d ? "#94a3b8" : "#64748b"));
}

// Accepts a decimal comma or point and limits the result to the range: "12,5" gives 12.5, and
// "400" with a maximum of 360 gives 360. Empty, unfinished or non-numeric text gives no value. min
// must not exceed max, as std::clamp requires.
std::optional<double> GizmoAngleInputBox::parseAngle(const QString& text, double min, double max)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("."))
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok); // QString::toDouble reads the C locale
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, min, max);
}

// Scales the colour, limits each channel to 0..1 and rounds it to 0..255. Pure red on a light
// background gives 0.62 * 255 = 158.1, so 158 and "#9e0000".
QString GizmoAngleInputBox::axisColorName(const double rgb[3], bool dark)
{
    const double factor = dark ? 1.0 : kLightFactor;
    int channel[3];
    for (int i = 0; i < 3; ++i)
        channel[i] = static_cast<int>(std::lround(std::clamp(rgb[i] * factor, 0.0, 1.0) * 255.0));
    return QColor(channel[0], channel[1], channel[2]).name();
}

// ---- following the target ---------------------------------------------------------------

void GizmoAngleInputBox::onTargetChanged(IGizmoAngleTarget* target)
{
    // A repeated report of the same target must not break off a running edit. A null target goes
    // through, so the state is reset.
    if (target == target_ && target)
        return;
    // The old target is abandoned without a call: it may already be going away.
    editing_ = false;
    axis_ = -1;
    previewTimer_->stop();
    // Clearing the focus can trigger commit() through the event filter. editing_ is already false
    // at this point, so commit() returns without calling the old target.
    edit_->clearFocus();
    target_ = target;
    // Follows the target only while there is one: an idle program wakes for nothing.
    if (target_)
        pollTimer_->start();
    else
        pollTimer_->stop();
    refresh();
}

void GizmoAngleInputBox::hideIfVisible()
{
    if (!isHidden())
        hide();
}

// Brings the box in line with the target and hides it when there is no target, axis or position to
// show. Runs on each poll and after a change of target.
void GizmoAngleInputBox::refresh()
{
    if (!target_) {
        hideIfVisible();
        return;
    }
    const std::vector<GizmoAxisInfo> axes = target_->gizmoAxes();
    if (axes.empty()) {
        axis_ = -1;
        hideIfVisible();
        return;
    }
    // The axis is fixed during an edit, so the typed value cannot end up on another axis that
    // becomes active meanwhile.
    if (!editing_) {
        const int active = target_->activeAxis();
        if (active >= 0)
            axis_ = active; // a negative answer keeps the axis shown before
    }
    if (axis_ < 0) {
        hideIfVisible();
        return;
    }
    const auto entry = std::find_if(axes.begin(), axes.end(), [this](const GizmoAxisInfo& a) { return a.axis == axis_; });
    // The remembered axis is no longer offered, so it is forgotten; the box stays hidden until the
    // target reports an active axis again.
    if (entry == axes.end()) {
        axis_ = -1;
        hideIfVisible();
        return;
    }
    updateFromEntry(*entry);
    if (place()) {
        // Shown and raised only when coming from hidden, not on every poll.
        if (isHidden()) {
            show();
            raise();
        }
    } else {
        hideIfVisible();
    }
}

void GizmoAngleInputBox::updateFromEntry(const GizmoAxisInfo& entry)
{
    // Kept for preview() and commit(), which limit the typed value to the range from the latest
    // refresh.
    min_ = entry.min;
    max_ = entry.max;
    const QString color = axisColorName(entry.color.data(), darkMode_);
    const QString label = QString::fromStdString(entry.label);
    // The style sheet is set only when the label or colour differs, which spares a restyle on
    // every poll.
    if (axisLabel_->text() != label || color != cachedColor_) {
        cachedColor_ = color;
        axisLabel_->setText(label);
        axisLabel_->setStyleSheet(kCaptionStyle.arg(color));
    }
    // During an edit the field belongs to the user; writing the polled value would overwrite the
    // typing.
    if (!editing_) {
        const QString text = ortivex::measure::degValue(entry.value);
        if (edit_->text() != text)
            edit_->setText(text);
    }
}

bool GizmoAngleInputBox::place()
{
    QWidget* host = parentWidget();
    if (!host || !target_)
        return false;
    int x = 0;
    int y = 0;
    if (!target_->angleInputAnchor(x, y))
        return false;
    double dpr = host->devicePixelRatioF();
    // Written as a negated comparison so that NaN is caught as well as zero and negative ratios.
    if (!(dpr > 0.0))
        dpr = 1.0;
    // The anchor comes in device pixels, while widgets are placed in logical ones: 400 at a ratio
    // of 2 becomes 200.
    const int ax = static_cast<int>(x / dpr);
    const int ay = static_cast<int>(y / dpr);
    // Fits the box to its current label first, because the width and height read below depend on
    // it.
    adjustSize();
    const int W = host->width();
    const int H = host->height();
    const int w = width();
    const int h = height();

    int left = ax - w / 2;
    // For a 120 px box in an 800 px host the limit is 672. If the box does not fit between both
    // margins, the left margin wins.
    const int maxLeft = (W - w < 2 * kEdgeMargin + 1) ? kEdgeMargin : W - w - kEdgeMargin;
    left = left < kEdgeMargin ? kEdgeMargin : std::min(left, maxLeft);

    // Display y counts upward: the box's lower edge sits kAnchorGap px above the anchor.
    int top = (H - 1 - ay) - h - kAnchorGap;
    const int maxTop = (H - h < 2 * kEdgeMargin + 1) ? kEdgeMargin : H - h - kEdgeMargin;
    // The condition is top < kEdgeMargin written out. With H = 600, ay = 300 and h = 30, top is
    // 299 - 30 - 17 = 252 and stays; near the upper edge it becomes 8.
    top = (H - ay - h < kAnchorGap + kEdgeMargin + 1) ? kEdgeMargin : std::min(top, maxTop);
    move(left, top);
    return true;
}

// ---- typing ---------------------------------------------------------------------------------

void GizmoAngleInputBox::showValue(double degrees) { edit_->setText(ortivex::measure::degValue(degrees)); }

// Remembers the axis's current value for cancel() and for a commit without a usable number, then
// tells the target that typing begins. Does nothing if an edit is already running.
void GizmoAngleInputBox::beginEditing()
{
    if (!target_ || editing_ || axis_ < 0)
        return;
    startValue_ = 0.0;
    for (const GizmoAxisInfo& a : target_->gizmoAxes()) {
        if (a.axis == axis_) {
            startValue_ = a.value;
            break;
        }
    }
    // Set before the target is called, so a refresh() during that call already leaves the axis and
    // text alone.
    editing_ = true;
    target_->beginAngleInput(axis_);
}

void GizmoAngleInputBox::preview()
{
    if (!target_ || !editing_ || axis_ < 0)
        return;
    // Text that is not yet a number, such as a lone minus sign, sends nothing and the target keeps
    // its last angle.
    if (const auto value = parseAngle(edit_->text(), min_, max_))
        target_->setAngle(axis_, *value);
}

// Ends the edit with the typed angle. Return calls it directly and the following loss of focus
// calls it again; the second call finds editing_ false and does nothing.
void GizmoAngleInputBox::commit()
{
    if (!target_ || !editing_ || axis_ < 0)
        return;
    previewTimer_->stop();
    // Unusable text falls back to the starting value, which also undoes previews sent earlier.
    const double value = parseAngle(edit_->text(), min_, max_).value_or(startValue_);
    editing_ = false;
    // The final angle is set before the input is ended, and the flag true tells the target that
    // the edit was accepted; cancel() passes false.
    target_->setAngle(axis_, value);
    target_->endAngleInput(axis_, true);
    showValue(value);
}

// Ends the edit by setting the starting angle again, since previews may already have turned the
// target.
void GizmoAngleInputBox::cancel()
{
    if (!target_ || !editing_ || axis_ < 0)
        return;
    previewTimer_->stop();
    editing_ = false;
    target_->setAngle(axis_, startValue_);
    target_->endAngleInput(axis_, false);
    showValue(startValue_);
}

bool GizmoAngleInputBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        switch (event->type()) {
        case QEvent::FocusIn: beginEditing(); break;
        case QEvent::FocusOut: commit(); break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                // Must come before clearFocus(): the loss of focus runs commit(), which would
                // apply the typed text if the edit were still open.
                cancel();
                edit_->clearFocus();
                return true;
            }
            // Return is taken here rather than through QLineEdit::returnPressed,
            // which the validator withholds for text it only finds "intermediate":
            // a value beyond the range, or a decimal comma under a dot locale
            // (and the other way round). The commit parses both and clamps.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commit();
                edit_->clearFocus();
                return true;
            }
            break;
        }
        default: break;
        }
    }
    // Focus events and other keys are passed on, so the line edit still handles them itself.
    return QWidget::eventFilter(watched, event);
}
