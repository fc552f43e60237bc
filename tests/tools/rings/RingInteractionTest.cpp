/*
 * Runs the ring tool through published events rather than direct calls: clicks, selections,
 * percentages, applies and drags go onto a bus private to the fixture. The tool and the scene's
 * ring handler answer them, and subscribers in the fixture record what comes back (completions,
 * loaded percentages, panel state, hints). The tests then compare those records with the rings,
 * the mesh and the undo stack. The bus has to be installed before the scene and the tool
 * subscribe, and a percentage reaches a ring only after that ring is selected.
 */
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/RingPanelEvents.h"
#include "scene/Attachment.h"
#include "scene/Label.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/RingEvents.h"
#include "scene/RingHandler.h"
#include "scene/RingLabelText.h"
#include "scene/ToolClickEvents.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/rings/RingCommand.h"
#include "tools/rings/RingRequestEvents.h"
#include "tools/rings/VtkRingTool.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>
#include <optional>

namespace {

/// A limb (open cylinder, radius 50 mm, 0..300 mm high) with the ring tool
/// subscribed; display x is read as the picked height, so a "click" at x = z
/// hits the limb's side at that height.
class RingInteractionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings outlives the process, and the label test below stores a unit in it; removing
        // the key keeps one test's unit out of the next.
        QSettings().remove(QStringLiteral("app/measurementUnit"));
        EventBus::SetInstance(bus);
        scene.getMeshHandler()->setMesh(
            "default", Mesh(testsupport::MeshFactory::openCylinder(50.0, 300.0, 64, 60)));
        scene.getRingHandler()->subscribeToMeshEvents();
        // Stands in for a pick on the rendered surface: y is ignored, a negative x is a miss, and
        // any other x becomes the height of a point on the side at angle 0. Drag events go through
        // it as well, so their first number is also a height.
        tool.surfacePicker = [](double x, double) -> std::optional<std::array<double, 3>> {
            if (x < 0.0)
                return std::nullopt;
            return std::array<double, 3> {50.0, 0.0, x};
        };
        tool.interactionModeSetter = [this](int mode) { modes.push_back(mode); };
        tool.subscribeToEvents();
        bus->subscribe<ConstrictionCompletedEvent>(
            [this](ConstrictionCompletedEvent& e) { completed.push_back(e); });
        bus->subscribe<LoadRingConstrictionPercentageEvent>(
            [this](LoadRingConstrictionPercentageEvent& e) { loadedPercent.push_back(e.percent); });
        bus->subscribe<RingUiStateChangedEvent>([this](RingUiStateChangedEvent& e) { lastUi = e; });
        bus->subscribe<OverlayHintRequestedEvent>([this](OverlayHintRequestedEvent&) { ++hints; });
    }
    // The shared instance would otherwise keep this fixture's bus, whose subscribers capture a
    // fixture that is about to be destroyed.
    void TearDown() override { EventBus::SetInstance(nullptr); }

    RingHandler& rings() { return *scene.getRingHandler(); }
    // The centre of the actor's bounding box, which for a horizontal ring is its height. An
    // unknown number throws from at() and so fails the test.
    double height(int number) { return rings().rings.at(number)->visual->actor->GetCenter()[2]; }
    void click(double z) { bus->publish(ClickedOnObjectForRingEvent {z, 0.0, 0.0}); }
    // The value event carries no ring number and goes to the selected ring, so the selection has
    // to be published first. The ring stays selected afterwards.
    void setPercent(int number, double percent)
    {
        bus->publish(RingSelectRequestedEvent {number});
        bus->publish(RingConstrictionValueChangedEvent {percent});
    }

    // Declared first and so released last: the scene and the tool are gone before the fixture lets
    // go of the bus.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    // Takes the addresses of the three members above, which are therefore built before it and
    // destroyed after it.
    VtkRingTool tool {&commands, &scene, &view};
    std::vector<int> modes;
    std::vector<ConstrictionCompletedEvent> completed;
    std::vector<double> loadedPercent;
    std::optional<RingUiStateChangedEvent> lastUi;
    int hints = 0;
};

