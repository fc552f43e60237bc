/*
 * Builds the strap slot panel and carries edits between its widgets and the tool behind it. User
 * actions leave as signals that name a slot by its list row; the tool's reports come in through
 * the public methods and are written to the widgets without setting off a new edit. The list holds
 * each slot's length and width, while extrusion and rotation stand just in the controls for the
 * current row. Construction has a fixed order: setupUi comes first, because the connections and
 * the group title both use pointers that it sets.
 */
#include "ui/components/tools/StrapSlotTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/tools/ToolPanelWidgets.h"
#include "ui/dialogs/DialogProvider.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
QLabel* makeStrapCaption(const char* key, QWidget* parent)
{
    auto* label = new QLabel(Lang::tr(key), parent);
    label->setWordWrap(true);
    return label;
}
} // namespace

StrapSlotTool::StrapSlotTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
    updatePlacementTitle();
}

StrapSlotTool::~StrapSlotTool() = default;

void StrapSlotTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);

    layout->addWidget(makeCaptionLabel(Lang::tr("splint_tool_subtitle_strap_slot"), this));
    layout->addWidget(makeSectionHeader("ort_splint_strap_step1_place", this));

    modeContainer_ = new QWidget(this);
    modeContainer_->setObjectName(QStringLiteral("strapSlotModeContainer"));
    modeContainer_->setAttribute(Qt::WA_StyledBackground, true);
    modeContainer_->setStyleSheet(QStringLiteral(
        "QWidget#strapSlotModeContainer { background-color: #e2e8f0; border: 1px solid #cbd5e1; "
        "border-radius: "
        "12px; }QTabBar::tab { color: #475569; font-size: 12px; font-weight: 600; min-height: 32px; padding: "
        "0 "
        "12px;    margin: 0; border: none; background: transparent; border-radius: 10px; "
        "}QTabBar::tab:hover:!selected "
        "{ color: #1e293b; background: rgba(255, 255, 255, 0.45); }QTabBar::tab:selected { color: #0f172a; "
        "background: #ffffff; }"));
    auto* modeLayout = new QHBoxLayout(modeContainer_);
    modeLayout->setContentsMargins(2, 2, 2, 2);
    modeLayout->setSpacing(0);
    modeTabs_ = new QTabBar(modeContainer_);
    // Tab order carries meaning: index 0 is Cut and index 1 is Add, and the handlers in
    // setupConnections test for 1. A tab inserted before Add would shift that test.
    modeTabs_->addTab(Lang::tr("strap_slot_mode_cut_tab"));
    modeTabs_->addTab(Lang::tr("strap_slot_mode_add_tab"));
    modeTabs_->setDrawBase(false);
    modeTabs_->setExpanding(true);
    modeTabs_->setUsesScrollButtons(false);
    modeTabs_->setCursor(Qt::PointingHandCursor);
    modeTabs_->setCurrentIndex(0);
    modeTabs_->setToolTip(Lang::tr("strap_slot_mode_tooltip"));
    modeLayout->addWidget(modeTabs_);
    layout->addWidget(modeContainer_);

    addWarning_ = new QLabel(Lang::tr("strap_slot_add_mode_warning"), this);
    addWarning_->setWordWrap(true);
    applyCalloutStyles();
    // Its room is kept while the cut tab hides it: switching tabs moves
    // nothing below it (Apply stays under the pointer).
    QSizePolicy keepRoom = addWarning_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    addWarning_->setSizePolicy(keepRoom);
    addWarning_->hide();
    layout->addWidget(addWarning_);

    placementGroup_ = new QGroupBox(this);
    placementGroup_->setStyleSheet(groupBoxStyle());
    auto* placement = new QVBoxLayout(placementGroup_);
    placement->setContentsMargins(4, 8, 4, 4);
    placement->setSpacing(8);
    addSlotButton_ = makeStyledButton(
        "strap_slot_add_btn", toggleButtonStyle(), "strap_slot_add_tooltip", placementGroup_);
    addSlotButton_->setProperty("tutorialId", QStringLiteral("tutorial.strapSlot.addButton"));
    addSlotButton_->setCheckable(true);
    placement->addWidget(addSlotButton_);
    editModeButton_ = makeStyledButton(
        "strap_slot_edit_mode_btn", toggleButtonStyle(), "strap_slot_edit_mode_tooltip", placementGroup_);
    editModeButton_->setCheckable(true);
    placement->addWidget(editModeButton_);
    // The helper gets the addresses of slotList_ and emptyLabel_, and the next statement already
    // uses the list, so this call must come before anything that touches either pointer.
    QWidget* listHost = makeListWithEmptyLabel(
        &slotList_, &emptyLabel_, Lang::tr("strap_slot_list_empty"), placementGroup_);
    slotList_->setMinimumHeight(80);
    placement->addWidget(listHost);
    removeButton_ = makeStyledButton(
        "strap_slot_remove_btn", secondaryButtonStyle(), "strap_slot_remove_tooltip", placementGroup_);
    placement->addWidget(removeButton_);
    clearAllButton_ = makeStyledButton("strap_slot_clear_all_btn", destructiveButtonStyle(),
        "strap_slot_clear_all_tooltip", placementGroup_);
    placement->addWidget(clearAllButton_);
    layout->addWidget(placementGroup_);

    paramsGroup_ = new QGroupBox(Lang::tr("strap_slot_params_group"), this);
    paramsGroup_->setStyleSheet(groupBoxStyle());
    auto* params = new QVBoxLayout(paramsGroup_);
    params->setContentsMargins(4, 8, 4, 4);
    params->setSpacing(8);
    // One entry per length box. `box` points at the member pointer, so the loop can create each
    // widget and store it in lengthBox_, widthBox_ or extrusionBox_. Limits and start values are
    // millimetres: length starts at 25 within 10 to 50.
    struct BoxRow {
        const char* caption;
        LengthSpinBox** box;
        double min, max, value;
        const char* tooltipKey;
    };
    const BoxRow boxes[] = {
        {"strap_slot_length_label", &lengthBox_, 10.0, 50.0, 25.0, "strap_slot_length_tooltip_fmt"},
        {"strap_slot_width_label", &widthBox_, 2.0, 10.0, 4.0, "strap_slot_width_tooltip_fmt"},
        {"strap_slot_extrusion_label", &extrusionBox_, 10.0, 25.0, 15.0, "strap_slot_extrusion_tooltip_fmt"},
    };
    for (const BoxRow& row : boxes) {
        params->addWidget(makeStrapCaption(row.caption, paramsGroup_));
        *row.box = makeLengthSpinBox(row.min, row.max, 0.5, 1, row.value, paramsGroup_);
        (*row.box)->setRangeToolTipKey(row.tooltipKey);
        params->addWidget(*row.box);
    }
    rotationLabel_ = new QLabel(Lang::tr("strap_slot_rotation_label_fmt").arg(0), paramsGroup_);
    rotationLabel_->setWordWrap(true);
    params->addWidget(rotationLabel_);
    rotationSlider_ = new QSlider(Qt::Horizontal, paramsGroup_);
    rotationSlider_->setRange(-180, 180);
    rotationSlider_->setValue(0);
    rotationSlider_->setToolTip(Lang::tr("strap_slot_rotation_tooltip"));
    params->addWidget(rotationSlider_);
    paramsGroup_->hide();
    advancedToggle_ = makeAdvancedToggle(paramsGroup_, this);
    layout->addWidget(advancedToggle_);
    layout->addWidget(paramsGroup_);

    layout->addWidget(makeSectionHeader("ort_splint_step2_apply", this));
    applyButton_ = makeStyledButton("strap_slot_apply_btn", primaryButtonStyle(), nullptr, this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.strapSlot.applyButton"));
    layout->addWidget(applyButton_);
    statusLabel_ = new QLabel(Lang::tr("strap_slot_status_fmt").arg(0), this);
    statusLabel_->setWordWrap(true);
    statusLabel_->hide();
    layout->addWidget(statusLabel_);
    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->hide();
    layout->addWidget(progressBar_);
    layout->addStretch();
}

