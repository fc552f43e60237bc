/*
 * Displays the rings that the tool reports and turns clicks, typed values and label drags into
 * request events. Incoming events only store state and set dirty flags; the timer then runs
 * applyPending(), which brings rows, editor and tooltip up to date in that order. The ring list is
 * never edited here: a request goes out on the bus, and the display follows when the next update
 * event arrives. Deactivating the tool bypasses the timer and hides the card at once.
 */
#include "viewport/PerimeterRingCard.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/ToolClickEvents.h"
#include "viewport/InteractorStyleEvents.h"
#include "viewport/VtkWidget.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Row text for a ring without a perimeter; the tooltip uses a translated phrase instead.
const QString kNoPerimeter = QStringLiteral("—");
// Field ids shared by the spin boxes and the scrub labels. They must stay non-negative, because
// eventFilter() uses -1 for "not one of the labels".
constexpr int kFieldHeight = 0;
constexpr int kFieldSagittal = 1;
constexpr int kFieldCoronal = 2;

QString signedTilt(double value)
{
    // Only the plus is added here; zero gets no sign, and the sign of a negative tilt is left to
    // deg().
    const QString text = ortivex::measure::deg(value);
    return value > 0 ? QStringLiteral("+") + text : text;
}

QString ringName(int number)
{
    return Lang::tr("perimeter_ring_name_fmt").arg(number);
}

} // namespace

// The timer and the widgets come before finishBuild(), since applyTheme() dereferences the labels,
// spin boxes and buttons and scheduleApply() needs the timer.
PerimeterRingCard::PerimeterRingCard(QWidget* parent)
    : MeasurementCard(parent)
{
    setObjectName(QStringLiteral("perimeterRingCard"));
    coalesceTimer_ = new QTimer(this);
    coalesceTimer_->setSingleShot(true);
    coalesceTimer_->setInterval(16);
    connect(coalesceTimer_, &QTimer::timeout, this, &PerimeterRingCard::applyPending);
    buildLayout();
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this](const QString&) {
            // Nothing is lost by skipping this while inactive: applyPending() leaves rowsDirty_
            // set when it hides the card, so the next activation formats every row afresh.
            if (!toolActive_)
                return;
            // A unit change alters text but not the set of rows, so the buttons are kept and only
            // relabelled.
            updateRowTexts();
            tooltipText_.clear(); // forces the tooltip to take the new text
            updateTooltip();
        });
    finishBuild();
}

