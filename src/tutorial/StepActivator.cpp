#include "tutorial/StepActivator.h"

#include <QQuickItem>
#include <QQuickWidget>
#include <QVariant>
#include <QWidget>

namespace ortivex::tutorial {

StepActivator::StepActivator(QObject* parent)
    : QObject(parent)
{
    pollTimer_.setSingleShot(false);
    connect(&pollTimer_, &QTimer::timeout, this, &StepActivator::pollTarget);
}

StepActivator::Snapshot StepActivator::snapshot(const std::string& key) const
{
    Snapshot s;
    if (!controller)
        return s;
    s.hasController = true;
    s.workspaceKey = controller->currentWorkspaceKey();
    s.currentStep = controller->currentWorkflowStepKey();
    if (s.currentStep.empty())
        s.currentStep = lastKnownStep;
    s.stepKnown = key.empty() || controller->hasWorkflowStep(key);
    if (s.stepKnown && !key.empty())
        s.prerequisite = controller->prerequisiteFor(key);
    return s;
}

std::pair<int, const char*> StepActivator::decide(
    const std::string& workspaceKey, const std::string& key, const Snapshot& s)
{
    if (key.empty())
        return {0, "no_step_key"};
    if (!s.hasController)
        return {4, "no_controller"};
    if (!workspaceKey.empty() && !s.workspaceKey.empty() && workspaceKey != s.workspaceKey)
        return {4, "other_workspace"};
    if (!s.stepKnown)
        return {4, "unknown_step"};
    if (s.currentStep == key)
        return {1, "already_there"};
    if (!s.prerequisite.empty())
        return {3, "prerequisite"};
    return {2, "switch"};
}

bool StepActivator::needsSwitch(const std::string& workspaceKey, const std::string& workflowStepKey) const
{
    if (!controller)
        return false;
    return decide(workspaceKey, workflowStepKey, snapshot(workflowStepKey)).first == 2;
}

void StepActivator::autoNavigate(const std::string& workspaceKey, const std::string& key)
{
    lastOutcome_ = AutoNavOutcome {};
    lastOutcome_.to = key;
    if (key.empty() || !controller)
        return;
    const Snapshot s = snapshot(key);
    const auto [kind, reason] = decide(workspaceKey, key, s);
    lastOutcome_.kind = kind;
    lastOutcome_.reason = reason;
    lastOutcome_.from = s.currentStep;
    lastOutcome_.prerequisite = s.prerequisite;
    if (kind != 4)
        lastOutcome_.toTitle = controller->workflowStepTitle(key);
    if (kind == 1) {
        lastOutcome_.ok = true;
        lastKnownStep = key;
    } else if (kind == 2) {
        lastOutcome_.attempted = true;
        lastOutcome_.ok = controller->gotoWorkflowStep(key);
        if (lastOutcome_.ok)
            lastKnownStep = key;
    }
    if (onOutcome && kind != 1)
        onOutcome(lastOutcome_);
}

void StepActivator::request(const std::string& workspaceKey, const std::string& workflowStepKey,
    const TutorialStep& step, std::function<void()> onReady, std::function<void()> onMissing)
{
    cancel();
    onReady_ = std::move(onReady);
    onMissing_ = std::move(onMissing);

    autoNavigate(workspaceKey, workflowStepKey);
    const bool switched = lastOutcome_.attempted && lastOutcome_.ok;
    selector_ = step.target.selector;
    fallbackSelectors_ = step.target.fallbackSelectors;

    if (selector_.empty() || !targetVisible) {
        finish(true);
        return;
    }
    // A page that was just switched to needs a moment to lay out.
    if (switched) {
        startPolling();
        return;
    }
    if (targetNowVisible()) {
        finish(true);
        return;
    }
    if (lastOutcome_.kind == 3) {
        finish(false);
        return;
    }
    startPolling();
}

void StepActivator::cancel()
{
    pollTimer_.stop();
    selector_.clear();
    fallbackSelectors_.clear();
    attemptsLeft_ = 0;
    onReady_ = nullptr;
    onMissing_ = nullptr;
}

void StepActivator::pollTarget()
{
    if (selector_.empty() || !targetVisible) {
        pollTimer_.stop();
        return;
    }
    if (targetNowVisible()) {
        pollTimer_.stop();
        finish(true);
        return;
    }
    if (attemptsLeft_-- > 1)
        return;
    pollTimer_.stop();
    if (log)
        log("[Tutorial] selector miss after 1.5s polling: " + selector_);
    finish(false);
}

bool StepActivator::targetNowVisible() const
{
    if (targetVisible(selector_))
        return true;
    for (const std::string& fallback : fallbackSelectors_) {
        if (!fallback.empty() && targetVisible(fallback))
            return true;
    }
    return false;
}

void StepActivator::startPolling()
{
    attemptsLeft_ = maxPollAttempts;
    pollTimer_.setInterval(pollIntervalMs);
    pollTimer_.start();
}

void StepActivator::finish(bool ready)
{
    // Taken out first: the callback may start the next request.
    auto call = std::move(ready ? onReady_ : onMissing_);
    onReady_ = nullptr;
    onMissing_ = nullptr;
    if (call)
        call();
}

namespace {

QRectF widgetRectIn(const QWidget* host, const QWidget* w)
{
    const QPoint topLeft = host->mapFromGlobal(w->mapToGlobal(QPoint(0, 0)));
    return QRectF(topLeft, QSizeF(w->width(), w->height()));
}

/// The item named `name` at or below `root`: first by object children, then
/// through the visual item tree, which also holds the items a Repeater or a
/// loader creates without a QObject parent (step rail buttons, side tools).
QQuickItem* quickItemNamed(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    if (auto* item = qobject_cast<QQuickItem*>(root->findChild<QObject*>(name)))
        return item;
    QList<QQuickItem*> pending = root->childItems();
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == name)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

} // namespace

QRectF SelectorResolver::resolve(const QString& selector) const
{
    if (selector.isEmpty())
        return {};
    if (host_) {
        for (QWidget* w : host_->findChildren<QWidget*>(selector)) {
            if (w->isVisible() && !w->geometry().isEmpty())
                return widgetRectIn(host_, w);
        }
        for (QWidget* w : host_->findChildren<QWidget*>()) {
            if (w->property("tutorialId").toString() == selector) {
                if (w->isVisible())
                    return widgetRectIn(host_, w);
                break;
            }
        }
        for (QQuickWidget* quick : host_->findChildren<QQuickWidget*>()) {
            QQuickItem* root = quick->isVisible() ? quick->rootObject() : nullptr;
            if (!root)
                continue;
            QQuickItem* item = quickItemNamed(root, selector);
            if (item && item->isVisible()) {
                const QPointF origin
                    = item->mapToScene(QPointF(0, 0)) + QPointF(quick->mapTo(host_, QPoint(0, 0)));
                return QRectF(origin, QSizeF(item->width(), item->height()));
            }
        }
    }
    if (overlayRoot_) {
        auto* item = qobject_cast<QQuickItem*>(overlayRoot_->findChild<QObject*>(selector));
        if (item && item->isVisible())
            return QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
    }
    return {};
}

bool SelectorResolver::isResolvable(const QString& selector) const
{
    const QRectF r = resolve(selector);
    return r.width() > 0 && r.height() > 0;
}

} // namespace ortivex::tutorial