// Runs after the widgets have their initial values, so building the panel emits no modeChanged,
// slotEditRequested or activeSlotChanged.
void StrapSlotTool::setupConnections()
{
    connect(modeTabs_, &QTabBar::currentChanged, this, [this](int index) {
        addWarning_->setVisible(index == 1);
        Q_EMIT modeChanged(index == 1);
    });
    // clicked fires on checking and on unchecking, so pickSlotRequested goes out either way and
    // carries no state. A release in code, as in onSlotAdded, emits no clicked and asks for no
    // pick.
    connect(addSlotButton_, &QPushButton::clicked, this, &StrapSlotTool::pickSlotRequested);
    connect(editModeButton_, &QPushButton::toggled, this, &StrapSlotTool::editModeToggled);
    // Also fires with -1 when the list has no current row left, so receivers of activeSlotChanged
    // must accept an index that names no slot.
    connect(slotList_, &QListWidget::currentRowChanged, this, &StrapSlotTool::activeSlotChanged);
    connect(removeButton_, &QPushButton::clicked, this, &StrapSlotTool::removeCurrentSlot);
    connect(clearAllButton_, &QPushButton::clicked, this, &StrapSlotTool::askClearAll);
    for (LengthSpinBox* box : {lengthBox_, widthBox_, extrusionBox_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &StrapSlotTool::onParameterChanged);
    connect(rotationSlider_, &QSlider::valueChanged, this, [this](int degrees) {
        paneltexts::showComposed(
            rotationLabel_, [=] { return Lang::tr("strap_slot_rotation_label_fmt").arg(degrees); });
        emitSlotEdit();
    });
    connect(applyButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT applyRequested(modeTabs_->currentIndex() == 1); });
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] { relabelAllRows(); });
}

