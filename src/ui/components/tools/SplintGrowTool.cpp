/*
 * Lays out the grow controls and sends the chosen amount and unit mode out as one request; no
 * geometry is touched here. unitMode_ is the shared state: the unit buttons and Reset write it,
 * applyUnitMode loads the amount box from it, and Apply sends it beside the value. A change of the
 * display unit goes through refreshUnitTexts alone, which rewrites texts but sets no amount.
 * During a run the caller drives setBusy, setProgress and setErrorText, which share one status
 * line.
 */
#include "ui/components/tools/SplintGrowTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/PercentAffix.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// applyUnitMode takes the box limits and starting amounts from these four values, and the tooltips
// quote the same maxima. Keep each default between 0 and its maximum.
constexpr double kGrowMaxMm = 20.0;
constexpr double kGrowDefaultMm = 2.0;
constexpr double kGrowMaxPercent = 10.0;
constexpr double kGrowDefaultPercent = 0.5;
} // namespace

SplintGrowTool::SplintGrowTool(QWidget* parent)
    : QWidget(parent)
{
    // The order matters: setupConnections and applyUnitMode both dereference widgets that setupUi
    // creates, and applyUnitMode gives the amount box its first range and value.
    setupUi();
    setupConnections();
    applyUnitMode();
}

SplintGrowTool::~SplintGrowTool() = default;

void SplintGrowTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    layout->addWidget(makeCaptionLabel(Lang::tr("splint_tool_subtitle_grow"), this));

    auto* group = new QGroupBox(Lang::tr("splint_grow_group"), this);
    group->setStyleSheet(groupBoxStyle());
    auto* groupLayout = new QVBoxLayout(group);

    auto* unitRow = new QHBoxLayout();
    const QString unitTip = Lang::tr("splint_grow_unit_tooltip");
    mmButton_ = new QPushButton(Lang::tr("splint_grow_unit_mm_btn"), group);
    percentButton_ = new QPushButton(Lang::tr("splint_grow_unit_pct_btn"), group);
    for (QPushButton* button : {mmButton_, percentButton_}) {
        button->setCheckable(true);
        // The chosen unit reads as selected.
        button->setStyleSheet(secondaryButtonStyle()
            + QStringLiteral("QPushButton:checked { background: #eff6ff; border-color: #4a90e2; }"));
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(unitTip);
        unitRow->addWidget(button, 1);
    }
    mmButton_->setChecked(true);
    unitGroup_ = new QButtonGroup(this);
    unitGroup_->setExclusive(true);
    // These ids are the unitMode_ values themselves, 0 for millimetres and 1 for percent, because
    // the click handler stores the id unchanged.
    unitGroup_->addButton(mmButton_, 0);
    unitGroup_->addButton(percentButton_, 1);
    groupLayout->addLayout(unitRow);

    // Millimetres here are the growth of the mean distance from the centre,
    // which a clinician would otherwise read as a wall offset.
    scaleNote_ = makeCaptionLabel(Lang::tr("splint_grow_scale_note"), group);
    scaleNote_->setWordWrap(true);
    groupLayout->addWidget(scaleNote_);
    groupLayout->addWidget(new QLabel(Lang::tr("splint_grow_amount_label"), group));

    auto* amountRow = new QHBoxLayout();
    amountBox_ = new LengthSpinBox(group);
    amountBox_->setStyleSheet(spinBoxStyle(false));
    amountBox_->setCursor(Qt::IBeamCursor);
    amountRow->addWidget(amountBox_, 1);
    resetButton_ = new QPushButton(Lang::tr("splint_grow_reset_btn"), group);
    resetButton_->setStyleSheet(secondaryButtonStyle() + QStringLiteral("QPushButton { padding: 9px 8px; }"));
    resetButton_->setCursor(Qt::PointingHandCursor);
    resetButton_->setToolTip(Lang::tr("splint_grow_reset_tooltip"));
    amountRow->addWidget(resetButton_);
    groupLayout->addLayout(amountRow);

    applyButton_ = new QPushButton(Lang::tr("splint_grow_apply_btn"), group);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.splintGrow.applyButton"));
    applyButton_->setStyleSheet(primaryButtonStyle());
    applyButton_->setCursor(Qt::PointingHandCursor);
    groupLayout->addWidget(applyButton_);
    layout->addWidget(group);

    statusLabel_ = new QLabel(Lang::tr("splint_grow_status_fmt").arg(0), this);
    statusLabel_->hide();
    layout->addWidget(statusLabel_);
    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->hide();
    layout->addWidget(progressBar_);
    layout->addStretch();
}

