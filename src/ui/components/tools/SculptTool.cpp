/*
 * Drives the sculpt panel: user edits leave as signals that carry the active brush's index, and
 * the controller's answers are written back with the controls' signals blocked, so that loading a
 * brush is not taken for an edit. Choosing a row makes that brush active and requests its
 * settings, which arrive through setBrushSettings and are accepted only for the active brush. The
 * stroke history follows bus events rather than button presses; the panel subscribes to them when
 * it is first shown with a bus present. Changes that alter the panel's height end in relayout,
 * which the size overrides at the end answer.
 */
#include "ui/components/tools/SculptTool.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/MeshEditingEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/SculptFalloffCanvas.h"

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Also the highest type index: types are clamped to 0..2, in the order of the words in typeWord.
constexpr int kSmoothType = 2;
constexpr double kSmoothStrengthMm = 5.0; ///< strength a Smooth brush starts with
constexpr double kMinGap = 0.01;          ///< x1 and x2 stay at least this far apart
// Keeps binary rounding from deciding a comparison of two-decimal values that lie exactly kMinGap
// apart.
constexpr double kTolerance = 1e-9;       ///< box values carry two decimals

const QString kEmphasis = QStringLiteral("font-weight:700; color:#0369a1;");
const QString kMuted = QStringLiteral("color:#94a3b8;");
const QString kLabelStyle = QStringLiteral("QLabel { color: #475569; font-size: 12px; }");
const QString kStrengthEmphasis =
    QStringLiteral("QLabel { color: #0369a1; font-size: 12px; font-weight: 700; }");

/// Slider position for a box value: nearest integer, halves away from zero.
int toSlider(double value, double scale)
{
    // Truncation would lose a step: 0.29 * 100 is slightly below 29 in binary and would become 28.
    return static_cast<int>(std::lround(value * scale));
}

} // namespace

SculptTool::SculptTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
    // Delayed because a signal emitted inside the constructor would come before the owner can
    // connect to it. With this as the timer's context, the call is dropped if the panel is
    // destroyed first.
    QTimer::singleShot(100, this, [this] { Q_EMIT requestBrushSettings(0); });
}

SculptTool::~SculptTool()
{
    // The handlers capture this, so they must be gone before the panel is. The bus is held weakly;
    // if it has already been destroyed there is nothing to unsubscribe from.
    if (const auto bus = subscribedBus_.lock()) {
        bus->unsubscribe(subscriptionId_);
        bus->unsubscribe(historySubscriptionId_);
    }
    // A widget takes itself out of its parent when deleted, so these rows are not deleted a second
    // time by the base class even if they have a parent.
    delete colourRow_;
    delete transitionRow_;
    delete passesRow_;
}

