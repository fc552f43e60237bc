#include "ui/components/tools/HsdLidTool.h"

#include "scene/Lang.h"
#include "ui/components/tools/TaskProgressBar.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// Positions are always millimetres here, so the boxes are not unit-aware; a
/// typed value counts on Return or when the focus leaves.
QDoubleSpinBox* makeLidSpinBox(double min, double max, double value, const QString& suffix, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    box->setSingleStep(1.0);
    box->setDecimals(1);
    box->setSuffix(suffix);
    box->setKeyboardTracking(false);
    box->setMinimumWidth(96);
    box->setValue(value);
    return box;
}

} // namespace

HsdLidTool::HsdLidTool(QWidget* parent)
    : QWidget(parent)
{
    qRegisterMetaType<HsdLidAutoPreviewRequestedEvent>();
    setupUi();
    setupConnections();
    updateButtons();
}

void HsdLidTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* caption = new QLabel(QStringLiteral("1. ") + Lang::tr("hsd_lid_step_position"), this);
    caption->setStyleSheet(QStringLiteral("font-weight:600;"));
    caption->setWordWrap(true);
    layout->addWidget(caption);

    const QString mm = QStringLiteral(" mm");
    hPosBox_ = makeLidSpinBox(-40.0, 40.0, 0.0, mm, this);
    hPosBox_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.lid.hPos"));
    // The assembly page holds a second copy of this tool; the guided tour finds the
    // shown one by its object name (the first visible widget of the name).
    hPosBox_->setObjectName(QStringLiteral("tutorial.hsd.lid.hPos"));
    hPosBox_->setToolTip(Lang::tr("hsd_lid_h_pos_tip"));
    vPosBox_ = makeLidSpinBox(-25.0, 25.0, 0.0, mm, this);
    vPosBox_->setToolTip(Lang::tr("hsd_lid_v_pos_tip"));
    angleBox_ = makeLidSpinBox(-45.0, 45.0, 0.0, QStringLiteral(" °"), this);
    angleBox_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.lid.angle"));
    angleBox_->setObjectName(QStringLiteral("tutorial.hsd.lid.angle"));
    angleBox_->setToolTip(Lang::tr("hsd_lid_angle_tip"));
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(Lang::tr("hsd_lid_h_pos"), hPosBox_);
    form->addRow(Lang::tr("hsd_lid_v_pos"), vPosBox_);
    form->addRow(Lang::tr("hsd_lid_angle"), angleBox_);
    layout->addLayout(form);

    previewButton_ = makeToolPanelButton(
        QStringLiteral("2. ") + Lang::tr("hsd_lid_auto_preview"), QString(), "eye", "#3b82f6", this);
    previewButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.lid.preview"));
    previewButton_->setObjectName(QStringLiteral("tutorial.hsd.lid.preview"));
    applyButton_ = makeToolPanelButton(
        QStringLiteral("3. ") + Lang::tr("hsd_lid_apply_cut"), QString(), "check", "#3b82f6", this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.lid.apply"));
    applyButton_->setObjectName(QStringLiteral("tutorial.hsd.lid.apply"));
    clearButton_ = makeToolPanelButton(Lang::tr("common_clear"), QString(), "trash", "#3b82f6", this);
    layout->addWidget(previewButton_);
    layout->addWidget(applyButton_);
    layout->addWidget(clearButton_);

    statusLabel_ = new QLabel(Lang::tr("hsd_lid_status_auto_hint"), this);
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);
    progressBar_ = new QProgressBar(this);
    initTaskProgressBar(progressBar_);
    layout->addWidget(progressBar_);
    layout->addStretch();
}

void HsdLidTool::setupConnections()
{
    for (QDoubleSpinBox* box : {hPosBox_, vPosBox_, angleBox_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &HsdLidTool::markDirty);
    connect(previewButton_, &QPushButton::clicked, this, &HsdLidTool::requestPreview);
    connect(applyButton_, &QPushButton::clicked, this, &HsdLidTool::autoApplyRequested);
    connect(clearButton_, &QPushButton::clicked, this, &HsdLidTool::clear);
}

void HsdLidTool::updateButtons()
{
    previewButton_->setEnabled(!blocked());
    applyButton_->setEnabled(!blocked() && previewReady_ && !dirty_);
    clearButton_->setEnabled(!busy_);
}

void HsdLidTool::markDirty()
{
    if (!previewReady_ && !computing_)
        return; // nothing to invalidate
    dirty_ = true;
    if (!computing_) // the computing text stays; the result shows the hint
        statusLabel_->setText(Lang::tr("hsd_lid_status_dirty"));
    updateButtons();
}

void HsdLidTool::requestPreview()
{
    if (blocked())
        return;
    dirty_ = false;
    HsdLidAutoPreviewRequestedEvent params;
    params.hingeClearanceMm = 10.0;
    params.angleDeg = angleBox_->value();
    params.horizontalMm = hPosBox_->value();
    params.verticalMm = vPosBox_->value();
    params.cutWidthMm = 0.8;
    Q_EMIT autoGenerateRequested(params);
}

void HsdLidTool::clear()
{
    computing_ = false;
    dirty_ = false;
    queued_ = false;
    // The lid handler drops its preview on Clear: Apply Cut waits for a new one.
    previewReady_ = false;
    progressBar_->setRange(0, 100);
    progressBar_->hide();
    statusLabel_->setText(Lang::tr("hsd_lid_status_auto_hint"));
    updateButtons();
    Q_EMIT clearRequested();
}

void HsdLidTool::setComputing()
{
    computing_ = true;
    progressBar_->setRange(0, 0);
    setTaskProgressActive(progressBar_, true);
    statusLabel_->setText(Lang::tr("hsd_lid_status_computing"));
    updateButtons();
}

void HsdLidTool::setPreviewResult(bool ok, const QString& text)
{
    computing_ = false;
    progressBar_->setRange(0, 100);
    progressBar_->hide();
    if (ok)
        previewReady_ = true;
    statusLabel_->setText(dirty_ ? Lang::tr("hsd_lid_status_dirty") : text);
    updateButtons();
}

void HsdLidTool::setBusy(bool busy)
{
    busy_ = busy;
    queued_ = false;
    setTaskProgressActive(progressBar_, busy);
    updateButtons();
}

void HsdLidTool::setProgress(int percent)
{
    progressBar_->setValue(std::clamp(percent, 0, 100));
}

void HsdLidTool::showQueued(const QString& text)
{
    queued_ = true;
    statusLabel_->setText(text);
    showTaskProgressQueued(progressBar_);
    updateButtons();
}

void HsdLidTool::setCutFinished(bool ok, const QString& text)
{
    busy_ = false;
    queued_ = false;
    progressBar_->hide();
    if (ok)
        previewReady_ = false;
    statusLabel_->setText(text);
    updateButtons();
}

void HsdLidTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
}
