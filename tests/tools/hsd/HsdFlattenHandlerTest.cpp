// The flatten step: requests published on the bus, the worker's outcomes,
// saving the template, teardown, and the failures of the worker itself.

#include "tools/hsd/HsdFlattenHandler.h"

#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/io/AtomicFileWrite.h"
#include "scene/MeasurementUnits.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/FlattenFixtures.h"
#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/TestUtils.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

using testsupport::EventRecorder;

vtkSmartPointer<vtkPolyData> helmetShell()
{
    // Outer radius 90, inner 85, a 30-degree crown opening.
    return testsupport::hemisphericalShell(90.0, 85.0, 48, 16, 30.0);
}

// The other fields keep their defaults; a test that passes no caption sends an empty caption
// format.
HsdFlattenGenerateRequestedEvent request(std::string caption = {})
{
    HsdFlattenGenerateRequestedEvent r;
    r.iterations = 20;
    r.captionFormat = std::move(caption);
    return r;
}

/// A launcher that keeps the job for the test to run.
HsdFlattenHandler::WorkerLauncher holdingLauncher(std::function<void()>& held)
{
    // The returned future is already complete, so waiting on it does not block although the job
    // has not run. The launcher writes to held by reference, so that variable must outlive the
    // launcher.
    return [&held](std::function<void()> job) {
        held = std::move(job);
        std::promise<void> done;
        done.set_value();
        return done.get_future();
    };
}

