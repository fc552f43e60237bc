// The cranial upload hand-over and the capture handler's bookkeeping, with a
// fake storer that answers from another thread, on the main thread or never.

#include "tools/cranial/CranialCaptureHandler.h"
#include "tools/cranial/CranialSnapshotService.h"
#include "tools/cranial/CranialUploadOrchestrator.h"

#include "core/EventBus.h"
#include "core/HeadClinicalEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/MeshIdentityWatcher.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "tools/import/TutorialEvents.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <optional>
#include <thread>

namespace {

using testsupport::EventRecorder;

// Gives a small image of one solid colour. The upload tests compare keys, counts and order and not
// pixels, so any non-null image will do.
QImage picture(QColor colour = Qt::red)
{
    // QImage leaves the pixels of a newly sized image uninitialised, so the fill is what makes the
    // content defined.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

/// Keeps every upload request; answers it when told.
struct FakeStorer {
    // The subscription captures this, so the storer has to stay at the same address for as long as
    // the bus can publish an upload request.
    explicit FakeStorer(EventBus& bus)
    {
        // Each event is copied into the list, its onFinished callback included. A test can
        // therefore answer long after publish has returned, and from whichever thread it likes.
        id = bus.subscribe<CranialImagesUploadRequestedEvent>(
            [this](CranialImagesUploadRequestedEvent& e) { requests.push_back(e); });
    }
    std::vector<CranialImagesUploadRequestedEvent> requests;
    std::uint64_t id = 0;
};

// Records what the orchestrator reports. Both callbacks capture this, so a log must live until the
// last queued answer has been delivered; the tests drain the event loop before their log goes out
// of scope.
struct StatusLog {
    std::vector<std::pair<QString, bool>> statuses;
    // A counter and not a flag, so a second call for the same upload would show up as 2.
    int done = 0;
    // Holds one entry for each entry of statuses, in the same order.
    std::vector<bool> onMainThread;
    CranialUploadOrchestrator::StatusCallback status()
    {
        // The thread is compared with the one the application object lives in, which is Qt's main
        // thread, at the moment the status arrives.
        return [this](const QString& key, bool saved) {
            statuses.emplace_back(key, saved);
            onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        };
    }
    CranialUploadOrchestrator::DoneCallback allDone()
    {
        return [this] { ++done; };
    }
};

// Runs the event loop for the whole time and never returns early. It is used to show that
// something does not happen, whereas processEventsUntil waits for something that should.
void settle(int ms = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents();
}

// Sends one set of images through three kinds of answer. The answer itself may come from any
// thread, but the statuses have to arrive one per image, through the main thread's event loop.
TEST(CranialUploadOrchestratorTest, AnswersBecomePerImageStatusOnTheMainThread)
{
    EventBus bus;
    FakeStorer storer(bus);
    CranialUploadOrchestrator orchestrator;
    struct Case {
        const char* name;
        bool success;
        bool fromWorker;
        std::vector<std::pair<QString, bool>> statuses;
        // Expected calls of the done callback: one after a success, none after a failure.
        int done;
    };
    // The expected order is part of the check. "top" is passed in before "front", yet "front" is
    // reported first, so photos follow their sorted keys. "manual_1" would sort between the two
    // but comes last, because manual photos are reported after the others.
    const std::vector<Case> cases = {
        {"success from a worker", true, true, {{"front", true}, {"top", true}, {"manual_1", true}}, 1},
        {"success on the main thread", true, false, {{"front", true}, {"top", true}, {"manual_1", true}}, 1},
        {"failure", false, true, {{"front", false}, {"top", false}, {"manual_1", false}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The storer is shared by all cases, so older requests are dropped to let the size check
        // and front() below refer to this case alone.
        storer.requests.clear();
        StatusLog log;
        // The request is published inside run(), which is why it can be counted on the next line
        // without running the event loop.
        orchestrator.run(&bus, {{"top", picture()}, {"front", picture()}}, {{"manual_1", picture()}}, {}, "head.ply",
            "up-7", true, log.status(), log.allDone());
        ASSERT_EQ(storer.requests.size(), 1u);
        const auto& request = storer.requests.front();
        EXPECT_EQ(request.meshFileName, "head.ply");
        EXPECT_EQ(request.meshUploadId, "up-7");
        EXPECT_TRUE(request.smoothingApplied);
        if (c.fromWorker) {
            // After join the worker has given its answer, but no status can be delivered yet
            // because the main thread has not processed events since.
            std::thread([&] { request.onFinished(c.success); }).join();
        } else {
            request.onFinished(c.success);
            EXPECT_TRUE(log.statuses.empty()); // always later, never inside the storer's call
        }
        // Stops as soon as the third status is in.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return log.statuses.size() == 3; }));
        // Gives a surplus status or a wrong done call time to turn up before the exact
        // comparisons. Without it the failure case could read done as 0 too early.
        settle();
        EXPECT_EQ(log.statuses, c.statuses);
        EXPECT_EQ(log.done, c.done);
        EXPECT_EQ(log.onMainThread, std::vector<bool>(3, true));
    }
}

// Covers uploads that have no image keys, no status callback or no answer. One log serves all the
// runs, so the done count adds up from step to step.
TEST(CranialUploadOrchestratorTest, SlicesOnlyOrNothingOrNoAnswer)
{
    EventBus bus;
    FakeStorer storer(bus);
    CranialUploadOrchestrator orchestrator;
    StatusLog log;
    orchestrator.run(&bus, {}, {}, {}, "head.ply", "", false, log.status(), log.allDone());
    EXPECT_TRUE(storer.requests.empty()); // nothing to send: no event, no callback

    HeadSlicerSliceRow row;
    row.roundedHeightMm = 40;
    // One slice row is enough to justify a request. Rows have no image key, so the success raises
    // done to 1 while the list of statuses stays empty.
    orchestrator.run(&bus, {}, {}, {row}, "head.ply", "", false, log.status(), log.allDone());
    ASSERT_EQ(storer.requests.size(), 1u);
    EXPECT_EQ(storer.requests[0].slices.size(), 1);
    EXPECT_TRUE(storer.requests[0].photos.isEmpty());
    // This answer comes on the main thread, and the done callback still needs the event loop to
    // run before it is counted.
    storer.requests[0].onFinished(true);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return log.done == 1; }));
    EXPECT_TRUE(log.statuses.empty());

    // No status callback: the success still reaches the done callback.
    orchestrator.run(&bus, {{"front", picture()}}, {}, {}, "head.ply", "", false, {}, log.allDone());
    // The storer still holds the slices-only request, so the newest one is at the back.
    storer.requests.back().onFinished(true);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return log.done == 2; }));

    // A storer that never answers leaves the keys without status.
    orchestrator.run(&bus, {{"back", picture()}}, {}, {}, "head.ply", "", false, log.status(), log.allDone());
    settle();
    // The log covers the whole test, so this also confirms that the earlier runs added nothing:
    // the first had no images, the second only a slice row and the third no status callback.
    EXPECT_TRUE(log.statuses.empty());
}

