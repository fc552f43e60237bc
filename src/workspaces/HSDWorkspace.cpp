/*
 * Builds the helmet design window and swaps its side column between the Toolbox and the
 * cross-section panel as the step changes. The constructor installs the step list, places the
 * timeline bar and the panel, sets both to the current theme and then connects the model's step
 * signal to onStepChanged. That slot compares the new step with lastStep before storing it, so it
 * can tell a forward move from a backward one. The leaving hint, the undo hint and the close
 * question each take a fresh snapshot of the shared HelmetSession, so no target state is cached
 * here. The phase subscription lasts from the constructor to the destructor.
 */
#include "workspaces/HSDWorkspace.h"

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/LangKeyRecorder.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/Toolbox.h"
#include "ui/components/cranial/CranialTimelineBarWidget.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "workspaces/WorkspaceModel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kLeavingHintMs = 8000;
// Qt's own upper limit for a widget's size; setting it lifts the zero height that the cranial step
// puts on the Toolbox.
constexpr int kNoMaximumHeight = 16777215;

} // namespace

const QStringList& HSDWorkspace::steps()
{
    static const QStringList list{"import",   "head_align", "hsd_cranial", "crop",
                                  "hsd_lid",  "hsd_hole",   "volume",      "hsd_flatten",
                                  "hsd_validate_export"};
    return list;
}

HSDWorkspace::HSDWorkspace(QWidget* parent)
    : WorkspaceTemplate(parent)
{
    setSteps(steps());

    timelineBar = new CranialTimelineBarWidget(this);
    timelineBar->setObjectName(QStringLiteral("CranialTimelineBar"));
    // Index 1 puts the bar directly after the layout's first item.
    if (auto* root = qobject_cast<QVBoxLayout*>(layout()))
        root->insertWidget(1, timelineBar);
    // An empty bar would leave a blank band above the view: it shows only with cards.
    const auto showWithCards = [bar = timelineBar] { bar->setVisible(!bar->items().isEmpty()); };
    // itemsChanged reports later changes only, so the starting visibility is set by a direct call.
    showWithCards();
    connect(timelineBar, &CranialTimelineBarWidget::itemsChanged, timelineBar, showWithCards);
    if (auto bus = EventBus::TryGetInstance()) {
        // The bootstrap clears workspace subscriptions once this window exists,
        // so the bar's follows the window's life instead.
        QPointer<CranialTimelineBarWidget> bar(timelineBar);
        // Held weakly: the window does not keep the bus alive, and the destructor can tell whether
        // there is still a bus to unsubscribe from.
        phaseBus_ = bus;
        phaseSubscription_ = bus->subscribe<CranialPhaseSwitchedEvent>(
            [bar](CranialPhaseSwitchedEvent& event) {
                if (bar)
                    bar->setCurrentPhase(event.phaseIndex);
            },
            EventBus::SubscriptionLifetime::Session);
    }

    {
        // It follows the language as the Toolbox's panels do.
        const Lang::KeyRecorder recorder;
        // The recorder must exist before the panel is built and is read in the same scope
        // afterwards, so the keys passed on are those of this panel.
        crossSectionPanel = new CrossSectionPanel(sideColumn());
        paneltexts::followLanguage(crossSectionPanel, recorder.keys());
    }
    crossSectionPanel->setMinimumHeight(280);
    crossSectionPanel->hide();
    if (auto* side = qobject_cast<QVBoxLayout*>(sideColumn()->layout())) {
        // The panel takes the spare height with stretch 1, while the column's first item drops to
        // stretch 0 and keeps to its own size hint.
        side->addWidget(crossSectionPanel, 1);
        side->setStretch(0, 0);
    }
    WorkspaceModel* model = workspaceModel();
    crossSectionPanel->setDarkMode(model->darkMode());
    // The panel is the connection's context object, so the lambda is dropped with the panel and
    // cannot run on a deleted one.
    connect(model, &WorkspaceModel::darkModeChanged, crossSectionPanel,
            [this, model] { crossSectionPanel->setDarkMode(model->darkMode()); });
    // The bar follows the workspace's theme: the application palette stays
    // light in the dark theme, and the bar drew a white band above the toolbar.
    timelineBar->setDarkOverride(model->darkMode());
    connect(model, &WorkspaceModel::darkModeChanged, timelineBar,
            [this, model] { timelineBar->setDarkOverride(model->darkMode()); });
    // The slot is not called here, so lastStep stays -1 until the first step change.
    connect(model, &WorkspaceModel::currentStepChanged, this, &HSDWorkspace::onStepChanged);
}

