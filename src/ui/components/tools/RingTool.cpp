/*
 * Builds the ring panel, where the user picks a ring in a table and sets its constriction as a
 * percentage or as a target circumference. User actions leave as Qt signals; ring rows,
 * percentages, tool changes and results come in as bus events, and those that rebuild controls are
 * queued to the event loop. The slider, the target box and the table cell show one percentage,
 * which is worked out from the selected ring's initial perimeter. Updates made by the code itself
 * are kept from looking like user input by signal blockers and the tableUpdating flag.
 */
#include "ui/components/tools/RingTool.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/SettingsStore.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The column numbers must run without gaps from 0 and match the header list in
// retranslateUnitTexts; the placeholder row's span is worked out from the first and the last.
constexpr int kColRing = 0;
constexpr int kColInitial = 1;
constexpr int kColConstriction = 2;
constexpr int kColFinal = 3;
// What this role holds depends on the column: the ring's id in the ring and constriction columns,
// but the perimeter in millimetres in the initial column. The placeholder row has no such data,
// which is how the handlers tell it from a ring.
constexpr int kRoleId = Qt::UserRole;
// The constriction cell's exact percentage. The cell's text is rounded, so calculations must read
// this role instead.
constexpr int kRoleValue = Qt::UserRole + 1;
// The one upper limit for the slider, typed cells, entered targets and loaded percentages.
constexpr double kMaxPercent = 50.0;

const QString kGroupStyle = QStringLiteral(
    "QGroupBox { font-size: 10px; font-weight: 600; color: #64748b; border: none; margin-top: 8px; padding-top: 2px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 2px; }");
const QString kFormLabelStyle = QStringLiteral("font-size: 12px; color: #475569;");
const QString kValueLabelStyle = QStringLiteral("font-size: 12px; font-weight: 600; color: #64748b;");
const QString kTableStyle = QStringLiteral(
    "QTableWidget { background: white; color: #1e293b; border: 1px solid #e2e8f0; border-radius: 6px; font-size: 12px; }"
    "QHeaderView::section { background: #f1f5f9; color: #334155; font-weight: 600; padding: 4px; border: none;"
    " border-right: 1px solid #e2e8f0; }");

// Brings a percentage into 0 to 50: -3 becomes 0 and 72 becomes 50.
double clampPercent(double percent) { return std::clamp(percent, 0.0, kMaxPercent); }

/// Nearest integer, halves away from zero.
int roundedPercent(double percent) { return static_cast<int>(std::lround(percent)); }

// Gives the group a QVBoxLayout. setupUi casts the layout back to that type without a check, so
// another kind of layout here would break it.
QGroupBox* makeGroup(const char* key, QWidget* parent)
{
    auto* group = new QGroupBox(Lang::tr(key), parent);
    group->setStyleSheet(kGroupStyle);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    return group;
}

QLabel* makeFormLabel(const char* key, QWidget* parent)
{
    auto* label = new QLabel(Lang::tr(key), parent);
    label->setStyleSheet(kFormLabelStyle);
    return label;
}

