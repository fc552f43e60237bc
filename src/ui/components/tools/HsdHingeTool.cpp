#include "ui/components/tools/HsdHingeTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/TaskProgressBar.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

HsdHingeTool::HsdHingeTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
}

void HsdHingeTool::setupUi()
{
    setStyleSheet(sliderStyle(false));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    advancedBox_ = new QWidget(this);
    advancedToggle_ = makeAdvancedToggle(advancedBox_, this);
    layout->addWidget(advancedToggle_);

    auto* advancedForm = new QFormLayout(advancedBox_);
    advancedForm->setContentsMargins(0, 0, 0, 0);
    cutCountBox_ = new QSpinBox(advancedBox_);
    cutCountBox_->setRange(1, 60);
    cutCountBox_->setValue(5);
    midLengthBox_ = makeLengthSpinBox(1.0, 200.0, 1.0, 1, 30.0, advancedBox_);
    bridgeGapBox_ = makeLengthSpinBox(0.0, 50.0, 0.5, 1, 10.0, advancedBox_);
    holeRadiusBox_ = makeLengthSpinBox(0.1, 10.0, 0.1, 2, 2.5, advancedBox_);
    hLengthBox_ = makeLengthSpinBox(10.0, 120.0, 1.0, 1, 32.0, advancedBox_);
    advancedForm->addRow(Lang::tr("hsd_hinge_cut_count"), cutCountBox_);
    advancedForm->addRow(Lang::tr("hsd_hinge_mid_length"), midLengthBox_);
    advancedForm->addRow(Lang::tr("hsd_hinge_bridge_gap"), bridgeGapBox_);
    advancedForm->addRow(Lang::tr("hsd_hinge_hole_radius"), holeRadiusBox_);
    advancedForm->addRow(Lang::tr("hsd_hinge_h_length"), hLengthBox_);
    advancedBox_->hide();
    layout->addWidget(advancedBox_);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    hPositionSlider_ = new QSlider(Qt::Horizontal, this);
    hPositionSlider_->setRange(-40, 40);
    hPositionSlider_->setValue(0);
    hPositionSlider_->setTickPosition(QSlider::TicksBelow);
    hPositionSlider_->setTickInterval(10);
    form->addRow(Lang::tr("hsd_hinge_h_pos"), hPositionSlider_);

    auto* angleRow = new QWidget(this);
    auto* angleLayout = new QHBoxLayout(angleRow);
    angleLayout->setContentsMargins(0, 0, 0, 0);
    angleBox_ = new QDoubleSpinBox(angleRow);
    angleBox_->setRange(-45.0, 45.0);
    angleBox_->setSingleStep(1.0);
    angleBox_->setSuffix(QStringLiteral(" °"));
    angleBox_->setValue(-6.0);
    angleDial_ = new QDial(angleRow);
    angleDial_->setRange(-45, 45);
    angleDial_->setValue(-6);
    angleDial_->setNotchesVisible(true);
    angleDial_->setWrapping(false);
    angleDial_->setFixedSize(44, 44);
    angleLayout->addWidget(angleBox_, 1);
    angleLayout->addWidget(angleDial_);
    form->addRow(Lang::tr("hsd_hinge_angle"), angleRow);
    layout->addLayout(form);

    auto* previewRow = new QHBoxLayout;
    previewButton_ = makeToolPanelButton(Lang::tr("hsd_hinge_generate"), QString(), "eye", "#3b82f6", this);
    sideCombo_ = new QComboBox(this);
    sideCombo_->addItem(Lang::tr("hsd_hinge_side_left"));
    sideCombo_->addItem(Lang::tr("hsd_hinge_side_right"));
    sideCombo_->setCurrentIndex(0);
    previewRow->addWidget(previewButton_, 1);
    previewRow->addWidget(sideCombo_);
    layout->addLayout(previewRow);

    applyButton_ = makeToolPanelButton(Lang::tr("common_apply"), QString(), "check", "#3b82f6", this);
    clearButton_ = makeToolPanelButton(Lang::tr("common_clear"), QString(), "trash", "#3b82f6", this);
    layout->addWidget(applyButton_);
    layout->addWidget(clearButton_);

    statusLabel_ = new QLabel(Lang::tr("hsd_hinge_status_draw"), this);
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);

    progressBar_ = new QProgressBar(this);
    initTaskProgressBar(progressBar_);
    layout->addWidget(progressBar_);
    layout->addStretch();
}

void HsdHingeTool::setupConnections()
{
    // Angle box and dial stay equal: the dial moves the box (which requests a
    // preview); the box moves the dial silently.
    connect(angleDial_, &QDial::valueChanged, this, [this](int degrees) {
        if (degrees != std::lround(angleBox_->value()))
            angleBox_->setValue(degrees);
    });
    connect(angleBox_, &QDoubleSpinBox::valueChanged, this, [this](double degrees) {
        const int rounded = static_cast<int>(std::lround(degrees));
        if (rounded != angleDial_->value()) {
            const QSignalBlocker block(angleDial_);
            angleDial_->setValue(rounded);
        }
    });

    const auto request = [this] { emitAutoGenerate(); };
    connect(hPositionSlider_, &QSlider::valueChanged, this, request);
    connect(cutCountBox_, &QSpinBox::valueChanged, this, request);
    for (QDoubleSpinBox* box : std::initializer_list<QDoubleSpinBox*> {
             midLengthBox_, bridgeGapBox_, holeRadiusBox_, hLengthBox_, angleBox_})
        connect(box, &QDoubleSpinBox::valueChanged, this, request);
    connect(previewButton_, &QPushButton::clicked, this, request);
    connect(applyButton_, &QPushButton::clicked, this, &HsdHingeTool::applyRequested);
    connect(clearButton_, &QPushButton::clicked, this, &HsdHingeTool::clearRequested);
}

void HsdHingeTool::emitAutoGenerate()
{
    Q_EMIT autoGenerateRequested(sideCombo_ && sideCombo_->currentIndex() == 1, cutCountBox_->value(),
        midLengthBox_->value(), bridgeGapBox_->value(), holeRadiusBox_->value(), hLengthBox_->value(),
        static_cast<double>(hPositionSlider_->value()), angleBox_->value());
}

void HsdHingeTool::setActionsEnabled(bool enabled)
{
    for (QWidget* control :
        std::initializer_list<QWidget*> {sideCombo_, previewButton_, applyButton_, clearButton_})
        control->setEnabled(enabled);
}

void HsdHingeTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
}

void HsdHingeTool::setBusy(bool busy)
{
    setActionsEnabled(!busy);
    setTaskProgressActive(progressBar_, busy);
}

void HsdHingeTool::setProgress(int percent)
{
    progressBar_->setValue(std::clamp(percent, 0, 100));
}

void HsdHingeTool::showQueued(const QString& text)
{
    setActionsEnabled(false);
    statusLabel_->setText(text);
    showTaskProgressQueued(progressBar_);
}
