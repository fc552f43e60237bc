// The viewport's side-tool column (qml_ui/workspace/SideToolBar.qml) and its
// panels on the software scene graph, against a stand-in viewport that writes
// down every call it receives.
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/QuickItemSearch.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sidetoolbar_test {

// A viewport stand-in with the switches and setters the bar calls; `calls`
// holds "name(args);" for each call.
const char* const kHost = R"(
import QtQuick
Item {
    id: host
    width: 700
    height: 500
    property string calls: ""
    function log(name, args) { calls += name + "(" + Array.prototype.join.call(args, ",") + ");" }
    QtObject {
        id: fakeView
        function setAngleMeasurementEnabled(on) { host.log("angle", arguments) }
        function setDistanceMeasurementEnabled(on) { host.log("distance", arguments) }
        function setPerimeterMeasurementEnabled(on) { host.log("perimeter", arguments) }
        function setVolumeMeasurementEnabled(on) { host.log("volume", arguments) }
        function setLocalSmoothEnabled(on) { host.log("smooth", arguments) }
        function setLocalRemeshEnabled(on) { host.log("density", arguments) }
        function setLocalInflateEnabled(on) { host.log("inflate", arguments) }
        function setLocalSmoothBrushSize(v) { host.log("smoothSize", arguments) }
        function setLocalSmoothBrushStrength(v) { host.log("smoothStrength", arguments) }
        function setLocalRemeshBrushSize(v) { host.log("remeshSize", arguments) }
        function setLocalRemeshTargetDensity(v) { host.log("remeshLength", arguments) }
        function setLocalInflateBrushSize(v) { host.log("inflateSize", arguments) }
        function setLocalInflateAmount(v) { host.log("inflateAmount", arguments) }
        function setVolumeRegionBounds(a, b, c, d, e, f) { host.log("box", arguments) }
    }
    SideToolBar { objectName: "bar"; view: fakeView }
}
)";

// Loads the host scene into a real window for each test, so clicks pass through Qt's event
// delivery to the bar, and the bar's calls on fakeView end up as text in the host's calls
// property. Comparing that text checks the order of the calls as well as their arguments.
class SideToolBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The graphics API has to be chosen before the first QQuickWindow exists. The fixture's
        // window member is constructed before SetUp runs, so SetUp would be too late.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }

    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        window.resize(700, 500);
        engine.addImportPath(QStringLiteral("qrc:/qml_ui"));
        QQmlComponent component(&engine);
        // setData compiles the text it is given; the URL serves as its base, so SideToolBar is
        // looked up in the workspace folder.
        component.setData(kHost, QUrl(QStringLiteral("qrc:/qml_ui/workspace/SideToolBarHost.qml")));
        // create() hands ownership to the caller. A failed load leaves root null, and the
        // component's error text then explains the assertion.
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This sets the visual parent alone; root still owns the item.
        root->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QQuickItem* item(const QString& name) const { return testsupport::findQuickItem(root.get(), name); }

    /// The calls since the last take.
    QString takeCalls()
    {
        // Reading also empties the log, so the next check sees just what happened in between. The
        // first take of a test includes the calls made while the scene was being created.
        const QString calls = root->property("calls").toString();
        root->setProperty("calls", QString());
        return calls;
    }

    // fraction is the horizontal position within the item, from 0 at the left edge to 1 at the
    // right; vertically the click is in the middle. An assertion that fails here leaves this
    // helper, not the test that called it.
    void click(const QString& name, double fraction = 0.5)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        ASSERT_TRUE(target->isVisible()) << name.toStdString();
        const QPointF at = target->mapToScene(QPointF(target->width() * fraction, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, at.toPoint());
    }

    // Members are destroyed in reverse order, so root goes first, while its engine and window
    // still exist.
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
};

} // namespace sidetoolbar_test

using sidetoolbar_test::SideToolBarTest;

TEST_F(SideToolBarTest, BrushPanelsSendTheirDefaultsWhenCreated)
{
    const QString calls = takeCalls();
    // The expected text stops after 0.708 because the length is computed in floating point and may
    // carry further digits.
    EXPECT_TRUE(calls.contains(QStringLiteral("remeshSize(10);remeshLength(0.708"))) << calls.toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("smoothSize(10);smoothStrength(4);"))) << calls.toStdString();
    EXPECT_TRUE(calls.contains(QStringLiteral("inflateSize(10);inflateAmount(1.5);"))) << calls.toStdString();
    EXPECT_FALSE(calls.contains(QStringLiteral("box("))) << "the volume panel is hidden";
    EXPECT_FALSE(calls.contains(QStringLiteral("Enabled"))) << "no tool is on at first";
}