// Leaves out the editable flag, so a double click opens no editor on these cells.
QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Gives 0.0 for a missing item or data that is no number. For a perimeter that value means no
// ring, and updateTargetCircumference then disables the target box.
double doubleRole(const QTableWidgetItem* item, int role)
{
    if (!item)
        return 0.0;
    bool ok = false;
    const double value = item->data(role).toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

RingTool::RingTool(QWidget* parent)
    : QWidget(parent)
{
    // The order matters: the first values are set before any signal is connected, so they are not
    // sent out as user changes, and the bus comes last because its handlers work on the finished
    // controls.
    setupUi();
    setupConnections();
    subscribeToEvents();
}

// The bus handlers capture this, so they must be gone before the panel is.
RingTool::~RingTool() { unsubscribeAll(); }

void RingTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);

    activateButton_ = makeToolPanelButton(Lang::tr("activate_ring_tool"), buttonStyle(false), "ring", "#64748b", this);
    activateButton_->setCheckable(true);
    activateButton_->setProperty("tutorialId", QStringLiteral("tutorial.ring.activateButton"));
    layout->addWidget(activateButton_);

    hintLabel_ = new QLabel(Lang::tr("tut_ue_hint_ring").arg(Lang::tr("apply_constriction")), this);
    hintLabel_->setWordWrap(true);
    hintLabel_->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    layout->addWidget(hintLabel_);

    auto* buttonRow = new QHBoxLayout;
    addButton_ = makeToolPanelButton(Lang::tr("ring_add"), buttonStyle(true), "plus", "#3b82f6", this);
    addButton_->setProperty("tutorialId", QStringLiteral("tutorial.ring.addButton"));
    removeButton_ = makeToolPanelButton(Lang::tr("ring_remove_selected"), buttonStyle(false), "close", "#64748b", this);
    buttonRow->addWidget(addButton_);
    buttonRow->addWidget(removeButton_);
    layout->addLayout(buttonRow);

    auto* listGroup = makeGroup("ring_list", this);
    table_ = new QTableWidget(0, 4, listGroup);
    table_->setMinimumHeight(140);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: the handlers take the table's current row as the ring being edited.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_->verticalHeader()->setVisible(false);
    // The columns share the panel's width: sized to their contents they run
    // past it and the final perimeter hides behind a scroll bar. The ring
    // number needs little; the three values share the rest.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kColRing, QHeaderView::ResizeToContents);
    table_->setStyleSheet(kTableStyle);
    table_->setProperty("tutorialId", QStringLiteral("tutorial.ring.table"));
    listGroup->layout()->addWidget(table_);
    layout->addWidget(listGroup);

    auto* constrictionGroup = makeGroup("ring_constriction", this);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(makeFormLabel("percentage", constrictionGroup));
    slider_ = new QSlider(Qt::Horizontal, constrictionGroup);
    // The slider moves in whole percent; finer values exist only in selectedConstrictionPercent
    // and in the table's kRoleValue.
    slider_->setRange(0, static_cast<int>(kMaxPercent));
    slider_->setValue(0);
    slider_->setStyleSheet(sliderStyle(false));
    slider_->setProperty("tutorialId", QStringLiteral("tutorial.ring.constrictionSlider"));
    sliderRow->addWidget(slider_, 1);
    sliderValueLabel_ = new QLabel(QStringLiteral("0%"), constrictionGroup);
    sliderValueLabel_->setStyleSheet(kValueLabelStyle);
    sliderValueLabel_->setMinimumWidth(36);
    sliderRow->addWidget(sliderValueLabel_);
    static_cast<QVBoxLayout*>(constrictionGroup->layout())->addLayout(sliderRow);

    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(makeFormLabel("ring_target_circumference", constrictionGroup));
    targetBox_ = new LengthSpinBox(constrictionGroup);
    targetBox_->setMmDecimals(1);
    targetBox_->setStyleSheet(spinBoxStyle(false));
    targetRow->addWidget(targetBox_, 1);
    static_cast<QVBoxLayout*>(constrictionGroup->layout())->addLayout(targetRow);
    layout->addWidget(constrictionGroup);

    auto* transitionGroup = makeGroup("transition_settings", this);
    auto* entryRow = new QHBoxLayout;
    auto* entryLabel = makeFormLabel("entry_distance", transitionGroup);
    entryLabel->setToolTip(Lang::tr("entry_distance_tooltip"));
    entryRow->addWidget(entryLabel);
    entryBox_ = new LengthSpinBox(transitionGroup);
    entryBox_->setRange(5.0, 100.0);
    entryBox_->setMmDecimals(0);
    entryBox_->setMmSingleStep(1.0);
    entryBox_->setValue(25.0);
    entryBox_->setStyleSheet(spinBoxStyle(false));
    entryRow->addWidget(entryBox_, 1);
    static_cast<QVBoxLayout*>(transitionGroup->layout())->addLayout(entryRow);
    layout->addWidget(transitionGroup);

    applyButton_ = makeToolPanelButton(Lang::tr("apply_constriction"), buttonStyle(true), "check", "#3b82f6", this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.ring.applyButton"));
    layout->addWidget(applyButton_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    statusLabel_->hide();
    layout->addWidget(statusLabel_);
    layout->addStretch();

    // These three fill in what the panel shows without rings and need the table, the target box
    // and the remove button to exist.
    retranslateUnitTexts();
    updateTargetCircumference(0.0);
    populateRingTable({});
}

void RingTool::setupConnections()
{
    connect(activateButton_, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            Q_EMIT ringActivateRequested();
        else
            Q_EMIT ringDeactivateRequested();
    });
    connect(addButton_, &QPushButton::clicked, this, &RingTool::addSingleRingRequested);
    connect(removeButton_, &QPushButton::clicked, this, &RingTool::removeSelectedRingRequested);
    connect(applyButton_, &QPushButton::clicked, this, &RingTool::applyConstrictionRequested);
    connect(slider_, &QSlider::valueChanged, this, &RingTool::onSliderMoved);
    // Listens for the end of editing and not for each change, so a half typed number is not taken
    // as a target.
    connect(targetBox_, &QAbstractSpinBox::editingFinished, this, &RingTool::onTargetEditingFinished);
    // The distance goes out as whole millimetres: 25.4 is sent as 25.
    connect(entryBox_, &QDoubleSpinBox::valueChanged, this,
        [this](double mm) { Q_EMIT entryTransitionDistanceChanged(static_cast<int>(std::lround(mm))); });
    connect(table_, &QTableWidget::itemSelectionChanged, this, &RingTool::onRowSelected);
    // The columns share the panel's width: a header takes the lines its
    // column needs, once the sections have settled. A language change
    // translates the headers a word a line: laid out again once every panel
    // has its new texts.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { layOutHeadersLater(); });
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this, [this] { layOutHeadersLater(); });
    connect(table_, &QTableWidget::itemChanged, this, &RingTool::onCellEdited);

    auto* deleteShortcut = new QShortcut(QKeySequence::Delete, this);
    // Delete acts only while the focus is in this panel or one of its children, not in the rest of
    // the window.
    deleteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteShortcut, &QShortcut::activated, this, &RingTool::onDeleteShortcut);

    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] {
            retranslateUnitTexts();
            // The perimeters in the table were turned into text when it was filled, so a new unit
            // shows only after a fresh fill. The plain request is used because
            // requestRingUiState(true) would also set the slider to 0.
            publishStateRequest();
        });
}

