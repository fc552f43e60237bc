// The grow, palmar cut and pattern binders of the splint workspace with a real
// bus and the real panels of a workspace's toolbox.

#include "infrastructure/connections/SplintGrowConnectionBinder.h"
#include "infrastructure/connections/SplintPalmarCutConnectionBinder.h"
#include "infrastructure/connections/SplintPatternConnectionBinder.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/Lang.h"
#include "support/EventRecorder.h"
#include "tools/splint/PalmarCutEvents.h"
#include "tools/splint/RegionSplineEditor.h"
#include "tools/splint/SplintGrowEvents.h"
#include "tools/splint/SplintPatternEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/PalmarCutTool.h"
#include "ui/components/tools/SplintGrowTool.h"
#include "ui/components/tools/SplintPatternTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace infrastructure::connections;

namespace splint_binders_test {

/// A bound bus that differs from the process-wide one, so that a test sees
/// which bus each event went to.
class SplintBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the workspace is built, so anything that looks up the process bus from then
        // on finds this one.
        EventBus::SetInstance(processBus);
        workspace = std::make_unique<WorkspaceTemplate>();
    }
    void TearDown() override
    {
        // The widgets go while the process bus is still set. The instance is then cleared so that
        // the next test does not inherit it.
        workspace.reset();
        EventBus::SetInstance(nullptr);
    }
    // These accessors go through the workspace on each call, so they must not be used once a test
    // has reset it.
    SplintGrowTool* grow() const { return workspace->toolbox()->splintGrowTool(); }
    PalmarCutTool* palmar() const { return workspace->toolbox()->palmarCutTool(); }
    SplintPatternTool* pattern() const { return workspace->toolbox()->splintPatternTool(); }

    // Declaration order matters here: each recorder is built from its bus and so has to follow it,
    // and the process bus must exist before it is dereferenced. Destruction runs the other way,
    // workspace first and buses last.
    EventBus bound;
    std::shared_ptr<EventBus> processBus = std::make_shared<EventBus>();
    testsupport::EventRecorder onBound {bound};
    testsupport::EventRecorder onProcess {*processBus};
    std::unique_ptr<WorkspaceTemplate> workspace;
};

/// The panel's visible label with `text`, or null.
QLabel* shownLabel(QWidget* panel, const QString& text)
{
    // Uses isVisibleTo, which tells whether the label would show if the panel did. That works
    // although no window is opened, and it also covers a label hidden through a parent inside the
    // panel.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(panel))
            return label;
    return nullptr;
}

// Finds a button by its translation key, so the lookup holds in whatever language is active.
// Hidden buttons are found too. The result is null when no text matches, which callers assert
// before use.
QPushButton* buttonWithText(QWidget* panel, const char* key)
{
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == Lang::tr(key))
            return button;
    return nullptr;
}

} // namespace splint_binders_test

using splint_binders_test::buttonWithText;
using splint_binders_test::shownLabel;
using splint_binders_test::SplintBinderTest;

TEST_F(SplintBinderTest, ActivationSwitchesToolOnTheBoundBusBeforeItsRequestOnTheProcessBus)
{
    SplintGrowConnectionBinder::bind(grow(), &bound, workspace.get(), nullptr);
    SplintPalmarCutConnectionBinder::bind(palmar(), &bound, workspace.get(), nullptr);
    // Shared by the subscribers of both buses, so the order across the two can be compared.
    std::vector<std::string> order;
    bound.subscribe<ActiveToolChangedEvent>(
        [&](ActiveToolChangedEvent& e) { order.push_back("tool " + std::to_string(e.toolId)); });
    // This subscriber and the two on the bound bus below are traps: an event sent to the wrong bus
    // adds an entry that the expected list does not have.
    processBus->subscribe<ActiveToolChangedEvent>([&](auto&) { order.push_back("tool on process bus"); });
    processBus->subscribe<GrowActivateRequestedEvent>([&](auto&) { order.push_back("grow"); });
    processBus->subscribe<PalmarCutActivateRequestedEvent>([&](auto&) { order.push_back("palmar"); });
    bound.subscribe<GrowActivateRequestedEvent>([&](auto&) { order.push_back("grow on bound bus"); });
    bound.subscribe<PalmarCutActivateRequestedEvent>([&](auto&) { order.push_back("palmar on bound bus"); });

    Q_EMIT grow()->growActivateRequested();
    Q_EMIT palmar()->palmarCutActivateRequested();
    // Growing is tool 35 and the palmar cut is tool 36. The switch has to come first, so that the
    // tool is active when its own request arrives.
    EXPECT_EQ(order, (std::vector<std::string> {"tool 35", "grow", "tool 36", "palmar"}));
}

