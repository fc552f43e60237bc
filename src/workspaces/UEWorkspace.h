#pragma once

#include "workspaces/WorkspaceTemplate.h"

/// The "Upper Extremity" workspace: arm sockets from import to export.
class UEWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    explicit UEWorkspace(QWidget* parent = nullptr);

    QString workspaceKey() const override { return QStringLiteral("UE"); }
    QString tutorialFlowId() const override;
    bool supportsToolboxDocking() const override { return true; }
};
