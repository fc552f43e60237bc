#include "tutorial/StepCompletionWatcher.h"

#include "core/HeadAlignmentEvents.h"
#include "core/HeadClinicalEvents.h"
#include "core/RingPanelEvents.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "infrastructure/connections/ExportConnectionBinder.h"
#include "scene/FileManagerEvents.h"
#include "scene/MeasureToolEvents.h"
#include "scene/RingEvents.h"
#include "scene/StorageEvents.h"
#include "scene/TrimLineEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/import/ImportEvents.h"
#include "tools/insoles/InsolesArchFillEvents.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/lowerextremity/ToeCapEvents.h"
#include "tools/mould/MoldEvents.h"
#include "tools/rings/RingRequestEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tutorial/TutorialEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ortivex::tutorial::StepCompletionWatcher;
using Keys = std::vector<std::string>;

struct WatcherRig {
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<StepCompletionWatcher> watcher = std::make_unique<StepCompletionWatcher>(bus);
    Keys reported;
    WatcherRig()
    {
        watcher->onCompletion = [this](const std::string& key) { reported.push_back(key); };
    }
};

/// One event and the keys it must report, in order, when the watcher is armed
/// with those keys and with `decoys` (keys it must not report).
struct RuleCase {
    const char* what;
    std::function<void(EventBus&)> publish;
    Keys reported;
    Keys decoys;
};

/// An event with every member at its default except those `set` assigns.
template <typename T, typename F> T made(F set)
{
    T e {};
    set(e);
    return e;
}

std::vector<HeadSlicerSliceRow> slices(int n)
{
    return std::vector<HeadSlicerSliceRow>(static_cast<std::size_t>(n));
}

