#pragma once

#include "workspaces/WorkspaceTemplate.h"

namespace scoliosis::ui {
class ScoliosisClinicalPanel;
}

/// The "Scoliosis" workspace: torso scan to brace (TLSO).
///
/// The clinical panel fills the side column on every step. The Toolbox shows
/// only on the "import" step, docked into the 3D view.
class ScoliosisWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    ScoliosisWorkspace(QWidget* parent, const QString& variant);

    /// The step list, built once per process.
    static const QStringList& steps();

    QString workspaceKey() const override { return QStringLiteral("Scoliosis"); }
    QString tutorialFlowId() const override;
    bool supportsToolboxDocking() const override { return true; }
    /// True only on "import".
    bool allowsDockedToolbox(int step) const override;

    /// The per-step layout: the clinical panel's page, the Toolbox only on
    /// "import", the side column's width range and the content stretch.
    void applyStepLayout(int step);

    QString variant; ///< kept as given; not used further
    scoliosis::ui::ScoliosisClinicalPanel* clinicalPanel = nullptr;
};