void SculptTool::setupConnections()
{
    connect(modeTabs_, &QTabBar::currentChanged, this, &SculptTool::onModeTabChanged);
    connect(regionClearButton_, &QPushButton::clicked, this, &SculptTool::regionClearRequested);
    connect(regionConfirmButton_, &QPushButton::clicked, this, &SculptTool::regionConfirmRequested);
    connect(addButton_, &QToolButton::clicked, this, &SculptTool::addBrushRequested);
    // Only asks for the removal; the row stays until removeBrushItem is called. Without a current
    // row the index would be -1, so nothing is sent.
    connect(removeButton_, &QToolButton::clicked, this, [this] {
        if (brushList_->currentRow() >= 0)
            Q_EMIT removeBrushRequested(brushList_->currentRow());
    });
    connect(brushList_, &QListWidget::currentRowChanged, this, &SculptTool::onCurrentRowChanged);
    connect(brushList_, &QListWidget::itemDoubleClicked, this, &SculptTool::onRowDoubleClicked);
    connect(typeTabs_, &QTabBar::currentChanged, this, &SculptTool::onTypeTabChanged);
    // The box emits nothing itself. A change in it moves the slider, whose handler writes the same
    // number back (no change, so the loop ends) and sends sculptSizeChanged once.
    connect(sizeBox_, &QSpinBox::valueChanged, sizeSlider_, &QSlider::setValue);
    connect(sizeSlider_, &QSlider::valueChanged, this, [this](int value) {
        sizeBox_->setValue(value);
        Q_EMIT sculptSizeChanged(activeBrushIndex_, value);
    });
    connect(strengthSlider_, &QSlider::valueChanged, this, &SculptTool::onStrengthSlider);
    connect(strengthBox_, &QDoubleSpinBox::valueChanged, this, &SculptTool::onStrengthBox);
    connect(undoButton_, &QPushButton::clicked, this, &SculptTool::undoLastStroke);
    connect(historyClearButton_, &QPushButton::clicked, this, &SculptTool::clearHistory);
    // Ties a section's body to its toggle button. The inner lambda copies both pointers, because
    // this helper is gone once the function returns.
    const auto section = [this](QToolButton* toggle, QWidget* body) {
        connect(toggle, &QToolButton::toggled, this, [this, toggle, body](bool open) {
            body->setVisible(open);
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            relayout();
        });
    };
    section(historyToggle_, historyList_);
    section(falloffToggle_, falloffGroup_);
    section(tipsToggle_, tipsLabel_);
    connectFalloff();
    connect(applyButton_, &QPushButton::clicked, this, &SculptTool::applySculptRequested);
    connect(pickColourButton_, &QPushButton::clicked, this, &SculptTool::pickColour);
    connect(transitionBox_, &QDoubleSpinBox::valueChanged, this,
            [this](double value) { Q_EMIT transitionMultiplierChanged(activeBrushIndex_, value); });
    connect(passesBox_, &QSpinBox::valueChanged, this,
            [this](int value) { Q_EMIT smoothingPassesChanged(activeBrushIndex_, value); });
}

void SculptTool::connectFalloff()
{
    for (int i = 0; i < 3; ++i) {
        // The box is not blocked here, so its handler below runs the rule.
        connect(falloffSliders_[i], &QSlider::valueChanged, this,
                [this, i](int value) { falloffBoxes_[i]->setValue(value / 100.0); });
        // Slider and box edits both end here, so the x1/x2 rule and the outgoing signal have a
        // single path.
        connect(falloffBoxes_[i], &QDoubleSpinBox::valueChanged, this,
                [this, i](double value) { onFalloffBox(i, value); });
    }
}

// ---- operations called by the controller -------------------------------------

void SculptTool::setBrushSettings(int brushIndex, int type, int size, const QColor& color, int smoothingPasses,
    double strength, float transitionMultiplier, double x1, double x2, double k)
{
    // Drops a late answer: settings for brush 0 that arrive after row 2 was chosen must not
    // overwrite what is shown for brush 2.
    if (brushIndex != activeBrushIndex_)
        return;
    // Unblocked, these writes would go back out as edits, and a changed type tab would run
    // onTypeTabChanged, which replaces the strength. Because the usual slider and box links are
    // silent too, both halves of each pair are set below.
    const QSignalBlocker b1(typeTabs_), b2(sizeSlider_), b3(sizeBox_), b4(strengthSlider_), b5(strengthBox_),
        b6(transitionBox_), b7(passesBox_), b8(falloffSliders_[0]), b9(falloffSliders_[1]),
        b10(falloffSliders_[2]), b11(falloffBoxes_[0]), b12(falloffBoxes_[1]), b13(falloffBoxes_[2]);
    const int clampedType = std::clamp(type, 0, kSmoothType);
    if (typeTabs_->currentIndex() != clampedType)
        typeTabs_->setCurrentIndex(clampedType);
    sizeSlider_->setValue(size);
    sizeBox_->setValue(size);
    strengthSlider_->setValue(toSlider(strength, 10.0));
    strengthBox_->setValue(strength);
    brushColor_ = color;
    showSwatch();
    transitionBox_->setValue(transitionMultiplier);
    passesBox_->setValue(smoothingPasses);
    const double values[3] = {x1, x2, k};
    for (int i = 0; i < 3; ++i) {
        falloffSliders_[i]->setValue(toSlider(values[i], 100.0));
        falloffBoxes_[i]->setValue(values[i]);
    }
    // Read back from the boxes, so the curve uses the values after their rounding and limits, as
    // it does after a user edit. Nothing is emitted.
    canvas_->x1 = falloffBoxes_[0]->value();
    canvas_->x2 = falloffBoxes_[1]->value();
    canvas_->k = falloffBoxes_[2]->value();
    canvas_->update();
    // Keeps the type after clamping (7 is stored as 2) and the other values as received, not as
    // the controls rounded them.
    shown_ = BrushSettings {
        brushIndex, clampedType, size, color, smoothingPasses, strength, transitionMultiplier, x1, x2, k};
}

