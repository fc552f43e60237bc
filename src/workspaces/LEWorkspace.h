#pragma once

#include "workspaces/WorkspaceTemplate.h"

/// The "Lower Extremity" workspace (leg sockets). The variant "cnc" (exactly)
/// selects the milling step list and tutorial; any other variant, the empty
/// one included, the 3D-print list.
class LEWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    LEWorkspace(QWidget* parent, const QString& variant);

    /// The step lists of the two variants.
    static QStringList stepsFor(const QString& variant);

    QString workspaceKey() const override { return QStringLiteral("LE"); }
    QString tutorialFlowId() const override;
    bool isCncVariant() const override { return variant == QLatin1String("cnc"); }
    bool isLowerExtremity() const override { return true; }
    bool supportsToolboxDocking() const override { return true; }

    QString variant;
};
