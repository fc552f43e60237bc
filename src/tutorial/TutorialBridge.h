#pragma once

#include "tutorial/TutorialFlow.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace ortivex::tutorial {

/// Fuzzy equality of the overlay's geometry: two numbers are equal when one
/// is zero and they differ by at most 1e-12, or when their difference is at
/// most a 1e-12 fraction of the smaller magnitude. Points and rectangles are
/// equal when every coordinate is.
bool tutorialFuzzyEqual(double a, double b);
bool tutorialFuzzyEqual(const QPointF& a, const QPointF& b);
bool tutorialFuzzyEqual(const QRectF& a, const QRectF& b);

/// What the tutorial overlay sees of the running tutorial: the step or hint
/// on screen, its geometry in overlay coordinates (those of the host window)
/// and the navigation state; the overlay's buttons come back through the
/// invokables as signals. Holds state only and never calls the engine; the
/// bridge adapter fills it and listens to its signals.
///
/// Two modes: step mode (after setStep) and hint mode (after showHint, until
/// the primary, skip or close button acknowledges the hint). Every change
/// signal fires only on a real change (geometry compared fuzzily); the
/// per-step values share stepActivated, emitted once after they are all
/// written. Main thread only.
class TutorialBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool dialogVisible READ dialogVisible WRITE setDialogVisible NOTIFY dialogVisibleChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QString stepId READ stepId NOTIFY stepActivated)
    Q_PROPERTY(QString title READ title NOTIFY stepActivated)
    Q_PROPERTY(QString body READ body NOTIFY stepActivated)
    Q_PROPERTY(QString ctaText READ ctaText NOTIFY stepActivated)
    Q_PROPERTY(int stepCurrent READ stepCurrent NOTIFY stepActivated)
    Q_PROPERTY(int stepTotal READ stepTotal NOTIFY stepActivated)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY stepActivated)
    Q_PROPERTY(int chapterStepCurrent READ chapterStepCurrent NOTIFY stepActivated)
    Q_PROPERTY(int chapterStepTotal READ chapterStepTotal NOTIFY stepActivated)
    Q_PROPERTY(bool skippable READ skippable NOTIFY stepActivated)
    Q_PROPERTY(bool showBackButton READ showBackButton NOTIFY stepActivated)
    Q_PROPERTY(bool showCtaButton READ showCtaButton NOTIFY stepActivated)
    Q_PROPERTY(QString miniDemoSource READ miniDemoSource NOTIFY stepActivated)
    Q_PROPERTY(QVariantMap media READ media NOTIFY mediaChanged)
    Q_PROPERTY(QRectF targetRect READ targetRect WRITE setTargetRect NOTIFY targetRectChanged)
    Q_PROPERTY(int targetPadding READ targetPadding NOTIFY stepActivated)
    Q_PROPERTY(QString targetShape READ targetShape NOTIFY stepActivated)
    Q_PROPERTY(bool clickThrough READ clickThrough NOTIFY stepActivated)
    Q_PROPERTY(bool targetMissing READ targetMissing WRITE setTargetMissing NOTIFY targetMissingChanged)
    Q_PROPERTY(QString navActionText READ navActionText NOTIFY navStateChanged)
    Q_PROPERTY(QString navNote READ navNote NOTIFY navStateChanged)
    Q_PROPERTY(QVariantList extraTargetRects READ extraTargetRects NOTIFY extraTargetRectsChanged)
    Q_PROPERTY(QRectF helpRect READ helpRect NOTIFY helpRectChanged)
    Q_PROPERTY(QVariantList avoidRects READ avoidRects NOTIFY avoidRectsChanged)
    Q_PROPERTY(bool continueGated READ continueGated NOTIFY stepActivated)
    /// The step waits for the user's action and then moves on by itself: its
    /// primary button skips the action instead of confirming it.
    Q_PROPERTY(bool advancesOnAction READ advancesOnAction NOTIFY stepActivated)
    Q_PROPERTY(bool stepDone READ stepDone NOTIFY stepDoneChanged)
    Q_PROPERTY(bool ctaEnabled READ ctaEnabled NOTIFY stepDoneChanged)
    Q_PROPERTY(QString animationKind READ animationKind NOTIFY stepActivated)
    Q_PROPERTY(QString gestureKind READ gestureKind NOTIFY stepActivated)
    Q_PROPERTY(QPointF gestureFromPoint READ gestureFromPoint WRITE setGestureFromPoint NOTIFY gestureChanged)
    Q_PROPERTY(QPointF gestureToPoint READ gestureToPoint WRITE setGestureToPoint NOTIFY gestureChanged)
    Q_PROPERTY(int gestureDurationMs READ gestureDurationMs NOTIFY stepActivated)
    Q_PROPERTY(
        QPointF lastClickPoint READ lastClickPoint WRITE setLastClickPoint NOTIFY lastClickPointChanged)

