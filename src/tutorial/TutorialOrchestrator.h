#pragma once

#include "tutorial/StepActivator.h"
#include "tutorial/StepCompletionWatcher.h"
#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialProgress.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class EventBus;

namespace ortivex::tutorial {

/// Runs one tutorial flow over one workspace window: keeps the flow and its
/// progress, moves the cursor through chapters and steps, has the activator
/// bring the user to each step before it is shown, arms the completion
/// watcher with the step's keys and reacts to them, saves progress after every
/// move, publishes TutorialStepActivatedEvent, TutorialStepCompletedEvent,
/// TutorialSessionPausedEvent and TutorialSessionFinishedEvent, and reports
/// each transition as a "tutorial_" telemetry event. Draws nothing.
///
/// A step that does not advance by itself and waits for the user's own action
/// (requiresUserAction) ignores the call-to-action until one of its keys has
/// arrived; every other step advances on its first key.
///
/// Degraded forms: without a repository start, ensureFlowLoaded and
/// jumpToFaqChapter do nothing and nothing is saved; without an activator
/// steps show at once; without a bus nothing is published. Main thread only;
/// completion keys are handled in a later turn of the event loop.
class TutorialOrchestrator : public QObject {
    Q_OBJECT
public:
    struct StepActivationInfo {
        int position = 0; ///< 1-based position among the counted steps
        int total = 0; ///< steps counted (optional chapters only while in one)
        std::string chapterTitleKey;
        int stepInChapter = 0; ///< 1-based
        int stepsInChapter = 0;
        AutoNavOutcome navigation;
        bool targetMissing = false;
    };
    using Fields = std::map<std::string, std::string>;

    /// `repository` is not owned and may be null; `bus` may be empty.
    TutorialOrchestrator(
        std::shared_ptr<EventBus> bus, ITutorialRepository* repository, QObject* parent = nullptr);
    ~TutorialOrchestrator() override;

    /// Not owned; may be null. Installs the activator's outcome listener.
    void setActivator(StepActivator* activator);

    void start(const std::string& flowId);
    void ensureFlowLoaded(const std::string& flowId);
    bool jumpToChapter(int chapterIndex);
    bool jumpToFaqChapter(const std::string& flowId, const std::string& chapterId);
    /// `via` is "cta" for the call-to-action, a completion key, or "event".
    void advance(const std::string& via);
    bool back();
    void pause();
    void skip();
    void requestStepActivation();
    bool navigateToCurrentStep();
    bool currentStepNeedsSwitch() const;
    bool isAwaitingAction() const;
    void handleCompletionKey(const std::string& key);

    const TutorialFlow& flow() const { return flow_; }
    const TutorialProgress& progress() const { return progress_; }

    std::function<void(const TutorialStep&, const StepActivationInfo&)> onStepActivated;
    std::function<void(const TutorialStep&)> onStepActionDone;
    std::function<void(const std::string& event, const Fields& fields)> telemetry;

private:
    void presentStep(const TutorialStep& step);
    void track(const std::string& event, Fields fields) const;
    bool cursorValid() const { return progress_.cursorValid(flow_); }
    const TutorialChapter& currentChapter() const;
    const TutorialStep& currentStep() const;
    std::string elapsedMs() const;
    void save();
    /// Disarms the watcher and stops the activator (the tour is hidden or over).
    void standDown();
    template <typename E> void publish(E event);
    /// Pause or skip: telemetry, status, save, event E, then nothing armed.
    template <typename E> void leave(const char* telemetryEvent, void (TutorialProgress::*mark)());

    std::shared_ptr<EventBus> bus_;
    ITutorialRepository* repository_ = nullptr;
    QPointer<StepActivator> activator_; ///< not owned; may go first
    std::unique_ptr<StepCompletionWatcher> watcher_;
    TutorialFlow flow_;
    TutorialProgress progress_;
    bool actionDone_ = false;
    bool targetMissing_ = false;
    std::string lastActivatedStepId_;
    std::string navigationSource_ = "auto";
    std::int64_t stepShownAt_ = 0; ///< steady clock, ns; 0 before the first step
    std::int64_t startedAt_ = 0; ///< steady clock, ns
};

} // namespace ortivex::tutorial