// Checks the cropped size against a 100 by 80 picture. The margin is 8 pixels on each side and is
// cut off where it would leave the picture.
TEST(CranialSnapshotServiceTest, CropKeepsAnEightPixelMarginInsideThePicture)
{
    struct Case {
        const char* name;
        QRect content; ///< filled dark
        QColor fill;
        QSize expected;
    };
    // In the middle case x runs from 40 - 8 = 32 to 49 + 8 = 57, which is 26 pixels, and y from 22
    // to 42, which is 21. At the corner only the far margin fits: 0 to 2 + 8 = 10 gives 11. A
    // pixel counts as background when all its channels are at least 248, so a red value of 247
    // alone makes it content, with 8 + 1 + 8 = 17.
    const std::vector<Case> cases = {
        {"content in the middle", QRect(40, 30, 10, 5), Qt::black, QSize(26, 21)},
        {"content at the corner", QRect(0, 0, 3, 3), Qt::black, QSize(11, 11)},
        {"content on the far edge", QRect(95, 75, 5, 5), Qt::blue, QSize(13, 13)},
        {"only near-white pixels", QRect(10, 10, 20, 20), QColor(248, 250, 255), QSize(100, 80)},
        {"a pixel just under 248", QRect(10, 10, 1, 1), QColor(247, 255, 255), QSize(17, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grab starts as ARGB32 and a cropped result is RGB32, so the format checked below
        // shows which of the two ways the picture took.
        QImage grab(100, 80, QImage::Format_ARGB32);
        grab.fill(Qt::white);
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // <= in both loops.
        for (int y = c.content.top(); y <= c.content.bottom(); ++y)
            for (int x = c.content.left(); x <= c.content.right(); ++x)
                grab.setPixelColor(x, y, c.fill);
        const QImage cropped = CranialSnapshotService::cropToContent(grab);
        EXPECT_EQ(cropped.size(), c.expected);
        // Among the cases only the near-white one expects the full size, meaning that no content
        // was found and the picture came back as it was.
        if (c.expected == grab.size())
            EXPECT_EQ(cropped.format(), QImage::Format_ARGB32); // uncropped: as grabbed
        else
            EXPECT_EQ(cropped.format(), QImage::Format_RGB32);
    }
    // A null image has no pixels to scan and has to come back null.
    EXPECT_TRUE(CranialSnapshotService::cropToContent(QImage()).isNull());
}

// Sets up the handler with a real bus and mesh module but no viewport. Members are destroyed in
// reverse order, so the handler goes before the context, the module and the bus that it points to.
struct CaptureHandlerTest : ::testing::Test {
    EventBus bus;
    MeshModule module;
    // The null member is the viewport. The capture test depends on it to reach the case where
    // there is nothing to grab.
    CranialCaptureContext context {&bus, nullptr, &module};
    // Optional, so that a test can destroy the handler halfway and see that its timer and
    // subscriptions go with it.
    std::optional<CranialCaptureHandler> handler;
    FakeStorer storer {bus};
    EventRecorder events {bus};

    void SetUp() override
    {
        handler.emplace(&context);
        handler->subscribeEvents();
        // Autosave is refused without a file name, so the tests start with one.
        module.getMeshIdentityWatcher()->fileName = "patient.ply";
        // The labels given here are what events.labels() returns, in the order of publishing.
        events.watch<CranialSaveToServerDialogShowEvent>("dialog")
            .watch<CranialImageSaveStatusEvent>("status")
            .watch<CranialAllImagesSavedEvent>("all saved")
            .watch<CranialPhotoCapturedEvent>("captured")
            .watch<CranialSinglePdfFlowRequestedEvent>("pdf")
            .watch<HeadReportRequestedEvent>("report");
    }
};

// Checks both sides of the delayed autosave: it sends what the handler holds when the timer fires,
// and it does nothing once the handler has been destroyed.
TEST_F(CaptureHandlerTest, NewSliceRowsAutosaveLaterUnlessTheHandlerIsGone)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = 45;
    // The same row is sent twice and both are kept, so equal rows are not merged.
    bus.publish(HeadSlicerSlicesReadyEvent {{row, row}});
    EXPECT_EQ(handler->slices().size(), 2);
    // The rows are stored at once but the upload waits for the timer, so no request may exist yet.
    EXPECT_TRUE(storer.requests.empty());
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !storer.requests.empty(); }, 6000));
    EXPECT_EQ(storer.requests[0].meshFileName, "patient.ply");
    EXPECT_EQ(storer.requests[0].slices.size(), 2);

    // Rows replace the earlier ones; a handler destroyed before its timer fires saves nothing.
    bus.publish(HeadSlicerSlicesReadyEvent {{row}});
    EXPECT_EQ(handler->slices().size(), 1);
    handler.reset();
    // Waits three seconds for a save that must not come. The wait has to be longer than the
    // autosave delay, or the check below would pass without proving anything.
    settle(3000);
    EXPECT_EQ(storer.requests.size(), 1u);
    bus.publish(CranialAutoSaveRequestedEvent {}); // unsubscribed with the handler
    EXPECT_EQ(storer.requests.size(), 1u);
}

