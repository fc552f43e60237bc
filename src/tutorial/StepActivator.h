#pragma once

#include "tutorial/TutorialFlow.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace ortivex::tutorial {

/// The outcome of one navigation decision of the step activator.
struct AutoNavOutcome {
    /// 0 nothing to do, 1 already there, 2 switch, 3 prerequisite missing, 4 not possible.
    int kind = 0;
    std::string reason; ///< "no_step_key", "no_controller", "other_workspace", "unknown_step",
                        ///< "already_there", "prerequisite", "switch"
    std::string from; ///< workflow step the user was on
    std::string to; ///< requested workflow step key
    std::string toTitle; ///< display title of the requested step
    std::string prerequisite; ///< what the workspace names as missing first; usually empty
    bool attempted = false; ///< a switch was tried
    bool ok = false; ///< the user is now on the requested step
};

/// What the tutorial engine may ask of the workspace window it runs over.
class ITutorialWorkspaceController {
public:
    virtual ~ITutorialWorkspaceController() = default;
    /// Short key of the workspace ("RUR", "UE" ...).
    virtual std::string currentWorkspaceKey() const = 0;
    /// Moves to the workflow step; true when it is now the current step.
    virtual bool gotoWorkflowStep(const std::string& key) = 0;
    /// The current workflow step's key; empty when there is none.
    virtual std::string currentWorkflowStepKey() const = 0;
    virtual bool hasWorkflowStep(const std::string& key) const = 0;
    /// What must be done before that step; empty when nothing.
    virtual std::string prerequisiteFor(const std::string& key) const = 0;
    virtual std::string workflowStepTitle(const std::string& key) const = 0;
};

/// Brings the user to a tutorial step's place before the step is shown: the
/// chapter's workflow step of the workspace, then waits for the step's target
/// element (its selector or a fallback) to be visible, testing every
/// pollIntervalMs up to maxPollAttempts times (1.5 s) before giving up.
///
/// request() calls exactly one of its two callbacks, at once or from the poll
/// timer, unless cancel() or a newer request() drops them first. Without a
/// controller nothing navigates; without a visibility test every step is
/// ready at once. Main thread only.
class StepActivator : public QObject {
    Q_OBJECT
public:
    explicit StepActivator(QObject* parent = nullptr);

    /// Whether a named element is on screen now.
    std::function<bool(const std::string& selector)> targetVisible;
    /// Diagnostics sink.
    std::function<void(const std::string& line)> log;
    /// Not owned; may be null.
    ITutorialWorkspaceController* controller = nullptr;
    /// Hears every decision except "already there" (and nothing without a key or controller).
    std::function<void(const AutoNavOutcome&)> onOutcome;
    /// The last workflow step reached; also kept current by the workspace's step events.
    std::string lastKnownStep;

    void request(const std::string& workspaceKey, const std::string& workflowStepKey,
        const TutorialStep& step, std::function<void()> onReady, std::function<void()> onMissing);
    /// Stops polling and drops the callbacks uncalled.
    void cancel();
    /// Whether the decision for the step would be a switch (false without a controller).
    bool needsSwitch(const std::string& workspaceKey, const std::string& workflowStepKey) const;
    /// Decides, switches when the decision is "switch", reports the outcome.
    void autoNavigate(const std::string& workspaceKey, const std::string& workflowStepKey);
    /// One poll tick.
    void pollTarget();

    const AutoNavOutcome& lastOutcome() const { return lastOutcome_; }
    bool isPolling() const { return pollTimer_.isActive(); }

    int pollIntervalMs = 100;
    int maxPollAttempts = 15;

private:
    struct Snapshot {
        bool hasController = false;
        std::string workspaceKey;
        std::string currentStep;
        bool stepKnown = true;
        std::string prerequisite;
    };
    Snapshot snapshot(const std::string& key) const;
    /// Kind and reason of the decision table for `key` seen through `s`.
    static std::pair<int, const char*> decide(
        const std::string& workspaceKey, const std::string& key, const Snapshot& s);
    bool targetNowVisible() const;
    void startPolling();
    /// Calls the stored onReady (or onMissing) once and drops both.
    void finish(bool ready);

    AutoNavOutcome lastOutcome_;
    QTimer pollTimer_;
    std::string selector_;
    std::vector<std::string> fallbackSelectors_;
    int attemptsLeft_ = 0;
    std::function<void()> onReady_;
    std::function<void()> onMissing_;
};

/// Finds an interface element by selector (object name, or a widget's dynamic
/// property "tutorialId") among the host window's widgets, its embedded QML
/// scenes, then the overlay's QML items, and gives its rectangle in host
/// coordinates (overlay items: scene coordinates). Hidden elements and empty
/// geometries do not count. Main thread only.
class SelectorResolver {
public:
    explicit SelectorResolver(QWidget* host = nullptr)
        : host_(host)
    {
    }
    void setHost(QWidget* host) { host_ = host; }
    void setOverlayRoot(QObject* root) { overlayRoot_ = root; }

    /// The element's rectangle, or (0, 0, 0, 0) when nothing visible matches.
    QRectF resolve(const QString& selector) const;
    /// Whether resolve() gives a rectangle with positive width and height.
    bool isResolvable(const QString& selector) const;

private:
    QPointer<QWidget> host_;
    QPointer<QObject> overlayRoot_;
};

} // namespace ortivex::tutorial