// The worker posts its outcome to the queued dispatcher, and nothing is delivered until a test
// calls runAll(). That gives the tests control over the moment at which a run ends.
class HsdFlattenHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        events.watch<HsdFlattenStartedEvent>("started")
            .watch<HsdFlattenReadyEvent>("ready")
            .watch<HsdFlattenSavedEvent>("saved");
        handler.subscribeToEvents();
    }

    void setDefault(vtkSmartPointer<vtkPolyData> mesh)
    {
        module.getMeshHandler()->setMesh("default", Mesh(mesh));
    }

    /// Delivers posted outcomes until `count` ready events have arrived.
    bool waitForReady(std::size_t count = 1)
    {
        // The deadline turns a worker that never answers into a failed assertion instead of a
        // hanging test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The count is the total since the fixture was set up, not the number of new events. A
        // test that already has one ready event must ask for 2, or the loop returns at once.
        while (events.count<HsdFlattenReadyEvent>() < count) {
            // When nothing was queued the worker is still computing, so the loop pauses briefly.
            // When something ran, the count is checked again without a pause.
            if (dispatcher.runAll() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
        return true;
    }

    // Needs at least one ready event, since back() on an empty list is undefined. Call it after a
    // successful wait.
    HsdFlattenReadyEvent lastReady() const { return events.all<HsdFlattenReadyEvent>().back(); }
    // A save is answered inside publish(), so the last saved event belongs to this request and no
    // dispatcher run is needed.
    HsdFlattenSavedEvent save(const QString& path)
    {
        bus.publish(HsdFlattenSaveRequestedEvent {path.toStdString()});
        return events.all<HsdFlattenSavedEvent>().back();
    }

    /// A successful run on the helmet shell.
    void generateTemplate()
    {
        setDefault(helmetShell());
        bus.publish(request());
        // The count is read after publishing. That works because a started run delivers its ready
        // event through the dispatcher, so the new event is not yet included. The assertions here
        // leave just this helper when they fail; the calling test goes on.
        ASSERT_TRUE(waitForReady(events.count<HsdFlattenReadyEvent>() + 1));
        ASSERT_TRUE(lastReady().ok) << lastReady().statusKey;
    }

    EventBus bus;
    MeshModule module;
    testsupport::QueuedDispatcher dispatcher;
    HsdFlattenContext context {&bus, &module, &dispatcher};
    EventRecorder events {bus};
    // Declared after the bus, module, dispatcher and context it points to, so it is destroyed
    // before them.
    HsdFlattenHandler handler {&context};
    QTemporaryDir folder;
};

TEST_F(HsdFlattenHandlerTest, MissingOrEmptyMeshIsReportedWithoutStartingARun)
{
    // The first request finds no mesh at all, the second a mesh without points. Both are answered
    // during publish(), with no started event and no dispatcher run.
    bus.publish(request());
    setDefault(vtkSmartPointer<vtkPolyData>::New());
    bus.publish(request());
    ASSERT_EQ(events.labels(), (std::vector<std::string> {"ready", "ready"}));
    for (const auto& ready : events.all<HsdFlattenReadyEvent>()) {
        EXPECT_FALSE(ready.ok);
        EXPECT_EQ(ready.statusKey, "hsd_flatten_err_no_mesh");
        EXPECT_TRUE(ready.preview.isNull());
    }
    EXPECT_FALSE(handler.isBusy());
}

TEST_F(HsdFlattenHandlerTest, ShellIsFlattenedIntoATemplateThatSavesAsA300DpiPng)
{
    setDefault(helmetShell());
    bus.publish(request());
    // Holds even if the worker is already done: the run counts as busy until its outcome is
    // delivered by the dispatcher.
    EXPECT_TRUE(handler.isBusy());
    ASSERT_TRUE(waitForReady());
    ASSERT_EQ(events.labels(), (std::vector<std::string> {"started", "ready"}));
    const HsdFlattenReadyEvent ready = lastReady();
    ASSERT_TRUE(ready.ok) << ready.statusKey;
    EXPECT_EQ(ready.statusKey, "hsd_flatten_status_ready");
    EXPECT_FALSE(handler.isBusy());
    EXPECT_EQ(ready.holeCount, 1); // the crown opening
    // The inner skin from rim to opening is about 2 x 85 x 60 degrees = 178 mm across.
    EXPECT_GT(ready.widthMm, 140.0);
    EXPECT_LT(ready.widthMm, 260.0);
    EXPECT_GT(ready.heightMm, 140.0);
    EXPECT_GT(ready.meanDistortionPct, 0.0);
    // A peak can equal the mean when the distortion is uniform, hence no strict comparison.
    EXPECT_GE(ready.peakDistortionPct, ready.meanDistortionPct);
    // The preview is scaled by its longer side, whichever that is.
    EXPECT_EQ(std::max(ready.preview.width(), ready.preview.height()), 620);
    // The kept page: the outline's rectangle, 10 mm margins and the 22 mm strip, at 300 DPI.
    const QImage& page = handler.keptTemplate();
    // Millimetres become pixels at 300 per 25.4 mm, rounded up so that the page is not cut short.
    // A width of 180 mm gives (180 + 20) x 300 / 25.4 = 2362.2, so 2363 pixels.
    EXPECT_EQ(page.width(), static_cast<int>(std::ceil((ready.widthMm + 20.0) * 300.0 / 25.4)));
    // The 42 mm are the two 10 mm margins plus the 22 mm strip, which adds to the height and not
    // to the width.
    EXPECT_EQ(page.height(), static_cast<int>(std::ceil((ready.heightMm + 42.0) * 300.0 / 25.4)));

    const QString path = folder.filePath(QStringLiteral("inner surface.png"));
    const HsdFlattenSavedEvent saved = save(path);
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(saved.statusKey, "hsd_flatten_status_saved");
    EXPECT_EQ(saved.path, path.toStdString());
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    const QImage written = reader.read();
    EXPECT_EQ(written.size(), page.size());
    // PNG stores the resolution in whole pixels per metre: 300 / 0.0254 = 11811.02, so 11811.
    EXPECT_EQ(written.dotsPerMeterX(), 11811);
    EXPECT_EQ(written.dotsPerMeterY(), 11811);
}

TEST_F(HsdFlattenHandlerTest, SurfacesThatAreNoOpenVolumisedShellFail)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        const char* key;
    };
    const Case cases[] = {
        {"raw single-skin scan", testsupport::openDome({}), "hsd_flatten_err_no_inner"},
        // A hollow ball: each closed skin is oriented on its own, so the
        // cavity's skin faces into the wall and nothing faces the head.
        {"hollow ball without a rim", testsupport::MeshFactory::nestedShells(80.0, 4.0),
            "hsd_flatten_err_no_inner"},
    };
    for (const Case& c : cases) {
        setDefault(c.mesh);
        bus.publish(request());
        // Each case adds one ready event, so the target grows with the loop.
        ASSERT_TRUE(waitForReady(events.count<HsdFlattenReadyEvent>() + 1)) << c.name;
        const HsdFlattenReadyEvent ready = lastReady();
        EXPECT_FALSE(ready.ok) << c.name;
        EXPECT_EQ(ready.statusKey, c.key) << c.name;
        EXPECT_TRUE(ready.preview.isNull()) << c.name;
        // A failed outcome carries no leftover figures, so a listener cannot show sizes that
        // belong to no template.
        EXPECT_EQ(ready.widthMm, 0.0) << c.name;
        EXPECT_EQ(ready.holeCount, 0) << c.name;
    }
    // Unlike a missing mesh, these surfaces are rejected by the run itself, so each case has
    // published a started event first.
    EXPECT_EQ(events.count<HsdFlattenStartedEvent>(), 2u);
}

