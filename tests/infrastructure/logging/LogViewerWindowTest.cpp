/*
 * Opens the real log viewer window on a temporary log file and checks it through its QML items,
 * found by object name, and through its controller. Records are loaded into the controller, and
 * the items are then expected to show the controller's state. The tests wait between a change and
 * its check, because bindings and layout settle in the event loop. Both window tests end with
 * close(), which also has to free the window.
 */
#include "infrastructure/logging/LogViewerWindow.h"

#include "infrastructure/logging/viewer/LogViewerController.h"
#include "scene/Lang.h"
#include "viewer/ViewerLogFixture.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>

TEST(LogViewerWindow, OpeningGeometryFitsTheScreen)
{
    // On the small screen the window takes 92 percent of each side: 1280 gives 1178 and 800 gives
    // 736, centred at (51, 32). On the larger ones it stops at 1360 by 860. The third screen does
    // not start at (0, 0), so its corner is added to the centring offsets 280 and 98.
    const struct {
        QRect available;
        QRect expected;
    } cases[] = {
        {{0, 0, 1280, 800}, {51, 32, 1178, 736}},
        {{0, 0, 2560, 1440}, {600, 290, 1360, 860}},
        {{1920, 24, 1920, 1056}, {1920 + 280, 24 + 98, 1360, 860}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogViewerWindow::initialGeometry(c.available), c.expected) << c.available.width();
}

TEST(LogViewerWindow, ShowsTheLoadedRecordsAndClearsOnClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.jsonl"));
    ASSERT_TRUE(viewerfixture::writeFile(path, viewerfixture::clinicDayLog()));

    auto* window = new LogViewerWindow(nullptr, {}, nullptr, Lang::translationsAsVariantMap(), nullptr);
    // The window frees itself after closing, so the test must not delete it. The guarded pointer
    // turns null when that has happened.
    QPointer<LogViewerWindow> guard(window);
    EXPECT_EQ(window->windowTitle(), Lang::tr("lv_window_title"));
    EXPECT_GE(window->minimumWidth(), 960);
    EXPECT_GE(window->minimumHeight(), 600);
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    ASSERT_EQ(window->quickWidget()->status(), QQuickWidget::Ready);
    window->show();
    QQuickItem* root = window->quickWidget()->rootObject();
    ASSERT_NE(root, nullptr);
    // Gives null for an unknown name, so renaming an item in the QML breaks these lookups.
    const auto find = [root](const char* name) { return root->findChild<QQuickItem*>(QLatin1String(name)); };
    ASSERT_NE(find("lvEmptyTitle"), nullptr);
    EXPECT_TRUE(find("lvEmptyTitle")->isVisible());
    // Without an administration service there is no remote browsing.
    EXPECT_FALSE(find("lvRemoteButton")->isVisible());

    auto* controller = window->controller();
    controller->loadLocalFiles({path});
    ASSERT_EQ(controller->recordCount(), 12);
    QTest::qWait(50);
    EXPECT_EQ(find("lvStatusText")->property("text").toString(), controller->status());
    EXPECT_FALSE(find("lvEmptyTitle")->isVisible());
    EXPECT_EQ(find("lvSourceNames")->property("text").toString(), QStringLiteral("day.jsonl"));

    // The records tab lists the filtered rows; a click on a row selects its record.
    QMetaObject::invokeMethod(find("lvTabRecords"), "clicked");
    QTest::qWait(50);
    QQuickItem* list = find("lvRecordList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), controller->recordsModel()->count());
    // Selected in the controller rather than by a click. The index has to lie within the 12 loaded
    // records.
    controller->setSelectedIndex(7);
    QTest::qWait(20);
    EXPECT_EQ(find("lvDetailTitle")->property("text").toString(),
        controller->selectedDetail().value("title").toString());
    QQuickItem* search = find("lvSearchField");
    ASSERT_NE(search, nullptr);
    // Setting the text alone does not stand for pressing Enter. The accepted signal is raised by
    // hand to hand the text to the controller.
    search->setProperty("text", QStringLiteral("scan-77"));
    QMetaObject::invokeMethod(search, "accepted");
    EXPECT_EQ(controller->searchText(), QStringLiteral("scan-77"));
    EXPECT_EQ(controller->recordsModel()->count(), 1);

    window->close();
    // The controller can still be asked here, because delete-on-close defers the deletion to the
    // event loop. The records have to be gone already at this point, before the window is.
    EXPECT_EQ(controller->recordCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
}

// At the window's narrowest the filters wrap instead of pushing the table and
// the record's detail past the window's right edge; wide, they share one line.
TEST(LogViewerWindow, FiltersAndDetailFitTheWindowAtEveryWidth)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.jsonl"));
    ASSERT_TRUE(viewerfixture::writeFile(path, viewerfixture::clinicDayLog()));
    auto* window = new LogViewerWindow(nullptr, {}, nullptr, Lang::translationsAsVariantMap(), nullptr);
    QPointer<LogViewerWindow> guard(window);
    window->show();
    window->controller()->loadLocalFiles({path});
    QQuickItem* root = window->quickWidget()->rootObject();
    ASSERT_NE(root, nullptr);
    // The filters and the detail pane are measured on the records tab, with a record selected so
    // that the detail has content.
    root->setProperty("currentTab", 1);
    window->controller()->setSelectedIndex(7);
    const auto find = [root](const char* name) { return root->findChild<QQuickItem*>(QLatin1String(name)); };
    const char* shown[] = {"lvSearchField", "lvCategoryCombo", "lvSeverityCombo", "lvEventCombo", "lvSessionCombo",
        "lvShowNoiseCheck", "lvCountText", "lvDetailPane", "lvDetailTitle"};
    // 1324 is the narrowest width at which one line is demanded; at the minimum width wrapping is
    // allowed. 1360 is the widest opening size.
    for (const int width : {window->minimumWidth(), 1324, 1360}) {
        SCOPED_TRACE(width);
        window->resize(width, 700);
        // The QML root follows the resize with a delay. Measuring before it has the new width
        // would check the previous layout.
        QTRY_COMPARE_WITH_TIMEOUT(root->width(), static_cast<qreal>(width), 2000);
        QTest::qWait(50);
        for (const char* name : shown) {
            QQuickItem* item = find(name);
            ASSERT_NE(item, nullptr) << name;
            // Mapped to the scene, since an item's own x is relative to its parent and says
            // nothing about the window's edge.
            const QRectF onWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_GE(onWindow.left(), 0.0) << name;
            EXPECT_LE(onWindow.right(), width) << name << " reaches past the window's right edge";
        }
        const qreal searchTop = find("lvSearchField")->mapToScene({0, 0}).y();
        const qreal sessionTop = find("lvSessionCombo")->mapToScene({0, 0}).y();
        // Equal top edges of the first and a later filter mean that both stand on the same line.
        if (width >= 1324)
            EXPECT_EQ(sessionTop, searchTop) << "the filters wrapped in a window wide enough for one line";
    }
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
}
