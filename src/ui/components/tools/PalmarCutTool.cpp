/*
 * Builds a panel for the depth and side of a palmar cut and emits requests for preview, apply,
 * confirm and back. busy_, previewControlsVisible_ and ready_ hold its state; their setters store
 * the flag and call refreshControls, which derives what is visible and enabled. Slider moves pass
 * through previewTimer_, so a drag doesn't request a preview at each step, while the other
 * controls emit at once.
 */
#include "ui/components/tools/PalmarCutTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The slider counts in tenths of a millimetre, so 10 to 400 stands for 1.0 to 40.0 mm.
// setSnappedDepth clamps to the same limits.
constexpr int kPalmarDepthMinTenths = 10;
constexpr int kPalmarDepthMaxTenths = 400;
constexpr int kPalmarPreviewDelayMs = 150;

QPushButton* makePalmarButton(const char* key, const QString& style, const char* objectName, QWidget* parent)
{
    auto* button = makeStyledButton(key, style, nullptr, parent);
    // A null objectName leaves the button unnamed, as for the reset and back buttons.
    if (objectName)
        button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

QLabel* makePalmarCaption(const char* key, QWidget* parent)
{
    return makeCaptionLabel(Lang::tr(key), parent);
}
} // namespace

PalmarCutTool::PalmarCutTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
    // Runs last because it needs the finished widgets; it brings them in line with the initial
    // flags.
    refreshControls();
}

PalmarCutTool::~PalmarCutTool() = default;

void PalmarCutTool::setupUi()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);

    subtitle_ = makePalmarCaption("palmar_cut_subtitle", this);
    layout_->addWidget(subtitle_);
    startButton_ = makePalmarButton(
        "palmar_cut_activate_btn", primaryButtonStyle(), "tutorial.palmarCut.activateButton", this);
    layout_->addWidget(startButton_);

    depthGroup_ = new QGroupBox(Lang::tr("palmar_cut_group"), this);
    depthGroup_->setObjectName(QStringLiteral("tutorial.palmarCut.depthGroup"));
    depthGroup_->setStyleSheet(groupBoxStyle());
    auto* groupLayout = new QVBoxLayout(depthGroup_);
    depthLabel_ = new QLabel(Lang::tr("palmar_cut_depth_label"), depthGroup_);
    groupLayout->addWidget(depthLabel_);
    auto* sliderRow = new QHBoxLayout();
    depthSlider_ = new QSlider(Qt::Horizontal, depthGroup_);
    depthSlider_->setRange(kPalmarDepthMinTenths, kPalmarDepthMaxTenths);
    // One arrow key step is 0.1 mm and one page step 1 mm; the start value of 120 is 12.0 mm.
    depthSlider_->setSingleStep(1);
    depthSlider_->setPageStep(10);
    depthSlider_->setValue(120);
    depthSlider_->setCursor(Qt::PointingHandCursor);
    sliderRow->addWidget(depthSlider_, 1);
    depthValueLabel_ = new QLabel(depthGroup_);
    depthValueLabel_->setMinimumWidth(64);
    depthValueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(depthValueLabel_);
    groupLayout->addLayout(sliderRow);
    flipCheck_ = new QCheckBox(Lang::tr("palmar_cut_flip_label"), depthGroup_);
    flipCheck_->setChecked(false);
    flipCheck_->setCursor(Qt::PointingHandCursor);
    groupLayout->addWidget(flipCheck_);
    layout_->addWidget(depthGroup_);

    splineHint_ = makePalmarCaption("palmar_cut_spline_hint", this);
    layout_->addWidget(splineHint_);
    resetSplineButton_ = makePalmarButton("palmar_cut_reset_spline", QString(), nullptr, this);
    layout_->addWidget(resetSplineButton_);
    previewButton_ = makePalmarButton(
        "palmar_cut_apply_btn", primaryButtonStyle(), "tutorial.palmarCut.applyButton", this);
    layout_->addWidget(previewButton_);

    previewControls_ = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(previewControls_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(6);
    previewHint_ = makePalmarCaption("palmar_cut_preview_hint", previewControls_);
    previewLayout->addWidget(previewHint_);
    confirmButton_ = makePalmarButton(
        "palmar_cut_confirm", primaryButtonStyle(), "tutorial.palmarCut.confirmButton", previewControls_);
    previewLayout->addWidget(confirmButton_);
    backButton_ = makePalmarButton("palmar_cut_back", QString(), nullptr, previewControls_);
    previewLayout->addWidget(backButton_);
    previewControls_->hide();
    layout_->addWidget(previewControls_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->hide();
    layout_->addWidget(statusLabel_);
    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->hide();
    layout_->addWidget(progressBar_);
    layout_->addStretch(0);

    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(kPalmarPreviewDelayMs);
    // The slider's handler is not connected yet, so the label gets its first text here.
    showDepthValue();
}

void PalmarCutTool::setupConnections()
{
    // The order matters: directly connected receivers handle the activation before the first depth
    // reaches them.
    connect(startButton_, &QPushButton::clicked, this, [this] {
        Q_EMIT palmarCutActivateRequested();
        Q_EMIT palmarCutDepthPreview(depthMm(), flipped());
    });
    // The label follows every step, but start() restarts a running timer. A drag from 12.0 to 15.0
    // mm with pauses shorter than 150 ms therefore gives one preview request, with 15.0, because
    // the depth is read when the timer fires.
    connect(depthSlider_, &QSlider::valueChanged, this, [this] {
        showDepthValue();
        previewTimer_->start();
    });
    connect(previewTimer_, &QTimer::timeout, this,
        [this] { Q_EMIT palmarCutDepthPreview(depthMm(), flipped()); });
    connect(flipCheck_, &QCheckBox::toggled, this,
        [this](bool flip) { Q_EMIT palmarCutDepthPreview(depthMm(), flip); });
    // Reads the controls directly, so the depth is current even if a delayed preview is still
    // pending.
    connect(previewButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT applyPalmarCutRequested(depthMm(), flipped()); });
    connect(resetSplineButton_, &QPushButton::clicked, this, &PalmarCutTool::palmarCutResetSplineRequested);
    connect(confirmButton_, &QPushButton::clicked, this, &PalmarCutTool::palmarCutConfirmRequested);
    connect(backButton_, &QPushButton::clicked, this, &PalmarCutTool::palmarCutBackToSelectionRequested);
    // A change of unit alters only the text; the slider and the emitted depths stay in
    // millimetres.
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] { showDepthValue(); });
}