TEST_F(HsdFlattenHandlerTest, SecondGenerateDuringARunIsIgnored)
{
    setDefault(helmetShell());
    bus.publish(request());
    bus.publish(request());
    ASSERT_TRUE(waitForReady());
    // A second run, if one had been started, would need time to post its outcome. The pause and
    // the extra runAll() give it a chance to show up in the labels.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dispatcher.runAll();
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"started", "ready"}));
}

TEST_F(HsdFlattenHandlerTest, SavingNeedsATemplateAndAFailedRunDiscardsTheKeptOne)
{
    const QString path = folder.filePath(QStringLiteral("t.png"));
    HsdFlattenSavedEvent saved = save(path);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.statusKey, "hsd_flatten_err_nothing");
    EXPECT_FALSE(QFile::exists(path));

    generateTemplate();
    ASSERT_FALSE(handler.keptTemplate().isNull());
    setDefault(testsupport::openDome({}));
    bus.publish(request());
    // The first ready event came from generateTemplate(), the second is the failure.
    ASSERT_TRUE(waitForReady(2));
    EXPECT_FALSE(lastReady().ok);
    // The failed run has removed the earlier template, so this save ends like the one before any
    // run and creates no file.
    saved = save(path);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.statusKey, "hsd_flatten_err_nothing");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(HsdFlattenHandlerTest, FailedSaveKeepsThePreviousFile)
{
    generateTemplate();
    const QString path = folder.filePath(QStringLiteral("template.png"));
    {
        // The inner scope closes the file before the save replaces it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous template");
    }
    ortivex::io::testing::failWritesAfter(1000); // the disk fills up part way
    const HsdFlattenSavedEvent saved = save(path);
    // Ended before the checks and before the second save, so that the second save fails because of
    // its missing folder and not because of the simulated full disk.
    ortivex::io::testing::failWritesAfter(-1);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.statusKey, "hsd_flatten_err_save");
    EXPECT_EQ(saved.reason, "No space left on device");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The old content is complete: a write that breaks off part way must not touch the file
    // already at the path.
    EXPECT_EQ(old.readAll(), QByteArray("previous template"));

    const HsdFlattenSavedEvent noFolder = save(folder.filePath(QStringLiteral("missing/template.png")));
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.statusKey, "hsd_flatten_err_save");
}