HSDWorkspace::~HSDWorkspace()
{
    // This runs before the base class deletes the child widgets, so the subscription ends while
    // the bar still exists. If the bus is already gone, lock gives null and nothing is left to
    // undo.
    if (auto bus = phaseBus_.lock())
        bus->unsubscribe(phaseSubscription_);
}

QString HSDWorkspace::tutorialFlowId() const
{
    return resolveTutorialFlowId(QStringLiteral("hsd-flow"));
}

bool HSDWorkspace::isCranialStep(int step) const
{
    const QStringList ids = toolIds();
    // The range check comes first because QStringList::at must not get an invalid index. With the
    // ids in the order of steps(), 2 gives true, while -1 and 9 give false.
    return step >= 0 && step < ids.size() && ids.at(step) == QLatin1String("hsd_cranial");
}

bool HSDWorkspace::allowsDockedToolbox(int step) const
{
    return !isCranialStep(step);
}

QString HSDWorkspace::closeConfirmationMessage() const
{
    const HelmetSessionState state = HelmetSession::instance().snapshot();
    if (hasUnexportedHelmetChanges(state))
        return Lang::tr("confirm_close_hsd_unexported");
    return WorkspaceTemplate::closeConfirmationMessage();
}

QString HSDWorkspace::emptyUndoHint() const
{
    const WorkspaceModel* model = workspaceModel();
    if (model && isCranialStep(model->currentStep())) {
        const HelmetSessionState state = HelmetSession::instance().snapshot();
        // Only a target that is present but not committed gets the special text; every other state
        // falls through to the base class's hint.
        if (state.targetPresent && !state.targetCommitted)
            return Lang::tr("hsd_undo_preview_hint")
                .arg(Lang::tr("hsd_apply_target"), Lang::tr("hsd_commit_target"));
    }
    return WorkspaceTemplate::emptyUndoHint();
}

void HSDWorkspace::showLeavingHint()
{
    const HelmetSessionState state = HelmetSession::instance().snapshot();
    QString hint;
    // Three cases: no target asks the user to apply one, an uncommitted target asks to commit it,
    // and a committed target leaves the hint empty, so nothing is published.
    if (state.targetPresent) {
        if (!state.targetCommitted)
            hint = Lang::tr("hsd_leave_uncommitted_hint").arg(Lang::tr("hsd_commit_target"));
    } else {
        hint = Lang::tr("hsd_leave_no_target_hint").arg(Lang::tr("hsd_apply_target"));
    }
    if (hint.isEmpty())
        return;
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(OverlayHintRequestedEvent{hint.toStdString(), kLeavingHintMs});
}

void HSDWorkspace::onStepChanged()
{
    const int step = workspaceModel()->currentStep();
    // Only a forward move off the cranial step gives the hint: 2 to 3 does, 2 to 1 does not. The
    // initial -1 keeps the first change silent.
    if (lastStep >= 0 && lastStep < step && isCranialStep(lastStep))
        showLeavingHint();
    // Stored only after the test above, which needs the previous step.
    lastStep = step;

    const bool cranial = isCranialStep(step);
    crossSectionPanel->setVisible(cranial);
    if (Toolbox* box = toolbox()) {
        box->setMaximumHeight(cranial ? 0 : kNoMaximumHeight);
        box->setVisible(!cranial);
    }
    if (cranial) {
        setSideColumnWidthRange(420, 720);
        setContentStretch(5, 4, 12);
        sideColumn()->show();
    } else {
        setSideColumnWidthRange(400, 550);
        setContentStretch(5, 3, 12);
    }
}