TEST_F(RingInteractionTest, FirstClickPlacesAGroupNumberedFromTheTopAndSingleAddGoesAbove)
{
    click(202.5);
    ASSERT_EQ(rings().rings.size(), 5u);
    // The clicked height becomes the top ring; the others sit 30, 60, 100 and 120 mm below it. The
    // cylinder has a vertex row every 5 mm, so heights ending in 2.5 cut between rows and never
    // through a vertex.
    const double expected[] = {202.5, 172.5, 142.5, 102.5, 82.5};
    for (int n = 1; n <= 5; ++n)
        EXPECT_NEAR(height(n), expected[n - 1], 0.05) << "ring " << n;
    // The whole group is one undo step, not five.
    EXPECT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(modes.back(), VtkRingTool::kConstrictionMode);
    EXPECT_TRUE(tool.isActive());
    ASSERT_TRUE(lastUi);
    EXPECT_EQ(lastUi->rings.size(), 5u);
    // The cut is a 64-gon of about 314.03 mm against the circle's 314.16 mm, well inside the
    // tolerance of 1 mm.
    EXPECT_NEAR(lastUi->rings[0].initialPerimeter, 2.0 * M_PI * 50.0, 1.0);
    // Each ring's tube carries one label named after its number.
    ASSERT_EQ(rings().rings.at(3)->visual->attachments.size(), 1u);
    EXPECT_EQ(rings().rings.at(3)->visual->attachments[0]->getName(), "RingLabel_3");

    click(250.0); // rings present and no single-add request: nothing
    EXPECT_EQ(rings().rings.size(), 5u);

    // Ring 2, at 172.5 mm, is selected before the add so that the renumbering can be seen to carry
    // the selection along: the new ring takes 1, the old 1 becomes 2 and the old 2 becomes 3.
    bus->publish(RingSelectRequestedEvent {2});
    bus->publish(RingSingleAddRequestedEvent {});
    EXPECT_EQ(modes.back(), VtkRingTool::kPlacementMode);
    click(252.5);
    ASSERT_EQ(rings().rings.size(), 6u);
    EXPECT_NEAR(height(1), 252.5, 0.05) << "the new top ring is number 1";
    EXPECT_NEAR(height(3), 172.5, 0.05);
    EXPECT_EQ(rings().selectedRingId, 3) << "the selection follows its ring";

    // The first undo removes the single ring, the second the group. Selecting a ring adds no step
    // of its own, or two would not be enough.
    commands.undo();
    commands.undo();
    EXPECT_TRUE(rings().rings.empty());
    commands.redo();
    EXPECT_EQ(rings().rings.size(), 5u);
}

TEST_F(RingInteractionTest, ApplyReportsNoRingsUnchangedAndRunsAgainAfterUndo)
{
    bus->publish(ApplyConstrictionRequestedEvent {});
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_FALSE(completed[0].success);
    EXPECT_EQ(completed[0].statusKey, "ring_status_no_rings");
    EXPECT_EQ(hints, 1);

    click(152.5);
    // Deletes from the highest number down because the remaining rings are renumbered after each
    // deletion. Starting with 2 would turn 3 into 2, and the later numbers would hit the wrong
    // rings.
    bus->publish(RingDeleteRequestedEvent {5});
    bus->publish(RingDeleteRequestedEvent {4});
    bus->publish(RingDeleteRequestedEvent {3});
    bus->publish(RingDeleteRequestedEvent {2});
    ASSERT_EQ(rings().rings.size(), 1u);
    setPercent(1, 10.0);
    // Nothing has touched the settings yet, so this pins the defaults as well as the text format;
    // only the 10 % comes from the test.
    EXPECT_EQ(tool.describeSettings(), "entry=20.0000|smooth=3|falloff=1|soft=0.5000|r1:c=10.0000");

    bus->publish(ApplyConstrictionRequestedEvent {});
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_TRUE(completed[1].success);
    EXPECT_EQ(completed[1].ringCount, 1);
    EXPECT_TRUE(completed[1].statusKey.empty());
    const std::size_t historyAfterApply = commands.undoStack().size();

    bus->publish(ApplyConstrictionRequestedEvent {});
    EXPECT_EQ(completed.back().statusKey, "ring_status_unchanged");
    EXPECT_EQ(commands.undoStack().size(), historyAfterApply);

    commands.undo(); // the snapshot restore clears the applied state
    bus->publish(ApplyConstrictionRequestedEvent {});
    EXPECT_TRUE(completed.back().success);

    bus->publish(RingFalloffTypeChangedEvent {0}); // only a setting changed: runs again
    bus->publish(ApplyConstrictionRequestedEvent {});
    EXPECT_TRUE(completed.back().success);
    // One completion for each of the five requests: no rings, applied, unchanged, applied after
    // the undo, applied with the new falloff.
    EXPECT_EQ(completed.size(), 5u);
}

