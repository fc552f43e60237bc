#pragma once

#include "workspaces/WorkspaceTemplate.h"

#include <cstdint>
#include <memory>

class CranialTimelineBarWidget;
class EventBus;
class CrossSectionPanel;

/// The "Head Socket Design" workspace: cranial remoulding helmet design.
///
/// Above the content it shows the cranial timeline bar (following
/// CranialPhaseSwitchedEvent for the life of the window: the subscription
/// outlives the workspace bootstrap, which clears the workspace
/// subscriptions after the window is built, and ends with the window); on the "hsd_cranial" step the cross-section
/// panel replaces the Toolbox in the wider side column. Leaving
/// "hsd_cranial" forward without a committed helmet target shows a hint for
/// 8 seconds. Closing after an unexported design change asks with its own
/// text.
class HSDWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    explicit HSDWorkspace(QWidget* parent = nullptr);
    ~HSDWorkspace() override;

    /// The step list, built once per process.
    static const QStringList& steps();

    QString workspaceKey() const override { return QStringLiteral("HSD"); }
    QString tutorialFlowId() const override;
    bool isHelmetDesign() const override { return true; }
    bool supportsToolboxDocking() const override { return true; }
    /// False on "hsd_cranial" only.
    bool allowsDockedToolbox(int step) const override;
    QString closeConfirmationMessage() const override;
    /// On "hsd_cranial" with an unconfirmed target: the preview and its
    /// settings are no undo steps, so the hint says how to change them.
    QString emptyUndoHint() const override;

    CrossSectionPanel* crossSectionPanel = nullptr;
    CranialTimelineBarWidget* timelineBar = nullptr;
    int lastStep = -1;

private:
    void onStepChanged();
    void showLeavingHint();
    bool isCranialStep(int step) const;

    std::weak_ptr<EventBus> phaseBus_;
    std::uint64_t phaseSubscription_ = 0;
};
