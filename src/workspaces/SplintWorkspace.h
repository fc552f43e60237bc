#pragma once

#include "workspaces/WorkspaceTemplate.h"

/// The "Splint" workspace: hand and arm splints from import to export.
class SplintWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    explicit SplintWorkspace(QWidget* parent = nullptr);

    QString workspaceKey() const override { return QStringLiteral("Splint"); }
    QString tutorialFlowId() const override;
    bool supportsToolboxDocking() const override { return true; }
};