// Emits activateRequested from the event loop, once the show handling has returned, and does so
// for each show event. With `this` as the timer's context, a panel destroyed in between emits
// nothing.
void StrapSlotTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { Q_EMIT activateRequested(); });
}

// Keeps the millimetres beside the label, which is formatted text and can't serve as the source
// for another unit. `number` counts from 0 but is shown from 1, so row 0 reads as slot 1. Both
// lengths go into one arg call, so a percent sign in the first can't be taken for a placeholder.
void StrapSlotTool::updateSlotItem(QListWidgetItem* item, int number, double lengthMm, double widthMm)
{
    item->setData(kLengthRole, lengthMm);
    item->setData(kWidthRole, widthMm);
    item->setText(Lang::tr("strap_slot_slot_label_fmt")
                      .arg(number + 1)
                      .arg(ortivex::measure::mmValue(lengthMm), ortivex::measure::mmValue(widthMm)));
}

void StrapSlotTool::relabelAllRows()
{
    for (int row = 0; row < slotList_->count(); ++row) {
        QListWidgetItem* item = slotList_->item(row);
        updateSlotItem(item, row, item->data(kLengthRole).toDouble(), item->data(kWidthRole).toDouble());
    }
}

// Must follow each change in the number of rows: the count in the title and the visibility of the
// empty-list hint are both derived here.
void StrapSlotTool::updatePlacementTitle()
{
    placementGroup_->setTitle(Lang::tr("strap_slot_placement_group_fmt").arg(slotList_->count()));
    emptyLabel_->setVisible(slotList_->count() == 0);
}

// The row goes to the end of the list and `slotIndex` is used just for its label, so slots have to
// be reported in list order.
void StrapSlotTool::onSlotAdded(int slotIndex, double, double, double, double lengthMm, double widthMm)
{
    auto* item = new QListWidgetItem(slotList_);
    updateSlotItem(item, slotIndex, lengthMm, widthMm);
    // Making the row current fires activeSlotChanged; until onSlotUpdated answers, the boxes still
    // show the values they had before.
    slotList_->setCurrentRow(slotList_->count() - 1);
    updatePlacementTitle();
    if (addSlotButton_->isChecked()) {
        const QSignalBlocker blocker(addSlotButton_);
        addSlotButton_->setChecked(false);
    }
}

