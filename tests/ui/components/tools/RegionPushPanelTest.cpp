// The surface push card (qml_ui/workspace/RegionPushPanel.qml) and its host in
// the workspace chrome, on the software scene graph, against a real bridge and
// event bus.
#include "ui/components/tools/RegionPushBridge.h"

#include "core/EventBus.h"
#include "core/RegionPushEvents.h"
#include "core/ToolId.h"
#include "core/ViewportEvents.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/EventRecorder.h"
#include "support/QuickItemSearch.h"
#include "support/TestUtils.h"

#include <QFont>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace regionpush_test {

// Member order matters: destruction runs backwards, so the QML root goes before the engine, window
// and bridge it uses, and the bus goes last.
class RegionPushPanelTest : public ::testing::Test {
protected:
    // The graphics API has to be chosen before the first QQuickWindow is built. The fixture has a
    // window as a member, so SetUp() would be too late.
    static void SetUpTestSuite()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }

    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        recorder.watch<SetActiveToolEvent>("tool")
            .watch<RegionPushSetModeEvent>("mode")
            .watch<RegionPushConfirmRegionEvent>("region")
            .watch<RegionPushConfirmLineEvent>("line")
            .watch<RegionPushApplyEvent>("preview")
            .watch<RegionPushCommitEvent>("commit")
            .watch<RegionPushClearEvent>("clear");
        window.resize(900, 700);
    }

    // The context property is set before the component is created, because its bindings are
    // evaluated during creation. A root that is not a QQuickItem becomes null and fails the
    // assertion, which prints the QML errors. setParentItem() only places the item in the scene;
    // the unique_ptr still owns it.
    void load(const char* file)
    {
        engine.addImportPath(QStringLiteral("qrc:/qml_ui"));
        engine.rootContext()->setContextProperty(QStringLiteral("regionPush"), &bridge);
        QQmlComponent component(
            &engine, QUrl(QStringLiteral("qrc:/qml_ui/workspace/") + QLatin1String(file)));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QQuickItem* item(const QString& name) const { return testsupport::findQuickItem(root.get(), name); }

    // Clicks at the given fraction of the item's width and at half its height. The event goes to
    // the window at scene coordinates, so it takes the same route as a user's click, and a
    // disabled item does not react.
    void click(const QString& name, double fraction = 0.5)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        const QPointF at = target->mapToScene(QPointF(target->width() * fraction, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, at.toPoint());
    }

    EventBus bus;
    testsupport::EventRecorder recorder {bus};
    RegionPushBridge bridge {&bus};
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
};

} // namespace regionpush_test

using regionpush_test::RegionPushPanelTest;

TEST_F(RegionPushPanelTest, ButtonsFollowTheStepsAndDriveTheBridge)
{
    load("RegionPushPanel.qml");
    EXPECT_EQ(root->width(), 208.0);
    EXPECT_FALSE(item("rpConfirmLine")->isEnabled());
    EXPECT_FALSE(item("rpApply")->isEnabled());
    EXPECT_FALSE(item("rpDepth")->isEnabled());

    click("rpConfirmLine"); // disabled: nothing happens
    EXPECT_EQ(bridge.step(), 1);
    click("rpConfirmRegion");
    EXPECT_EQ(bridge.step(), 2);
    EXPECT_FALSE(item("rpConfirmRegion")->isEnabled());
    EXPECT_FALSE(item("rpStepOne")->property("font").value<QFont>().bold()) << "step 1 is done";
    EXPECT_TRUE(item("rpStepTwo")->property("font").value<QFont>().bold()) << "step 2 is current";
    click("rpConfirmLine");
    EXPECT_EQ(bridge.step(), 3);
    EXPECT_TRUE(item("rpDepth")->isEnabled());
    EXPECT_FALSE(item("rpStepTwo")->property("font").value<QFont>().bold()) << "step 2 is done";

    // On a 250 px track spanning −10 … 10 mm, pixel 156 is 2.48 mm, sent as 2.5.
    root->setWidth(270);
    // The pixel arithmetic of the next click holds only for a track of this width.
    ASSERT_EQ(item("rpDepthArea")->width(), 250.0);
    click("rpDepthArea", 156.0 / 250.0);
    EXPECT_DOUBLE_EQ(bridge.depth(), 2.5);
    const auto previews = recorder.all<RegionPushApplyEvent>();
    // The first preview came from confirming the line, the second from the click on the track.
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_DOUBLE_EQ(previews.back().depth, 2.5);

    // This button commits: it leads to the "commit" label and back to step 1. RegionPushApplyEvent
    // is the one recorded as "preview".
    click("rpApply");
    EXPECT_EQ(bridge.step(), 1);
    click("rpClear");
    EXPECT_EQ(recorder.labels(),
        (std::vector<std::string> {"region", "mode", "line", "preview", "preview", "commit", "clear"}));
}

TEST_F(RegionPushPanelTest, TheChromeShowsTheCardOnItsStepAndSwitchesTheToolAfterTheStepChange)
{
    // Takes the place of the workspace model. Bindings follow when insert() gives a key a new
    // value, so the test can change the step from here. It must be in the context before load().
    QQmlPropertyMap model;
    model.insert(QStringLiteral("currentStepKey"), QStringLiteral("hsd_slice"));
    model.insert(QStringLiteral("stepCount"), 0);
    model.insert(QStringLiteral("currentStep"), 0);
    model.insert(QStringLiteral("stepNames"), QStringList());
    model.insert(QStringLiteral("canGoPrev"), false);
    model.insert(QStringLiteral("canGoNext"), false);
    engine.rootContext()->setContextProperty(QStringLiteral("workspaceModel"), &model);
    // Defining the name, even as null, keeps a lookup of it in QML from raising a ReferenceError.
    engine.rootContext()->setContextProperty(QStringLiteral("vtkWidget"), static_cast<QObject*>(nullptr));
    load("WorkspaceChrome.qml");
    // The root does not follow the window's size by itself, and the position check below counts on
    // a width of 900.
    root->setSize(QSizeF(900, 700));
    QQuickItem* host = item("regionPushHost");
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->isVisible());

    model.insert(QStringLiteral("currentStepKey"), QStringLiteral("hsd_region_push"));
    // No event has been processed since the insert, so a label here would mean that the tool was
    // switched inside the change itself. The wait below then runs the event loop until the switch
    // arrives.
    EXPECT_TRUE(recorder.labels().empty()) << "the tool switches only after the step change";
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !recorder.labels().empty(); }, 1000));
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"tool", "mode"}));
    EXPECT_EQ(recorder.all<SetActiveToolEvent>()[0].toolId, toolId(ToolType::RegionPush));
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->width(), 240.0);
    // The card keeps 12 px from the right edge: 240 px wide in 900 px, it starts at x = 648.
    EXPECT_DOUBLE_EQ(host->x() + host->width(), 900.0 - 12.0);

    recorder.clear();
    // Moving to a step other than the push step hides the card and hands the viewport back to the
    // HsdSlice tool, again only after events have run.
    model.insert(QStringLiteral("currentStepKey"), QStringLiteral("hsd_cranial"));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !recorder.labels().empty(); }, 1000));
    EXPECT_EQ(recorder.all<SetActiveToolEvent>()[0].toolId, toolId(ToolType::HsdSlice));
    EXPECT_FALSE(host->isVisible());
}