double PalmarCutTool::depthMm() const
{
    return depthSlider_->value() / 10.0;
}

bool PalmarCutTool::flipped() const
{
    return flipCheck_->isChecked();
}

// When editing and not ready, the start button is enabled and the depth controls are visible but
// greyed; with ready_ set it is the other way round. The confirm and back controls show only when
// previewControlsVisible_ is set and the panel isn't busy.
void PalmarCutTool::refreshControls()
{
    const bool editing = !busy_ && !previewControlsVisible_;
    startButton_->setVisible(editing);
    startButton_->setEnabled(editing && !ready_);
    for (QWidget* widget : {static_cast<QWidget*>(depthGroup_), static_cast<QWidget*>(splineHint_),
             static_cast<QWidget*>(resetSplineButton_), static_cast<QWidget*>(previewButton_)})
        widget->setVisible(editing);
    const bool adjustable = editing && ready_;
    for (QWidget* widget : {static_cast<QWidget*>(depthSlider_), static_cast<QWidget*>(flipCheck_),
             static_cast<QWidget*>(resetSplineButton_), static_cast<QWidget*>(previewButton_)})
        widget->setEnabled(adjustable);
    previewControls_->setVisible(!busy_ && previewControlsVisible_);
}

void PalmarCutTool::showDepthValue()
{
    // Here the lambda captures `this`, so it reads the slider whenever it runs instead of keeping
    // a fixed depth.
    paneltexts::showComposed(depthValueLabel_, [=] { return ortivex::measure::mm(depthMm()); });
}

// Ending the busy state also hides the status line, so a result must be set with setResultText
// after setBusy(false) to stay visible.
void PalmarCutTool::setBusy(bool busy)
{
    busy_ = busy;
    statusLabel_->setVisible(busy);
    progressBar_->setVisible(busy);
    refreshControls();
}

// Percentages outside 0 to 100 are clamped, and an empty text keeps the last one. Neither widget
// is shown here; setBusy does that.
void PalmarCutTool::setProgress(int percent, const QString& text)
{
    progressBar_->setValue(std::clamp(percent, 0, 100));
    if (!text.isEmpty())
        statusLabel_->setText(text);
}

void PalmarCutTool::setResultText(bool ok, const QString& text)
{
    if (text.isEmpty()) {
        statusLabel_->hide();
        return;
    }
    statusLabel_->setStyleSheet(ok ? QString() : QStringLiteral("color:#d9534f;"));
    statusLabel_->setText(text);
    statusLabel_->show();
}

void PalmarCutTool::setReady(bool ready)
{
    ready_ = ready;
    refreshControls();
}

void PalmarCutTool::setPreviewControlsVisible(bool visible)
{
    previewControlsVisible_ = visible;
    refreshControls();
}

// Takes over a depth from outside without emitting. 12.34 mm becomes 123 tenths, 0.3 mm is raised
// to 10 and 55 mm lowered to 400. Clamping happens on the long, before the cast to int.
void PalmarCutTool::setSnappedDepth(double mm)
{
    const long rounded = std::lround(mm * 10.0);
    const int tenths
        = static_cast<int>(std::clamp<long>(rounded, kPalmarDepthMinTenths, kPalmarDepthMaxTenths));
    if (tenths == depthSlider_->value())
        return;
    {
        // Without the blocker, valueChanged would start the timer and send the depth back out as a
        // new preview request. The inner scope ends the blocking right after the write.
        const QSignalBlocker blocker(depthSlider_);
        depthSlider_->setValue(tenths);
    }
    // The blocked signal would have updated the label, so that is done by hand.
    showDepthValue();
}

void PalmarCutTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshControls();
}

// Drops the busy and preview states, so the panel comes back in its editing state. ready_, the
// depth and the flip choice are kept.
void PalmarCutTool::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    busy_ = false;
    previewControlsVisible_ = false;
    progressBar_->hide();
    statusLabel_->hide();
    refreshControls();
}