TEST_F(RingInteractionTest, LabelsAndTableShowTheCircumferenceOfTheConstrictedLimb)
{
    // Cuts the current limb afresh at each ring and holds both the table and the label to that
    // length. A failing ASSERT leaves just this lambda, so the later stages still run and report
    // under their own trace.
    const auto expectLabelsMatchTheTable = [&](const char* after) {
        SCOPED_TRACE(after);
        Mesh* limb = scene.getMeshHandler()->meshes.at("default").get(); // undo swaps in another mesh
        bus->publish(RingUiStateRequestedEvent {});
        ASSERT_TRUE(lastUi);
        ASSERT_EQ(lastUi->rings.size(), rings().rings.size());
        for (const RingUiRow& row : lastUi->rings) {
            SCOPED_TRACE("ring " + std::to_string(row.ringId));
            ASSERT_EQ(rings().rings.count(row.ringId), 1u);
            const Ring& ring = *rings().rings.at(row.ringId);
            // What the user sees: the loop where the ring's plane cuts the limb as it is now.
            RingHandler scratch;
            // A separate handler makes the cut, so the scene's own rings and labels are not
            // disturbed by the check.
            scratch.createRing(0, rings::ringCentre(ring), limb, 2.0);
            ASSERT_EQ(scratch.rings.count(0), 1u);
            // With a tolerance this small the table has to hold the measured cut; a value
            // estimated from the percentage would miss it once smoothing has moved the wall.
            EXPECT_NEAR(row.finalPerimeter, scene::closedLoopPerimeter(scratch.rings.at(0)->points), 1e-9);
            ASSERT_EQ(ring.visual->attachments.size(), 1u);
            const auto* label = dynamic_cast<const Label*>(ring.visual->attachments[0].get());
            ASSERT_NE(label, nullptr);
            // The leading line break ties the match to the start of a line: without it "54.0 mm"
            // would also be found inside "254.0 mm".
            const QString length = QLatin1Char('\n') + ortivex::measure::mmValue(row.finalPerimeter) + QStringLiteral(" mm");
            EXPECT_TRUE(QString::fromStdString(label->text()).contains(length))
                << label->text() << " vs the table's " << length.toStdString();
        }
    };
    click(152.5);
    setPercent(1, 19.0);
    setPercent(5, 8.0);
    bus->publish(ApplyConstrictionRequestedEvent {});
    expectLabelsMatchTheTable("apply");
    setPercent(2, 12.0);
    bus->publish(ApplyConstrictionRequestedEvent {});
    expectLabelsMatchTheTable("a second apply");
    commands.undo();
    expectLabelsMatchTheTable("undo");
    commands.redo();
    expectLabelsMatchTheTable("redo");
    // No apply follows, so the labels have to stay right through the unit notification alone. The
    // same mm text is expected with the setting absent, as before, and with it set.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    ortivex::measure::notifyUnitChanged();
    expectLabelsMatchTheTable("a unit change");
}

