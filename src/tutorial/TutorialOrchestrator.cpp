#include "tutorial/TutorialOrchestrator.h"

#include "core/EventBus.h"
#include "tutorial/TutorialEvents.h"

#include <QMetaObject>

#include <chrono>

namespace ortivex::tutorial {

namespace {

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TutorialOrchestrator::TutorialOrchestrator(
    std::shared_ptr<EventBus> bus, ITutorialRepository* repository, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , repository_(repository)
    , watcher_(std::make_unique<StepCompletionWatcher>(bus_))
{
    // A key published in the middle of another operation is handled after it,
    // and only for the step it was reported for: one event may report several
    // keys (a detailed key, its aliases, the bare key), and the first of them
    // already moves the tour on.
    watcher_->onCompletion = [this](const std::string& key) {
        const int chapter = progress_.currentChapterIndex;
        const int step = progress_.currentStepIndex;
        QMetaObject::invokeMethod(
            this,
            [this, key, chapter, step] {
                if (chapter == progress_.currentChapterIndex && step == progress_.currentStepIndex)
                    handleCompletionKey(key);
            },
            Qt::QueuedConnection);
    };
}

TutorialOrchestrator::~TutorialOrchestrator()
{
    telemetry = nullptr;
    onStepActivated = nullptr;
    onStepActionDone = nullptr;
    if (activator_) {
        activator_->cancel();
        activator_->onOutcome = nullptr;
    }
}

template <typename E> void TutorialOrchestrator::publish(E event)
{
    if (bus_)
        bus_->publish(std::move(event));
}

void TutorialOrchestrator::setActivator(StepActivator* activator)
{
    activator_ = activator;
    if (!activator_)
        return;
    activator_->onOutcome = [this](const AutoNavOutcome& o) {
        track("tutorial_auto_nav",
            {{"from", o.from}, {"to", o.to}, {"reason", o.reason}, {"ok", o.ok ? "1" : "0"},
                {"via", navigationSource_}});
    };
}

const TutorialChapter& TutorialOrchestrator::currentChapter() const
{
    return flow_.chapters[static_cast<std::size_t>(progress_.currentChapterIndex)];
}

const TutorialStep& TutorialOrchestrator::currentStep() const
{
    return currentChapter().steps[static_cast<std::size_t>(progress_.currentStepIndex)];
}

std::string TutorialOrchestrator::elapsedMs() const
{
    if (stepShownAt_ == 0)
        return "0";
    return std::to_string((steadyNowNs() - stepShownAt_) / 1'000'000);
}

void TutorialOrchestrator::track(const std::string& event, Fields fields) const
{
    if (!telemetry)
        return;
    fields.try_emplace("flow", progress_.flowId.empty() ? flow_.flowId : progress_.flowId);
    fields.try_emplace("step", progress_.currentStepId(flow_));
    telemetry(event, fields);
}

void TutorialOrchestrator::save()
{
    if (repository_)
        repository_->saveProgress(progress_);
}

void TutorialOrchestrator::standDown()
{
    watcher_->setExpectedKeys({});
    if (activator_)
        activator_->cancel();
}

void TutorialOrchestrator::start(const std::string& flowId)
{
    if (!repository_)
        return;
    flow_ = repository_->loadFlow(flowId);
    progress_ = repository_->loadProgress(flowId);
    if (!cursorValid()) {
        progress_.currentChapterIndex = 0;
        progress_.currentStepIndex = 0;
        if (progress_.status == TutorialStatus::Active || progress_.status == TutorialStatus::Paused)
            progress_.status = TutorialStatus::NotStarted;
    }
    std::string resumed = "0";
    switch (progress_.status) {
    case TutorialStatus::NotStarted:
        progress_.flowId = flowId;
        progress_.begin();
        break;
    case TutorialStatus::Paused:
        progress_.begin();
        resumed = "1";
        break;
    case TutorialStatus::Skipped:
    case TutorialStatus::Completed:
        progress_.flowId = flowId;
        progress_.restart();
        break;
    case TutorialStatus::Active:
        break;
    }
    save();
    startedAt_ = steadyNowNs();
    track("tutorial_started", {{"resumed", resumed}});
    requestStepActivation();
}

void TutorialOrchestrator::ensureFlowLoaded(const std::string& flowId)
{
    if (repository_ && flow_.chapters.empty())
        flow_ = repository_->loadFlow(flowId);
}

bool TutorialOrchestrator::jumpToChapter(int chapterIndex)
{
    if (!progress_.jumpTo(flow_, chapterIndex, 0))
        return false;
    track("tutorial_chapter_jump", {{"chapter", std::to_string(chapterIndex)}});
    save();
    requestStepActivation();
    return true;
}

bool TutorialOrchestrator::jumpToFaqChapter(const std::string& flowId, const std::string& chapterId)
{
    if (!repository_)
        return false;
    const bool loaded = progress_.flowId == flowId && !flow_.chapters.empty();
    TutorialFlow candidate = loaded ? TutorialFlow {} : repository_->loadFlow(flowId);
    const TutorialFlow& target = loaded ? flow_ : candidate;
    int chapter = -1;
    for (std::size_t i = 0; i < target.chapters.size(); ++i) {
        if (target.chapters[i].id == chapterId) {
            chapter = static_cast<int>(i);
            break;
        }
    }
    if (chapter < 0 || target.chapters[static_cast<std::size_t>(chapter)].steps.empty())
        return false;
    if (!loaded) {
        flow_ = std::move(candidate);
        progress_ = repository_->loadProgress(flowId);
        startedAt_ = steadyNowNs();
    }
    progress_.flowId = flowId;
    if (!progress_.jumpTo(flow_, chapter, 0))
        return false;
    track("tutorial_chapter_jump", {{"chapter", std::to_string(chapter)}, {"via", "faq"}});
    save();
    requestStepActivation();
    return true;
}

void TutorialOrchestrator::advance(const std::string& via)
{
    if (flow_.chapters.empty())
        return;
    if (via == "cta" && cursorValid()) {
        const TutorialChapter& chapter = currentChapter();
        // The button first brings the user to the step's page; it does not finish the step.
        if (!currentStep().target.selector.empty() && activator_
            && activator_->needsSwitch(chapter.workspaceKey, chapter.workflowStepKey)) {
            navigationSource_ = "cta";
            requestStepActivation();
            navigationSource_ = "auto";
            return;
        }
        if (requiresUserAction(currentStep().condition) && !actionDone_)
            return;
    }
    const std::string doneId = progress_.currentStepId(flow_);
    const std::string ms = elapsedMs();
    if (!progress_.advance(flow_))
        return;
    if (!doneId.empty()) {
        track("tutorial_step_done", {{"step", doneId}, {"ms", ms}, {"via", via}});
        publish(TutorialStepCompletedEvent {doneId});
    }
    save();
    if (progress_.status == TutorialStatus::Completed) {
        track("tutorial_finished",
            {{"step", ""}, {"s", std::to_string((steadyNowNs() - startedAt_) / 1'000'000'000)}});
        publish(TutorialSessionFinishedEvent {progress_.flowId});
        standDown();
        return;
    }
    requestStepActivation();
}

bool TutorialOrchestrator::back()
{
    track("tutorial_step_back", {{"ms", elapsedMs()}});
    if (!progress_.back(flow_))
        return false;
    save();
    requestStepActivation();
    return true;
}

template <typename E>
void TutorialOrchestrator::leave(const char* telemetryEvent, void (TutorialProgress::*mark)())
{
    track(telemetryEvent, {{"ms", elapsedMs()}});
    (progress_.*mark)();
    save();
    publish(E {progress_.flowId});
    standDown();
}

void TutorialOrchestrator::pause()
{
    leave<TutorialSessionPausedEvent>("tutorial_paused", &TutorialProgress::markPaused);
}

void TutorialOrchestrator::skip()
{
    leave<TutorialSessionFinishedEvent>("tutorial_skipped", &TutorialProgress::markSkipped);
}

void TutorialOrchestrator::requestStepActivation()
{
    if (!cursorValid()) {
        standDown();
        return;
    }
    const TutorialStep& step = currentStep();
    if (step.id != lastActivatedStepId_)
        actionDone_ = false;
    lastActivatedStepId_ = step.id;
    watcher_->setExpectedKeys(step.condition.completionEvents);

    auto onReady = [this, step] {
        targetMissing_ = false;
        presentStep(step);
    };
    auto onMissing = [this, step] {
        track("tutorial_target_missing", {{"selector", step.target.selector}});
        targetMissing_ = true;
        presentStep(step);
        targetMissing_ = false;
    };
    if (activator_) {
        const TutorialChapter& chapter = currentChapter();
        activator_->request(
            chapter.workspaceKey, chapter.workflowStepKey, step, std::move(onReady), std::move(onMissing));
    } else {
        presentStep(step);
    }
}

bool TutorialOrchestrator::navigateToCurrentStep()
{
    if (!cursorValid())
        return false;
    navigationSource_ = "button";
    requestStepActivation();
    navigationSource_ = "auto";
    return true;
}

bool TutorialOrchestrator::currentStepNeedsSwitch() const
{
    if (!activator_ || progress_.currentChapterIndex < 0
        || progress_.currentChapterIndex >= static_cast<int>(flow_.chapters.size()))
        return false;
    const TutorialChapter& chapter = currentChapter();
    return activator_->needsSwitch(chapter.workspaceKey, chapter.workflowStepKey);
}

bool TutorialOrchestrator::isAwaitingAction() const
{
    return cursorValid() && requiresUserAction(currentStep().condition) && !actionDone_;
}

void TutorialOrchestrator::handleCompletionKey(const std::string& key)
{
    if (cursorValid() && requiresUserAction(currentStep().condition)) {
        if (actionDone_)
            return;
        actionDone_ = true;
        track("tutorial_step_event", {{"event", key}});
        if (onStepActionDone)
            onStepActionDone(currentStep());
        return;
    }
    advance(key.empty() ? std::string("event") : key);
}

void TutorialOrchestrator::presentStep(const TutorialStep& step)
{
    StepActivationInfo info;
    if (cursorValid()) {
        const bool countOptional = currentChapter().optional;
        const int current = progress_.currentChapterIndex;
        int before = 0;
        for (int i = 0; i < static_cast<int>(flow_.chapters.size()); ++i) {
            const TutorialChapter& c = flow_.chapters[static_cast<std::size_t>(i)];
            if (c.optional && !countOptional)
                continue;
            const int n = static_cast<int>(c.steps.size());
            info.total += n;
            if (i < current)
                before += n;
        }
        info.position = before + progress_.currentStepIndex + 1;
        info.chapterTitleKey = currentChapter().titleKey;
        info.stepInChapter = progress_.currentStepIndex + 1;
        info.stepsInChapter = static_cast<int>(currentChapter().steps.size());
    }
    if (activator_)
        info.navigation = activator_->lastOutcome();
    info.targetMissing = targetMissing_;

    stepShownAt_ = steadyNowNs();
    track("tutorial_step_shown", {{"pos", std::to_string(info.position) + "/" + std::to_string(info.total)}});
    publish(TutorialStepActivatedEvent {step.id});
    if (onStepActivated)
        onStepActivated(step, info);
}

} // namespace ortivex::tutorial
