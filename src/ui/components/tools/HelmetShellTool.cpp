/*
 * Builds a form with two thickness boxes, three action buttons and a status line, and turns clicks
 * into request signals. No geometry is computed here: a click only reads a box and emits its value
 * in millimetres. Results come back through the two setters, which write to the widgets.
 */
#include "ui/components/tools/HelmetShellTool.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

HelmetShellTool::HelmetShellTool(QWidget* parent)
    : QWidget(parent)
{
    // The widgets must exist before they are connected, so this order matters.
    setupUi();
    setupConnections();
}

void HelmetShellTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    shellTipLabel_ = new QLabel(Lang::tr("hsd_shell_tip"), this);
    shellTipLabel_->setWordWrap(true);
    shellTipLabel_->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    layout->addWidget(shellTipLabel_);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    // The limits are 6 to 13 mm for the liner and 3 to 6 mm for the wall, starting at 10 and 4.
    // Setting a liner of 15 mm therefore leaves 13.
    linerThicknessBox_ = makeLengthSpinBox(6.0, 13.0, 0.5, 1, 10.0, this);
    linerThicknessBox_->setToolTip(Lang::tr("hsd_shell_liner_thickness_tip"));
    wallThicknessBox_ = makeLengthSpinBox(3.0, 6.0, 0.5, 1, 4.0, this);
    wallThicknessBox_->setToolTip(Lang::tr("hsd_shell_wall_thickness_tip"));
    form->addRow(Lang::tr("hsd_shell_liner_thickness"), linerThicknessBox_);
    form->addRow(Lang::tr("hsd_shell_wall_thickness"), wallThicknessBox_);
    layout->addLayout(form);

    offsetButton_
        = makeToolPanelButton(Lang::tr("hsd_shell_offset"), buttonStyle(true), "check", "#3b82f6", this);
    buildButton_
        = makeToolPanelButton(Lang::tr("hsd_shell_build"), buttonStyle(false), "check", "#64748b", this);
    trimButton_ = makeToolPanelButton(
        Lang::tr("hsd_shell_trim_generate"), buttonStyle(false), "crop", "#64748b", this);
    trimButton_->setToolTip(Lang::tr("hsd_shell_trim_generate_tip"));
    layout->addWidget(offsetButton_);
    layout->addWidget(buildButton_);
    layout->addWidget(trimButton_);

    statusLabel_ = new QLabel(Lang::tr("hsd_shell_status_idle"), this);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(hintLabelStyle());
    layout->addWidget(statusLabel_);
    layout->addStretch(1);
}

void HelmetShellTool::setupConnections()
{
    // The thickness is read at the moment of the click, so edits made before it are included and
    // editing alone requests nothing.
    connect(offsetButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT offsetRequested(linerThicknessBox_->value()); });
    connect(buildButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT shellBuildRequested(wallThicknessBox_->value()); });
    connect(trimButton_, &QPushButton::clicked, this, &HelmetShellTool::trimGenerateRequested);
}

void HelmetShellTool::setThicknesses(double linerMm, double wallMm)
{
    // The blockers last until the function returns, so restoring stored values does not look like
    // a user edit to listeners of the boxes.
    const QSignalBlocker blockLiner(linerThicknessBox_);
    const QSignalBlocker blockWall(wallThicknessBox_);
    linerThicknessBox_->setValue(linerMm);
    wallThicknessBox_->setValue(wallMm);
}

void HelmetShellTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
}
