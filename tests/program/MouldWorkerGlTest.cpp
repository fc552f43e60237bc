// The mould tool in the program started as main() starts it: a leg line from
// one picked reference, the raise computed on the worker and handed back
// through the program's main-thread dispatcher, then confirmed as one
// undoable replacement of the scan.
#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "tools/mould/MoldEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <optional>

namespace {

vtkPolyData* scanOf(const testsupport::ProgramHarness& program)
{
    Mesh* mesh = scene::defaultMesh(program.runtime().meshModule);
    return mesh ? mesh->polyData.Get() : nullptr;
}

} // namespace

TEST(MouldWorker, LegLineIsRaisedOnTheWorkerAndConfirmedAsOneUndoableStep)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.openWorkspace(QStringLiteral("Lower Extremity")), nullptr);
    const QString scan = testsupport::ProgramHarness::writeLegScan(QStringLiteral("mould-leg-scan.ply"));
    ASSERT_FALSE(scan.isEmpty());
    ASSERT_TRUE(program.openScanFromImportPage(scan));
    vtkPolyData* before = scanOf(program);
    ASSERT_NE(before, nullptr);
    double b[6];
    before->GetBounds(b);

    EventBus* bus = program.bus();
    std::optional<MoldTrimLineReadyEvent> trim;
    std::optional<MoldApplyFinishedEvent> applied;
    std::optional<MoldConfirmFinishedEvent> confirmed;
    const std::uint64_t s1 = bus->subscribe<MoldTrimLineReadyEvent>(
        [&](MoldTrimLineReadyEvent& e) { trim = e; }, EventBus::SubscriptionLifetime::Session);
    const std::uint64_t s2 = bus->subscribe<MoldApplyFinishedEvent>(
        [&](MoldApplyFinishedEvent& e) { applied = e; }, EventBus::SubscriptionLifetime::Session);
    const std::uint64_t s3 = bus->subscribe<MoldConfirmFinishedEvent>(
        [&](MoldConfirmFinishedEvent& e) { confirmed = e; }, EventBus::SubscriptionLifetime::Session);

    // The reference: a click on the middle of the leg as the view shows it.
    bus->publish(MoldTrimLinePickRefRequestedEvent {});
    ASSERT_TRUE(trim && trim->ok) << "the lower-extremity workspace offers no mould trim line";
    vtkRenderer* renderer = program.viewport()->sceneLayer()->renderer();
    renderer->SetWorldPoint((b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2, 1.0);
    renderer->WorldToDisplay();
    const double* display = renderer->GetDisplayPoint();
    bus->publish(MoldClickedEvent {display[0], display[1], renderer});
    ASSERT_TRUE(trim->allPicked) << "the click picked no reference";

    bus->publish(MoldTrimLineGenerateRequestedEvent {});
    ASSERT_TRUE(trim->ok) << trim->message;

    bus->publish(MoldApplyRequestedEvent {});
    ASSERT_TRUE(program.waitUntil([&] { return applied.has_value(); }, 30000)) << "the worker never answered";
    ASSERT_TRUE(applied->ok) << applied->message;

    // The raised side pushes the scan out of its old bounds; undo brings them back.
    const auto width = [&] {
        double r[6];
        scanOf(program)->GetBounds(r);
        return (r[1] - r[0]) + (r[3] - r[2]);
    };
    const double widthBefore = width();
    bus->publish(MoldConfirmRequestedEvent {});
    ASSERT_TRUE(confirmed && confirmed->ok);
    EXPECT_GT(width(), widthBefore + 1.0);
    ASSERT_TRUE(program.runtime().commandManager->undo());
    EXPECT_NEAR(width(), widthBefore, 1e-9);

    for (std::uint64_t id : {s1, s2, s3})
        bus->unsubscribe(id);
}
