/*
 * Lays out the volume panel, forwards its edits and button presses as signals, and switches it
 * between idle and running. Thickness and rim edits are signalled as they happen, while the
 * gradient values and the finishing choice are read through accessors. The bar doubles as the run
 * flag: setBusy gives it the empty range 0 to 0, and setProgress and clearStatus take a maximum of
 * 0 to mean that a run is going on. Leaving the busy state hides the status line, so a result or
 * error text is to be set after setBusy(false).
 */
#include "ui/components/tools/VolumeTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The closing semicolon matters: the error and warning styles append their colour straight to this
// text.
const QString kStatusStyle = QStringLiteral("color:#64748b;font-size:12px;");

LengthSpinBox* makeLengthBox(double min, double max, double step, int decimals, double value, const char* prefixKey,
                             QWidget* parent)
{
    LengthSpinBox* box = makeLengthSpinBox(min, max, step, decimals, value, parent);
    // A null key leaves the box without a prefix, as for the plain thickness, which has the
    // section title above it instead.
    if (prefixKey)
        box->setPrefix(Lang::tr(prefixKey) + QLatin1Char(' '));
    return box;
}

} // namespace

VolumeTool::VolumeTool(QWidget* parent)
    : QWidget(parent)
{
    // The controls must exist before they are connected. Connecting second also means that the
    // starting values set during layout emit none of the panel's signals; a listener that needs
    // them reads the accessors.
    setupUi();
    setupConnections();
}

void VolumeTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    titleLabel_ = makeSectionHeader("volume_adjustment", this);
    layout->addWidget(titleLabel_);

    thicknessBox_ = makeLengthBox(0.0, 20.0, 0.1, 2, 3.0, nullptr, this);
    thicknessBox_->setProperty("tutorialId", QStringLiteral("tutorial.volume.thicknessSpin"));
    layout->addWidget(thicknessBox_);

    gradientCheck_ = new QCheckBox(Lang::tr("volume_gradient_enable"), this);
    gradientCheck_->setProperty("tutorialId", QStringLiteral("tutorial.volume.gradientCheck"));
    layout->addWidget(gradientCheck_);

    gradientMinBox_ = makeLengthBox(0.5, 30.0, 0.5, 1, 3.0, "volume_gradient_min", this);
    gradientMaxBox_ = makeLengthBox(0.5, 30.0, 0.5, 1, 6.0, "volume_gradient_max", this);
    gradientTransitionBox_ = makeLengthBox(5.0, 120.0, 5.0, 0, 30.0, "volume_gradient_falloff", this);
    // Hidden to match the unchecked gradient box, since showGradientMode runs on a toggle and not
    // at start.
    for (LengthSpinBox* box : {gradientMinBox_, gradientMaxBox_, gradientTransitionBox_}) {
        box->hide();
        layout->addWidget(box);
    }

    // Created ahead of its toggle, which needs the pointer, yet added to the layout after it so
    // that the section opens below.
    advancedGroup_ = new QGroupBox(this);
    advancedToggle_ = makeAdvancedToggle(advancedGroup_, this);
    layout->addWidget(advancedToggle_);
    advancedGroup_->setStyleSheet(groupBoxStyle());
    auto* form = new QFormLayout(advancedGroup_);
    rimRoundingBox_ = new QDoubleSpinBox(advancedGroup_);
    rimRoundingBox_->setRange(0.0, 2.0);
    rimRoundingBox_->setSingleStep(0.05);
    rimRoundingBox_->setDecimals(2);
    rimRoundingBox_->setValue(0.55);
    rimRoundingBox_->setStyleSheet(spinBoxStyle(false));
    form->addRow(Lang::tr("rim_rounding"), rimRoundingBox_);
    rimResolutionBox_ = new QSpinBox(advancedGroup_);
    rimResolutionBox_->setRange(1, 64);
    rimResolutionBox_->setSingleStep(1);
    rimResolutionBox_->setValue(32);
    rimResolutionBox_->setStyleSheet(spinBoxStyle(false));
    form->addRow(Lang::tr("rim_resolution"), rimResolutionBox_);
    finishCheck_ = new QCheckBox(Lang::tr("volume_finish_chain"), advancedGroup_);
    form->addRow(finishCheck_);
    // The toggle starts closed and acts on a change, so the group has to be hidden here to agree
    // with it.
    advancedGroup_->hide();
    layout->addWidget(advancedGroup_);

    applyButton_ = makeToolPanelButton(Lang::tr("apply_volume"), buttonStyle(true), "check", "#3b82f6", this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.volume.applyButton"));
    layout->addWidget(applyButton_);
    cancelButton_
        = makeToolPanelButton(Lang::tr("common_cancel"), buttonStyle(false), "close", "#64748b", this);
    cancelButton_->setProperty("tutorialId", QStringLiteral("tutorial.volume.cancelButton"));
    cancelButton_->hide();
    layout->addWidget(cancelButton_);

    statusLabel_ = new QLabel(Lang::tr("volume_status_fmt").arg(0), this);
    statusLabel_->setStyleSheet(kStatusStyle);
    statusLabel_->hide();
    layout->addWidget(statusLabel_);

    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(true);
    progressBar_->hide();
    layout->addWidget(progressBar_);
    layout->addStretch();
}