void PerimeterRingCard::buildLayout()
{
    setFixedWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(8);
    titleLabel_ = new QLabel(Lang::tr("measurement_perimeter_title"), this);
    layout->addWidget(titleLabel_);
    rowsContainer_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rowsContainer_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    rowsContainer_->setVisible(false);
    layout->addWidget(rowsContainer_);

    editorPanel_ = new QWidget(this);
    auto* grid = new QGridLayout(editorPanel_);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // Builds a label that doubles as a drag handle: the installed filter sends its mouse events to
    // eventFilter(). WA_Hover makes Qt repaint it on enter and leave, which the :hover rule in
    // applyTheme() relies on.
    const auto makeLabel = [this](const char* key) {
        auto* label = new QLabel(QStringLiteral("↔ ") + Lang::tr(key), editorPanel_);
        label->setCursor(Qt::SizeHorCursor);
        label->setToolTip(Lang::tr("perimeter_ring_scrub_tip"));
        label->setAttribute(Qt::WA_Hover);
        label->installEventFilter(this);
        return label;
    };
    const auto makeSpin = [this](double low, double high, const QString& suffix) {
        auto* spin = new QDoubleSpinBox(editorPanel_);
        spin->setDecimals(1);
        spin->setSingleStep(1.0);
        // Without this, typing 120 would publish edits for 1, 12 and 120. Now valueChanged waits
        // for Enter, loss of focus or a step.
        spin->setKeyboardTracking(false);
        spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        spin->setRange(low, high);
        spin->setSuffix(suffix);
        return spin;
    };
    heightLabel_ = makeLabel("perimeter_ring_height");
    sagittalLabel_ = makeLabel("perimeter_ring_sagittal");
    coronalLabel_ = makeLabel("perimeter_ring_coronal");
    heightSpin_ = makeSpin(0, 2000, QStringLiteral(" mm"));
    sagittalSpin_ = makeSpin(-60, 60, QStringLiteral("°"));
    coronalSpin_ = makeSpin(-60, 60, QStringLiteral("°"));
    grid->addWidget(heightLabel_, 0, 0);
    grid->addWidget(heightSpin_, 0, 1);
    grid->addWidget(sagittalLabel_, 1, 0);
    grid->addWidget(sagittalSpin_, 1, 1);
    grid->addWidget(coronalLabel_, 2, 0);
    grid->addWidget(coronalSpin_, 2, 1);
    auto* buttons = new QHBoxLayout;
    levelButton_ = new QPushButton(Lang::tr("perimeter_ring_level"), editorPanel_);
    deleteButton_ = new QPushButton(Lang::tr("perimeter_ring_delete"), editorPanel_);
    for (QPushButton* button : {levelButton_, deleteButton_}) {
        button->setCursor(Qt::PointingHandCursor);
        // A click on these buttons leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, 3, 0, 1, 2);
    editorPanel_->setVisible(false);
    layout->addWidget(editorPanel_);

    hintLabel_ = new QLabel(Lang::tr("perimeter_ring_hint_empty"), this);
    hintLabel_->setWordWrap(true);
    hintLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hintLabel_);
    addDropShadow();

    // These three handlers see only the user's typing and stepping, because updateEditor() and the
    // scrub code block signals around setValue(). The false marks a finished edit, not a live one.
    connect(heightSpin_, &QDoubleSpinBox::valueChanged, this,
        [this](double value) { publishEdit(kFieldHeight, value, false); });
    connect(sagittalSpin_, &QDoubleSpinBox::valueChanged, this,
        [this](double value) { publishEdit(kFieldSagittal, value, false); });
    connect(coronalSpin_, &QDoubleSpinBox::valueChanged, this,
        [this](double value) { publishEdit(kFieldCoronal, value, false); });
    connect(levelButton_, &QPushButton::clicked, this, [this] {
        if (!eventBus())
            return;
        // Both tilts travel in one event, so levelling is a single request. The height flag is not
        // set here, which leaves the height out of it.
        PerimeterRingEditRequestedEvent e;
        e.ringId = selectedRingId_;
        e.sagittalTilt = 0;
        e.hasSagittalTilt = true;
        e.coronalTilt = 0;
        e.hasCoronalTilt = true;
        eventBus()->publish(e);
    });
    // Only asks for the deletion; the row stays until an update arrives without the ring.
    connect(deleteButton_, &QPushButton::clicked, this, [this] {
        if (eventBus())
            eventBus()->publish(PerimeterRingDeleteRequestedEvent {selectedRingId_});
    });
}

void PerimeterRingCard::registerEvents(EventBus& bus)
{
    // The handlers capture `this`, so each subscription id is handed to the list that
    // subscribeOn() supplies instead of being dropped.
    subscribeOn(bus, [this](EventBus& b, std::vector<std::uint64_t>& ids) {
        ids.push_back(b.subscribe<PerimeterRingsUpdatedEvent>(
            [this](PerimeterRingsUpdatedEvent& e) { onRingsUpdated(e); }));
        ids.push_back(
            b.subscribe<PerimeterRingPointerEvent>([this](PerimeterRingPointerEvent& e) { onPointer(e); }));
    });
}

void PerimeterRingCard::applyTheme()
{
    const bool dark = isDarkTheme();
    const auto pick = [dark](const char* darkValue, const char* lightValue) {
        return QString::fromUtf8(dark ? darkValue : lightValue);
    };
    setLabelStyle(titleLabel_,
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;"),
        titleColour());
    const QString scrubStyle
        = QStringLiteral("QLabel { color: %1; font-size: 11px; background: transparent; border-radius: 4px; "
                         "padding: 3px 4px; }QLabel:hover { background: %2; color: %3; }")
              .arg(pick("#cbd5e1", "#334155"), pick("rgba(34,197,94,40)", "rgba(34,197,94,30)"),
                  pick("#e2e8f0", "#0f172a"));
    for (QLabel* label : {heightLabel_, sagittalLabel_, coronalLabel_})
        label->setStyleSheet(scrubStyle);
    const QString fieldBackground = pick("rgba(15,23,42,200)", "rgba(255,255,255,230)");
    const QString fieldBorder = pick("rgba(148,163,184,110)", "rgba(100,116,139,110)");
    const QString spinStyle
        = QStringLiteral("QDoubleSpinBox { color: %1; background: %2; border: 1px solid %3; "
                         "border-radius: 5px; padding: 2px 4px; font-size: 12px; "
                         "font-weight: 600; }")
              .arg(pick("#e2e8f0", "#0f172a"), fieldBackground, fieldBorder);
    for (QDoubleSpinBox* spin : {heightSpin_, sagittalSpin_, coronalSpin_})
        spin->setStyleSheet(spinStyle);
    const QString buttonStyle
        = QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                         "border-radius: 6px; padding: 4px 8px; font-size: 11px; "
                         "font-weight: 600; }QPushButton:hover { border-color: %1; }")
              .arg(pick("#cbd5e1", "#334155"), fieldBackground, fieldBorder);
    levelButton_->setStyleSheet(buttonStyle);
    deleteButton_->setStyleSheet(buttonStyle);
    setLabelStyle(hintLabel_,
        QStringLiteral("color: %1; font-size: 10px; font-style: italic; background: transparent;"),
        mutedColour());
    // Row buttons get their style sheet when they are created, so a theme change needs a rebuild.
    // While the tool is inactive the flag alone is enough.
    rowsDirty_ = true;
    if (toolActive_)
        scheduleApply();
}

