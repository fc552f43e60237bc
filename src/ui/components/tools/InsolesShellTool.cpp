/*
 * Builds a hint, an apply button and a status line that stays hidden until there is a message. A
 * click leaves as a signal, and the outcome comes back separately through setResult().
 */
#include "ui/components/tools/InsolesShellTool.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

InsolesShellTool::InsolesShellTool(QWidget* parent)
    : QWidget(parent)
{
    // Must come before setupConnections(), which uses applyButton_.
    setupUi();
    setupConnections();
}

void InsolesShellTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* hint = new QLabel(Lang::tr("ins_shell_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    layout->addWidget(hint);
    layout->addSpacing(4);
    applyButton_ = makeToolPanelButton(Lang::tr("apply_shell"), buttonStyle(true), "check", "#3b82f6", this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.shell.applyButton"));
    layout->addWidget(applyButton_);
    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->hide();
    layout->addWidget(statusLabel_);
    layout->addStretch(0);
}

void InsolesShellTool::setupConnections()
{
    connect(applyButton_, &QPushButton::clicked, this, &InsolesShellTool::applyShellRequested);
}

// Sets the style on each call, so the red of an earlier failure does not linger on a later
// success. The text decides visibility on its own: a failure with an empty message shows nothing.
void InsolesShellTool::setResult(bool success, const QString& message)
{
    statusLabel_->setStyleSheet(success
            ? hintLabelStyle()
            : QStringLiteral("QLabel { color: #b91c1c; font-size: 11px; background: transparent; }"));
    statusLabel_->setText(message);
    statusLabel_->setVisible(!message.isEmpty());
}