// Goes through the conditions for an autosave one at a time: something to send, then a name, then
// both. The last part follows a failed upload back to the status event.
TEST_F(CaptureHandlerTest, AutosaveNeedsANameAndSomethingToSend)
{
    bus.publish(CranialAutoSaveRequestedEvent {});
    EXPECT_TRUE(storer.requests.empty()); // nothing kept yet

    bus.publish(CranialManualPhotosStagedEvent {{{"manual_1", picture()}}});
    module.getMeshIdentityWatcher()->fileName.clear();
    bus.publish(CranialAutoSaveRequestedEvent {});
    EXPECT_TRUE(storer.requests.empty()); // no name

    module.getMeshIdentityWatcher()->fileName = "patient.ply";
    // The watcher's backendId is what the request carries as meshUploadId.
    module.getMeshIdentityWatcher()->backendId = "rec-1";
    bus.publish(CranialAutoSaveRequestedEvent {});
    // Exactly one request also shows that the two refused autosaves were not kept back and sent
    // later.
    ASSERT_EQ(storer.requests.size(), 1u); // manual photos alone are enough
    EXPECT_EQ(storer.requests[0].meshUploadId, "rec-1");
    EXPECT_EQ(storer.requests[0].manualPhotos.keys(), QStringList {"manual_1"});

    storer.requests[0].onFinished(false);
    // A failed upload still publishes one status event per image, here one for "manual_1" with
    // saved set to false.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return events.count<CranialImageSaveStatusEvent>() == 1; }));
    EXPECT_FALSE(events.all<CranialImageSaveStatusEvent>()[0].saved);
    // The all-saved event could only come later through the event loop, so it gets time to appear
    // before its absence is checked.
    settle();
    EXPECT_EQ(events.count<CranialAllImagesSavedEvent>(), 0u);
}