void SculptTool::addBrushItem(int brushIndex, const QString&, const QColor& color)
{
    // A new row starts with the word for type 0 and a number counted from 1. The name argument is
    // not used; the text changes once refreshActiveBrushItem runs for this row.
    auto* item = new QListWidgetItem(Lang::tr("sculpt_brush_item_fmt").arg(brushIndex + 1).arg(typeWord(0)));
    item->setForeground(color);
    brushList_->addItem(item);
    // The last remaining brush cannot be removed with the button.
    removeButton_->setEnabled(brushList_->count() > 1);
    updateBrushListHeight();
}

void SculptTool::removeBrushItem(int brushIndex)
{
    if (brushIndex < 0 || brushIndex >= brushList_->count())
        return;
    // Qt reports the current row's move before the row is gone (with the old
    // numbering), so the removal runs quietly and the active row is settled
    // below with the new numbering.
    const bool removedActive = brushIndex == activeBrushIndex_;
    {
        const QSignalBlocker block(brushList_);
        delete brushList_->takeItem(brushIndex);
    }
    const QString separator = QStringLiteral(" - ");
    // Rows after the removed one need new numbers. The type word is taken from the old text, as
    // the piece after the first separator, so the list's format must keep " - " between number and
    // word; a text without it is left unchanged.
    for (int i = 0; i < brushList_->count(); ++i) {
        QListWidgetItem* item = brushList_->item(i);
        const QStringList parts = item->text().split(separator);
        if (parts.size() >= 2)
            item->setText(Lang::tr("sculpt_brush_item_fmt").arg(i + 1).arg(parts.at(1)));
    }
    const int count = brushList_->count();
    removeButton_->setEnabled(count >= 2);
    if (count > 0) {
        // Takes the row Qt moved to, or row 0 when the active index no longer exists. With row 2
        // of 4 active, removing row 0 leaves 3 rows with row 1 current, which is the same brush
        // under its new number.
        const int row = activeBrushIndex_ >= count ? 0 : std::max(brushList_->currentRow(), 0);
        if (brushList_->currentRow() != row) {
            const QSignalBlocker block(brushList_);
            brushList_->setCurrentRow(row);
        }
        // The row number alone is not enough: after the active brush is removed, another brush can
        // sit at the same index, and its settings still have to be requested.
        if (removedActive || row != activeBrushIndex_)
            onCurrentRowChanged(row);
    }
    updateBrushListHeight();
}

void SculptTool::selectBrushRow(int row)
{
    // An index outside the list is ignored. A valid one is set with signals on, so it has the same
    // effects as a click on the row.
    if (row >= 0 && row < brushList_->count())
        brushList_->setCurrentRow(row);
}

void SculptTool::setModeSwitchVisible(bool visible)
{
    modeContainer_->setVisible(visible);
    if (visible)
        return;
    {
        // Returns to paint mode without emitting paintModeActivated. The blocked signal also skips
        // onModeTabChanged, so the two sections are switched by hand below.
        const QSignalBlocker block(modeTabs_);
        modeTabs_->setCurrentIndex(0);
    }
    regionGroup_->hide();
    paintSection_->show();
    relayout();
}

bool SculptTool::isModeSwitchVisible() const
{
    // Tests the container's own hidden flag; isVisible() would also be false whenever the panel or
    // a parent is not on screen.
    return !modeContainer_->isHidden();
}

QList<SculptTool::BrushItem> SculptTool::items() const
{
    QList<BrushItem> out;
    for (int i = 0; i < brushList_->count(); ++i) {
        // The row's text colour is the list's only record of a brush's colour, so it is read from
        // there.
        const QColor colour = brushList_->item(i)->foreground().color();
        out.append(BrushItem {i, colour.name(), colour});
    }
    return out;
}

int SculptTool::selectedIndex() const
{
    return brushList_->currentRow();
}