// ---- bus input -----------------------------------------------------------------------

void PerimeterRingCard::onRingsUpdated(const PerimeterRingsUpdatedEvent& e)
{
    // Decides between rebuilding the buttons and relabelling them. A changed count, selection,
    // active state or id order needs a rebuild: ids 1, 2 becoming 2, 1 counts as a change, while a
    // new perimeter for ring 1 does not. The comparison has to run before the members are
    // overwritten below.
    bool sameStructure = e.rings.size() == rings_.size() && e.selectedRingId == selectedRingId_
        && e.toolActive == toolActive_;
    // The size test above comes first and stops the loop when it fails, so e.rings[i] stays in
    // range.
    for (std::size_t i = 0; sameStructure && i < rings_.size(); ++i)
        sameStructure = rings_[i].id == e.rings[i].id;
    rings_ = e.rings;
    selectedRingId_ = e.selectedRingId;
    toolActive_ = e.toolActive;
    if (!sameStructure)
        rowsDirty_ = true;
    editorDirty_ = true;
    tooltipDirty_ = true;
    // Hiding does not wait for the timer. Stopping it first keeps an already scheduled apply from
    // running a second time.
    if (!toolActive_) {
        coalesceTimer_->stop();
        applyPending();
    } else {
        scheduleApply();
    }
}

void PerimeterRingCard::onPointer(const PerimeterRingPointerEvent& e)
{
    // Phases 0, 2 and 3 start or move the hover, 1 and 4 end it, and other values leave it as it
    // is. The ring id and position survive the end of a hover; hoverActive_ alone decides whether
    // they count.
    if (e.phase == 0 || e.phase == 2 || e.phase == 3) {
        hoverActive_ = true;
        hoverRingId_ = e.ringId;
        hoverPart_ = e.partId;
        hoverX_ = e.x;
        hoverY_ = e.y;
    } else if (e.phase == 1 || e.phase == 4) {
        hoverActive_ = false;
    }
    tooltipDirty_ = true;
    scheduleApply();
}

void PerimeterRingCard::scheduleApply()
{
    // A running timer is not restarted, otherwise a steady stream of pointer events would keep
    // postponing the refresh. Events at 0, 5 and 10 ms lead to one apply at about 16 ms.
    if (!coalesceTimer_->isActive())
        coalesceTimer_->start();
}

void PerimeterRingCard::applyPending()
{
    if (!toolActive_) {
        // Clearing the hover first makes updateTooltip() take its hiding branch, so no tooltip
        // outlives the card.
        hoverActive_ = false;
        updateTooltip();
        if (!isHidden())
            hide();
        // Forces fresh rows on the next activation, which also picks up a unit changed in the
        // meantime.
        rowsDirty_ = true;
        return;
    }
    bool changed = false;
    // Rows are rebuilt before their texts are refreshed, because updateRowTexts() pairs buttons
    // and rings by index.
    if (rowsDirty_) {
        rebuildRows();
        rowsDirty_ = false;
        changed = true;
    }
    if (editorDirty_) {
        updateRowTexts();
        // The call stands left of the || so that it runs even when `changed` is already true; the
        // other way round the editor would be skipped after a rebuild.
        changed = updateEditor() || changed;
        editorDirty_ = false;
    }
    if (tooltipDirty_) {
        updateTooltip();
        tooltipDirty_ = false;
    }
    // A card that was hidden is always fitted and placed after show(). A visible one is left alone
    // if only texts or values changed.
    if (isHidden()) {
        show();
    } else if (!changed) {
        return;
    }
    fitToContents();
    placeInCorner();
    raise();
}