TEST_F(RingInteractionTest, LockedHistoryChangesAndReportsNothing)
{
    click(152.5);
    setPercent(1, 10.0);
    const std::size_t history = commands.undoStack().size();
    {
        // The lease holds until the closing brace. Unlike an apply without rings, which reports a
        // failure, an apply under the lease publishes no completion at all.
        auto lease = commands.acquireHistoryLease();
        bus->publish(ApplyConstrictionRequestedEvent {});
        EXPECT_TRUE(completed.empty());
        EXPECT_EQ(commands.undoStack().size(), history);
    }
    bus->publish(ApplyConstrictionRequestedEvent {});
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_TRUE(completed[0].success);
}

TEST_F(RingInteractionTest, ConstrictionIsRecomputedFromTheBaseSnapshot)
{
    click(152.5);
    for (int n = 5; n >= 2; --n)
        bus->publish(RingDeleteRequestedEvent {n});
    // Without smoothing and with falloff 0, a straight ramp, the radii can be worked out by hand
    // to 0.01 mm.
    bus->publish(RingSmoothingIterationsChangedEvent {0});
    bus->publish(RingFalloffTypeChangedEvent {0});
    setPercent(1, 10.0);
    bus->publish(ApplyConstrictionRequestedEvent {});
    setPercent(1, 20.0);
    bus->publish(ApplyConstrictionRequestedEvent {});

    vtkPolyData* limb = scene.getMeshHandler()->meshes.at("default")->polyData;
    auto radiusAt = [&](int row) {
        double p[3];
        // Each row has 64 points and rows are 5 mm apart: row 10 is at 50 mm, below the ring, and
        // row 40 at 200 mm, above the entry zone that ends at 172.5 mm.
        limb->GetPoint(row * 64 + 3, p);
        return std::hypot(p[0], p[1]);
    };
    // From the base, 50 x 0.8 = 40 mm. Starting from the limb already narrowed by 10 % would give
    // 50 x 0.9 x 0.8 = 36 mm.
    EXPECT_NEAR(radiusAt(10), 40.0, 0.01) << "20 % of the original radius below the ring, not 28 %";
    EXPECT_NEAR(radiusAt(40), 50.0, 0.01) << "above the entry zone nothing moves";
}

TEST_F(RingInteractionTest, DragWithinTheDeadBandLeavesNoHistoryAndDeletionResets)
{
    click(152.5);
    bus->publish(RingSelectRequestedEvent {1});
    const std::size_t history = commands.undoStack().size();
    bus->publish(RingConstrainedMoveBeginEvent {});
    bus->publish(RingConstrainedMoveEvent {152, 0}); // 0.5 mm below the ring: one step
    bus->publish(RingConstrainedMoveEndEvent {});
    EXPECT_EQ(commands.undoStack().size(), history + 1) << "a real step is recorded";
    EXPECT_NEAR(height(1), 152.0, 0.05);
    commands.undo();
    EXPECT_NEAR(height(1), 152.5, 0.05);

    bus->publish(RingSelectRequestedEvent {1});
    bus->publish(RingConstrainedMoveBeginEvent {});
    // From here on the pick ignores the display position, so the coordinates of the move event
    // below have no effect.
    tool.surfacePicker = [](double, double) -> std::optional<std::array<double, 3>> {
        return std::array<double, 3> {50.0, 0.0, 152.7};
    };
    bus->publish(RingConstrainedMoveEvent {0, 0}); // 0.2 mm: inside the dead band
    bus->publish(RingConstrainedMoveEndEvent {});
    EXPECT_EQ(commands.undoStack().size(), history);

    // Selecting rings also loads percentages; clearing them makes sure that the value read below
    // comes from the deletion.
    loadedPercent.clear();
    bus->publish(RingDeleteRequestedEvent {-1}); // the selected ring
    ASSERT_FALSE(loadedPercent.empty());
    EXPECT_EQ(loadedPercent.back(), 0.0);
    EXPECT_EQ(rings().rings.size(), 4u);
    EXPECT_EQ(rings().rings.count(5), 0u) << "renumbered 1..4";
}

} // namespace