QStringList SculptTool::historyRows() const
{
    QStringList rows;
    for (int i = 0; i < historyList_->count(); ++i)
        rows.append(historyList_->item(i)->text());
    return rows;
}

// ---- user changes ---------------------------------------------------------------

void SculptTool::onCurrentRowChanged(int row)
{
    // Qt reports -1 when no row is current; the last active index is then kept.
    if (row < 0)
        return;
    // Must be set before the signals: a receiver may answer at once through setBrushSettings,
    // which compares against this index.
    activeBrushIndex_ = row;
    setFalloffTitle(row);
    Q_EMIT activeBrushChanged(row);
    Q_EMIT requestBrushSettings(row);
}

void SculptTool::onRowDoubleClicked(QListWidgetItem* item)
{
    const int row = brushList_->row(item);
    if (row < 0)
        return;
    // Selecting the row that is already current emits nothing, so the settings are requested
    // directly. In the other case the row change makes the request through onCurrentRowChanged.
    if (row == brushList_->currentRow())
        Q_EMIT requestBrushSettings(row);
    else
        brushList_->setCurrentRow(row);
    falloffToggle_->setChecked(true);
    setFalloffTitle(row);
}

void SculptTool::onTypeTabChanged(int type)
{
    Q_EMIT sculptTypeChanged(activeBrushIndex_, type);
    updateStageHint();
    // A type change resets the strength: Smooth starts at 5.0 mm (slider 50, as the slider counts
    // tenths), the other types at 0.
    const int target = type == kSmoothType ? toSlider(kSmoothStrengthMm, 10.0) : 0;
    // Both controls are set silently and one signal is sent by hand, after the type signal. If the
    // slider already stands at the target, no strength signal goes out.
    if (strengthSlider_->value() != target) {
        {
            const QSignalBlocker b1(strengthSlider_), b2(strengthBox_);
            strengthSlider_->setValue(target);
            strengthBox_->setValue(target / 10.0);
        }
        Q_EMIT sculptStrengthChanged(activeBrushIndex_, target / 10.0);
    }
    refreshActiveBrushItem();
}

void SculptTool::onModeTabChanged(int mode)
{
    const bool region = mode == 1;
    regionGroup_->setVisible(region);
    paintSection_->setVisible(!region);
    relayout();
    if (region)
        Q_EMIT regionSelectModeActivated();
    else
        Q_EMIT paintModeActivated();
}

void SculptTool::onStrengthSlider(int value)
{
    // Blocking the partner keeps one edit to one signal. Otherwise the box would answer through
    // onStrengthBox and send the strength again.
    const QSignalBlocker block(strengthBox_);
    strengthBox_->setValue(value / 10.0);
    Q_EMIT sculptStrengthChanged(activeBrushIndex_, value / 10.0);
}

void SculptTool::onStrengthBox(double value)
{
    const QSignalBlocker block(strengthSlider_);
    strengthSlider_->setValue(toSlider(value, 10.0));
    Q_EMIT sculptStrengthChanged(activeBrushIndex_, value);
}

void SculptTool::onFalloffBox(int which, double value)
{
    // If a slider started the change, it already holds this position. If the box did, the slider
    // follows without calling back into the box.
    const QSignalBlocker block(falloffSliders_[which]);
    falloffSliders_[which]->setValue(toSlider(value, 100.0));
    // Keep x1 < x2 by moving the other end, never the one the user holds.
    const auto setQuietly = [this](int i, double v) {
        const QSignalBlocker b1(falloffBoxes_[i]), b2(falloffSliders_[i]);
        falloffBoxes_[i]->setValue(v);
        falloffSliders_[i]->setValue(toSlider(v, 100.0));
    };
    // With x2 at 0.60, entering 0.70 for x1 moves x2 to 0.71. In the other direction, with x1 at
    // 0.40, entering 0.30 for x2 moves x1 to 0.29. k (index 2) takes neither branch.
    if (which == 0 && value >= falloffBoxes_[1]->value() - kMinGap - kTolerance)
        setQuietly(1, std::min(value + kMinGap, 1.0));
    else if (which == 1 && value <= falloffBoxes_[0]->value() + kMinGap + kTolerance)
        setQuietly(0, std::max(value - kMinGap, 0.0));
    applyFalloffValues();
}