void RingTool::retranslateUnitTexts()
{
    // The whole text is the header's tooltip; the header shows it broken
    // into the lines its column needs.
    const QStringList headers {Lang::tr("ring_col_ring"), Lang::tr("ring_col_initial_perimeter"),
        Lang::tr("ring_col_constriction"), Lang::tr("ring_col_final_perimeter")};
    for (int col = 0; col < headers.size(); ++col) {
        auto* item = new QTableWidgetItem(headers.at(col));
        item->setToolTip(headers.at(col));
        // The table takes ownership of the new item and deletes the one it replaces.
        table_->setHorizontalHeaderItem(col, item);
    }
    layOutHeaders();
    targetBox_->setToolTip(Lang::tr("ring_target_circumference_tooltip"));
}

// Gathers many requests into one layout pass. One change of the panel's width can resize several
// sections, and each would otherwise measure all the headers again.
void RingTool::layOutHeadersLater()
{
    if (headerLayoutPending_)
        return;
    headerLayoutPending_ = true;
    // A zero timer runs once control is back in the event loop, when the sections have their new
    // sizes. With this as its context, the call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layout, so a resize caused by the layout itself can ask for another
        // pass.
        headerLayoutPending_ = false;
        layOutHeaders();
    });
}

// Breaks each header into lines that fit its column. It starts from the tooltip, which holds the
// whole text, so the breaks of an earlier pass do not pile up.
void RingTool::layOutHeaders()
{
    QFont bold = table_->horizontalHeader()->font();
    bold.setWeight(QFont::DemiBold); // the header sections' look (kTableStyle)
    const QFontMetrics metrics(bold);
    constexpr int kPadding = 2 * 4; // the sections' padding, both sides
    QHeaderView* header = table_->horizontalHeader();
    for (int col = 0; col < table_->columnCount(); ++col) {
        QTableWidgetItem* item = table_->horizontalHeaderItem(col);
        if (!item)
            continue;
        // The section's own measure has the last word: where the style's
        // margins take more than the padding, the lines are made narrower
        // until the text fits (or stands a word a line).
        int width = table_->columnWidth(col) - kPadding;
        // At most eight tries, so the loop ends even if the measure never settles. With a section
        // of 80 the first width is 72; if the section then asks for 86, it is 6 over and the next
        // try uses 66.
        for (int tries = 0; tries < 8; ++tries) {
            const QString text = wrappedHeader(item->toolTip(), metrics, width);
            if (item->text() != text)
                item->setText(text);
            const int over = header->sectionSizeHint(col) - header->sectionSize(col);
            // Stops when the text fits, or when no space is left at which it could still be
            // broken.
            if (over <= 0 || !text.contains(QLatin1Char(' ')))
                break;
            width -= over;
        }
    }
}

