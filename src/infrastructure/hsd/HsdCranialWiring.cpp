// The cross-section panel of the helmet design workspace: target requests,
// the automatic synostosis pre-screen and the commit (first half), section
// contours, slice state, symmetry and bump regions (second half).

#include "infrastructure/hsd/HsdUiBackendConnector.h"

#include "core/CommandManager.h"
#include "core/HelmetLayerPanelEvents.h"
#include "core/HsdDeformityEvents.h"
#include "infrastructure/hsd/HsdConnectorSupport.h"
#include "scene/GizmoDragEvents.h"
#include "scene/HeadMarker.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/IMeshModule.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/helmet/CranialShapeAssessment.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/helmet/geometry/HelmetTargetCompute.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "ui/components/tools/CranialDeformityBridge.h"
#include "viewport/HsdSliceEvents.h"
#include "viewport/VtkWidget.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/HSDWorkspace.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace infrastructure::hsd {

using namespace detail;

std::string nextHelmetTargetRequestId(bool live)
{
    static std::atomic<std::uint64_t> targetRequests {0};
    const std::uint64_t number = targetRequests.fetch_add(1) + 1;
    return std::string(live ? "helmet-target-live" : "helmet-target") + "-" + std::to_string(number);
}

namespace {

using Panel = CrossSectionPanel;
using PanelRef = QPointer<CrossSectionPanel>;

/// The latest cephalic index and CVAI (percent) of the analyses, sent with
/// every target request; 0 until an analysis arrived.
struct LatestHeadFigures {
    double ci = 0.0;
    double cvai = 0.0;