void SculptTool::applyFalloffValues()
{
    canvas_->x1 = falloffBoxes_[0]->value();
    canvas_->x2 = falloffBoxes_[1]->value();
    canvas_->k = falloffBoxes_[2]->value();
    canvas_->update();
    // Sent after any correction, so the receiver gets both ends together and not an intermediate
    // pair.
    Q_EMIT parametricFalloffChanged(activeBrushIndex_, canvas_->x1, canvas_->x2, canvas_->k);
}

void SculptTool::pickColour()
{
    const QColor picked = QColorDialog::getColor(brushColor_, this, Lang::tr("sculpt_choose_brush_color"));
    // Cancelling the dialog returns an invalid colour; the brush then keeps its current one.
    if (!picked.isValid())
        return;
    brushColor_ = picked;
    showSwatch();
    Q_EMIT brushColorChanged(activeBrushIndex_, picked.red(), picked.green(), picked.blue());
    refreshActiveBrushItem();
}

// ---- paint history ---------------------------------------------------------------

void SculptTool::onStrokeApplied()
{
    const int type = typeTabs_->currentIndex();
    const QString word = type == kSmoothType ? Lang::tr("toolbar_smooth")
                                             : Lang::tr(type == 1 ? "sculpt_type_carve" : "sculpt_type_raise");
    // The row is finished text, built from the type, size and strength shown when the stroke event
    // arrives. Its number is the row count plus one.
    historyList_->addItem(Lang::tr("sculpt_stroke_item_fmt")
                              .arg(historyList_->count() + 1)
                              .arg(word)
                              .arg(sizeBox_->value())
                              .arg(ortivex::measure::lengthValue(strengthBox_->value(), 1)));
    historyList_->scrollToBottom();
    undoneRows_.clear(); // a new stroke ends what could be redone
    refreshHistoryState();
}

void SculptTool::undoLastStroke()
{
    // Only sends the request. The row leaves the list in onStrokeHistoryMoved, once the event
    // reports that the stroke was undone.
    if (historyList_->count() > 0)
        Q_EMIT undoLastStrokeRequested();
}

void SculptTool::onStrokeHistoryMoved(bool undone)
{
    const int count = historyList_->count();
    if (undone && count > 0) {
        // takeItem hands over ownership, so the row is deleted after its text is saved. Saved
        // texts form a stack: undoing rows 3 and 2 stores them in that order, and the next redo
        // brings back 2 first.
        QListWidgetItem* row = historyList_->takeItem(count - 1);
        undoneRows_.append(row->text());
        delete row;
    } else if (!undone && !undoneRows_.isEmpty()) {
        historyList_->addItem(undoneRows_.takeLast());
        historyList_->scrollToBottom();
    }
    refreshHistoryState();
}

void SculptTool::clearHistory()
{
    historyList_->clear();
    refreshHistoryState();
}

void SculptTool::refreshHistoryState()
{
    const int count = historyList_->count();
    undoButton_->setEnabled(count > 0);
    historyClearButton_->setEnabled(count > 0);
    // The count is captured by value, so the text function does not depend on the list if it is
    // called later. Three rows add " (3)" to the title; an empty history shows the title alone.
    paneltexts::showComposed(historyToggle_, [count] {
        const QString title = Lang::tr("sculpt_history_title");
        return count == 0 ? title : title + QStringLiteral(" (%1)").arg(count);
    });
    updateStageHint();
}

void SculptTool::updateStageHint()
{
    // Smooth shows a single stage. The other types show paint, then shape, with the emphasis
    // moving to the second once the history has a row; the strength label is highlighted in that
    // same state.
    const bool smoothing = typeTabs_->currentIndex() == kSmoothType;
    const bool painted = historyList_->count() > 0;
    if (smoothing) {
        paneltexts::showComposed(stageHint_, [=] {
            return QStringLiteral("<span style='%1'>%2</span>")
                .arg(kEmphasis, Lang::tr("sculpt_stage_smooth"));
        });
    } else {
        paneltexts::showComposed(stageHint_, [=] {
            return QStringLiteral("<span style='%1'>%2</span> &rarr; <span style='%3'>%4</span>")
                .arg(painted ? kMuted : kEmphasis, Lang::tr("sculpt_stage_paint"),
                    painted ? kEmphasis : kMuted, Lang::tr("sculpt_stage_shape"));
        });
    }
    strengthLabel_->setStyleSheet(painted && !smoothing ? kStrengthEmphasis : kLabelStyle);
}