TEST_F(HsdFlattenHandlerTest, TeardownCancelsTheRunAndDropsTheTemplate)
{
    // Runs with the real launcher, before it is replaced, so there is a template for the teardown
    // to drop. It also accounts for the first of the two ready events counted below.
    generateTemplate();
    std::function<void()> held;
    handler.setWorkerLauncherForTesting(holdingLauncher(held));
    bus.publish(request());
    // The launcher was called during publish(), so the job is in hand but has not begun when the
    // teardown arrives.
    ASSERT_TRUE(held);
    bus.publish(WorkspaceTeardownEvent {});
    EXPECT_TRUE(handler.keptTemplate().isNull());
    // Answered at once, before the worker is done.
    ASSERT_EQ(events.count<HsdFlattenReadyEvent>(), 2u);
    EXPECT_FALSE(lastReady().ok);
    EXPECT_EQ(lastReady().statusKey, "hsd_flatten_err_cancelled");
    EXPECT_FALSE(handler.isBusy());
    held(); // the worker sees the cancel after isolating the inner skin; its outcome is dropped
    dispatcher.runAll();
    // Still two: the cancelled run was answered at the teardown, and its late outcome must not
    // answer it again.
    EXPECT_EQ(events.count<HsdFlattenReadyEvent>(), 2u);
    EXPECT_EQ(save(folder.filePath(QStringLiteral("t.png"))).statusKey, "hsd_flatten_err_nothing");
}

TEST_F(HsdFlattenHandlerTest, WorkerThatCannotStartEndsTheRunAsFailed)
{
    generateTemplate();
    // Throws the error std::async reports when no thread can be created.
    handler.setWorkerLauncherForTesting([](std::function<void()>) -> std::future<void> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    bus.publish(request());
    // There is no worker to post an outcome, so the failure is published within publish() itself,
    // without a dispatcher run.
    ASSERT_EQ(events.labels().back(), "ready");
    EXPECT_FALSE(lastReady().ok);
    EXPECT_EQ(lastReady().statusKey, "hsd_flatten_err_start");
    EXPECT_FALSE(handler.isBusy());
    // The template of the earlier successful run is gone too, although the new run never began.
    EXPECT_TRUE(handler.keptTemplate().isNull());
    // Nothing is stuck: the next Generate runs.
    handler.setWorkerLauncherForTesting(
        [](std::function<void()> job) { return std::async(std::launch::async, std::move(job)); });
    bus.publish(request());
    // The third ready event follows the one from generateTemplate() and the failed start.
    ASSERT_TRUE(waitForReady(3));
    EXPECT_TRUE(lastReady().ok);
}

TEST_F(HsdFlattenHandlerTest, WorkerExceptionsEndTheRunAsFailed)
{
    struct Case {
        std::function<void()> raise;
        const char* key;
    };
    // Running out of memory has its own key; another exception is reported as a solver failure.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "hsd_flatten_err_memory"},
        {[] { throw std::runtime_error("unexpected"); }, "hsd_flatten_err_solver"},
    };
    for (const Case& c : cases) {
        // Gives the failing run an earlier template to discard. It needs the real pipeline, which
        // is why the loop puts that back at its end.
        generateTemplate();
        // The lambda holds the loop's case by reference. The wait below keeps the case in use
        // until the worker's outcome has been delivered.
        handler.setPipelineForTesting([&c](vtkPolyData*, const HsdFlattenGenerateRequestedEvent&,
                                          const std::atomic<bool>*) -> HsdFlattenOutcome {
            c.raise();
            // Not reached, since raise() throws; it gives the lambda its return value.
            return {};
        });
        bus.publish(request());
        ASSERT_TRUE(waitForReady(events.count<HsdFlattenReadyEvent>() + 1));
        EXPECT_FALSE(lastReady().ok);
        EXPECT_EQ(lastReady().statusKey, c.key);
        EXPECT_FALSE(handler.isBusy());
        EXPECT_TRUE(handler.keptTemplate().isNull()); // no stale template survives
        handler.setPipelineForTesting(&runFlattenPipeline);
    }
}

