#include "tutorial/TutorialBridge.h"

#include "tutorial/TutorialProgress.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace ortivex::tutorial {

bool tutorialFuzzyEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool tutorialFuzzyEqual(const QPointF& a, const QPointF& b)
{
    return tutorialFuzzyEqual(a.x(), b.x()) && tutorialFuzzyEqual(a.y(), b.y());
}

bool tutorialFuzzyEqual(const QRectF& a, const QRectF& b)
{
    return tutorialFuzzyEqual(a.x(), b.x()) && tutorialFuzzyEqual(a.y(), b.y())
        && tutorialFuzzyEqual(a.width(), b.width()) && tutorialFuzzyEqual(a.height(), b.height());
}

namespace {

QString shapeName(TargetShape shape)
{
    switch (shape) {
    case TargetShape::Rect:
        return QStringLiteral("Rect");
    case TargetShape::Circle:
        return QStringLiteral("Circle");
    default:
        return QStringLiteral("RoundedRect");
    }
}

QString animationName(AnimationKind kind)
{
    switch (kind) {
    case AnimationKind::Cursor:
        return QStringLiteral("Cursor");
    case AnimationKind::MiniDemo:
        return QStringLiteral("MiniDemo");
    case AnimationKind::FadeIn:
        return QStringLiteral("FadeIn");
    case AnimationKind::FadeOut:
        return QStringLiteral("FadeOut");
    case AnimationKind::ConfettiCelebrate:
        return QStringLiteral("ConfettiCelebrate");
    default:
        return QStringLiteral("None");
    }
}

QString gestureName(GestureKind kind)
{
    switch (kind) {
    case GestureKind::Hover:
        return QStringLiteral("Hover");
    case GestureKind::Click:
        return QStringLiteral("Click");
    case GestureKind::DoubleClick:
        return QStringLiteral("DoubleClick");
    case GestureKind::Drag:
        return QStringLiteral("Drag");
    case GestureKind::Scroll:
        return QStringLiteral("Scroll");
    default:
        return QStringLiteral("None");
    }
}

/// Stores `rects` into `stored`; true when the list changed.
bool storeRects(QVariantList& stored, const QList<QRectF>& rects)
{
    bool same = stored.size() == rects.size();
    for (qsizetype i = 0; same && i < rects.size(); ++i)
        same = tutorialFuzzyEqual(stored.at(i).toRectF(), rects.at(i));
    if (same)
        return false;
    stored.clear();
    for (const QRectF& r : rects)
        stored.append(QVariant(r));
    return true;
}

} // namespace

TutorialBridge::TutorialBridge(QObject* parent)
    : QObject(parent)
{
}

void TutorialBridge::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    Q_EMIT activeChanged();
}

void TutorialBridge::setDialogVisible(bool visible)
{
    if (dialogVisible_ == visible)
        return;
    dialogVisible_ = visible;
    Q_EMIT dialogVisibleChanged();
}

void TutorialBridge::setReduceMotion(bool reduce)
{
    if (reduceMotion_ == reduce)
        return;
    reduceMotion_ = reduce;
    Q_EMIT reduceMotionChanged();
}

void TutorialBridge::setTargetRect(const QRectF& rect)
{
    if (tutorialFuzzyEqual(targetRect_, rect))
        return;
    targetRect_ = rect;
    Q_EMIT targetRectChanged();
}

void TutorialBridge::setTargetMissing(bool missing)
{
    if (targetMissing_ == missing)
        return;
    targetMissing_ = missing;
    Q_EMIT targetMissingChanged();
}

void TutorialBridge::setGestureFromPoint(const QPointF& point)
{
    if (tutorialFuzzyEqual(gestureFromPoint_, point))
        return;
    gestureFromPoint_ = point;
    Q_EMIT gestureChanged();
}

void TutorialBridge::setGestureToPoint(const QPointF& point)
{
    if (tutorialFuzzyEqual(gestureToPoint_, point))
        return;
    gestureToPoint_ = point;
    Q_EMIT gestureChanged();
}

void TutorialBridge::setLastClickPoint(const QPointF& point)
{
    if (tutorialFuzzyEqual(lastClickPoint_, point))
        return;
    lastClickPoint_ = point;
    Q_EMIT lastClickPointChanged();
}

void TutorialBridge::setStep(const TutorialStep& step, const QString& title, const QString& body,
    const QString& ctaText, const QRectF& targetRect, const QPointF& gestureFrom, const QPointF& gestureTo,
    int stepCurrent, int stepTotal, const QString& miniDemoSource, const QString& chapterTitle,
    int chapterStepCurrent, int chapterStepTotal)
{
    stepId_ = QString::fromStdString(step.id);
    title_ = title;
    body_ = body;
    ctaText_ = ctaText;
    stepCurrent_ = stepCurrent;
    stepTotal_ = stepTotal;
    chapterTitle_ = chapterTitle;
    chapterStepCurrent_ = chapterStepCurrent;
    chapterStepTotal_ = chapterStepTotal;

    skippable_ = step.skippable;
    showBackButton_ = step.showBackButton;
    showCtaButton_ = true;

    targetRect_ = targetRect;
    targetPadding_ = step.target.paddingPx;
    targetShape_ = shapeName(step.target.shape);
    clickThrough_ = step.target.clickThrough;

    clearExtraTargetRects();

    continueGated_ = requiresUserAction(step.condition);
    advancesOnAction_ = step.condition.autoAdvanceOnCompletion && waitsForApplicationEvent(step.condition);
    stepDone_ = false;
    Q_EMIT stepDoneChanged();

    animationKind_ = animationName(step.animation.kind);
    gestureKind_ = gestureName(step.gesture.kind);

    gestureFromPoint_ = gestureFrom;
    gestureToPoint_ = gestureTo;
    gestureDurationMs_ = step.gesture.durationMs < 1 ? 700 : step.gesture.durationMs;

    miniDemoSource_ = miniDemoSource;
    dialogVisible_ = true;

    Q_EMIT dialogVisibleChanged();
    Q_EMIT targetRectChanged();
    Q_EMIT gestureChanged();
    Q_EMIT stepActivated();
}