// ---- rows and editor ---------------------------------------------------------------------

QString PerimeterRingCard::ringRowText(const PerimeterRingInfo& ring) const
{
    return ringName(ring.number) + QStringLiteral("   ")
        + (ring.hasPerimeter ? ortivex::measure::mm(ring.perimeter) : kNoPerimeter);
}

const PerimeterRingInfo* PerimeterRingCard::findRing(int id) const
{
    // The pointer refers into rings_ and is valid only until the next update replaces that vector.
    // An id with no ring gives null, which callers read as "nothing selected" or "nothing
    // hovered".
    auto it
        = std::find_if(rings_.begin(), rings_.end(), [id](const PerimeterRingInfo& r) { return r.id == id; });
    return it != rings_.end() ? &*it : nullptr;
}

void PerimeterRingCard::rebuildRows()
{
    for (QPushButton* button : rowButtons_) {
        rowsLayout_->removeWidget(button);
        // Deletion waits for the event loop, so a button whose clicked handler is still running is
        // not destroyed under it.
        button->deleteLater();
    }
    rowButtons_.clear();
    const bool dark = isDarkTheme();
    const QString rowStyle
        = QStringLiteral(
            "QPushButton { text-align: left; padding: 5px 8px; border-radius: 6px; font-size: 12px; "
            "font-weight: 600; color: %1; background: transparent; border: 1px solid %2; }"
            "QPushButton:checked { background: %3; border-color: %4; }")
              .arg(dark ? "#e2e8f0" : "#0f172a", dark ? "rgba(148,163,184,70)" : "rgba(100,116,139,70)",
                  dark ? "rgba(34,197,94,45)" : "rgba(34,197,94,35)", "rgba(34,197,94,200)");
    for (const PerimeterRingInfo& ring : rings_) {
        auto* button = new QPushButton(ringRowText(ring), rowsContainer_);
        button->setCheckable(true);
        button->setChecked(ring.id == selectedRingId_);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(rowStyle);
        // The id is copied because `ring` refers into rings_, which later updates replace.
        const int id = ring.id;
        // Qt has already toggled a checkable button when clicked fires. Clicking the selected row
        // would thus uncheck it; the handler restores the known selection before sending the
        // request.
        connect(button, &QPushButton::clicked, this, [this, id, button] {
            button->setChecked(id == selectedRingId_); // the tool's answer decides
            if (eventBus())
                eventBus()->publish(PerimeterRingSelectRequestedEvent {id});
        });
        rowsLayout_->addWidget(button);
        rowButtons_.push_back(button);
    }
    rowsContainer_->setVisible(!rings_.empty());
}

void PerimeterRingCard::updateRowTexts()
{
    // Both bounds are checked, since rings_ may have changed length before the buttons are
    // rebuilt. Equal texts are skipped to spare needless layout and repaint work.
    for (std::size_t i = 0; i < rowButtons_.size() && i < rings_.size(); ++i) {
        const QString text = ringRowText(rings_[i]);
        if (rowButtons_[i]->text() != text)
            rowButtons_[i]->setText(text);
    }
}

// Returns whether the panel appeared or disappeared, which tells applyPending() to refit the card.
// The hint needs no report of its own: it changes when the ring list becomes empty or stops being
// so, and that already triggers a rebuild.
bool PerimeterRingCard::updateEditor()
{
    const PerimeterRingInfo* selected = findRing(selectedRingId_);
    // isHidden() reads the panel's own state; isVisible() would also be false whenever the card
    // itself is not shown.
    const bool wasVisible = !editorPanel_->isHidden();
    editorPanel_->setVisible(selected != nullptr);
    const QString hint = Lang::tr(rings_.empty() ? "perimeter_ring_hint_empty" : "perimeter_ring_hint_usage");
    if (hintLabel_->text() != hint)
        hintLabel_->setText(hint);
    if (selected) {
        // Leaves a box alone while the user types in it or scrubs it, so incoming updates don't
        // overwrite the input. Differences under 0.05, half the displayed step, are ignored too:
        // with 12.3 shown, 12.34 changes nothing and 12.36 loads as 12.4.
        const auto load = [this](QDoubleSpinBox* spin, double value) {
            if (spin->hasFocus() || (scrubbing_ && scrubSpinBox_ == spin)
                || std::abs(spin->value() - value) < 0.05)
                return;
            // Without the blocker valueChanged would send the tool's own value back to it as a new
            // edit.
            const QSignalBlocker blocker(spin);
            spin->setValue(value);
        };
        load(heightSpin_, selected->height);
        load(sagittalSpin_, selected->sagittalTilt);
        load(coronalSpin_, selected->coronalTilt);
    }
    return wasVisible != (selected != nullptr);
}

