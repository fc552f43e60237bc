/*
 * Builds the panel in the constructor and passes on what the user does as signals; it changes no
 * anchor itself. The fields hold the values, so there is no second copy to keep in step:
 * setInitialSize writes the two sizes silently, and the getters read them back. Replies to the
 * user's requests come in through setStatus.
 */
#include "ui/components/tools/AnchorExtensionTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Appends one row, label on the left and field on the right, to the layout and returns the field
// for the caller to keep. The widgets belong to parent, and both get the same tooltip.
LengthSpinBox* addAnchorFieldRow(QVBoxLayout* layout, const char* labelKey, const char* tipKey, double minMm,
    double maxMm, double valueMm, QWidget* parent)
{
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(Lang::tr(labelKey), parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: #475569; font-size: 12px; }"));
    label->setToolTip(Lang::tr(tipKey));
    auto* field = new LengthSpinBox(parent);
    // The range comes before the value because a spin box clamps to the range in force; its
    // default maximum of 99.99 would cut a larger start value.
    field->setRange(minMm, maxMm);
    field->setValue(valueMm);
    field->setToolTip(Lang::tr(tipKey));
    field->setStyleSheet(spinBoxStyle(false));
    field->setMinimumWidth(88);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(field);
    layout->addLayout(row);
    return field;
}

} // namespace

AnchorExtensionTool::AnchorExtensionTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    xSize_ = addAnchorFieldRow(layout, "dlg_anchor_x_size", "dlg_anchor_x_size_tip", 1.0, 200.0, 20.0, this);
    ySize_ = addAnchorFieldRow(layout, "dlg_anchor_y_size", "dlg_anchor_y_size_tip", 1.0, 200.0, 20.0, this);
    // Unlike the sizes, which start at 1 mm, the offset may be negative and begins at zero.
    zOffset_ = addAnchorFieldRow(
        layout, "dlg_anchor_z_offset", "dlg_anchor_z_offset_tip", -200.0, 200.0, 0.0, this);

    enableButton_
        = makeToolPanelButton(Lang::tr("dlg_anchor_activate"), buttonStyle(false), "plus", "#64748b", this);
    enableButton_->setProperty("tutorialId", QStringLiteral("tutorial.le.anchor.activateButton"));
    enableButton_->setToolTip(Lang::tr("dlg_anchor_activate_tip"));
    layout->addWidget(enableButton_);

    positionButton_ = makeToolPanelButton(
        Lang::tr("translate_anchor_extension"), buttonStyle(false), "align", "#64748b", this);
    // Checkable, so toggled below carries the new state and one signal serves for switching
    // positioning on and off.
    positionButton_->setCheckable(true);
    positionButton_->setProperty("tutorialId", QStringLiteral("tutorial.le.anchor.translateButton"));
    positionButton_->setToolTip(Lang::tr("translate_anchor_extension_tip"));
    layout->addWidget(positionButton_);

    applyButton_
        = makeToolPanelButton(Lang::tr("dlg_anchor_apply"), buttonStyle(true), "check", "#3b82f6", this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.le.anchor.applyButton"));
    layout->addWidget(applyButton_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->hide();
    layout->addWidget(statusLabel_);
    layout->addStretch(0);

    connect(
        enableButton_, &QPushButton::clicked, this, &AnchorExtensionTool::anchorExtensionActivateRequested);
    connect(applyButton_, &QPushButton::clicked, this, &AnchorExtensionTool::applyAnchorExtensionRequested);
    connect(positionButton_, &QPushButton::toggled, this,
        &AnchorExtensionTool::translateAnchorExtensionRequested);
    // Connected after the start values are set, so building the panel emits no size or offset
    // change.
    connect(xSize_, &QDoubleSpinBox::valueChanged, this, &AnchorExtensionTool::xSizeChanged);
    connect(ySize_, &QDoubleSpinBox::valueChanged, this, &AnchorExtensionTool::ySizeChanged);
    connect(zOffset_, &QDoubleSpinBox::valueChanged, this, &AnchorExtensionTool::offsetZChanged);
}

double AnchorExtensionTool::xSizeMm() const
{
    return xSize_->value();
}

double AnchorExtensionTool::ySizeMm() const
{
    return ySize_->value();
}

void AnchorExtensionTool::setInitialSize(double xSizeMm, double ySizeMm)
{
    // The blockers last until the method returns and keep both fields from emitting valueChanged.
    // A size outside 1 to 200 mm is clamped without notice, so xSizeMm and ySizeMm tell what was
    // really taken.
    const QSignalBlocker blockX(xSize_);
    const QSignalBlocker blockY(ySize_);
    xSize_->setValue(xSizeMm);
    ySize_->setValue(ySizeMm);
}

void AnchorExtensionTool::setStatus(const QString& text, bool warning)
{
    statusLabel_->setStyleSheet(
        calloutLabelStyle(false, warning ? QStringLiteral("warning") : QStringLiteral("info")));
    statusLabel_->setText(text);
    statusLabel_->setVisible(!text.isEmpty());
}
