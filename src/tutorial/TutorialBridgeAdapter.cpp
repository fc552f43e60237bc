#include "tutorial/TutorialBridgeAdapter.h"

#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialMediaStore.h"
#include "tutorial/TutorialProgress.h"
#include "tutorial/TutorialTextFormat.h"

#include <QUrl>

#include <utility>
#include <vector>

namespace ortivex::tutorial {

namespace {

constexpr int kGeometryIntervalMs = 250;
constexpr int kFastGeometryIntervalMs = 100;
/// How long a target may stay absent after an automatic workflow-step switch
/// before it counts as missing.
constexpr qint64 kTargetWaitMs = 1999;

constexpr int kDecisionSwitch = 2;
constexpr int kDecisionPrerequisite = 3;

const char* const kAvoidSelectors[] = {
    "chromeToolDockCard", "tutorial.workspace.stepRail", "tutorial.workspace.patientChip", "fullPageNavCard"};

bool isEmptyRect(const QRectF& r)
{
    return r.width() <= 0 || r.height() <= 0;
}

QPointF centreOrOrigin(const QRectF& r)
{
    return isEmptyRect(r) ? QPointF() : r.center();
}

} // namespace

QVariantMap tutorialMediaDescription(const TutorialMediaDescriptor& entry)
{
    if (entry.kind == TutorialMediaKind::Mesh)
        return {};
    const QString path = QString::fromStdString(entry.localPath);
    return {
        {QStringLiteral("kind"),
            entry.kind == TutorialMediaKind::Clip ? QStringLiteral("clip") : QStringLiteral("still")},
        {QStringLiteral("source"), QUrl::fromLocalFile(path).toString()},
        {QStringLiteral("path"), path},
        {QStringLiteral("frameWidth"), entry.frameWidth},
        {QStringLiteral("frameHeight"), entry.frameHeight},
        {QStringLiteral("frameCount"), entry.frameCount},
        {QStringLiteral("fps"), entry.fps},
        {QStringLiteral("posterFrame"), entry.posterFrame},
    };
}

QVariantMap tutorialMediaOrPrioritize(ITutorialMediaStore* store, const std::string& id)
{
    if (!store || id.empty())
        return {};
    if (const auto entry = store->resolve(id))
        return tutorialMediaDescription(*entry);
    store->prioritize(id);
    return {};
}

TutorialBridgeAdapter::TutorialBridgeAdapter(TutorialOrchestrator* orchestrator, TutorialBridge* bridge,
    SelectorResolver* resolver, TutorialTextResolver translator, QObject* parent)
    : QObject(parent)
    , orchestrator_(orchestrator)
    , bridge_(bridge)
    , resolver_(resolver)
    , translator_(std::move(translator))
{
    if (orchestrator) {
        QPointer<TutorialBridgeAdapter> self(this);
        orchestrator->onStepActivated
            = [self](const TutorialStep& step, const TutorialOrchestrator::StepActivationInfo& info) {
                  if (self)
                      self->onStepActivated(step, info);
              };
        orchestrator->onStepActionDone = [self](const TutorialStep& step) {
            if (self)
                self->onStepCompleted(step.id);
        };
    }

    geometryTimer_.setInterval(kGeometryIntervalMs);
    connect(&geometryTimer_, &QTimer::timeout, this, &TutorialBridgeAdapter::recomputeStepGeometry);

    if (bridge) {
        connect(bridge, &TutorialBridge::ctaInvoked, this, [this] {
            if (!orchestrator_)
                return;
            if (orchestrator_->currentStepNeedsSwitch())
                clearNavigation();
            orchestrator_->advance("cta");
        });
        connect(bridge, &TutorialBridge::navigateInvoked, this, [this] {
            clearNavigation();
            if (orchestrator_)
                orchestrator_->navigateToCurrentStep();
        });
        connect(bridge, &TutorialBridge::backInvoked, this, [this] {
            if (orchestrator_)
                orchestrator_->back();
        });
        connect(bridge, &TutorialBridge::skipInvoked, this, [this] {
            if (orchestrator_)
                orchestrator_->skip();
            if (bridge_)
                bridge_->setActive(false);
        });
        connect(bridge, &TutorialBridge::closeInvoked, this, [this] {
            if (orchestrator_)
                orchestrator_->pause();
            if (bridge_)
                bridge_->setActive(false);
        });
        connect(bridge, &TutorialBridge::activeChanged, this, [this] {
            if (bridge_ && bridge_->active())
                geometryTimer_.start();
            else
                geometryTimer_.stop();
        });
        if (bridge->active())
            geometryTimer_.start();
    }
}

TutorialBridgeAdapter::~TutorialBridgeAdapter()
{
    if (mediaStore_ && mediaListenerId_ != 0)
        mediaStore_->removeReadyListener(mediaListenerId_);
}

void TutorialBridgeAdapter::setMediaStore(ITutorialMediaStore* store)
{
    if (mediaStore_ && mediaListenerId_ != 0)
        mediaStore_->removeReadyListener(mediaListenerId_);
    mediaStore_ = store;
    mediaListenerId_ = 0;
    mediaPrefetched_ = false;
    if (store) {
        QPointer<TutorialBridgeAdapter> self(this);
        mediaListenerId_ = store->addReadyListener([self](const std::string& mediaId) {
            if (self)
                self->onMediaReady(mediaId);
        });
    }
}

QString TutorialBridgeAdapter::tr(const std::string& key) const
{
    return translator_ ? translator_(key) : QString::fromStdString(key);
}

QString TutorialBridgeAdapter::translateOrEmpty(const std::string& key) const
{
    if (!translator_)
        return {};
    const QString text = translator_(key);
    return text == QString::fromStdString(key) ? QString() : text;
}

bool TutorialBridgeAdapter::chapterNeedsSwitch() const
{
    return orchestrator_ && orchestrator_->currentStepNeedsSwitch();
}

void TutorialBridgeAdapter::onStepActivated(
    const TutorialStep& step, const TutorialOrchestrator::StepActivationInfo& info)
{
    if (!bridge_)
        return;
    const QString title = formatTutorialText(tr(step.titleKey), translator_);
    const QString body = formatTutorialText(tr(step.descriptionKey), translator_);
    const QString cta = tr(step.ctaKey);
    const QString chapterTitle = info.chapterTitleKey.empty() ? QString() : tr(info.chapterTitleKey);
    const Geometry geometry = computeStepGeometry(step);

    step_ = step;
    navigation_ = info.navigation;
    stepShown_ = true;

    bool mediaAvailable = false;
    if (mediaStore_ && step.media && !step.media->empty())
        mediaAvailable = mediaStore_->resolve(*step.media).has_value();
    QString miniDemo;
    if (step.miniDemoId && !mediaAvailable)
        miniDemo = QStringLiteral("qrc:/qml_ui/OrtivexTutorial/") + QString::fromStdString(*step.miniDemoId);

    bridge_->setActive(true);
    bridge_->setStep(step, title, body, cta, geometry.target, geometry.from, geometry.to, info.position,
        info.total, miniDemo, chapterTitle, info.stepInChapter, info.stepsInChapter);

    if (navigation_.kind == kDecisionSwitch && navigation_.ok && !info.targetMissing)
        targetWait_.start();
    else
        targetWait_.invalidate();

    const bool missing = evaluateTargetMissing(geometry.target);
    bridge_->setTargetMissing(missing);
    updateNavigation(missing);

    // An action that arrived before its step was shown still counts.
    if (requiresUserAction(step.condition) && orchestrator_ && !orchestrator_->isAwaitingAction())
        bridge_->markStepDone();

    updateRectLists(step);
    updateMedia(step);
    prefetchFlowMedia();
}

void TutorialBridgeAdapter::onStepCompleted(const std::string& stepId)
{
    if (bridge_ && bridge_->stepId() == QString::fromStdString(stepId))
        bridge_->markStepDone();
}

TutorialBridgeAdapter::Geometry TutorialBridgeAdapter::computeStepGeometry(const TutorialStep& step) const
{
    Geometry g;
    if (!resolver_)
        return g;
    g.target = resolver_->resolve(QString::fromStdString(step.target.selector));
    if (isEmptyRect(g.target)) {
        for (const std::string& fallback : step.target.fallbackSelectors) {
            if (fallback.empty())
                continue;
            const QRectF r = resolver_->resolve(QString::fromStdString(fallback));
            if (!isEmptyRect(r)) {
                g.target = r;
                break;
            }
        }
    }
    if (!step.gesture.fromSelector.empty())
        g.from = centreOrOrigin(resolver_->resolve(QString::fromStdString(step.gesture.fromSelector)));
    if (!step.gesture.toSelector.empty())
        g.to = centreOrOrigin(resolver_->resolve(QString::fromStdString(step.gesture.toSelector)));
    else
        g.to = centreOrOrigin(g.target);
    if (g.from == QPointF() && g.to != QPointF())
        g.from = QPointF(g.target.x() - 80, g.target.y() + g.target.height() + 60);
    return g;
}

bool TutorialBridgeAdapter::evaluateTargetMissing(const QRectF& target)
{
    if (step_.target.selector.empty() || !isEmptyRect(target)) {
        targetWait_.invalidate();
        return false;
    }
    if (!targetWait_.isValid())
        return true;
    if (targetWait_.elapsed() <= kTargetWaitMs)
        return false;
    targetWait_.invalidate();
    return true;
}

void TutorialBridgeAdapter::recomputeStepGeometry()
{
    if (!bridge_ || !stepShown_ || !bridge_->active()
        || bridge_->stepId() == QLatin1String(TutorialBridge::kHintStepId))
        return;
    const Geometry g = computeStepGeometry(step_);
    bridge_->setTargetRect(g.target);
    bridge_->setGestureFromPoint(g.from);
    bridge_->setGestureToPoint(g.to);

    const bool missing = evaluateTargetMissing(g.target);
    bridge_->setTargetMissing(missing);
    updateNavigation(missing);

    geometryTimer_.setInterval(
        missing || targetWait_.isValid() ? kFastGeometryIntervalMs : kGeometryIntervalMs);
    updateRectLists(step_);
}

void TutorialBridgeAdapter::updateNavigation(bool targetMissing)
{
    if (!bridge_)
        return;
    const bool needsSwitch = chapterNeedsSwitch();
    const bool alreadyThere
        = !orchestrator_ || (navigation_.kind == kDecisionSwitch && navigation_.ok && !needsSwitch);
    const bool offered = targetMissing && !navigation_.to.empty() && !alreadyThere
        && (navigation_.kind == kDecisionSwitch || navigation_.kind == kDecisionPrerequisite || needsSwitch);
    if (!offered) {
        bridge_->setNavState({}, {});
        return;
    }
    const QString label
        = QString::fromStdString(navigation_.toTitle.empty() ? navigation_.to : navigation_.toTitle);
    const QString templ = translateOrEmpty("tut_nav_go_to");
    const QString action = templ.contains(QLatin1String("%1"))
        ? QString(templ).replace(QLatin1String("%1"), label)
        : label + QStringLiteral(" \u2192");
    QString note;
    if (navigation_.kind == kDecisionPrerequisite) {
        note = navigation_.prerequisite.empty() ? QString() : translateOrEmpty(navigation_.prerequisite);
        if (note.isEmpty())
            note = translateOrEmpty("tut_nav_blocked_generic");
    } else {
        note = translateOrEmpty("tut_target_missing_nav");
    }
    bridge_->setNavState(action, note);
}

void TutorialBridgeAdapter::clearNavigation()
{
    if (!bridge_)
        return;
    bridge_->setNavState({}, {});
    bridge_->setTargetMissing(false);
    targetWait_.start();
}

void TutorialBridgeAdapter::updateRectLists(const TutorialStep& step)
{
    if (!bridge_)
        return;
    QList<QRectF> extra;
    if (resolver_ && step.target.clickThrough) {
        for (const std::string& selector : step.target.alsoClickThrough) {
            const QRectF r = resolver_->resolve(QString::fromStdString(selector));
            if (!isEmptyRect(r))
                extra.append(r);
        }
    }
    bridge_->setExtraTargetRects(extra);
    bridge_->setHelpRect(
        resolver_ ? resolver_->resolve(QStringLiteral("tutorial.workspace.helpButton")) : QRectF());
    QList<QRectF> avoid;
    if (resolver_) {
        for (const char* selector : kAvoidSelectors) {
            const QRectF r = resolver_->resolve(QString::fromLatin1(selector));
            if (!isEmptyRect(r))
                avoid.append(r);
        }
    }
    bridge_->setAvoidRects(avoid);
}

void TutorialBridgeAdapter::updateMedia(const TutorialStep& step)
{
    if (!bridge_)
        return;
    bridge_->setMedia(step.media ? tutorialMediaOrPrioritize(mediaStore_, *step.media) : QVariantMap());
}

void TutorialBridgeAdapter::prefetchFlowMedia()
{
    if (!mediaStore_ || !orchestrator_ || mediaPrefetched_)
        return;
    std::vector<std::string> ids;
    for (const TutorialChapter& chapter : orchestrator_->flow().chapters)
        for (const TutorialStep& step : chapter.steps)
            if (step.media && !step.media->empty())
                ids.push_back(*step.media);
    if (ids.empty())
        return;
    mediaPrefetched_ = true;
    mediaStore_->prefetch(ids);
}

void TutorialBridgeAdapter::onMediaReady(const std::string& mediaId)
{
    if (!stepShown_ || !bridge_ || !step_.media || *step_.media != mediaId
        || bridge_->stepId() != QString::fromStdString(step_.id))
        return;
    updateMedia(step_);
}

} // namespace ortivex::tutorial