void PerimeterRingCard::updateTooltip()
{
    // The parent may be something other than a VtkWidget. The tooltip state is then still tracked,
    // but nothing is drawn.
    auto* viewport = qobject_cast<VtkWidget*>(parentWidget());
    const PerimeterRingInfo* ring = findRing(hoverRingId_);
    // A hovered ring that has been deleted gives null here, so its tooltip is taken down below.
    if (hoverActive_ && toolActive_ && ring) {
        QStringList lines;
        lines << QStringLiteral("<b>%1</b> — %2")
                     .arg(ringName(ring->number),
                         ring->hasPerimeter ? ortivex::measure::mm(ring->perimeter)
                                            : Lang::tr("perimeter_ring_no_contour"));
        lines << QStringLiteral("%1: %2").arg(
            Lang::tr("perimeter_ring_height"), ortivex::measure::mm(ring->height));
        lines << QStringLiteral("%1: %2 &nbsp; %3: %4")
                     .arg(Lang::tr("perimeter_ring_sagittal"), signedTilt(ring->sagittalTilt),
                         Lang::tr("perimeter_ring_coronal"), signedTilt(ring->coronalTilt));
        if (ring->hasPerimeter) {
            for (const PerimeterRingInfo& other : rings_) {
                if (other.id == ring->id || !other.hasPerimeter)
                    continue;
                // Hovered ring minus the other one: 820 against 800 gives +20. Rings without a
                // perimeter are left out, as there is nothing to subtract.
                const double difference = ring->perimeter - other.perimeter;
                const QString text
                    = (difference > 0 ? QStringLiteral("+") : QString()) + ortivex::measure::mm(difference);
                lines << Lang::tr("perimeter_ring_delta_fmt").arg(other.number).arg(text);
            }
        }
        const char* hintKey = hoverPart_ == 1 ? "perimeter_ring_hint_sagittal"
            : hoverPart_ == 2                 ? "perimeter_ring_hint_coronal"
                                              : "perimeter_ring_hint_body";
        lines << QStringLiteral("<i>%1</i>").arg(Lang::tr(hintKey));
        const QString text = lines.join(QStringLiteral("<br>"));
        // Pointer positions are divided by the device pixel ratio to get the widget's logical
        // pixels: 300 at a ratio of 1.5 becomes 200.
        double ratio = viewport ? viewport->devicePixelRatioF() : 1.0;
        // Written as a negation so that NaN is caught along with zero and negative ratios.
        if (!(ratio > 0))
            ratio = 1.0;
        const int x = static_cast<int>(hoverX_ / ratio);
        const int y = static_cast<int>(hoverY_ / ratio);
        // Redraws only for new text or a move of more than one pixel from where the tooltip was
        // last drawn. From x = 200, 201 is ignored and 202 is followed; since the stored position
        // changes only on a redraw, slow drift still adds up.
        if (!tooltipShown_ || text != tooltipText_ || std::abs(x - tooltipX_) > 1
            || std::abs(y - tooltipY_) > 1) {
            if (viewport)
                viewport->showHeadSlicerHoverTooltip(true, text, x, y);
            tooltipShown_ = true;
            tooltipText_ = text;
            tooltipX_ = x;
            tooltipY_ = y;
        }
        return;
    }
    // The hide call is sent once per shown tooltip, not on every refresh without a hover.
    if (tooltipShown_) {
        if (viewport)
            viewport->showHeadSlicerHoverTooltip(false, QString(), 0, 0);
        tooltipShown_ = false;
    }
}

// ---- requests ------------------------------------------------------------------------------

QDoubleSpinBox* PerimeterRingCard::spinForField(int field) const
{
    return field == kFieldHeight ? heightSpin_ : field == kFieldSagittal ? sagittalSpin_ : coronalSpin_;
}