public:
    /// The step id shown while a hint is on screen.
    static constexpr const char* kHintStepId = "__hint";

    explicit TutorialBridge(QObject* parent = nullptr);

    bool active() const { return active_; }
    bool dialogVisible() const { return dialogVisible_; }
    bool reduceMotion() const { return reduceMotion_; }
    QString stepId() const { return stepId_; }
    QString title() const { return title_; }
    QString body() const { return body_; }
    QString ctaText() const { return ctaText_; }
    int stepCurrent() const { return stepCurrent_; }
    int stepTotal() const { return stepTotal_; }
    QString chapterTitle() const { return chapterTitle_; }
    int chapterStepCurrent() const { return chapterStepCurrent_; }
    int chapterStepTotal() const { return chapterStepTotal_; }
    bool skippable() const { return skippable_; }
    bool showBackButton() const { return showBackButton_; }
    bool showCtaButton() const { return showCtaButton_; }
    QString miniDemoSource() const { return miniDemoSource_; }
    QVariantMap media() const { return media_; }
    QRectF targetRect() const { return targetRect_; }
    int targetPadding() const { return targetPadding_; }
    QString targetShape() const { return targetShape_; }
    bool clickThrough() const { return clickThrough_; }
    bool targetMissing() const { return targetMissing_; }
    QString navActionText() const { return navActionText_; }
    QString navNote() const { return navNote_; }
    QVariantList extraTargetRects() const { return extraTargetRects_; }
    QRectF helpRect() const { return helpRect_; }
    QVariantList avoidRects() const { return avoidRects_; }
    bool continueGated() const { return continueGated_; }
    bool advancesOnAction() const { return advancesOnAction_; }
    bool stepDone() const { return stepDone_; }
    bool ctaEnabled() const { return !continueGated_ || stepDone_; }
    QString animationKind() const { return animationKind_; }
    QString gestureKind() const { return gestureKind_; }
    QPointF gestureFromPoint() const { return gestureFromPoint_; }
    QPointF gestureToPoint() const { return gestureToPoint_; }
    int gestureDurationMs() const { return gestureDurationMs_; }
    QPointF lastClickPoint() const { return lastClickPoint_; }
    /// The card's rectangle as the overlay last reported it; empty while hidden.
    QRectF cardRect() const { return cardRect_; }
    bool inHintMode() const { return hintMode_; }

    void setActive(bool active);
    void setDialogVisible(bool visible);
    void setReduceMotion(bool reduce);
    void setTargetRect(const QRectF& rect);
    void setTargetMissing(bool missing);
    void setGestureFromPoint(const QPointF& point);
    void setGestureToPoint(const QPointF& point);
    void setLastClickPoint(const QPointF& point);

    /// Shows a step: texts already translated and formatted, geometry in
    /// overlay coordinates, 1-based counters. Leaves `active`,
    /// `targetMissing`, `media`, the navigation texts and hint mode alone.
    void setStep(const TutorialStep& step, const QString& title, const QString& body, const QString& ctaText,
        const QRectF& targetRect, const QPointF& gestureFrom, const QPointF& gestureTo, int stepCurrent,
        int stepTotal, const QString& miniDemoSource, const QString& chapterTitle, int chapterStepCurrent,
        int chapterStepTotal);
    /// Signals only when the map differs (keys in order, values).
    void setMedia(const QVariantMap& media);
    void setNavState(const QString& actionText, const QString& note);
    void setExtraTargetRects(const QList<QRectF>& rects);
    void setAvoidRects(const QList<QRectF>& rects);
    void setHelpRect(const QRectF& rect);
    /// The gated step's awaited action happened; the primary button enables.
    void markStepDone();

    Q_INVOKABLE void setCardRect(const QRectF& rect);
    Q_INVOKABLE void requestRipple(double x, double y);
    /// A one-off card (a help-button hint) that the primary, skip or close
    /// button acknowledges with hintAcknowledged.
    Q_INVOKABLE void showHint(const QString& title, const QString& body, const QString& ctaText,
        const QRectF& targetRect, int paddingPx, const QString& shape);
    Q_INVOKABLE void ctaClicked();
    Q_INVOKABLE void backClicked();
    Q_INVOKABLE void skipClicked();
    Q_INVOKABLE void closeClicked();
    Q_INVOKABLE void navigateClicked();

signals:
    void activeChanged();
    void dialogVisibleChanged();
    void reduceMotionChanged();
    void mediaChanged();
    void cardRectChanged();
    void stepActivated();
    void targetRectChanged();
    void targetMissingChanged();
    void navStateChanged();
    void extraTargetRectsChanged();
    void helpRectChanged();
    void avoidRectsChanged();
    void stepDoneChanged();
    void gestureChanged();
    void lastClickPointChanged();
    void rippleRequested(double x, double y);
    void ctaInvoked(const QString& stepId);
    void backInvoked(const QString& stepId);
    void skipInvoked(const QString& stepId);
    void closeInvoked(const QString& stepId);
    void navigateInvoked(const QString& stepId);
    void hintAcknowledged();

private:
    /// Empties the extra click-through list, signalling when it held any.
    void clearExtraTargetRects();
    /// Leaves hint mode and acknowledges; false when not in hint mode.
    bool acknowledgeHint();

    bool active_ = false;
    bool dialogVisible_ = true;
    bool reduceMotion_ = false;
    QString stepId_;
    QString title_;
    QString body_;
    QString ctaText_;
    int stepCurrent_ = 0;
    int stepTotal_ = 0;
    QString chapterTitle_;
    int chapterStepCurrent_ = 0;
    int chapterStepTotal_ = 0;
    bool skippable_ = true;
    bool showBackButton_ = true;
    bool showCtaButton_ = true;
    QString miniDemoSource_;
    QVariantMap media_;
    QRectF targetRect_;
    int targetPadding_ = 8;
    QString targetShape_ = QStringLiteral("RoundedRect");
    bool clickThrough_ = false;
    bool targetMissing_ = false;
    QString navActionText_;
    QString navNote_;
    QVariantList extraTargetRects_;
    QRectF helpRect_;
    QVariantList avoidRects_;
    bool continueGated_ = false;
    bool advancesOnAction_ = false;
    bool stepDone_ = false;
    QString animationKind_ = QStringLiteral("None");
    QString gestureKind_ = QStringLiteral("None");
    QPointF gestureFromPoint_;
    QPointF gestureToPoint_;
    int gestureDurationMs_ = 700;
    QPointF lastClickPoint_;
    QRectF cardRect_;
    bool hintMode_ = false;
};

} // namespace ortivex::tutorial