TEST(StepCompletionWatcher, RuleRowsReportTheirKeysDetailedFirst)
{
    const RuleCase cases[] = {
        {"failed crop",
            [](EventBus& b) { b.publish(made<CropApplyFinishedEvent>([](auto& e) { e.success = false; })); },
            {"CropApplyFinished:failed", "CropApplyFinished"}, {"CropApplyFinished:success"}},
        {"left ear marker", [](EventBus& b) { b.publish(HeadMarkerPlacedEvent {3}); },
            {"HeadMarkerPlaced:LeftEar", "HeadMarkerSuccessfullyPlaced:LeftEar", "HeadMarkerPlaced",
                "HeadMarkerSuccessfullyPlaced"},
            {"HeadMarkerPlaced:leftear", "HeadMarkerPlaced:LeftEar ", "HeadMarkerPlaced:RightEar"}},
        {"marker kind out of range", [](EventBus& b) { b.publish(HeadMarkerRequestedEvent {9}); },
            {"HeadMarkerRequested:unknown_marker"}, {}},
        {"history replay", [](EventBus& b) { b.publish(HeadAlignmentHistoryReplayedEvent {}); },
            {"HeadAlignmentApplied"}, {"HeadAlignmentHistoryReplayed:"}},
        {"alignment operation", [](EventBus& b) { b.publish(AlignmentOperationCompletedEvent {}); },
            {"HeadAlignmentApplied"}, {}},
        {"one slice", [](EventBus& b) { b.publish(HeadSlicerSlicesReadyEvent {slices(1)}); },
            {"HeadSlicerSlicesReady"}, {"HeadSlicerSliceCountAtLeast:1", "HeadSlicerSliceCountAtLeast"}},
        {"three slices", [](EventBus& b) { b.publish(HeadSlicerSlicesReadyEvent {slices(3)}); },
            {"HeadSlicerSliceAdded", "HeadSlicerSliceCountAtLeast:2", "HeadSlicerSliceCountAtLeast:3"},
            {"HeadSlicerSliceCountAtLeast:4"}},
        {"nine slices", [](EventBus& b) { b.publish(HeadSlicerSlicesReadyEvent {slices(9)}); },
            {"HeadSlicerSliceCountAtLeast:2", "HeadSlicerSliceCountAtLeast:6"},
            {"HeadSlicerSliceCountAtLeast:7"}},
        {"step entered",
            [](EventBus& b) {
                b.publish(WorkflowStepEnteredEvent {"UE", "crop"});
            },
            {"WorkflowStepEntered:crop", "WorkflowStepEntered:UE.crop", "WorkflowStepEntered"}, {}},
        {"step entered without workspace",
            [](EventBus& b) {
                b.publish(WorkflowStepEnteredEvent {"", "crop"});
            },
            {"WorkflowStepEntered:crop", "WorkflowStepEntered"}, {"WorkflowStepEntered:.crop"}},
        {"tool 65", [](EventBus& b) { b.publish(ActiveToolChangedEvent {65}); },
            {"ActiveToolChanged:unknown"}, {}},
        {"tool -1", [](EventBus& b) { b.publish(ActiveToolChangedEvent {-1}); },
            {"ActiveToolChanged:unknown"}, {}},
        {"tool 64", [](EventBus& b) { b.publish(ActiveToolChangedEvent {64}); },
            {"ActiveToolChanged:insoles_arch_fill"}, {}},
        {"report kind 2", [](EventBus& b) { b.publish(HeadReportRequestedEvent {2}); },
            {"HeadReportRequested:followup"}, {"HeadReportRequested:single"}},
        {"report kind 7", [](EventBus& b) { b.publish(HeadReportRequestedEvent {7}); },
            {"HeadReportRequested:followup"}, {}},
        {"invalid volume",
            [](EventBus& b) {
                b.publish(made<VolumeMeasurementCalculatedEvent>([](auto& e) { e.valid = false; }));
            },
            {"VolumeMeasurementCalculated"}, {"VolumeMeasurementCalculated:ready"}},
        {"mesh loaded", [](EventBus& b) { b.publish(DefaultMeshLoadedEvent {}); },
            {"DefaultMeshLoaded", "FileLoaded"}, {}},
        {"rearfoot at the limit",
            [](EventBus& b) {
                b.publish(made<InsolesAlignStateChangedEvent>([](auto& e) {
                    e.canAlign = true;
                    e.aligned = true;
                    e.rearfootAngle = -0.05;
                }));
            },
            {"InsolesAlignStateChanged:rearfoot"}, {"InsolesAlignStateChanged:aligned"}},
        {"rearfoot below the limit",
            [](EventBus& b) {
                b.publish(made<InsolesAlignStateChangedEvent>([](auto& e) {
                    e.canAlign = true;
                    e.aligned = true;
                    e.rearfootAngle = 0.0499;
                }));
            },
            {"InsolesAlignStateChanged:aligned"}, {"InsolesAlignStateChanged:rearfoot"}},
        {"arch fill at 1e-6",
            [](EventBus& b) {
                b.publish(made<InsolesArchFillParamsChangedEvent>([](auto& e) {
                    e.region = 1;
                    e.amount = 1e-6;
                }));
            },
            {"InsolesArchFillParamsChanged:LateralZero"}, {"InsolesArchFillParamsChanged:LateralSet"}},
        {"arch fill set",
            [](EventBus& b) {
                b.publish(made<InsolesArchFillParamsChangedEvent>([](auto& e) {
                    e.region = 0;
                    e.amount = 2e-6;
                }));
            },
            {"InsolesArchFillParamsChanged:MedialSet"}, {}},
        {"two of three toe cap points",
            [](EventBus& b) {
                b.publish(ToeCapPointsStateEvent {2, 3});
            },
            {"ToeCapPointsState"}, {"ToeCapPointsState:ready"}},
        {"three of three toe cap points",
            [](EventBus& b) {
                b.publish(ToeCapPointsStateEvent {3, 3});
            },
            {"ToeCapPointsState:ready", "ToeCapPointsState"}, {}},
        {"toe cap marker keeps the design tools' detail",
            [](EventBus& b) { b.publish(ToeCapMarkerPlacedEvent {2}); },
            {"ToeCapMarkerPlaced:2", "ToeCapMarkerPlaced"}, {}},
        {"insole landmark 9", [](EventBus& b) { b.publish(InsolesLandmarkPlacedEvent {9}); },
            {"InsolesLandmarkPlaced"}, {"InsolesLandmarkPlaced:"}},
        {"pubis placed", [](EventBus& b) { b.publish(scoliosis::ScoliosisLandmarkPlacedEvent {3}); },
            {"ScoliosisLandmarkPlaced:pubis", "ScoliosisLandmarkPlaced"}, {}},
        {"pick 12 cancels",
            [](EventBus& b) { b.publish(scoliosis::ScoliosisLandmarkPickRequestedEvent {12}); },
            {"ScoliosisLandmarkPickRequested:cancel"}, {}},
        {"constriction",
            [](EventBus& b) {
                b.publish(made<ConstrictionCompletedEvent>([](auto& e) { e.success = true; }));
            },
            {"ConstrictionCompleted:success", "ConstrictionApplied:success", "ConstrictionCompleted",
                "ConstrictionApplied"},
            {}},
        {"model export",
            [](EventBus& b) { b.publish(made<ModelExportFinishedEvent>([](auto& e) { e.success = true; })); },
            {"ModelExportFinished:success", "MeshExportFinished:success"}, {}},
        {"distance not ready",
            [](EventBus& b) {
                b.publish(made<DistanceMeasurementUpdatedEvent>([](auto& e) { e.pointCount = 1; }));
            },
            {"DistanceMeasurementUpdated"}, {"DistanceMeasurementUpdated:ready"}},
        {"distance ready",
            [](EventBus& b) {
                DistanceMeasurementUpdatedEvent e;
                e.pointCount = 2;
                e.surfaceLength = 42.0;
                b.publish(e);
            },
            {"DistanceMeasurementUpdated:ready"}, {}},
        {"constriction value -2", [](EventBus& b) { b.publish(RingConstrictionValueChangedEvent {-2.0}); },
            {"RingConstrictionValueChanged:zero"}, {"RingConstrictionValueChanged:positive"}},
        {"failed mould export",
            [](EventBus& b) {
                b.publish(made<scoliosis::ScoliosisExportedEvent>([](auto& e) {
                    e.ok = false;
                    e.kind = "mould";
                }));
            },
            {"ScoliosisExported:failed"}, {"ScoliosisExported:mould"}},
        {"mould export",
            [](EventBus& b) {
                b.publish(made<scoliosis::ScoliosisExportedEvent>([](auto& e) {
                    e.ok = true;
                    e.kind = "mould";
                }));
            },
            {"ScoliosisExported:mould"}, {}},
        {"trim line info",
            [](EventBus& b) {
                b.publish(made<TrimLineReadyEvent>([](auto& e) {
                    e.success = true;
                    e.linesState = 0;
                }));
            },
            {"TrimLineReady:success", "LegTrimLineReady:info"}, {}},
        {"mould trim line partial",
            [](EventBus& b) {
                b.publish(made<MoldTrimLineReadyEvent>([](auto& e) {
                    e.ok = true;
                    e.pickedCount = 1;
                    e.requiredCount = 3;
                }));
            },
            {"MoldTrimLineReady:partial"}, {"MoldTrimLineReady:pending"}},
        {"rings under two names",
            [](EventBus& b) { b.publish(RingUiStateChangedEvent {std::vector<RingUiRow>(1)}); },
            {"RingUiState:placed", "RingUiStateChanged:withRings"}, {}},
        {"call-to-action key", [](EventBus& b) { b.publish(TutorialCtaClickedEvent {"lecnc.fc.welcome"}); },
            {"TutorialCtaClicked:lecnc.fc.welcome"}, {}},
    };
    WatcherRig rig;
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Keys armed = c.reported;
        armed.insert(armed.end(), c.decoys.begin(), c.decoys.end());
        rig.watcher->setExpectedKeys(armed);
        rig.reported.clear();
        c.publish(*rig.bus);
        EXPECT_EQ(rig.reported, c.reported);
    }
}