TEST_F(HsdFlattenHandlerTest, OutcomeOfADestroyedHandlerIsDropped)
{
    setDefault(helmetShell());
    {
        HsdFlattenHandler second(&context);
        // Called directly and not through the bus, because the fixture's own handler is subscribed
        // and would start a run as well.
        second.onGenerate(request());
    } // cancels without waiting for the worker
    dispatcher.runAll();
    // No ready event at all, not even a cancelled one: destruction is silent, whereas a workspace
    // teardown answers the run.
    EXPECT_EQ(events.count<HsdFlattenReadyEvent>(), 0u);
    EXPECT_EQ(events.count<HsdFlattenStartedEvent>(), 1u);
}

TEST(HsdFlattenCaptionTest, FiveValuesFillTheFormatInTheCurrentUnit)
{
    const std::string format = "%1 × %2 mm  ·  distortion avg %3% / peak %4%  ·  %5 holes";
    // Sizes and distortions are rounded to one decimal: 150.04 becomes 150.0, 99.96 becomes 100.0,
    // 1.234 becomes 1.2 and 4.56 becomes 4.6. The hole count stays a whole number.
    EXPECT_EQ(flattenCaption(format, 150.04, 99.96, 1.234, 4.56, 2),
        QStringLiteral("150.0 × 100.0 mm  ·  distortion avg 1.2% / peak 4.6%  ·  2 holes"));
    // Without a format there is no caption, whatever the values are.
    EXPECT_TRUE(flattenCaption({}, 150.0, 100.0, 1.0, 2.0, 0).isEmpty());
    {
        // The distortion figures take the same decimal separator as the sizes.
        const ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
        EXPECT_EQ(flattenCaption(format, 150.04, 99.96, 1.234, 4.56, 2),
            QStringLiteral("150,0 × 100,0 mm  ·  distortion avg 1,2% / peak 4,6%  ·  2 holes"));
    }
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    // The sizes arrive in millimetres and are converted on formatting, with two decimals for
    // inches: 254 / 25.4 = 10.00 and 127 / 25.4 = 5.00.
    EXPECT_EQ(flattenCaption("%1 x %2", 254.0, 127.0, 0.0, 0.0, 0), QStringLiteral("10.00 x 5.00"));
}

TEST(HsdFlattenEndToEndTest, HeadDesignWorkspaceFlattensInTheBackground)
{
    EventBus bus;
    MeshModule module;
    // The real dispatcher delivers through the Qt event loop, so the test has to process events
    // until the outcome arrives. It is declared before the container, so the tools are destroyed
    // while it still exists.
    QtMainThreadDispatcher dispatcher;
    GlobalContext context;
    context.eventBus = &bus;
    context.meshModule = &module;
    context.mainThreadDispatcher = &dispatcher;
    module.getMeshHandler()->setMesh("default", Mesh(helmetShell()));
    ToolContainer container(&bus, &context, workspaceKindFromName("Head Socket Design"));
    ASSERT_NE(container.getTool<HsdFlattenHandler>(toolId(ToolType::HsdFlatten)), nullptr);
    container.registerAllEvents();
    EventRecorder events(bus);
    events.watch<HsdFlattenReadyEvent>("ready").watch<HsdFlattenSavedEvent>("saved");

    bus.publish(request("%1 × %2 mm"));
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return events.count<HsdFlattenReadyEvent>() == 1; }, 120000));
    ASSERT_TRUE(events.all<HsdFlattenReadyEvent>()[0].ok);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("helmet.png"));
    bus.publish(HsdFlattenSaveRequestedEvent {path.toStdString()});
    // The save needs no event processing; its answer is there when publish() returns.
    ASSERT_EQ(events.count<HsdFlattenSavedEvent>(), 1u);
    EXPECT_TRUE(events.all<HsdFlattenSavedEvent>()[0].ok);
    const QImage written(path);
    EXPECT_FALSE(written.isNull());
    EXPECT_EQ(written.dotsPerMeterX(), 11811);
}

} // namespace
