#include "ui/components/tools/SplintBridgeTool.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

SplintBridgeTool::SplintBridgeTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
    updateSelectionState();
}

SplintBridgeTool::~SplintBridgeTool() = default;

void SplintBridgeTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);

    layout->addWidget(makeCaptionLabel(Lang::tr("ort_splint_bridge_subtitle"), this));
    layout->addWidget(makeSectionHeader("ort_splint_step1_pick_edge", this));

    pickButton_ = new QPushButton(Lang::tr("ort_splint_bridge_pick_btn"), this);
    pickButton_->setProperty("tutorialId", QStringLiteral("tutorial.splintBridge.pickButton"));
    pickButton_->setCheckable(true);
    pickButton_->setStyleSheet(toggleButtonStyle());
    pickButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(pickButton_);
    selectionLabel_ = new QLabel(this);
    selectionLabel_->setWordWrap(true);
    layout->addWidget(selectionLabel_);

    layout->addWidget(makeSectionHeader("ort_splint_bridge_settings", this));
    auto* resolutionLabel = new QLabel(Lang::tr("ort_splint_bridge_resolution"), this);
    resolutionLabel->setWordWrap(true);
    layout->addWidget(resolutionLabel);
    resolutionBox_ = new QSpinBox(this);
    resolutionBox_->setRange(0, 512);
    resolutionBox_->setValue(0);
    resolutionBox_->setSpecialValueText(Lang::tr("ort_splint_bridge_resolution_auto"));
    resolutionBox_->setToolTip(Lang::tr("ort_splint_bridge_resolution_tip"));
    layout->addWidget(resolutionBox_);
    auto* leanLabel = new QLabel(Lang::tr("ort_splint_bridge_lean"), this);
    leanLabel->setWordWrap(true);
    layout->addWidget(leanLabel);
    leanBox_ = new QDoubleSpinBox(this);
    leanBox_->setRange(0.0, 1.0);
    leanBox_->setDecimals(2);
    leanBox_->setSingleStep(0.1);
    leanBox_->setValue(0.55);
    leanBox_->setToolTip(Lang::tr("ort_splint_bridge_lean_tip"));
    layout->addWidget(leanBox_);
    previewButton_ = new QPushButton(Lang::tr("ort_splint_bridge_preview"), this);
    previewButton_->setStyleSheet(toggleButtonStyle());
    previewButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(previewButton_);

    layout->addWidget(makeSectionHeader("ort_splint_step2_apply", this));
    applyButton_ = new QPushButton(Lang::tr("common_apply"), this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.splintBridge.applyButton"));
    applyButton_->setStyleSheet(primaryButtonStyle());
    applyButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(applyButton_);
    clearButton_ = new QPushButton(Lang::tr("common_clear"), this);
    clearButton_->setStyleSheet(destructiveButtonStyle());
    clearButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(clearButton_);
    resultLabel_ = new QLabel(this);
    resultLabel_->setWordWrap(true);
    layout->addWidget(resultLabel_);
    layout->addStretch(0);
}

void SplintBridgeTool::setupConnections()
{
    connect(pickButton_, &QPushButton::clicked, this, &SplintBridgeTool::pickEdgesRequested);
    connect(previewButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT previewRequested(resolutionBox_->value(), leanBox_->value()); });
    connect(applyButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT applyRequested(resolutionBox_->value(), leanBox_->value()); });
    connect(clearButton_, &QPushButton::clicked, this, &SplintBridgeTool::clearRequested);
}

void SplintBridgeTool::onSegmentSelected(int slot, bool /*bothReady*/)
{
    if (slot < 0) {
        segmentAReady_ = false;
        segmentBReady_ = false;
    } else if (slot == 0) {
        segmentAReady_ = true;
    } else {
        segmentBReady_ = true;
    }
    if (slot != 0) {
        const QSignalBlocker blocker(pickButton_);
        pickButton_->setChecked(false);
    }
    updateSelectionState();
}

void SplintBridgeTool::onCompleted(bool success, QString statusText)
{
    resultLabel_->setStyleSheet(success ? QStringLiteral("QLabel { color: #047857; }")
                                        : QStringLiteral("QLabel { color: #b91c1c; }"));
    resultLabel_->setText(statusText);
}

void SplintBridgeTool::updateSelectionState()
{
    const auto mark
        = [](bool ready, QChar name) { return (ready ? QStringLiteral("✓ ") : QStringLiteral("• ")) + name; };
    selectionLabel_->setText(mark(segmentAReady_, QLatin1Char('A')) + QStringLiteral("    ")
        + mark(segmentBReady_, QLatin1Char('B')));
    const bool both = segmentAReady_ && segmentBReady_;
    previewButton_->setEnabled(both);
    applyButton_->setEnabled(both);
}