// ---- bus ---------------------------------------------------------------------

void RingTool::subscribeToEvents()
{
    const auto bus = EventBus::TryGetInstance();
    if (!bus)
        return;
    // Drops earlier subscriptions, so that a repeated call does not leave handlers running twice.
    // It must come before bus_ is set, because it resets bus_.
    unsubscribeAll();
    bus_ = bus;
    // Handlers run on the main thread; the ones that rebuild controls go
    // through a queued call so that a handler never edits a table the user
    // is interacting with in the same call stack.
    subscriptions_[0] = bus->subscribe<LoadRingConstrictionPercentageEvent>([this](auto& event) {
        // The value is taken out of the event here, since the queued call runs after this handler
        // has returned and must not refer to the event.
        const double percent = clampPercent(event.percent);
        QMetaObject::invokeMethod(this, [this, percent] {
            setConstrictionDisplay(percent);
            updateTargetCircumference(percent);
        }, Qt::QueuedConnection);
    });
    subscriptions_[1] = bus->subscribe<RingUiStateChangedEvent>([this](auto& event) {
        // The rows are copied into the queued call for the same reason.
        QMetaObject::invokeMethod(this, [this, rows = event.rings] { populateRingTable(rows); },
            Qt::QueuedConnection);
    });
    subscriptions_[2] = bus->subscribe<ActiveToolChangedEvent>([this](auto& event) { onActiveToolChanged(event.toolId); });
    subscriptions_[3] = bus->subscribe<workspaceStepChangedEvent>([this](auto&) { onWorkspaceStepChanged(); });
    subscriptions_[4] = bus->subscribe<ConstrictionCompletedEvent>([this](auto& event) { onConstrictionCompleted(event); });
    // Asked for only after subscribing, so that an answer published at once is not missed.
    requestRingUiState(true);
}

// An id of 0 stands for an unused slot. If the bus is already gone there is nothing to unsubscribe
// from, and since the ids and bus_ are cleared, a second call does nothing.
void RingTool::unsubscribeAll()
{
    if (const auto bus = bus_.lock()) {
        for (std::uint64_t id : subscriptions_) {
            if (id != 0)
                bus->unsubscribe(id);
        }
    }
    subscriptions_.fill(0);
    bus_.reset();
}

// Asks for the current rings, on request after setting the slider and the target to 0 percent.
// Without a bus it does nothing, not even the reset.
void RingTool::requestRingUiState(bool resetFirst)
{
    if (!bus_.lock())
        return;
    if (resetFirst) {
        // Queued before the request is published: queued calls run in order, so the rows sent in
        // answer are filled in after this reset. The other way round, the reset would wipe the
        // selected ring's target.
        QMetaObject::invokeMethod(this, [this] {
            setConstrictionDisplay(0.0);
            updateTargetCircumference(0.0);
        }, Qt::QueuedConnection);
    }
    publishStateRequest();
}