    void take(bool valid, double newCi, double newCvai)
    {
        if (!valid)
            return;
        if (newCi > 0.0)
            ci = newCi;
        if (newCvai >= 0.0)
            cvai = newCvai;
    }
};

// ---- target half ------------------------------------------------------------------------

/// Both ear landmarks in world millimetres, when both are placed.
EarLandmarks earLandmarksOf(IMeshModule* meshes)
{
    EarLandmarks ears;
    HeadMarkerHandler* markers = meshes ? meshes->getHeadMarkerHandler() : nullptr;
    if (!markers)
        return ears;
    const auto left = scene::headMarkerWorldPosition(markers->firstMarkerOfType(HeadMarker::LeftEar));
    if (!left)
        return ears;
    const auto right = scene::headMarkerWorldPosition(markers->firstMarkerOfType(HeadMarker::RightEar));
    if (!right)
        return ears;
    ears.left = *left;
    ears.right = *right;
    ears.valid = true;
    return ears;
}

/// Screens the classified head, stores the result in the helmet session and
/// logs a newly raised warning once.
void runSynostosisPreScreen(const HsdCranialClassificationReadyEvent& e, IMeshModule* meshes, EventBus& bus)
{
    SynostosisScreening screening;
    if (e.valid)
        screening = synostosisScreeningHints(earLandmarkOffsets(earLandmarksOf(meshes)), e.cvaiPercent,
            e.cephalicIndex, e.diagonal1Mm, e.diagonal2Mm);
    HelmetSession& session = HelmetSession::instance();
    const bool warnedBefore = session.snapshot().synostosis.suspected;
    session.setSynostosisScreening(screening);
    if (screening.suspected && !warnedBefore)
        session.appendLog("Otomatik sinostoz ön taraması: " + screening.text);
    bus.publish(HelmetDesignStatusChangedEvent {});
}

const char* strategyKey(const std::string& via)
{
    if (via == "Mirror")
        return "hsd_strategy_mirror";
    if (via == "Spectrum")
        return "hsd_strategy_spectrum";
    if (via == "GrowthShell")
        return "hsd_strategy_growth";
    return "hsd_strategy_unknown";
}

/// A live preview asked for before Build was pressed.
bool isLiveTargetAnswer(const TargetShapeGeneratedEvent& e)
{
    return e.requestId.rfind("helmet-target-live-", 0) == 0;
}

void showTargetResult(Panel& panel, const TargetShapeGeneratedEvent& e)
{
    // While Build waits behind a slider preview, the preview's answer neither
    // ends the wait nor offers Confirm: Confirm takes the built target.
    if (panel.isTargetBusy() && isLiveTargetAnswer(e))
        return;
    panel.setTargetBusy(false);
    panel.setCommitTargetEnabled(e.success);
    panel.setHeatmapRange(e.reliefValid && e.success, e.reliefMinMm, e.reliefMaxMm);
    if (!e.success) {
        panel.setTargetResultText(Lang::tr("hel_target_failed_check"));
        return;
    }
    QString text = Lang::tr("hel_target_result_status")
                       .arg(Lang::tr(strategyKey(e.via)), oneDecimal(e.headCvaiPct),
                           oneDecimal(e.targetCvaiPct), ortivex::measure::lengthValue(e.shellOffsetMm, 0));
    // Judged against what this job was asked for, not the sliders as they
    // stand now: a late answer after a slider move would be judged wrongly.
    const double askedCvai = e.askedCvaiPct;
    const double askedCi = e.askedCiPct;
    const TargetAskMiss miss
        = targetAskMiss(askedCvai, askedCi, e.headCvaiPct, e.targetCvaiPct, e.targetCiPct);
    if (miss.cvai)
        text += QStringLiteral("\n")
            + Lang::tr("hsd_target_status_short").arg(oneDecimal(askedCvai), oneDecimal(e.targetCvaiPct));
    if (miss.ci)
        text += QStringLiteral("\n")
            + Lang::tr("hsd_target_status_ci").arg(oneDecimal(askedCi), oneDecimal(e.targetCiPct));
    if (miss.any() && e.cvaiOutOfReach)
        text += QStringLiteral("\n")
            + Lang::tr("hsd_target_out_of_reach").arg(oneDecimal(askedCvai), oneDecimal(askedCi));
    panel.setTargetResultText(text);
}

void connectTargetRequests(
    Panel* panel, EventBus* bus, QObject* qtContext, const std::shared_ptr<LatestHeadFigures>& latest)
{
    QObject::connect(panel, &Panel::applyTargetRequested, qtContext,
        [bus, latest](double sym, double ratio, double local, double targetCiPct, double targetCvaiPct,
            double shellOffsetMm, bool live) {
            HelmetTargetApplyRequestedEvent request;
            request.requestId = nextHelmetTargetRequestId(live);
            request.sym = sym;
            request.ratio = ratio;
            request.local = local;
            request.targetCiPct = targetCiPct;
            request.targetCvaiPct = targetCvaiPct;
            request.headCiPct = latest->ci;
            request.headCvaiPct = latest->cvai;
            request.shellOffsetMm = shellOffsetMm < 0.0 ? 10.0 : shellOffsetMm;
            request.coarseSampling = true;
            request.autoChain = false;
            request.live = live;
            request.linerMm = 10.0;
            bus->publish(request);
        });
    QObject::connect(panel, &Panel::clearanceMapToggled, qtContext,
        [bus](bool on) { bus->publish(HelmetClearanceMapToggledEvent {on}); });
    QObject::connect(panel, &Panel::commitTargetRequested, qtContext,
        [bus] { bus->publish(HelmetTargetCommitRequestedEvent {}); });
}

void subscribeHeadFigures(EventBus& bus, const PanelRef& panel,
    const std::shared_ptr<LatestHeadFigures>& latest, IMeshModule* meshes)
{
    constexpr auto lifetime = EventBus::SubscriptionLifetime::Workspace;
    bus.subscribe<HsdDeformityPredictionReadyEvent>(
        [latest](HsdDeformityPredictionReadyEvent& e) { latest->take(e.valid, e.cephalicIndex, e.cvai); },
        lifetime);
    EventBus* publisher = &bus;
    bus.subscribe<HsdCranialClassificationReadyEvent>(
        [panel, latest, meshes, publisher](HsdCranialClassificationReadyEvent& e) {
            latest->take(e.valid, e.cephalicIndex, e.cvaiPercent);
            if (Panel* alive = panel.data())
                alive->setScanMetrics(e.valid, e.cvaiPercent, e.cephalicIndex);
            runSynostosisPreScreen(e, meshes, *publisher);
        },
        lifetime);
}

void subscribeTargetResults(EventBus& bus, const PanelRef& panel)
{
    subscribePanel<HsdCranialPrepProgressEvent>(
        bus, panel, [](Panel& p, const HsdCranialPrepProgressEvent& e) {
            p.setPrepProgress(e.percent, helmetText(e.messageKey), e.finished, e.succeeded);
        });
    subscribePanel<TargetShapeGeneratedEvent>(bus, panel, showTargetResult);
    subscribePanel<BackgroundTaskFinishedEvent>(
        bus, panel, [](Panel& p, const BackgroundTaskFinishedEvent&) { p.setTargetBusy(false); });
}

// ---- sections, symmetry and bump regions ---------------------------------------------------

QList<Panel::SectionCurve> sectionCurvesOf(const HsdSectionContourReadyEvent& e)
{
    QList<Panel::SectionCurve> curves;
    curves.reserve(static_cast<qsizetype>(e.contours.size()));
    for (const SectionContour& contour : e.contours)
        curves.append(Panel::SectionCurve {contour.layerId, contour.points});
    return curves;
}

void connectSectionRequests(Panel* panel, EventBus* bus, QObject* qtContext)
{
    QObject::connect(panel, &Panel::addCuttingPlaneRequested, qtContext,
        [bus] { bus->publish(HsdCranialAddCuttingPlaneEvent {}); });
    QObject::connect(panel, &Panel::symmetryToggled, qtContext,
        [bus](bool on) { bus->publish(HsdSymmetryToggleRequestedEvent {on}); });
    QObject::connect(
        panel, &Panel::shapeParamsChanged, qtContext, [bus](double sym, double ratio, double local) {
            bus->publish(HsdCranialShapeParamsEvent {sym, ratio, local});
        });
}

void connectBumpRequests(Panel* panel, EventBus* bus, QObject* qtContext)
{
    QObject::connect(panel, &Panel::bumpRegionModeToggled, qtContext, [bus](bool on) {
        if (on)
            bus->publish(HsdBumpRegionActivateRequestedEvent {});
        else
            bus->publish(HsdBumpRegionDeactivateRequestedEvent {});
    });
    QObject::connect(panel, &Panel::bumpRegionFinishRequested, qtContext,
        [bus] { bus->publish(HsdBumpRegionFinishRequestedEvent {}); });
    QObject::connect(panel, &Panel::bumpRegionEditRequested, qtContext,
        [bus](int index) { bus->publish(HsdBumpRegionEditRequestedEvent {index}); });
    QObject::connect(panel, &Panel::bumpRegionDeleteRequested, qtContext,
        [bus](int index) { bus->publish(HsdBumpRegionDeleteRequestedEvent {index}); });
    QObject::connect(panel, &Panel::bumpRegionsClearRequested, qtContext,
        [bus] { bus->publish(HsdBumpRegionClearRequestedEvent {}); });
}

void subscribeBumpState(EventBus& bus, const PanelRef& panel)
{
    subscribePanel<HsdBumpRegionLoopStateChangedEvent>(
        bus, panel, [](Panel& p, const HsdBumpRegionLoopStateChangedEvent& e) {
            p.setBumpLoopFinishable(e.closed || e.canClose);
        });
    subscribePanel<HsdBumpRegionListChangedEvent>(bus, panel,
        [](Panel& p, const HsdBumpRegionListChangedEvent& e) { p.setBumpRegions(e.count, e.editingIndex); });
}

void connectSymmetryAndPlaneRequests(Panel* panel, EventBus* bus, QObject* qtContext)
{
    QObject::connect(panel, &Panel::recaptureSymmetryRequested, qtContext,
        [bus] { bus->publish(HsdSymmetryRecaptureRequestedEvent {}); });
    QObject::connect(panel, &Panel::symmetryCommitRequested, qtContext,
        [bus] { bus->publish(HsdSymmetryCommitRequestedEvent {}); });
    QObject::connect(panel, &Panel::symmetryResetRequested, qtContext,
        [bus] { bus->publish(HsdSymmetryResetRequestedEvent {}); });
    QObject::connect(panel, &Panel::symmetryAutoFillRequested, qtContext,
        [bus] { bus->publish(HsdSymmetryAutoFillRequestedEvent {}); });
    QObject::connect(panel, &Panel::planePositionChanged, qtContext, [bus](int axis, double position) {
        bus->publish(HsdSlicePlaneMovedEvent {axis, position});
    });
}

void connectCuttingPlaneEdits(Panel* panel, EventBus* bus, QObject* qtContext)
{
    QObject::connect(panel, &Panel::removeCuttingPlaneRequested, qtContext,
        [bus](int index) { bus->publish(HsdCranialRemoveCuttingPlaneEvent {index}); });
    QObject::connect(
        panel, &Panel::cuttingAngleChanged, qtContext, [bus](int index, double tilt, double azimuth) {
            bus->publish(HsdCranialSetCuttingAngleEvent {index, tilt, azimuth});
        });
}

} // namespace

