// Each comparison panel draws its own scan in its own 3D view.

#include "compare/CompareScanView.h"
#include "compare/ModelCompareWorkspace.h"
#include "compare/ViewCoverage.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <vtkCamera.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

namespace {

using comparetest::coveredShare;

TEST(ModelCompareWorkspaceGl, EachLoadedPanelShowsItsScanAndAnEmptyPanelShowsNoView)
{
    testsupport::ScopedDialogProvider dialogs;
    ModelCompareWorkspace workspace(nullptr, "");
    workspace.resize(1200, 700);
    workspace.setDarkMode(true);
    workspace.show();
    workspace.adoptMainFlowScan(
        testsupport::MeshFactory::cube(100.0, 2), QStringLiteral("head.ply"), QString());

    const QList<CompareScanView*> views = workspace.findChildren<CompareScanView*>();
    ASSERT_EQ(views.size(), 2);
    CompareScanView* first = nullptr;
    for (CompareScanView* view : views)
        if (view->parentWidget() && view->parentWidget()->objectName() == QStringLiteral("meshPanel0"))
            first = view;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return first->isVisible() && first->isValid(); }));
    testsupport::processEventsUntil([] { return false; }, 300);

    const QImage picture = first->grabFramebuffer();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(coveredShare(picture), 0.05); // the cube fills part of the view
    EXPECT_LT(coveredShare(picture), 0.95); // framed with room around it
    for (CompareScanView* view : views)
        if (view != first)
            EXPECT_FALSE(view->isVisible()); // the empty panel shows its empty state instead
}

CompareScanView* panelView(ModelCompareWorkspace& workspace, int index)
{
    for (CompareScanView* view : workspace.findChildren<CompareScanView*>())
        if (view->parentWidget()
            && view->parentWidget()->objectName() == QStringLiteral("meshPanel%1").arg(index))
            return view;
    return nullptr;
}

// The workflow hands its scan over while the page is still hidden and narrow;
// once the page is shown at its size, the footer's file and counts lines read
// in full (the counts stayed cut to the narrow width: "Faces: 3364...").
TEST(ModelCompareWorkspaceGl, AScanTakenWhileHiddenShowsItsFooterInFullOnceShown)
{
    testsupport::ScopedDialogProvider dialogs;
    ModelCompareWorkspace workspace(nullptr, "");
    workspace.adoptMainFlowScan(testsupport::MeshFactory::ellipsoidHead(), QStringLiteral("head.ply"), QString());
    workspace.resize(1200, 700);
    workspace.show();
    testsupport::processEventsUntil([] { return false; }, 200);

    QWidget* panel = workspace.findChild<QWidget*>(QStringLiteral("meshPanel0"));
    ASSERT_NE(panel, nullptr);
    QWidget* footer = panel->findChild<QWidget*>(QStringLiteral("cmpPanelFooter"));
    ASSERT_NE(footer, nullptr);
    int lines = 0;
    for (const QLabel* label : footer->findChildren<QLabel*>()) {
        if (label->toolTip().isEmpty())
            continue;
        ++lines;
        EXPECT_EQ(label->text().toStdString(), label->toolTip().toStdString()) << "cut with room to spare";
    }
    EXPECT_EQ(lines, 2) << "the file line and the counts line";
}

TEST(ModelCompareWorkspaceGl, AScanMovedByItsStoredHistoryIsFramedAgainInItsPanel)
{
    testsupport::ScopedDialogProvider dialogs;
    EventBus bus;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("follow-up.ply"));
    vtkNew<vtkPLYWriter> writer;
    writer->SetInputData(testsupport::MeshFactory::cube(100.0, 2));
    writer->SetFileName(path.toUtf8().constData());
    writer->Write();

    ModelCompareWorkspace workspace(&bus, "patient-1");
    workspace.resize(1200, 700);
    workspace.show();
    workspace.loadLocalScan(1, path);
    // The history moves the scan far from where the view first framed it.
    HeadAlignmentHistoryLoadedEvent answer;
    answer.success = answer.found = true;
    answer.requester = ModelCompareWorkspace::kHistoryRequester;
    answer.meshFileName = "follow-up.vtp";
    answer.operationsJson = R"([{"type":"TRANSLATE_MESH","tx":5000,"ty":-3000}])";
    bus.publish(answer);

    CompareScanView* view = panelView(workspace, 1);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return workspace.slotAligned(1) && view->isVisible() && view->isValid(); }));
    testsupport::processEventsUntil([] { return false; }, 300);
    const QImage picture = view->grabFramebuffer();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(coveredShare(picture), 0.05);
    EXPECT_LT(coveredShare(picture), 0.95);
}

TEST(ModelCompareWorkspaceGl, ReportViewsAreTheFiveStandardViewsAndLeaveTheUsersCamera)
{
    testsupport::ScopedDialogProvider dialogs;
    ModelCompareWorkspace workspace(nullptr, "");
    workspace.resize(1200, 700);
    const vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::cube(100.0, 2);
    workspace.adoptMainFlowScan(head, QStringLiteral("head.ply"), QString());
    EXPECT_TRUE(workspace.captureReportViews(0).isEmpty()); // not shown: nothing can be drawn

    workspace.show();
    CompareScanView* view = panelView(workspace, 0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return view->isVisible() && view->isValid(); }));
    testsupport::processEventsUntil([] { return false; }, 300);
    double before[3];
    view->renderer()->GetActiveCamera()->GetPosition(before);

    const QMap<QString, QImage> views = workspace.captureReportViews(0);
    EXPECT_EQ(views.keys(), (QStringList {"back", "front", "left", "right", "top"}));
    for (auto it = views.cbegin(); it != views.cend(); ++it) {
        ASSERT_FALSE(it->isNull()) << it.key().toStdString();
        // The scan alone on white, cropped to it: mostly covered, white at the corner.
        EXPECT_GT(coveredShare(*it), 0.3) << it.key().toStdString();
        EXPECT_EQ(it->pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu) << it.key().toStdString();
    }
    double after[3];
    view->renderer()->GetActiveCamera()->GetPosition(after);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(after[i], before[i]);
    EXPECT_TRUE(workspace.captureReportViews(1).isEmpty()); // an empty panel

    // The capture step took only the top view: the report takes it and draws
    // the views it lacks from the panel, so that none reads "No view".
    const QImage top(6, 6, QImage::Format_RGB32);
    workspace.setCapturedViewsProvider([top] {
        return QMap<QString, QImage> {{QStringLiteral("top"), top}};
    });
    const QString key = workspace.slotKey(0);
    const QMap<QString, QImage> printed
        = workspace.reportViewsOf(key, workspace.scanDataById().findScanData(key));
    EXPECT_EQ(printed.keys(), (QStringList {"back", "front", "left", "right", "top"}));
    EXPECT_EQ(printed.value(QStringLiteral("top")).cacheKey(), top.cacheKey());
    EXPECT_GT(coveredShare(printed.value(QStringLiteral("front"))), 0.3);
}

} // namespace