void RingTool::publishStateRequest()
{
    if (const auto bus = bus_.lock())
        bus->publish(RingUiStateRequestedEvent {});
}

void RingTool::onActiveToolChanged(int toolId)
{
    // Either of the two tools counts as active for this panel.
    const bool active = toolId == static_cast<int>(ToolType::Ring) || toolId == static_cast<int>(ToolType::Constriction);
    // Without the blocker, setChecked would emit toggled and the panel would ask for a tool change
    // that has already happened.
    const QSignalBlocker blocker(activateButton_);
    activateButton_->setChecked(active);
    activateButton_->setText(Lang::tr(active ? "ring_tool_active" : "activate_ring_tool"));
}

void RingTool::onWorkspaceStepChanged()
{
    onActiveToolChanged(0);
    // Leaving the step only resets what the panel shows: the selected ring
    // keeps its constriction.
    setConstrictionDisplay(0.0);
    statusLabel_->hide();
    // Must be zero before the next call, which then empties and disables the target box.
    selectedInitialPerimeter = 0.0;
    updateTargetCircumference(0.0);
    // Queued ahead of the reset and the request below, so the order is: empty table, reset
    // controls, then the rows sent in answer.
    QMetaObject::invokeMethod(this, [this] { populateRingTable({}); }, Qt::QueuedConnection);
    requestRingUiState(true);
}

void RingTool::onConstrictionCompleted(const ConstrictionCompletedEvent& event)
{
    const bool success = event.success;
    // The text is made while the event is still at hand. Success names the number of rings; a
    // failure without a status key gives an empty text, which hides the line below.
    const QString text = success ? Lang::trForCount("ring_status_applied", event.ringCount).arg(event.ringCount)
                         : event.statusKey.empty() ? QString()
                                                   : Lang::tr(event.statusKey.c_str());
    QMetaObject::invokeMethod(this, [this, success, text] {
        statusLabel_->setStyleSheet(calloutLabelStyle(false, success ? QStringLiteral("info") : QStringLiteral("warning")));
        statusLabel_->setText(text);
        statusLabel_->setVisible(!text.isEmpty());
    }, Qt::QueuedConnection);
}

// ---- table and constriction ----------------------------------------------------

