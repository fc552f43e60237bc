// The head analysis workspace as a user works it, in the program started as
// main() starts it: a slice on the head slicer page, then the photo capture
// page takes the slice over and captures the focused view with its button.
#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/HeadSlicerTool.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

TEST(HeadAnalysisSteps, SlicerLayerReachesTheCapturePageAndTheCaptureButtonTakesAPicture)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
    const QString scan = testsupport::ProgramHarness::writeHeadScan();
    ASSERT_FALSE(scan.isEmpty());
    ASSERT_TRUE(program.openScanFromImportPage(scan));

    program.nextStep(); // head alignment
    program.nextStep(); // head slicer
    auto* slicer = program.find<HeadSlicerTool>();
    ASSERT_NE(slicer, nullptr);
    Q_EMIT slicer->addLayerRequested(60.0);
    ASSERT_TRUE(program.waitUntil([&] { return slicer->sliceHeights().contains(60.0); }, 5000))
        << "the slicer page shows no layer at 60 mm";

    program.nextStep(); // photo capture
    auto* capture = program.find<CranialPhotoCaptureTool>();
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(program.waitUntil(
        [&] {
            for (const auto& slice : capture->customSlices())
                if (slice.fromSync && slice.heightMm == 60)
                    return true;
            return false;
        },
        5000))
        << "the capture page did not take the slicer's layer over";

    auto* captureButton
        = program.find<QAbstractButton>(QStringLiteral("tutorial.cranialCapture.firstCardCaptureBtn"));
    ASSERT_NE(captureButton, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return captureButton->isVisible(); }));
    const QString view = capture->focusedSlotKey();
    ASSERT_FALSE(view.isEmpty());
    captureButton->click();
    EXPECT_TRUE(program.waitUntil([&] { return capture->hasImage(view); }, 10000))
        << "no picture of " << view.toStdString() << " arrived on the capture page";
}