TEST(StepCompletionWatcher, ReportsOnlyWhileArmedAndAgainForEachEvent)
{
    WatcherRig rig;
    rig.bus->publish(made<CropApplyFinishedEvent>([](auto& e) { e.success = true; }));
    EXPECT_TRUE(rig.reported.empty());

    rig.watcher->setExpectedKeys({"CropApplyFinished:success", "CropApplyFinished:success"});
    rig.bus->publish(made<CropApplyFinishedEvent>([](auto& e) { e.success = true; }));
    rig.bus->publish(made<CropApplyFinishedEvent>([](auto& e) { e.success = true; }));
    rig.bus->publish(made<CropApplyFinishedEvent>([](auto& e) { e.success = false; }));
    EXPECT_EQ(rig.reported, (Keys {"CropApplyFinished:success", "CropApplyFinished:success"}));

    rig.watcher->setExpectedKeys({});
    rig.bus->publish(made<CropApplyFinishedEvent>([](auto& e) { e.success = true; }));
    EXPECT_EQ(rig.reported.size(), 2u);
}

struct ProbeEvent {
    int value = 0;
};
struct OtherProbeEvent { };

TEST(StepCompletionWatcher, KeepsTheFirstRegistrationOfANameAndUnsubscribesOnDestruction)
{
    WatcherRig rig;
    rig.watcher->registerEvent<ProbeEvent>(
        "Probe", [](const ProbeEvent& e) { return std::string(e.value ? "one" : ""); }, {"ProbeAlias"});
    rig.watcher->registerEvent<OtherProbeEvent>("Probe");
    rig.watcher->registerEvent<OtherProbeEvent>("ProbeAlias");
    rig.watcher->setExpectedKeys({"Probe", "Probe:one", "ProbeAlias", "ProbeAlias:one"});
    rig.bus->publish(OtherProbeEvent {});
    EXPECT_TRUE(rig.reported.empty());
    rig.bus->publish(ProbeEvent {0});
    EXPECT_EQ(rig.reported, (Keys {"Probe", "ProbeAlias"}));

    rig.reported.clear();
    rig.watcher.reset();
    rig.bus->publish(ProbeEvent {1});
    rig.bus->publish(made<CropApplyFinishedEvent>([](auto& e) { e.success = true; }));
    EXPECT_TRUE(rig.reported.empty());
}

TEST(StepCompletionWatcher, WithoutABusAcceptsEveryCallAndNeverReports)
{
    StepCompletionWatcher watcher(nullptr);
    bool called = false;
    watcher.onCompletion = [&](const std::string&) { called = true; };
    watcher.registerEvent<ProbeEvent>("Probe");
    watcher.setExpectedKeys({"Probe"});
    watcher.reportIfExpected("Other");
    EXPECT_FALSE(called);
}

} // namespace