void TutorialBridge::setMedia(const QVariantMap& media)
{
    // QVariantMap keeps its keys sorted, so equal maps also agree on the order.
    if (media_ == media)
        return;
    media_ = media;
    Q_EMIT mediaChanged();
}

void TutorialBridge::setNavState(const QString& actionText, const QString& note)
{
    if (navActionText_ == actionText && navNote_ == note)
        return;
    navActionText_ = actionText;
    navNote_ = note;
    Q_EMIT navStateChanged();
}

void TutorialBridge::setExtraTargetRects(const QList<QRectF>& rects)
{
    if (storeRects(extraTargetRects_, rects))
        Q_EMIT extraTargetRectsChanged();
}

void TutorialBridge::setAvoidRects(const QList<QRectF>& rects)
{
    if (storeRects(avoidRects_, rects))
        Q_EMIT avoidRectsChanged();
}

void TutorialBridge::setHelpRect(const QRectF& rect)
{
    if (tutorialFuzzyEqual(helpRect_, rect))
        return;
    helpRect_ = rect;
    Q_EMIT helpRectChanged();
}

void TutorialBridge::markStepDone()
{
    if (stepDone_)
        return;
    stepDone_ = true;
    Q_EMIT stepDoneChanged();
}

void TutorialBridge::setCardRect(const QRectF& rect)
{
    if (tutorialFuzzyEqual(cardRect_, rect))
        return;
    cardRect_ = rect;
    Q_EMIT cardRectChanged();
}

void TutorialBridge::requestRipple(double x, double y)
{
    lastClickPoint_ = QPointF(x, y);
    Q_EMIT lastClickPointChanged();
    Q_EMIT rippleRequested(x, y);
}

void TutorialBridge::showHint(const QString& title, const QString& body, const QString& ctaText,
    const QRectF& targetRect, int paddingPx, const QString& shape)
{
    hintMode_ = true;
    stepId_ = QString::fromLatin1(kHintStepId);
    title_ = title;
    body_ = body;
    ctaText_ = ctaText;

    stepCurrent_ = 0;
    stepTotal_ = 0;
    chapterStepCurrent_ = 0;
    chapterStepTotal_ = 0;
    chapterTitle_.clear();
    skippable_ = false;
    showBackButton_ = false;
    showCtaButton_ = true;

    targetRect_ = targetRect;
    targetPadding_ = paddingPx;
    targetShape_ = shape.isEmpty() ? QStringLiteral("Circle") : shape;
    clickThrough_ = false;

    continueGated_ = false;
    advancesOnAction_ = false;
    stepDone_ = false;
    Q_EMIT stepDoneChanged();
    clearExtraTargetRects();
    setTargetMissing(false);
    setNavState({}, {});

    animationKind_ = QStringLiteral("Cursor");
    gestureKind_ = QStringLiteral("Hover");
    if (targetRect.width() > 0 && targetRect.height() > 0) {
        gestureToPoint_ = targetRect.center();
        gestureFromPoint_ = QPointF(targetRect.x() - 80, targetRect.y() + targetRect.height() + 60);
    } else {
        gestureToPoint_ = QPointF();
        gestureFromPoint_ = QPointF();
    }
    gestureDurationMs_ = 900;
    miniDemoSource_.clear();
    setMedia({});

    active_ = true;
    dialogVisible_ = true;
    Q_EMIT activeChanged();
    Q_EMIT dialogVisibleChanged();
    Q_EMIT targetRectChanged();
    Q_EMIT gestureChanged();
    Q_EMIT stepActivated();
}

bool TutorialBridge::acknowledgeHint()
{
    if (!hintMode_)
        return false;
    hintMode_ = false;
    Q_EMIT hintAcknowledged();
    return true;
}

void TutorialBridge::ctaClicked()
{
    if (acknowledgeHint())
        return;
    if (ctaEnabled())
        Q_EMIT ctaInvoked(stepId_);
}

void TutorialBridge::backClicked()
{
    Q_EMIT backInvoked(stepId_);
}

void TutorialBridge::skipClicked()
{
    if (!acknowledgeHint())
        Q_EMIT skipInvoked(stepId_);
}

void TutorialBridge::closeClicked()
{
    if (!acknowledgeHint())
        Q_EMIT closeInvoked(stepId_);
}

void TutorialBridge::navigateClicked()
{
    if (!hintMode_ && !navActionText_.isEmpty())
        Q_EMIT navigateInvoked(stepId_);
}

void TutorialBridge::clearExtraTargetRects()
{
    if (extraTargetRects_.isEmpty())
        return;
    extraTargetRects_.clear();
    Q_EMIT extraTargetRectsChanged();
}

} // namespace ortivex::tutorial