void SplintGrowTool::setupConnections()
{
    // idClicked answers user clicks only, not setChecked. It also fires for the button already
    // selected, so clicking millimetres again with 3.5 typed in puts the amount back to 2.0.
    connect(unitGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        unitMode_ = id;
        applyUnitMode();
    });
    connect(resetButton_, &QPushButton::clicked, this, [this] {
        {
            // The exclusive group unchecks the percent button even while this button's signals are
            // blocked. Since setChecked raises no idClicked, the mode and the amount have to be
            // set by hand below.
            const QSignalBlocker blocker(mmButton_);
            mmButton_->setChecked(true);
        }
        unitMode_ = 0;
        applyUnitMode();
    });
    connect(applyButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT applyGrowRequested(amountBox_->value(), unitMode_); });
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] { refreshUnitTexts(); });
}

void SplintGrowTool::applyUnitMode()
{
    // Holds back the box's change signals until the function returns, so a listener never sees a
    // half-switched state, such as 15 mm cut to 10 by the percent range before the default goes
    // in.
    const QSignalBlocker blocker(amountBox_);
    if (unitMode_ == 0) {
        amountBox_->setPrefix(QString());
        amountBox_->setRange(0.0, kGrowMaxMm);
        amountBox_->setDecimals(1);
        amountBox_->setSingleStep(0.1);
        amountBox_->setUnitAware(true);
        // The value goes in last, once this mode's range and decimals apply, so it is not judged
        // by the limits of the previous mode.
        amountBox_->setValue(kGrowDefaultMm);
    } else {
        amountBox_->setRange(0.0, kGrowMaxPercent);
        amountBox_->setUnitAware(false);
        amountBox_->setDecimals(2);
        amountBox_->setSingleStep(0.1);
        setPercentAffix(amountBox_);
        amountBox_->setValue(kGrowDefaultPercent);
    }
    refreshUnitTexts();
}

// Runs after each mode change and each change of the display unit. It picks the tooltip by
// unitMode_, so applyUnitMode calls it only once the mode is set.
void SplintGrowTool::refreshUnitTexts()
{
    mmButton_->setText(Lang::tr("splint_grow_unit_mm_btn"));
    scaleNote_->setText(Lang::tr("splint_grow_scale_note"));
    if (unitMode_ == 0)
        paneltexts::showComposed(
            amountBox_,
            [=] {
                return Lang::tr("splint_grow_amount_tooltip_mm_fmt")
                    .arg(ortivex::measure::lengthValue(0.0, 1), ortivex::measure::lengthValue(kGrowMaxMm, 1));
            },
            "toolTip");
    else
        paneltexts::showComposed(
            amountBox_,
            [=] {
                return Lang::tr("splint_grow_amount_tooltip_pct_fmt")
                    .arg(QString::number(0.0), QString::number(kGrowMaxPercent));
            },
            "toolTip");
}

void SplintGrowTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sent on every show event, not just the first, so a receiver has to cope with repeats. It
    // runs inside the show event when connected directly.
    Q_EMIT growActivateRequested();
}

void SplintGrowTool::setBusy(bool busy)
{
    // The casts give the braced list a single element type; with mixed button and spin box
    // pointers the loop would not compile.
    for (QWidget* control : {static_cast<QWidget*>(applyButton_), static_cast<QWidget*>(resetButton_),
             static_cast<QWidget*>(amountBox_), static_cast<QWidget*>(mmButton_),
             static_cast<QWidget*>(percentButton_)})
        control->setEnabled(!busy);
    showRunBusy(statusLabel_, progressBar_, busy);
}

void SplintGrowTool::setProgress(int percent, const QString& text)
{
    showRunProgress(statusLabel_, progressBar_, percent, text, "splint_grow_status_fmt");
}

void SplintGrowTool::setErrorText(const QString& text)
{
    showErrorText(statusLabel_, text, QString());
}
