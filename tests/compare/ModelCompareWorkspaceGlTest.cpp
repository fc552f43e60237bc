// Each comparison panel draws its own scan in its own 3D view.

#include "compare/CompareScanView.h"
#include "compare/ModelCompareWorkspace.h"

#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vtkPolyData.h>

namespace {

/// Share of pixels of `picture` that differ clearly from its corner colour.
double coveredShare(const QImage& picture)
{
    const QRgb background = picture.pixel(2, 2);
    int covered = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                    + std::abs(qBlue(p) - qBlue(background))
                > 30)
                ++covered;
        }
    return double(covered) / double(((picture.width() + 3) / 4) * ((picture.height() + 3) / 4));
}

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

} // namespace
