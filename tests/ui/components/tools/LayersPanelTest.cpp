// The layer card (qml_ui/workspace/LayersPanel.qml) in its own engine on the
// software scene graph, driven by clicks against a real layers bridge.
#include "ui/components/tools/HsdLayersBridge.h"

#include "core/EventBus.h"
#include "core/HelmetLayerPanelEvents.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/EventRecorder.h"
#include "support/QuickItemSearch.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class LayersPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
        QmlBridge::instance()->setLanguage(QStringLiteral("en")); // layer names are taken at construction
    }

    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        recorder.watch<HsdLayerDuplicatedEvent>("duplicated")
            .watch<HsdLayerActiveChangedEvent>("active")
            .watch<HsdLayerDeleteRequestedEvent>("delete")
            .watch<HsdLayerMirrorRequestedEvent>("mirror")
            .watch<HsdLayerRotateRequestedEvent>("rotate")
            .watch<HsdLayerScaleRequestedEvent>("scale")
            .watch<HsdSymmetryToggleRequestedEvent>("symmetry");
        window.resize(260, 640);
    }

    /// Loads the card with `layers` as the context property (none when null).
    void load(QObject* layers)
    {
        engine.addImportPath(QStringLiteral("qrc:/qml_ui"));
        if (layers)
            engine.rootContext()->setContextProperty(QStringLiteral("hsdLayers"), layers);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml_ui/workspace/LayersPanel.qml")));
        panel.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(panel) << component.errorString().toStdString();
        panel->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void click(const QString& name)
    {
        // A changed layer list rebuilds the rows: the old rows go with the next
        // deferred deletion and the new ones are placed at the next polish.
        // Both happen before the item is looked up, so the click lands where
        // the user would see the button.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.grabWindow();
        QQuickItem* item = testsupport::findQuickItem(panel.get(), name);
        ASSERT_TRUE(item) << name.toStdString();
        ASSERT_TRUE(item->isVisible()) << name.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    EventBus bus;
    testsupport::EventRecorder recorder {bus};
    HsdLayersBridge bridge {&bus};
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> panel;
};

} // namespace

TEST_F(LayersPanelTest, ShownOnlyWhileTheCranialStepIsCurrentAndTheGateIsOpen)
{
    load(&bridge);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->height(), 0.0);

    bus.publish(HsdCranialStepActiveChangedEvent {true});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_GT(panel->height(), 200.0);
    EXPECT_EQ(panel->width(), 208.0);

    panel->setProperty("gate", false);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(LayersPanelTest, ClicksReachTheBridge)
{
    load(&bridge);
    bus.publish(HsdCranialStepActiveChangedEvent {true});

    click(QStringLiteral("layersAddButton"));
    ASSERT_EQ(bridge.layers().size(), 2);
    EXPECT_EQ(bridge.activeId(), 2);
    EXPECT_FALSE(testsupport::findQuickItem(panel.get(), QStringLiteral("layerDelete_1"))
                     ->isVisible()); // the head model stays

    click(QStringLiteral("layerRow_1"));
    EXPECT_EQ(bridge.activeId(), 1);
    click(QStringLiteral("layerDelete_2"));
    EXPECT_EQ(bridge.layers().size(), 1);

    click(QStringLiteral("symmetrySwitch"));
    EXPECT_TRUE(bridge.symmetryOn());

    click(QStringLiteral("mirrorCoronal"));
    click(QStringLiteral("rotateAxisX"));
    click(QStringLiteral("rotatePlus"));
    click(QStringLiteral("scaleMinus"));
    EXPECT_EQ(recorder.labels(),
        (std::vector<std::string> {
            "duplicated", "active", "delete", "symmetry", "mirror", "rotate", "scale"}));
    EXPECT_EQ(recorder.all<HsdLayerMirrorRequestedEvent>()[0].axis, 1);
    EXPECT_EQ(recorder.all<HsdLayerRotateRequestedEvent>()[0].axis, 0);
    EXPECT_DOUBLE_EQ(recorder.all<HsdLayerRotateRequestedEvent>()[0].angleDeg, 15.0);
    EXPECT_DOUBLE_EQ(recorder.all<HsdLayerScaleRequestedEvent>()[0].factor, 0.95);
}

TEST_F(LayersPanelTest, WithoutABridgeTheCardStaysHidden)
{
    load(nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->height(), 0.0);
}
