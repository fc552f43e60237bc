#pragma once

#include "workspaces/WorkspaceTutorial.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EventBus;

namespace ortivex::tutorial {

class ITutorialPreferences;
class ITutorialWorkspaceController;
class QSettingsTutorialRepository;
class SelectorResolver;
class StepActivator;
class TutorialBridge;
class TutorialBridgeAdapter;
class TutorialFaqController;
class TutorialFlowLoader;
class TutorialHelpMenu;
class TutorialOrchestrator;
class TutorialOverlayController;

/// The guided tour of one workspace window: builds and wires the tutorial
/// engine (progress in the settings store "Ortivex"/"Tutorial", flow loader,
/// selector resolver, step activator, orchestrator) and its interface
/// (bridge, overlay over the host, bridge adapter with the shared media
/// store, help-button menu, the workspace's questions and answers when a FAQ
/// document exists for the flow), starts or resumes the tour when the window
/// asks and shows the help-button hint when the welcome step is closed or
/// skipped.
///
/// Reduced motion: ORTIVEX_REDUCE_MOTION = "1", "true" or "yes" (any case)
/// forces it on; otherwise the bridge mirrors the interface settings object
/// installed with setInterfaceSettings, both ways.
///
/// Ownership: a child of `parent`, or of `host` when `parent` is null; it
/// owns its engine pieces. Every live bootstrap is listed process-wide for
/// resetGuidedTours. Threading: main thread.
class TutorialBootstrap : public WorkspaceTutorial {
    Q_OBJECT
public:
    /// What the user answered to "continue the unfinished tour?".
    enum class ResumeChoice { Continue, StartOver, Cancel };
    using ResumePrompt = std::function<ResumeChoice(QWidget* parent)>;

    TutorialBootstrap(
        QWidget* host, std::shared_ptr<EventBus> bus, QString flowId, QObject* parent = nullptr);
    ~TutorialBootstrap() override;

    /// The program's interface settings: an object with a bool property
    /// "reduceMotion" and its notify signal. Read by bootstraps built later;
    /// null (the default) leaves reduced motion off unless the environment forces it.
    static void setInterfaceSettings(QObject* settings);

    /// Training: restart from the first step. Otherwise resume (after asking)
    /// an Active or Paused tour that went past its first step, start a new or
    /// barely begun one afresh, and leave a Skipped or Completed one alone.
    void startOrResume() override;

    /// Opens the help menu 4 px below the help button, or at (60, 60) of the
    /// window when the button is not on screen.
    void onHelpButtonClicked();

    /// "Show me" of a FAQ entry: starts the chapter the entry links (the
    /// overlay on), or, without one or when that jump fails, points a one-off
    /// hint at the entry's target when it is on screen. Nothing for an
    /// unknown entry or without a FAQ.
    void showFaqTarget(const QString& entryId);

    /// Makes `faq` (reparented to the bootstrap) the workspace's questions:
    /// the help menu offers them, the chips follow the workspace's steps and
    /// "Show me" reaches showFaqTarget. The constructor installs the one of
    /// the flow's FAQ document; tests give their own. Replaces an earlier one.
    void installFaqController(TutorialFaqController* faq);
    TutorialFaqController* faqController() const { return faqController_; }

    /// Erases the stored progress of every guided tour of every user and drops
    /// the unwritten saves of open windows; returns the number of tours erased.
    static int resetGuidedTours();

    /// Replaces the modal resume question (tests answer it).
    void setResumePrompt(ResumePrompt prompt) { resumePrompt_ = std::move(prompt); }

    QString flowId() const { return flowId_; }
    TutorialBridge* bridge() const { return bridge_; }
    TutorialOrchestrator* orchestrator() const { return orchestrator_; }
    TutorialHelpMenu* helpMenu() const { return helpMenu_; }
    QSettingsTutorialRepository* repository() const { return repository_.get(); }
    SelectorResolver* selectorResolver() const { return selectorResolver_.get(); }
    /// Where onHelpButtonClicked would open the menu, in host coordinates.
    QPoint helpMenuPosition() const;

protected:
    /// A WorkspaceTemplateController for a workspace window, else none.
    virtual std::unique_ptr<ITutorialWorkspaceController> createWorkspaceController(QObject* host);

private Q_SLOTS:
    void followInterfaceReduceMotion();

private:
    void mirrorReduceMotion();
    void showHelpButtonHint(const QString& stepId);
    /// A hint over `target` that ends (overlay off) when acknowledged.
    void showOneOffHint(
        const QString& title, const QString& body, const QRectF& target, int padding, const QString& shape);
    ResumeChoice askResume();

    QPointer<QWidget> host_;
    std::shared_ptr<EventBus> bus_;
    QString flowId_;
    std::unique_ptr<ITutorialPreferences> preferences_;
    std::unique_ptr<QSettingsTutorialRepository> repository_;
    std::unique_ptr<TutorialFlowLoader> flowLoader_;
    std::unique_ptr<SelectorResolver> selectorResolver_;
    std::unique_ptr<ITutorialWorkspaceController> workspaceController_;
    TutorialBridge* bridge_ = nullptr;
    StepActivator* activator_ = nullptr;
    TutorialOrchestrator* orchestrator_ = nullptr;
    TutorialOverlayController* overlay_ = nullptr;
    TutorialBridgeAdapter* adapter_ = nullptr;
    TutorialHelpMenu* helpMenu_ = nullptr;
    TutorialFaqController* faqController_ = nullptr;
    QString currentStepKey_;
    std::vector<std::uint64_t> subscriptions_;
    ResumePrompt resumePrompt_;
};

} // namespace ortivex::tutorial