TEST_F(SplintBinderTest, GrowAndPalmarCutRequestsPassTheirValuesThroughUnchanged)
{
    SplintGrowConnectionBinder::bind(grow(), &bound, workspace.get(), nullptr);
    SplintPalmarCutConnectionBinder::bind(palmar(), &bound, workspace.get(), nullptr);
    // The recorder keeps one label per event in order of arrival, so a single comparison covers
    // all six requests.
    onProcess.watch<ApplyGrowRequestedEvent>("grow")
        .watch<PalmarCutDepthPreviewEvent>("preview")
        .watch<ApplyPalmarCutRequestedEvent>("cut")
        .watch<PalmarCutResetSplineEvent>("reset")
        .watch<PalmarCutConfirmRequestedEvent>("confirm")
        .watch<PalmarCutBackToSelectionRequestedEvent>("back");

    Q_EMIT grow()->applyGrowRequested(2.5, 1);
    Q_EMIT palmar()->palmarCutDepthPreview(7.5, true);
    Q_EMIT palmar()->applyPalmarCutRequested(12.3, false);
    Q_EMIT palmar()->palmarCutResetSplineRequested();
    Q_EMIT palmar()->palmarCutConfirmRequested();
    Q_EMIT palmar()->palmarCutBackToSelectionRequested();
    EXPECT_EQ(onProcess.labels(),
        (std::vector<std::string> {"grow", "preview", "cut", "reset", "confirm", "back"}));
    const auto grows = onProcess.all<ApplyGrowRequestedEvent>();
    // Stops the test before the list is indexed if the event did not arrive exactly once.
    ASSERT_EQ(grows.size(), 1u);
    // Exact comparison of doubles is fine here, because the value is handed on without arithmetic.
    EXPECT_EQ(grows[0].value, 2.5) << "a percentage is not converted to millimetres";
    EXPECT_EQ(grows[0].unitMode, 1);
    const auto previews = onProcess.all<PalmarCutDepthPreviewEvent>();
    EXPECT_EQ(previews[0].depthMm, 7.5);
    EXPECT_TRUE(previews[0].flip);
    // Depth and flip differ from those of the preview, so a mix-up between the two requests would
    // show.
    const auto cuts = onProcess.all<ApplyPalmarCutRequestedEvent>();
    EXPECT_EQ(cuts[0].depthMm, 12.3);
    EXPECT_FALSE(cuts[0].flip);
}

TEST_F(SplintBinderTest, GrowRunShowsBusyProgressAndFailureOnThePanel)
{
    SplintGrowConnectionBinder::bind(grow(), &bound, workspace.get(), nullptr);
    SplintGrowTool* panel = grow();
    auto* bar = panel->findChild<QProgressBar*>();
    QPushButton* apply = buttonWithText(panel, "splint_grow_apply_btn");
    ASSERT_TRUE(bar && apply);
    // Built from the same translated format as the panel's line, with 0 filled in, so the test
    // does not rely on one language.
    const QString zero = Lang::tr("splint_grow_status_fmt").arg(0);

    // Answers are published on the bound bus, while the panel's requests leave on the process bus.
    bound.publish(GrowStartedEvent {});
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_NE(shownLabel(panel, zero), nullptr) << "a run starts at the 0 % line";
    bound.publish(GrowProgressEvent {40, "Growing"});
    // A progress event moves the bar and also replaces the status text with its message.
    EXPECT_EQ(bar->value(), 40);
    EXPECT_NE(shownLabel(panel, QStringLiteral("Growing")), nullptr);

    // Failing without a message must still end the busy state: the button is enabled, and the bar
    // goes back to 0 and is hidden.
    bound.publish(GrowFinishedEvent {false, ""});
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(shownLabel(panel, zero), nullptr) << "an empty failure adds no error line";
    // Searches all labels, hidden ones included, because shownLabel has just reported that the
    // line is not visible. What counts is that its text went back from "Growing" to the 0 % line.
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == zero; }))
        << "the status line is left at 0 %";

    bound.publish(GrowStartedEvent {});
    // With a message the failure is shown, in the error colour. Compare the empty message above,
    // which left no visible line.
    bound.publish(GrowFinishedEvent {false, "No model to grow"});
    QLabel* error = shownLabel(panel, QStringLiteral("No model to grow"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->styleSheet().contains(QStringLiteral("#b91c1c")));

    // Follows a run that failed, so this also shows that a success can come after an error. The
    // bar reaches 100 without any progress event in between.
    bound.publish(GrowStartedEvent {});
    bound.publish(GrowFinishedEvent {true, "Grown by 2 mm"});
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(shownLabel(panel, QStringLiteral("Grown by 2 mm")), nullptr) << "success shows no error";
}