// The event brings its own photos, manual photos and an empty list of slices, so nothing has to be
// captured or staged beforehand.
TEST_F(CaptureHandlerTest, UploadStartReportsEachImageThenAllSaved)
{
    bus.publish(CranialUploadStartRequestedEvent {{{"front", picture()}}, {{"manual_1", picture()}}, {}});
    ASSERT_EQ(storer.requests.size(), 1u);
    std::thread([&] { storer.requests[0].onFinished(true); }).join();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return events.count<CranialAllImagesSavedEvent>() == 1; }));
    // The complete list of labels fixes the order: one status for each of the two images, and only
    // then the all-saved event.
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"status", "status", "all saved"}));
    EXPECT_EQ(events.all<CranialImageSaveStatusEvent>()[0].key, "front");
}

// Staged manual photos are handed over by the save dialog and emptied by it, while the PDF export
// only reads them. The order of the events below is what tells the two apart.
TEST_F(CaptureHandlerTest, SaveDialogTakesTheManualPhotosAndTheTutorialOpensIt)
{
    bus.publish(CranialManualPhotosStagedEvent {{{"manual_1", picture()}}});
    // Comes before the dialogs on purpose. The first dialog still gets its one photo afterwards,
    // so the export has left the staged photos in place.
    bus.publish(CranialSinglePdfExportRequestedEvent {});
    bus.publish(CranialSaveDialogRequestedEvent {});
    // The second request finds the staged photos gone, and the dialog is shown all the same with
    // an empty set.
    bus.publish(CranialSaveDialogRequestedEvent {});
    const auto dialogs = events.all<CranialSaveToServerDialogShowEvent>();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].manualPhotos.size(), 1);
    EXPECT_TRUE(dialogs[1].manualPhotos.isEmpty());
    EXPECT_EQ(events.all<CranialSinglePdfFlowRequestedEvent>().front().manualPhotos.size(), 1);
    ASSERT_EQ(events.count<HeadReportRequestedEvent>(), 1u);
    EXPECT_EQ(events.all<HeadReportRequestedEvent>().front().kind, 0) << "a single-scan report";

    // The step id has to match in case as well as in wording, so neither this one nor the export
    // step may open the dialog.
    bus.publish(TutorialStepActivatedEvent {"RUR.cranial_capture.save"});
    bus.publish(TutorialStepActivatedEvent {"rur.cranial_capture.export"});
    // The dialog opens some time after its step is activated, so the wait has to outlast that
    // delay before the unchanged count of 2 means anything.
    settle(1800);
    EXPECT_EQ(events.count<CranialSaveToServerDialogShowEvent>(), 2u);
    bus.publish(TutorialStepActivatedEvent {"rur.cranial_capture.save"});
    // Straight after the matching step the count is still 2, which shows that the dialog is not
    // opened inside the publish call.
    EXPECT_EQ(events.count<CranialSaveToServerDialogShowEvent>(), 2u);
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return events.count<CranialSaveToServerDialogShowEvent>() == 3; }, 3000));
}

// Every request here lacks something it needs. The handler has to return quietly, with no photo
// kept and no captured event.
TEST_F(CaptureHandlerTest, CaptureWithoutAPictureStoresAndPublishesNothing)
{
    // No default mesh, then a mesh but no viewport to grab.
    bus.publish(CranialPhotoCaptureRequestedEvent {"front", false});
    // An empty mesh is enough, because it only has to exist under "default" to get past the first
    // condition.
    module.getMeshHandler()->setMesh("default", Mesh(vtkSmartPointer<vtkPolyData>::New()));
    bus.publish(CranialPhotoCaptureRequestedEvent {"front", false});
    // The preset and slice requests have no expectation of their own. They are here to show that
    // the handler gets through them without a viewport.
    bus.publish(CranialCameraPresetRequestedEvent {"front"});
    bus.publish(CranialCustomSliceConfigureRequestedEvent {});
    EXPECT_TRUE(handler->capturedPhotos().isEmpty());
    EXPECT_EQ(events.count<CranialPhotoCapturedEvent>(), 0u);
}

} // namespace