void RingTool::populateRingTable(const std::vector<RingUiRow>& rows)
{
    // While this is set, onRowSelected and onCellEdited return at once. Otherwise filling the
    // table would look like the user selecting and editing rings. Both ways out of this method
    // must clear it again.
    tableUpdating = true;
    table_->clearContents();
    // The placeholder spans all four columns; a span left behind would cover the values of the
    // first real row.
    table_->clearSpans();
    table_->setRowCount(0);
    removeButton_->setEnabled(!rows.empty()); // nothing to remove without rings
    if (rows.empty()) {
        table_->setRowCount(1);
        // This item carries no ring id, so selecting it or pressing Delete on it does nothing.
        table_->setItem(0, kColRing, readOnlyItem(Lang::tr("ring_empty")));
        table_->setSpan(0, kColRing, 1, kColFinal - kColRing + 1); // the placeholder reads across the table
        for (int col = kColInitial; col <= kColFinal; ++col)
            table_->setItem(0, col, readOnlyItem(QStringLiteral("-")));
        selectedInitialPerimeter = 0.0;
        updateTargetCircumference(0.0);
        tableUpdating = false;
        return;
    }

    table_->setRowCount(static_cast<int>(rows.size()));
    bool anySelected = false;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const RingUiRow& row = rows[static_cast<std::size_t>(r)];
        auto* ring = readOnlyItem(Lang::tr("ring_row_fmt").arg(row.ringId));
        ring->setData(kRoleId, row.ringId);
        auto* initial = readOnlyItem(ortivex::measure::mmValue(row.initialPerimeter));
        // The perimeter is kept in millimetres next to its text, which follows the chosen unit and
        // is not read back.
        initial->setData(kRoleId, row.initialPerimeter);
        auto* constriction = new QTableWidgetItem(QString::number(roundedPercent(row.constrictionPercent)));
        constriction->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        constriction->setData(kRoleId, row.ringId);
        // The exact value stays behind the rounded text: 12.4 is shown as 12, but the target is
        // worked out from 12.4.
        constriction->setData(kRoleValue, row.constrictionPercent);
        table_->setItem(r, kColRing, ring);
        table_->setItem(r, kColInitial, initial);
        table_->setItem(r, kColConstriction, constriction);
        table_->setItem(r, kColFinal, readOnlyItem(ortivex::measure::mmValue(row.finalPerimeter)));
        // Selecting the row does not reach onRowSelected during a fill, so the perimeter and the
        // target are set here. The perimeter comes first because the target is worked out from it.
        // The slider is not moved here; the handler for a loaded percentage does that.
        if (row.selected) {
            anySelected = true;
            table_->selectRow(r);
            selectedInitialPerimeter = row.initialPerimeter;
            updateTargetCircumference(row.constrictionPercent);
        }
    }
    // With no ring selected the controls must not go on showing the values of the previous one.
    if (!anySelected) {
        table_->clearSelection();
        setConstrictionDisplay(0.0);
        selectedInitialPerimeter = 0.0;
        updateTargetCircumference(0.0);
    }
    tableUpdating = false;
}

// Shows a percentage without reporting it as a change. It is clamped and then rounded for the
// slider and its label: 33.4 shows as 33, while the exact value is kept by
// updateTargetCircumference.
void RingTool::setConstrictionDisplay(double percent)
{
    const int value = roundedPercent(clampPercent(percent));
    // Otherwise setValue would run onSliderMoved, which sends the rounded percentage out and
    // stores it over the exact one.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(value);
    paneltexts::showComposed(sliderValueLabel_, [=] { return Lang::percentText(QString::number(value)); });
}

// Works out the target from the selected ring's initial perimeter and remembers the percentage
// behind it. At 300 mm and 20 percent the box shows 240 mm. Without a perimeter the box is
// disabled and held at 0.
void RingTool::updateTargetCircumference(double percent)
{
    const QSignalBlocker blocker(targetBox_);
    if (selectedInitialPerimeter <= 0.0) {
        selectedConstrictionPercent = 0.0;
        targetBox_->setEnabled(false);
        targetBox_->setRange(0.0, 0.0);
        targetBox_->setValue(0.0);
    } else {
        selectedConstrictionPercent = clampPercent(percent);
        targetBox_->setEnabled(true);
        // The range must be set before the value, or the limits of the previously selected ring
        // could clip it.
        targetBox_->setRange(0.0, selectedInitialPerimeter);
        targetBox_->setValue((1.0 - selectedConstrictionPercent / 100.0) * selectedInitialPerimeter);
    }
    // Read back from the box and not from the formula, so that rounding done by the box does not
    // later pass for an edit.
    shownTarget_ = targetBox_->value();
}

// Runs when the user moves the slider. The result of the last apply is hidden, as it no longer
// matches the setting, and the panel is brought up to date before the signal goes out.
void RingTool::onSliderMoved(int value)
{
    paneltexts::showComposed(sliderValueLabel_, [=] { return Lang::percentText(QString::number(value)); });
    statusLabel_->hide();
    updateTargetCircumference(value);
    Q_EMIT constrictionValueChanged(value);
}

// Passes on a target only if it differs from the last one shown: with 240 on show, leaving the box
// does nothing, while typing 210 goes on to enterTargetCircumference.
void RingTool::onTargetEditingFinished()
{
    // editingFinished also fires on a mere focus change, and a typed value
    // outside the range is put back by the box itself: neither is a request.
    if (std::abs(targetBox_->value() - shownTarget_) < 1e-9)
        return;
    enterTargetCircumference(targetBox_->value());
}

