#pragma once

#include "workspaces/WorkspaceTemplate.h"

/// The "Insoles" workspace: foot landmarks, measurements, arch fill and the
/// insole shell.
class InsolesWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    explicit InsolesWorkspace(QWidget* parent = nullptr);

    QString workspaceKey() const override { return QStringLiteral("Insoles"); }
    QString tutorialFlowId() const override;
    bool isInsoles() const override { return true; }
    bool supportsToolboxDocking() const override { return true; }
};