void HsdUiBackendConnector::wireCranial(
    WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    if (!helmetConnectorReady(workspace, context, qtContext))
        return;
    auto* helmetWorkspace = qobject_cast<HSDWorkspace*>(workspace);
    Panel* panel = helmetWorkspace ? helmetWorkspace->crossSectionPanel : nullptr;
    if (!panel)
        return;
    EventBus* bus = context->eventBus;
    const PanelRef guarded(panel);

    subscribePanel<HsdSectionContourReadyEvent>(
        *bus, guarded, [](Panel& p, const HsdSectionContourReadyEvent& e) {
            p.setSectionContours(e.sectionId, sectionCurvesOf(e));
        });
    connectSectionRequests(panel, bus, qtContext);

    const auto latest = std::make_shared<LatestHeadFigures>();
    subscribeHeadFigures(*bus, guarded, latest, context->meshModule);
    connectTargetRequests(panel, bus, qtContext, latest);
    subscribePanel<HelmetTargetCommittedEvent>(
        *bus, guarded, [](Panel& p, const HelmetTargetCommittedEvent& e) {
            p.setCommitTargetEnabled(!e.committed);
            if (e.committed)
                p.setTargetResultText(Lang::tr("hsd_commit_done"));
        });

    connectBumpRequests(panel, bus, qtContext);
    subscribeBumpState(*bus, guarded);
    subscribeTargetResults(*bus, guarded);

    connectSymmetryAndPlaneRequests(panel, bus, qtContext);
    subscribePanel<HsdSliceStateEvent>(*bus, guarded, [](Panel& p, const HsdSliceStateEvent& e) {
        p.setPlaneState(e.xPlane, e.xMin, e.xMax, e.yPlane, e.yMin, e.yMax, e.sliceZ, e.zMin, e.zMax);
    });
    connectCuttingPlaneEdits(panel, bus, qtContext);

    context->vtkWidget->setChromeContextProperty(
        QStringLiteral("cranialDeformity"), new CranialDeformityBridge(bus, workspace));
}

} // namespace infrastructure::hsd