void StrapSlotTool::onSlotUpdated(int slotIndex, double, double, double, double lengthMm, double widthMm,
    double extrusionMm, double rotationDeg)
{
    QListWidgetItem* item = slotIndex >= 0 ? slotList_->item(slotIndex) : nullptr;
    if (!item)
        return;
    updateSlotItem(item, slotIndex, lengthMm, widthMm);
    // The boxes belong to the current row; filling them for another row would show one slot's
    // values under another's selection.
    if (slotIndex != slotList_->currentRow())
        return;
    // Two guards keep these values from returning as an edit. The flag stops emitSlotEdit; the
    // blockers keep valueChanged from onParameterChanged, which would relabel the row from boxes
    // that are only partly updated.
    syncingFromHandler_ = true;
    // The slider holds whole numbers, so 12.6 becomes 13 and -12.5 becomes -13. A later edit of
    // any box sends this rounded angle along.
    const int degrees = static_cast<int>(std::lround(rotationDeg));
    const std::pair<LengthSpinBox*, double> values[]
        = {{lengthBox_, lengthMm}, {widthBox_, widthMm}, {extrusionBox_, extrusionMm}};
    for (const auto& [box, value] : values) {
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
    {
        const QSignalBlocker blocker(rotationSlider_);
        rotationSlider_->setValue(degrees);
    }
    paneltexts::showComposed(
        rotationLabel_, [=] { return Lang::tr("strap_slot_rotation_label_fmt").arg(degrees); });
    syncingFromHandler_ = false;
}

// Sends all four values whichever one changed, so a receiver gets the complete set for the slot.
// With no current row (currentRow is -1) nothing is sent.
void StrapSlotTool::emitSlotEdit()
{
    if (syncingFromHandler_ || slotList_->currentRow() < 0)
        return;
    Q_EMIT slotEditRequested(slotList_->currentRow(), lengthBox_->value(), widthBox_->value(),
        extrusionBox_->value(), rotationSlider_->value());
}

// Emits first and reads the row and boxes afterwards, so changes that a directly connected
// receiver makes to them during the signal show up in the label.
void StrapSlotTool::onParameterChanged()
{
    emitSlotEdit();
    const int row = slotList_->currentRow();
    if (row >= 0)
        updateSlotItem(slotList_->item(row), row, lengthBox_->value(), widthBox_->value());
}

void StrapSlotTool::removeCurrentSlot()
{
    const int row = slotList_->currentRow();
    if (row < 0)
        return;
    // The signal goes out while the row is still listed, so a directly connected receiver finds
    // index and list in agreement. takeItem then passes ownership to this method, hence the
    // delete.
    Q_EMIT slotRemoveRequested(row);
    delete slotList_->takeItem(row);
    updatePlacementTitle();
}

// Asks only when there are rows to lose; for an empty list the request goes out at once. No is the
// default button, and closing the question without Yes keeps the slots.
void StrapSlotTool::askClearAll()
{
    if (slotList_->count() > 0) {
        const auto answer = ortivex::ui::DialogProvider::instance().question(this,
            Lang::tr("common_clear_all_confirm_title"), Lang::tr("strap_slot_clear_all_confirm_msg"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    Q_EMIT clearAllRequested();
    clearSlotList();
}

// Blocks toggled, so a state set from outside isn't sent back as editModeToggled.
void StrapSlotTool::setEditModeChecked(bool checked)
{
    const QSignalBlocker blocker(editModeButton_);
    editModeButton_->setChecked(checked);
}

void StrapSlotTool::onAddRequiresVolume(bool cutSlotsApplied)
{
    if (cutSlotsApplied)
        AppAlertDialog::alert(this, Lang::tr("strap_slot_add_deferred_title"),
            Lang::tr("strap_slot_add_deferred_msg"), AppAlertDialog::Warning);
    else
        AppAlertDialog::alert(this, Lang::tr("strap_slot_add_requires_volume_title"),
            Lang::tr("strap_slot_add_requires_volume_msg"), AppAlertDialog::Warning);
}

// Emits no clearAllRequested, so it can be called from outside to empty the list without a request
// coming back.
void StrapSlotTool::clearSlotList()
{
    slotList_->clear();
    updatePlacementTitle();
}

// Disabling modeContainer_ also disables the tab bar inside it. The slot list isn't among these
// widgets, so the selection can still change during a run. The casts give the braces a single
// element type, which the loop needs.
void StrapSlotTool::setBusy(bool busy)
{
    for (QWidget* w : {modeContainer_, static_cast<QWidget*>(addSlotButton_),
             static_cast<QWidget*>(editModeButton_), static_cast<QWidget*>(applyButton_),
             static_cast<QWidget*>(removeButton_), static_cast<QWidget*>(clearAllButton_),
             static_cast<QWidget*>(lengthBox_), static_cast<QWidget*>(widthBox_),
             static_cast<QWidget*>(extrusionBox_), static_cast<QWidget*>(rotationSlider_)})
        w->setEnabled(!busy);
    showRunBusy(statusLabel_, progressBar_, busy);
}

void StrapSlotTool::setProgress(int percent, const QString& text)
{
    showRunProgress(statusLabel_, progressBar_, percent, text, "strap_slot_status_fmt");
}

// Writes to the same label as the progress text, so the two replace each other.
void StrapSlotTool::setErrorText(const QString& text)
{
    showErrorText(statusLabel_, text, QString());
}

void StrapSlotTool::applyCalloutStyles()
{
    addWarning_->setStyleSheet(QStringLiteral("QLabel { color: #b45309; background: #fffbeb; border: 1px "
                                              "solid #fcd34d;         border-radius: 8px; "
                                              "padding: 6px 8px; font-size: 12px; }"));
}