void VolumeTool::setupConnections()
{
    connect(thicknessBox_, &QDoubleSpinBox::valueChanged, this, &VolumeTool::volumeChanged);
    connect(rimRoundingBox_, &QDoubleSpinBox::valueChanged, this, &VolumeTool::rimBulgeChanged);
    connect(rimResolutionBox_, &QSpinBox::valueChanged, this, &VolumeTool::rimResolutionChanged);
    // The gradient switch stays inside the panel: it swaps the visible boxes and has no panel
    // signal, nor do the three gradient boxes.
    connect(gradientCheck_, &QCheckBox::toggled, this, &VolumeTool::showGradientMode);
    connect(applyButton_, &QPushButton::clicked, this, &VolumeTool::applyVolumeRequested);
    connect(cancelButton_, &QPushButton::clicked, this, &VolumeTool::cancelRequested);
}

// Swaps visibility and leaves the values alone, so a thickness of 4.5 is still there after
// switching to the gradient and back.
void VolumeTool::showGradientMode(bool gradient)
{
    titleLabel_->setVisible(!gradient);
    thicknessBox_->setVisible(!gradient);
    gradientMinBox_->setVisible(gradient);
    gradientMaxBox_->setVisible(gradient);
    gradientTransitionBox_->setVisible(gradient);
}

// The fallbacks here and in the gradient accessors repeat the starting values given in setupUi;
// change them together.
double VolumeTool::thickness() const { return thicknessBox_ ? thicknessBox_->value() : 3.0; }
bool VolumeTool::isGradientEnabled() const { return gradientCheck_ && gradientCheck_->isChecked(); }
double VolumeTool::gradientMin() const { return gradientMinBox_ ? gradientMinBox_->value() : 3.0; }
double VolumeTool::gradientMax() const { return gradientMaxBox_ ? gradientMaxBox_->value() : 6.0; }
double VolumeTool::gradientTransition() const { return gradientTransitionBox_ ? gradientTransitionBox_->value() : 30.0; }
bool VolumeTool::isFinishChainEnabled() const { return finishCheck_ && finishCheck_->isChecked(); }

void VolumeTool::setBusy(bool busy)
{
    // Idle enables everything in this list, whatever its state before the run. The advanced toggle
    // is not in it, so that section can still be opened and closed during a run.
    for (QWidget* control : std::initializer_list<QWidget*> {thicknessBox_, gradientCheck_, gradientMinBox_,
             gradientMaxBox_, gradientTransitionBox_, rimRoundingBox_, rimResolutionBox_, finishCheck_, applyButton_})
        control->setEnabled(!busy);
    if (busy) {
        // Drops the red or amber an earlier run may have left on the line.
        statusLabel_->setStyleSheet(kStatusStyle);
        statusLabel_->setText(Lang::tr("volume_status_busy"));
        // Qt draws a bar with minimum and maximum both 0 as a moving indicator without a
        // percentage, hence the hidden text.
        progressBar_->setRange(0, 0);
        progressBar_->setTextVisible(false);
    } else {
        progressBar_->setRange(0, 100);
        progressBar_->setTextVisible(true);
    }
    statusLabel_->setVisible(busy);
    progressBar_->setVisible(busy);
    cancelButton_->setVisible(busy);
    cancelButton_->setEnabled(busy);
}

// During a run, a call with 40 returns early and changes nothing. A call with 100, or with 130
// after clamping, restores the range 0 to 100 and then shows the value and text. From then on the
// bar no longer counts as busy, although the controls stay disabled until setBusy(false).
void VolumeTool::setProgress(int percent, const QString& message)
{
    const int p = std::clamp(percent, 0, 100);
    if (progressBar_->maximum() == 0) {
        if (p < 100)
            return; // the busy indicator and its text stay until the end
        progressBar_->setRange(0, 100);
    }
    progressBar_->setValue(p);
    paneltexts::showComposed(
        statusLabel_, [=] { return message.isEmpty() ? Lang::tr("volume_status_fmt").arg(p) : message; });
}

void VolumeTool::showStatusError(const QString& text) { showErrorText(statusLabel_, text, kStatusStyle); }

void VolumeTool::showStatusWarning(const QString& text)
{
    if (text.isEmpty())
        return;
    statusLabel_->setWordWrap(true);
    // The sheet becomes "color:#64748b;font-size:12px;color:#b45309;", where the later colour wins
    // and the font size stays.
    statusLabel_->setStyleSheet(kStatusStyle + QStringLiteral("color:#b45309;"));
    statusLabel_->setText(text);
    statusLabel_->show();
}

void VolumeTool::clearStatus()
{
    // Tests the range and not visibility, as the bar's maximum is what setBusy changes for a run.
    if (progressBar_->maximum() == 0)
        return; // a run is going on: its own ending speaks
    // The style is reset as well as the text, or the next plain progress message would appear in
    // the old warning or error colour.
    statusLabel_->setStyleSheet(kStatusStyle);
    statusLabel_->clear();
    statusLabel_->hide();
    progressBar_->setValue(0);
}