// Turns a target into a percentage: 240 mm of 300 mm is 20 percent. A target of 120 mm would be 60
// percent, which is clamped to 50, so the box then shows 150 mm.
void RingTool::enterTargetCircumference(double mm)
{
    // Zero, a negative value, a target above the perimeter or no selected ring is refused, and the
    // box goes back to the last accepted percentage. A target equal to the perimeter is allowed
    // and means 0 percent.
    if (mm > selectedInitialPerimeter || mm <= 0.0 || selectedInitialPerimeter <= 0.0) {
        updateTargetCircumference(selectedConstrictionPercent);
        return;
    }
    const double percent = clampPercent((selectedInitialPerimeter - mm) / selectedInitialPerimeter * 100.0);
    setConstrictionDisplay(percent);
    updateTargetCircumference(percent);
    const int row = table_->currentRow();
    if (QTableWidgetItem* cell = row >= 0 ? table_->item(row, kColConstriction) : nullptr) {
        // Both the text and the data change would run onCellEdited, which would read back the
        // rounded text, overwrite the exact percentage and send the signals again.
        tableUpdating = true;
        cell->setText(QString::number(roundedPercent(percent)));
        cell->setData(kRoleValue, percent);
        tableUpdating = false;
    }
    // Sends the exact percentage, so the entered target is not lost to rounding.
    Q_EMIT constrictionValueChanged(percent);
}

void RingTool::onRowSelected()
{
    if (tableUpdating)
        return;
    const int row = table_->currentRow();
    const QTableWidgetItem* ring = row >= 0 ? table_->item(row, kColRing) : nullptr;
    // Leaves out the placeholder row, which has no id.
    if (!ring || !ring->data(kRoleId).isValid())
        return;
    // The initial column keeps its perimeter under kRoleId, not an id.
    selectedInitialPerimeter = doubleRole(table_->item(row, kColInitial), kRoleId);
    updateTargetCircumference(doubleRole(table_->item(row, kColConstriction), kRoleValue));
    Q_EMIT ringSelectionChanged(ring->data(kRoleId).toInt());
}

// Takes a percentage typed into the table. Only whole numbers count, so 12.5 does not parse and
// changes nothing, while 72 is accepted, clamped and shown as 50.
void RingTool::onCellEdited(QTableWidgetItem* item)
{
    if (tableUpdating || !item || item->column() != kColConstriction)
        return;
    bool ok = false;
    const int typed = item->text().trimmed().toInt(&ok, 10);
    if (!ok)
        return; // the text stays until the next table fill
    const double clamped = clampPercent(typed);
    tableUpdating = true;
    item->setText(QString::number(static_cast<int>(clamped)));
    item->setData(kRoleValue, clamped);
    tableUpdating = false;
    // Taken from the edited cell's own row, so the target belongs to that ring whichever row is
    // current.
    selectedInitialPerimeter = doubleRole(table_->item(item->row(), kColInitial), kRoleId);
    updateTargetCircumference(clamped);
    // The ring is announced before its value, so that a receiver already has the right ring
    // selected when the percentage arrives.
    Q_EMIT ringSelectionChanged(item->data(kRoleId).toInt());
    Q_EMIT constrictionValueChanged(clamped);
}

void RingTool::onDeleteShortcut()
{
    const int row = table_->currentRow();
    const QTableWidgetItem* ring = row >= 0 ? table_->item(row, kColRing) : nullptr;
    if (!ring || !ring->data(kRoleId).isValid())
        return;
    // The removal signal carries no id, so the ring has to be announced first.
    Q_EMIT ringSelectionChanged(ring->data(kRoleId).toInt());
    Q_EMIT removeSelectedRingRequested();
}

// The light look goes back to the same sheet that setupUi applied, so switching to dark and back
// restores it.
void RingTool::setDarkMode(bool dark) { table_->setStyleSheet(dark ? dataTableStyle(true) : kTableStyle); }
