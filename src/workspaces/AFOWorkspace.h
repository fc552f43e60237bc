#pragma once

#include "workspaces/WorkspaceTemplate.h"

/// The "AFO" workspace (ankle-foot orthoses). The variant "cnc" (exactly)
/// selects the milling step list and tutorial; any other variant, the empty
/// one included, the 3D-print list.
class AFOWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    AFOWorkspace(QWidget* parent, const QString& variant);

    /// The step lists of the two variants.
    static QStringList stepsFor(const QString& variant);

    QString workspaceKey() const override { return QStringLiteral("AFO"); }
    QString tutorialFlowId() const override;
    bool isCncVariant() const override { return variant == QLatin1String("cnc"); }
    bool supportsToolboxDocking() const override { return true; }
    /// The segment rotation step turns the segments of a leg and foot, not fingers.
    QByteArray stepNameKey(const QString& toolId) const override;

    QString variant;
};