// Sends one field of the selected ring and sets only that field's flag, so the receiver can tell
// which value is meant. `live` is true during a drag and false for a finished edit.
void PerimeterRingCard::publishEdit(int field, double value, bool live)
{
    if (!eventBus())
        return;
    PerimeterRingEditRequestedEvent e;
    e.ringId = selectedRingId_;
    e.live = live;
    if (field == kFieldHeight) {
        e.height = value;
        e.hasHeight = true;
    } else if (field == kFieldSagittal) {
        e.sagittalTilt = value;
        e.hasSagittalTilt = true;
    } else {
        e.coronalTilt = value;
        e.hasCoronalTilt = true;
    }
    eventBus()->publish(e);
}

bool PerimeterRingCard::eventFilter(QObject* watched, QEvent* event)
{
    const int field = watched == heightLabel_ ? kFieldHeight
        : watched == sagittalLabel_           ? kFieldSagittal
        : watched == coronalLabel_            ? kFieldCoronal
                                              : -1;
    if (field < 0)
        return MeasurementCard::eventFilter(watched, event);
    auto* label = static_cast<QLabel*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With no selected ring there is nothing to scrub, so the press goes on to the base class.
        if (mouse->button() != Qt::LeftButton || !findRing(selectedRingId_))
            break;
        scrubbing_ = true;
        scrubField_ = field;
        scrubSpinBox_ = spinForField(field);
        // Each move is computed from this start value and position rather than from the previous
        // move, so rounding errors do not build up.
        scrubStartValue_ = scrubSpinBox_->value();
        // Global coordinates keep the drag steady even if the card is moved or resized under the
        // pointer.
        scrubStartX_ = mouse->globalPosition().x();
        // updateEditor() skips a focused box, so keeping the focus would shut out the tool's
        // values after the drag.
        scrubSpinBox_->clearFocus();
        label->grabMouse();
        return true;
    }
    case QEvent::MouseMove: {
        // Moves also arrive without a drag in progress; those are left to the base class.
        if (!scrubbing_ || scrubField_ != field)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Change per pixel. Dragging 40 pixels right adds 10 to the height, 2 with Shift or 50
        // with Ctrl; both keys together cancel out to 10.
        double rate = field == kFieldHeight ? 0.25 : 0.2;
        if (mouse->modifiers() & Qt::ShiftModifier)
            rate *= 0.2;
        if (mouse->modifiers() & Qt::ControlModifier)
            rate *= 5.0;
        // Rounds to the one decimal the box shows: from 100, 13 pixels give 103.25, which becomes
        // 103.3.
        double value
            = std::round((scrubStartValue_ + (mouse->globalPosition().x() - scrubStartX_) * rate) * 10.0)
            / 10.0;
        value = std::clamp(value, scrubSpinBox_->minimum(), scrubSpinBox_->maximum());
        // Several pixels can round to the same value, so an edit goes out only when the value
        // really changes.
        if (std::abs(value - scrubSpinBox_->value()) >= 1e-9) {
            {
                // Otherwise valueChanged would publish this step as a finished edit. The inner
                // block ends the blocking before the live edit is sent.
                const QSignalBlocker blocker(scrubSpinBox_);
                scrubSpinBox_->setValue(value);
            }
            publishEdit(field, value, true);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!scrubbing_ || scrubField_ != field)
            break;
        label->releaseMouse();
        // Cleared before publishing so that an update arriving in response may load the box again.
        // The closing edit is sent even if the pointer never moved.
        scrubbing_ = false;
        publishEdit(field, scrubSpinBox_->value(), false);
        return true;
    }
    default:
        break;
    }
    return MeasurementCard::eventFilter(watched, event);
}

QString PerimeterRingCard::rowText(int index) const
{
    // at() throws std::out_of_range for a bad index, and a negative one becomes huge in the cast
    // and throws as well.
    return rowButtons_.at(static_cast<std::size_t>(index))->text();
}
bool PerimeterRingCard::rowChecked(int index) const
{
    return rowButtons_.at(static_cast<std::size_t>(index))->isChecked();
}
bool PerimeterRingCard::editorVisible() const
{
    // True for an open editor even while the card itself is hidden.
    return !editorPanel_->isHidden();
}
QString PerimeterRingCard::hintText() const
{
    return hintLabel_->text();
}