TEST_F(SplintBinderTest, PalmarCutAnswersDriveThePanel)
{
    SplintPalmarCutConnectionBinder::bind(palmar(), &bound, workspace.get(), nullptr);
    PalmarCutTool* panel = palmar();
    // Looked up by object name, so changed button texts do not affect these lookups; a renamed
    // object would stop the test at the assert below.
    auto* start = panel->findChild<QPushButton*>(QStringLiteral("tutorial.palmarCut.activateButton"));
    auto* preview = panel->findChild<QPushButton*>(QStringLiteral("tutorial.palmarCut.applyButton"));
    auto* confirm = panel->findChild<QPushButton*>(QStringLiteral("tutorial.palmarCut.confirmButton"));
    auto* bar = panel->findChild<QProgressBar*>();
    ASSERT_TRUE(start && preview && confirm && bar);

    // Once the tool is ready, starting again is blocked and the preview button becomes usable.
    bound.publish(PalmarCutReadyEvent {true});
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(preview->isEnabled());

    // The false flag marks the message as an error and gives it the red style.
    bound.publish(PalmarCutStatusEvent {false, "No palm found"});
    QLabel* status = shownLabel(panel, QStringLiteral("No palm found"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->styleSheet().contains(QStringLiteral("#d9534f")));

    // A hidden button cannot be pressed while the cut is computed; the finish event brings it
    // back.
    bound.publish(PalmarCutStartedEvent {});
    EXPECT_TRUE(preview->isHidden()) << "only status and progress show while busy";
    EXPECT_TRUE(bar->isVisibleTo(panel));
    EXPECT_EQ(bar->value(), 0);
    bound.publish(PalmarCutFinishedEvent {true, ""});
    EXPECT_FALSE(preview->isHidden());
    // The label pointer found earlier is used again here, so this reads the very same widget after
    // the run.
    EXPECT_EQ(status->text(), QStringLiteral("No palm found")) << "an empty message keeps the result text";

    bound.publish(PalmarCutStartedEvent {});
    bound.publish(PalmarCutFinishedEvent {true, "Cut ready"});
    // Compares pointers: the new text must appear in the existing label, not in a second one. The
    // red style from the earlier error has to be gone as well.
    EXPECT_EQ(shownLabel(panel, QStringLiteral("Cut ready")), status);
    EXPECT_FALSE(status->styleSheet().contains(QStringLiteral("#d9534f")));

    // The confirm button takes the place of the preview button, so the two are not offered
    // together.
    bound.publish(PalmarCutPreviewControlsVisibleEvent {true});
    EXPECT_FALSE(confirm->isHidden());
    EXPECT_TRUE(preview->isHidden());
}

TEST_F(SplintBinderTest, SnappedDepthIsClampedToTheSliderAndAsksForNoPreview)
{
    SplintPalmarCutConnectionBinder::bind(palmar(), &bound, workspace.get(), nullptr);
    auto* slider = palmar()->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    onProcess.watch<PalmarCutDepthPreviewEvent>("preview");

    struct Case {
        // The slider counts in tenths of a millimetre, so the expected value is the depth times
        // ten, rounded and kept within 10 to 400.
        double depthMm;
        int tenths;
    };
    // 0.04 mm rounds to 0 and is raised to 10, while 55.0 mm would be 550 and is cut to 400. 8.26
    // gives 82.6 and so 83, which plain truncation would turn into 82; 8.34 gives 83.4 and also
    // ends at 83.
    for (const Case& c : {Case {0.04, 10}, Case {55.0, 400}, Case {8.26, 83}, Case {8.34, 83}}) {
        bound.publish(PalmarCutDepthSnappedEvent {c.depthMm});
        EXPECT_EQ(slider->value(), c.tenths) << c.depthMm << " mm";
    }
    // The debounced preview would fire 150 ms after a slider change.
    QTest::qWait(250);
    EXPECT_EQ(onProcess.count<PalmarCutDepthPreviewEvent>(), 0u)
        << "a snapped depth is shown, not re-requested";
}

TEST_F(SplintBinderTest, PatternRequestsTellRegionFromWholeSurfaceByTheScopeFlag)
{
    SplintPatternConnectionBinder::bind(pattern(), &bound, nullptr);
    // Unlike the grow and palmar cut requests, those of the pattern tool stay on the bound bus.
    onBound.watch<ActiveToolChangedEvent>("tool")
        .watch<SplintPatternActivateRequestedEvent>("activate")
        .watch<RegionGenerateRequestedEvent>("curves")
        .watch<GeneratePatternForWholeObjectRequestedEvent>("pattern")
        .watch<ClearRegionSplinesRequestedEvent>("clear")
        .watch<ApplyPatternRequestedEvent>("apply");
    // Watched to prove the absence: these labels must not turn up.
    onProcess.watch<SplintPatternActivateRequestedEvent>("activate on process bus")
        .watch<GeneratePatternForWholeObjectRequestedEvent>("pattern on process bus");

    Q_EMIT pattern()->patternActivateRequested();
    Q_EMIT pattern()->generateRegionCurvesRequested(3.5);
    // The region and whole-object signals both become the same event type, so the flag
    // insideRegion is what tells them apart. The five values all differ here, so swapped arguments
    // would be noticed.
    Q_EMIT pattern()->generateRegionPatternRequested(8.0, 1.5, 6, 4.2, 3.1);
    Q_EMIT pattern()->generatePatternForWholeObjectRequested(12.0, 2.0, 0, 0.0, 0.0);
    Q_EMIT pattern()->clearSplinesRequested();
    Q_EMIT pattern()->applyPatternRequested();
    // Activation gives two entries, the tool switch and then the request. "pattern" stands twice,
    // once for the region and once for the whole object.
    EXPECT_EQ(onBound.labels(),
        (std::vector<std::string> {"tool", "activate", "curves", "pattern", "pattern", "clear", "apply"}));
    EXPECT_TRUE(onProcess.labels().empty());
    EXPECT_EQ(onBound.all<ActiveToolChangedEvent>()[0].toolId, 34);
    EXPECT_EQ(onBound.all<RegionGenerateRequestedEvent>()[0].offsetMm, 3.5);
    const auto patterns = onBound.all<GeneratePatternForWholeObjectRequestedEvent>();
    ASSERT_EQ(patterns.size(), 2u);
    // The events are in emission order: index 0 is the region pattern and index 1 the one for the
    // whole object.
    EXPECT_TRUE(patterns[0].insideRegion);
    EXPECT_EQ(patterns[0].spacing, 8.0);
    EXPECT_EQ(patterns[0].borderOffset, 1.5);
    EXPECT_EQ(patterns[0].shapeSides, 6);
    EXPECT_EQ(patterns[0].shapeWidth, 4.2);
    EXPECT_EQ(patterns[0].shapeHeight, 3.1);
    EXPECT_FALSE(patterns[1].insideRegion);
    EXPECT_EQ(patterns[1].spacing, 12.0);
}

TEST_F(SplintBinderTest, PatternJobsReachThePanelAndTheBusyOverlay)
{
    // Wires the answers alone. Each job event on the bound bus should update the panel and also be
    // passed to the process bus as a background task event for the overlay.
    SplintPatternConnectionBinder::bindProgressBridges(pattern(), &bound, workspace.get());
    SplintPatternTool* panel = pattern();
    QPushButton* apply = buttonWithText(panel, "splint_pattern_apply_btn");
    QPushButton* regionPattern = buttonWithText(panel, "splint_pattern_generate_region_pattern_btn");
    ASSERT_TRUE(apply && regionPattern);
    onProcess.watch<BackgroundTaskStartedEvent>("started")
        .watch<BackgroundTaskProgressEvent>("progress")
        .watch<BackgroundTaskFinishedEvent>("finished");

    // Curves that are ready unlock the region pattern button, which the busy check below then
    // expects to be locked again.
    bound.publish(RegionSplinesGeneratedEvent {2});
    EXPECT_TRUE(panel->regionCurvesReady());
    EXPECT_TRUE(regionPattern->isEnabled());

    bound.publish(WholeObjectPatternStartedEvent {});
    EXPECT_NE(shownLabel(panel, QStringLiteral("Pattern: 0%")), nullptr);
    EXPECT_FALSE(regionPattern->isEnabled()) << "busy while generating";
    bound.publish(WholeObjectPatternProgressEvent {55, "Pattern: 55%"});
    EXPECT_NE(shownLabel(panel, QStringLiteral("Pattern: 55%")), nullptr);
    // Sent with an empty message; the pattern must not count as generated, so applying stays
    // locked.
    bound.publish(WholeObjectPatternFinishedEvent {false, 0, ""});
    EXPECT_FALSE(panel->patternGenerated()) << "a failed generation unlocks nothing";
    EXPECT_FALSE(apply->isEnabled());

    bound.publish(WholeObjectPatternStartedEvent {});
    // The second run sends no progress, which explains the missing "progress" between the second
    // "started" and "finished" in the label list below.
    bound.publish(WholeObjectPatternFinishedEvent {true, 120, ""});
    EXPECT_TRUE(panel->patternGenerated());
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_EQ(shownLabel(panel, Lang::tr("splint_pattern_status_fmt").arg(100)), nullptr)
        << "hidden once idle";

    bound.publish(ApplyPatternStartedEvent {});
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_NE(shownLabel(panel, QStringLiteral("Apply: 0%")), nullptr);
    // With an empty message the panel builds the line from its own format and the value 70; the
    // generate step above showed the message it was given.
    bound.publish(ApplyPatternProgressEvent {70, ""});
    EXPECT_NE(shownLabel(panel, Lang::tr("splint_pattern_apply_status_fmt").arg(70)), nullptr);
    bound.publish(ApplyPatternFinishedEvent {true, "Pattern cut"});
    EXPECT_TRUE(apply->isEnabled());

    // Three jobs in a row: a failed generation, a successful one without progress, and an apply.
    // That makes eight labels.
    EXPECT_EQ(onProcess.labels(),
        (std::vector<std::string> {
            "started", "progress", "finished", "started", "finished", "started", "progress", "finished"}));
    const auto starts = onProcess.all<BackgroundTaskStartedEvent>();
    // The busy label depends on the kind of job: index 0 is the first generation, index 2 the
    // apply run.
    EXPECT_EQ(starts[0].label, Lang::tr("splint_pattern_busy_generate").toStdString());
    EXPECT_EQ(starts[2].label, Lang::tr("splint_pattern_busy_apply").toStdString());
    // Index 0 is the 55 of the generation, so index 1 is the 70 of the apply run.
    EXPECT_EQ(onProcess.all<BackgroundTaskProgressEvent>()[1].value, 70);
    const auto ends = onProcess.all<BackgroundTaskFinishedEvent>();
    // The first generation failed and is not marked as recorded; the second succeeded and is.
    EXPECT_FALSE(ends[0].recorded);
    EXPECT_TRUE(ends[1].recorded);
}

TEST_F(SplintBinderTest, PatternBridgesStillReachTheOverlayOnceThePanelIsGone)
{
    SplintPatternConnectionBinder::bindProgressBridges(pattern(), &bound, workspace.get());
    onProcess.watch<BackgroundTaskStartedEvent>("started")
        .watch<BackgroundTaskProgressEvent>("progress")
        .watch<BackgroundTaskFinishedEvent>("finished");
    // Destroys the panel while the subscriptions on the bound bus live on. From here the handlers
    // must skip the panel and still serve the overlay. The fixture's accessors cannot be used any
    // more either.
    workspace.reset();

    bound.publish(ApplyPatternStartedEvent {});
    bound.publish(ApplyPatternProgressEvent {30, "Apply: 30%"});
    bound.publish(ApplyPatternFinishedEvent {false, "Cut failed"});
    // Concerns the panel alone, so with the panel gone it must have no effect and add no label.
    bound.publish(RegionSplinesGeneratedEvent {1});
    EXPECT_EQ(onProcess.labels(), (std::vector<std::string> {"started", "progress", "finished"}));
}

TEST_F(SplintBinderTest, NullPanelsWireNothing)
{
    // Each binder gets a null panel, but the workspace passed to three of the calls does contain
    // real panels. A binder must not fetch one from there in place of the missing argument.
    SplintPatternConnectionBinder::bind(nullptr, &bound, nullptr);
    SplintPatternConnectionBinder::bindProgressBridges(nullptr, &bound, workspace.get());
    SplintGrowConnectionBinder::bind(nullptr, &bound, workspace.get(), nullptr);
    SplintPalmarCutConnectionBinder::bind(nullptr, &bound, workspace.get(), nullptr);
    onProcess.watch<BackgroundTaskStartedEvent>("overlay");

    bound.publish(WholeObjectPatternStartedEvent {});
    bound.publish(GrowStartedEvent {});
    bound.publish(PalmarCutStartedEvent {});
    // Without a panel not even the overlay is wired. That differs from a panel destroyed after
    // binding, where the task events keep coming.
    EXPECT_TRUE(onProcess.labels().empty());
    // The real panels exist but were not bound, so none of the three start events may show on
    // them.
    EXPECT_EQ(shownLabel(pattern(), QStringLiteral("Pattern: 0%")), nullptr);
    EXPECT_TRUE(grow()->findChild<QProgressBar*>()->isHidden());
    EXPECT_TRUE(palmar()->findChild<QProgressBar*>()->isHidden());
}
