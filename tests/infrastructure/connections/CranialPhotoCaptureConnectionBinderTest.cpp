// The photo capture page's camera, custom-slice and manual photo requests,
// with the real page, the real head slicer page and the process-wide bus.

#include "infrastructure/connections/CranialPhotoCaptureConnectionBinder.h"

#include "core/EventBus.h"
#include "support/EventRecorder.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "workspaces/RURWorkspace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using infrastructure::connections::CranialPhotoCaptureConnectionBinder;

/// The process-wide bus for one test, with a recorder of the capture events
/// and of the head slicer page's requests, in one order.
struct CaptureFixture {
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::vector<std::string> order;
    // The bus must be installed before a test calls bind, which takes no bus argument and so
    // depends on the process-wide one.
    CaptureFixture()
    {
        EventBus::SetInstance(bus);
        bus->subscribe<CranialCameraPresetRequestedEvent>(
            [this](auto& e) { order.push_back("preset " + e.view.toStdString()); });
        // The height is cut to a whole number for the label, so 85.0 is recorded as "configure
        // 85".
        bus->subscribe<CranialCustomSliceConfigureRequestedEvent>(
            [this](auto& e) { order.push_back("configure " + std::to_string(int(e.heightMm))); });
        bus->subscribe<CranialManualPhotosStagedEvent>(
            [this](auto& e) { order.push_back("staged " + std::to_string(e.manualPhotos.size())); });
        bus->subscribe<CranialSaveDialogRequestedEvent>([this](auto&) { order.push_back("save dialog"); });
    }
    // The handlers capture this, so they are dropped before the fixture goes, even if someone else
    // still holds the bus.
    ~CaptureFixture()
    {
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }
    // The slicer page reports through Qt signals, not bus events. Pushing both into the same
    // vector is what lets a test compare their order across the two channels. The connections end
    // with the context object or the slicer, whichever is destroyed first.
    void watchSlicer(HeadSlicerTool* slicer, QObject* context)
    {
        QObject::connect(slicer, &HeadSlicerTool::addLayerRequested, context,
            [this](double z) { order.push_back("add layer " + std::to_string(int(z))); });
        QObject::connect(slicer, &HeadSlicerTool::focusSliceRequested, context,
            [this](double z) { order.push_back("focus " + std::to_string(int(z))); });
        QObject::connect(
            slicer, &HeadSlicerTool::unfocusSliceRequested, context, [this] { order.push_back("unfocus"); });
    }
};

TEST(CranialPhotoCaptureConnectionBinder, CustomSliceAddsAndFocusesTheLayerBeforeTheCameraTurns)
{
    CaptureFixture f;
    CranialPhotoCaptureTool page;
    HeadSlicerTool slicer;
    QObject context;
    f.watchSlicer(&slicer, &context);
    CranialPhotoCaptureConnectionBinder::bind(&page, &slicer, nullptr, &context);

    // One emission accounts for the first three expected entries: the layer at 85 is added, then
    // focused, and only then is the configure event published, so its subscribers run after the
    // slicer has been told of the layer.
    Q_EMIT page.customSliceConfigureRequested(85.0);
    Q_EMIT page.unfocusAfterCaptureRequested();
    Q_EMIT page.cameraPresetRequested(QStringLiteral("left"));
    // The page holds no manual photos here, so the event carries an empty list and is recorded as
    // "staged 0".
    Q_EMIT page.manualPhotoListChanged();
    EXPECT_EQ(f.order,
        (std::vector<std::string> {
            "add layer 85", "focus 85", "configure 85", "unfocus", "preset left", "staged 0"}));
}

TEST(CranialPhotoCaptureConnectionBinder, WithoutSlicerPageTheCameraStillTurns)
{
    CaptureFixture f;
    CranialPhotoCaptureTool page;
    // Slicer page, workspace and context are all null. The configure event must still go out,
    // while the unfocus request has no page to reach and must pass without a crash or a bus event.
    CranialPhotoCaptureConnectionBinder::bind(&page, nullptr, nullptr, nullptr);
    Q_EMIT page.customSliceConfigureRequested(120.0);
    Q_EMIT page.unfocusAfterCaptureRequested();
    EXPECT_EQ(f.order, std::vector<std::string> {"configure 120"});
}

TEST(CranialPhotoCaptureConnectionBinder,
    LeavingTheCaptureStepOfTheHeadAnalysisStagesPhotosBeforeTheSaveDialog)
{
    // Declared first, so the bus is installed before the workspace is built and, as locals are
    // destroyed in reverse order, removed only after the workspace is gone.
    CaptureFixture f;
    RURWorkspace workspace;
    CranialPhotoCaptureTool* page = workspace.toolbox()->cranialPhotoCaptureTool();
    ASSERT_NE(page, nullptr);
    CranialPhotoCaptureConnectionBinder::bind(
        page, workspace.toolbox()->headSlicerTool(), &workspace, &workspace);
    // Here the workspace's signal triggers the staging, not the page's own. The photo list, empty
    // in this case, has to be on the bus before the dialog request, so that the dialog's handlers
    // run with the photos already staged.
    Q_EMIT workspace.cranialSaveBeforeNextRequested();
    EXPECT_EQ(f.order, (std::vector<std::string> {"staged 0", "save dialog"}));

    // Without a page only the dialog is asked for.
    f.order.clear();
    // The first workspace stays bound, but its signal is not emitted again, so the single entry
    // comes from this one.
    RURWorkspace other;
    CranialPhotoCaptureConnectionBinder::bind(nullptr, nullptr, &other, nullptr);
    Q_EMIT other.cranialSaveBeforeNextRequested();
    EXPECT_EQ(f.order, std::vector<std::string> {"save dialog"});
}

} // namespace
