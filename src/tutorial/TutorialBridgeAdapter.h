#pragma once

#include "tutorial/FaqSearchIndex.h"
#include "tutorial/StepActivator.h"
#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialOrchestrator.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QVariantMap>

#include <string>

namespace ortivex::tutorial {

class ITutorialMediaStore;
class TutorialBridge;
struct TutorialMediaDescriptor;

/// The overlay's description of a locally present medium: "kind" ("clip" or
/// "still"), "source" (file URL), "path", "frameWidth", "frameHeight",
/// "frameCount", "fps" and "posterFrame"; empty for any other kind.
QVariantMap tutorialMediaDescription(const TutorialMediaDescriptor& entry);

/// The description of medium `id` when `store` has it present; otherwise
/// asks the store for it ahead of the others and gives an empty map. Empty
/// (and nothing asked) for a null store or an empty id.
QVariantMap tutorialMediaOrPrioritize(ITutorialMediaStore* store, const std::string& id);

/// Joins the orchestrator to the overlay's bridge. When the orchestrator
/// shows a step the adapter translates and formats its texts, measures the
/// target, its fallbacks and gesture ends through the resolver (host
/// coordinates, which are the overlay's), decides whether the target is
/// missing and whether a "Go to …" button is offered, attaches the step's
/// media and writes it all into the bridge. While the bridge is active it
/// re-measures every 250 ms (100 ms while the target is awaited or missing),
/// waiting up to 2 s for a target after an automatic workflow-step switch.
/// The bridge's buttons become orchestrator calls.
///
/// The orchestrator and bridge are watched and may go first; the resolver
/// and media store are not owned and may be null. A hint on the bridge
/// ("__hint") is left alone. Main thread only.
class TutorialBridgeAdapter : public QObject {
    Q_OBJECT
public:
    /// Replaces the orchestrator's step-shown and step-done callbacks.
    TutorialBridgeAdapter(TutorialOrchestrator* orchestrator, TutorialBridge* bridge,
        SelectorResolver* resolver, TutorialTextResolver translator, QObject* parent = nullptr);
    ~TutorialBridgeAdapter() override;

    /// Not owned; may be null. Moves the media listener to the new store and
    /// lets the flow's media be prefetched again.
    void setMediaStore(ITutorialMediaStore* store);

    void onStepActivated(const TutorialStep& step, const TutorialOrchestrator::StepActivationInfo& info);
    void onStepCompleted(const std::string& stepId);

    int geometryIntervalMs() const { return geometryTimer_.interval(); }
    bool isWaitingForTarget() const { return targetWait_.isValid(); }

public slots:
    void recomputeStepGeometry();

private:
    struct Geometry {
        QRectF target;
        QPointF from;
        QPointF to;
    };
    Geometry computeStepGeometry(const TutorialStep& step) const;
    QString tr(const std::string& key) const;
    QString translateOrEmpty(const std::string& key) const;
    bool evaluateTargetMissing(const QRectF& target);
    void updateNavigation(bool targetMissing);
    void updateRectLists(const TutorialStep& step);
    void updateMedia(const TutorialStep& step);
    void prefetchFlowMedia();
    void onMediaReady(const std::string& mediaId);
    void clearNavigation();
    bool chapterNeedsSwitch() const;

    QPointer<TutorialOrchestrator> orchestrator_;
    QPointer<TutorialBridge> bridge_;
    SelectorResolver* resolver_ = nullptr;
    TutorialTextResolver translator_;
    ITutorialMediaStore* mediaStore_ = nullptr;
    int mediaListenerId_ = 0;
    bool mediaPrefetched_ = false;

    TutorialStep step_;
    AutoNavOutcome navigation_;
    bool stepShown_ = false;
    QElapsedTimer targetWait_; ///< valid while a target is awaited
    QTimer geometryTimer_;
};

} // namespace ortivex::tutorial