// ---- brush rows and layout -------------------------------------------------------

QString SculptTool::typeWord(int type) const
{
    static const char* const keys[] = {"sculpt_type_raise", "sculpt_type_carve", "sculpt_type_smooth"};
    return Lang::tr(keys[std::clamp(type, 0, kSmoothType)]);
}

void SculptTool::refreshActiveBrushItem()
{
    // Uses the list's current row, with the type tab and brushColor_ as the source, so both must
    // already hold the new values when this is called.
    QListWidgetItem* item = brushList_->currentItem();
    if (!item)
        return;
    item->setText(Lang::tr("sculpt_brush_item_fmt")
                      .arg(brushList_->currentRow() + 1)
                      .arg(typeWord(typeTabs_->currentIndex())));
    item->setForeground(brushColor_);
}

void SculptTool::showSwatch()
{
    colourSwatch_->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; border: 2px solid #333; border-radius: 3px; }")
            .arg(brushColor_.name()));
}

void SculptTool::setFalloffTitle(int row)
{
    paneltexts::showComposed(
        falloffTitle_, [=] { return Lang::tr("sculpt_brush_falloff_fmt").arg(row + 1); });
}

void SculptTool::updateBrushListHeight()
{
    const int count = brushList_->count();
    const int hint = count > 0 ? brushList_->sizeHintForRow(0) : 0;
    const int rowHeight = hint > 0 ? hint : 24;
    // Shows between one and three rows and leaves longer lists to scroll. With 24-pixel rows, five
    // brushes give 3 * 24 + 6 = 78 and an empty list gives 30.
    brushList_->setFixedHeight(std::clamp(count, 1, 3) * rowHeight + 6);
    relayout();
}

void SculptTool::relayout()
{
    const auto settle = [this] {
        if (layout())
            layout()->invalidate();
        updateGeometry();
    };
    settle();
    // Runs once more from the event loop, when layout requests that Qt has queued for the changed
    // children have had a chance to be handled. The timer is dropped if the panel is destroyed.
    QTimer::singleShot(0, this, settle);
}

// ---- Qt overrides ------------------------------------------------------------------

void SculptTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag prevents double subscriptions on later shows. It is set only when a bus was found,
    // so without one the next show tries again.
    if (!subscribed_) {
        if (const auto bus = EventBus::GetInstance()) {
            subscriptionId_ = bus->subscribe<SculptStrokeAppliedEvent>(
                [this](SculptStrokeAppliedEvent&) { onStrokeApplied(); }, EventBus::SubscriptionLifetime::Workspace);
            historySubscriptionId_ = bus->subscribe<SculptStrokeHistoryMovedEvent>(
                [this](SculptStrokeHistoryMovedEvent& e) { onStrokeHistoryMoved(e.undone); },
                EventBus::SubscriptionLifetime::Workspace);
            subscribedBus_ = bus;
            subscribed_ = true;
        }
    }
    // Waits until the show event has been handled, then checks again, because the panel may have
    // been hidden in the meantime. This runs at every show, not just the first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            Q_EMIT sculptActivateRequested();
    });
}

QSize SculptTool::sizeHint() const
{
    if (!content_)
        return QWidget::sizeHint();
    QSize hint = content_->sizeHint();
    QLayout* layout = content_->layout();
    // Wrapped text can need more height at the viewport's real width than the plain hint says, so
    // the larger of the two is used.
    if (scroll_ && layout && layout->hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), layout->heightForWidth(scroll_->viewport()->width())));
    return hint;
}

bool SculptTool::hasHeightForWidth() const
{
    return content_ && content_->layout() && content_->layout()->hasHeightForWidth();
}

int SculptTool::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return QWidget::heightForWidth(width);
    // A width below 1 cannot be laid out and yields 0.
    return width < 1 ? 0 : content_->layout()->heightForWidth(width);
}