TEST_F(SideToolBarTest, DensityTurnsIntoTheTargetEdgeLength)
{
    QQuickItem* panel = item(QStringLiteral("localRemeshPanel"));
    ASSERT_TRUE(panel);
    // The lengths lie on a straight line from 2.0 mm at density 0 to 0.3 mm at 100, so 76 gives
    // 2.0 - 0.76 * 1.7 = 0.708. Densities beyond the range count as the nearer end.
    const struct {
        double density;
        double lengthMm;
    } cases[] = {{0, 2.0}, {100, 0.3}, {76, 0.708}, {50, 1.15}, {-10, 2.0}, {140, 0.3}};
    for (const auto& c : cases) {
        panel->setProperty("density", c.density);
        EXPECT_NEAR(panel->property("targetEdgeLength").toDouble(), c.lengthMm, 1e-9) << c.density;
    }
    panel->setProperty("density", 76);

    // Moving the density slider to either end sends the size and the new length.
    click(QStringLiteral("sideTool_density"));
    // Opening the panel logged density(true); dropping it leaves just the slider's calls for the
    // exact comparison.
    takeCalls();
    click(QStringLiteral("remeshDensitySliderArea"), 0.0);
    EXPECT_EQ(takeCalls().toStdString(), "remeshSize(10);remeshLength(2);");
    QQuickItem* area = item(QStringLiteral("remeshDensitySliderArea"));
    // A point at the full width lies outside the area, so the click goes one pixel short: in an
    // area 200 wide that is x = 199. The long number is what 2 - 1.7 gives in double arithmetic.
    click(QStringLiteral("remeshDensitySliderArea"), (area->width() - 1) / area->width());
    EXPECT_EQ(takeCalls().toStdString(), "remeshSize(10);remeshLength(0.30000000000000004);");
}

TEST_F(SideToolBarTest, OneToolAtATimeAndAgainTurnsItOff)
{
    takeCalls();
    // The steps build on each other, each starting with what the one before left on. The active
    // tool is switched off before the next is switched on, and the second click on inflate leaves
    // none active, hence the empty name.
    const struct {
        const char* button;
        const char* calls;
        const char* active;
    } sequence[] = {
        {"sideTool_distance", "distance(true);", "distance"},
        {"sideTool_inflate", "distance(false);inflate(true);", "inflate"},
        {"sideTool_inflate", "inflate(false);", ""},
        {"sideTool_angle", "angle(true);", "angle"},
        {"sideTool_perimeter", "angle(false);perimeter(true);", "perimeter"},
        {"sideTool_smooth", "perimeter(false);smooth(true);", "smooth"},
        {"sideTool_density", "smooth(false);density(true);", "density"},
    };
    QQuickItem* bar = item(QStringLiteral("bar"));
    ASSERT_TRUE(bar);
    for (const auto& step : sequence) {
        click(QString::fromLatin1(step.button));
        EXPECT_EQ(takeCalls(), QString::fromLatin1(step.calls)) << step.button;
        EXPECT_EQ(bar->property("activeTool").toString(), QString::fromLatin1(step.active)) << step.button;
    }
    EXPECT_TRUE(item(QStringLiteral("localRemeshPanel"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("localInflatePanel"))->isVisible());
}

TEST_F(SideToolBarTest, VolumeRegionStartsFromTheWholeScanEachTimeItIsShown)
{
    takeCalls();
    click(QStringLiteral("sideTool_volume"));
    // The bounds are a lower and an upper fraction for each axis; the Y pair is the third and
    // fourth value.
    EXPECT_EQ(takeCalls(), QStringLiteral("volume(true);box(0,1,0,1,0,1);"));
    // A press at the middle of the Y track moves the nearer (lower) handle.
    click(QStringLiteral("volumeRangeYArea"), 0.5);
    EXPECT_EQ(takeCalls(), QStringLiteral("box(0,1,0.5,1,0,1);"));

    click(QStringLiteral("sideTool_volume"));
    // Switching off sends no bounds, and the 0.5 is not kept for the next time.
    EXPECT_EQ(takeCalls(), QStringLiteral("volume(false);"));
    click(QStringLiteral("sideTool_volume"));
    EXPECT_EQ(takeCalls(), QStringLiteral("volume(true);box(0,1,0,1,0,1);"));
}
