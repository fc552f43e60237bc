/*
 * Checks how preferences travel from the bridge's setters through the settings store into a plain
 * DesktopSettings value, and how the frame-rate text is formatted. The tests write through the
 * QmlBridge singleton and read back with desktopSettingsFrom, so they cover the whole path rather
 * than one step. Bridge and store outlive a single test, so a test first sets the values it
 * depends on.
 */
#include "viewport/DesktopSettings.h"
#include "viewport/VtkWidget.h"

#include "scene/SettingsStore.h"
#include "shell/QmlBridge.h"

#include <gtest/gtest.h>

#include <QSettings>

TEST(DesktopSettings, DefaultsWithoutABridge)
{
    const DesktopSettings s = desktopSettingsFrom(nullptr);
    EXPECT_TRUE(s.darkPlane);
    EXPECT_FALSE(s.invertOrbitX || s.invertOrbitY || s.invertZoom || s.trackpad || s.perfHud || s.cornerAxes);
    EXPECT_EQ(s.orbitSensitivity, 100);
    EXPECT_EQ(s.zoomSensitivity, 100);
    EXPECT_TRUE(s.navCube);
    EXPECT_TRUE(s.fxaa);
    EXPECT_EQ(s.cursor, DesktopSettings::Cursor::Default);
    EXPECT_EQ(s.render.lightIntensity, 75);
    EXPECT_EQ(s.render.ssaoRadius, 15);
}

TEST(DesktopSettings, ReadsAndNormalisesTheBridge)
{
    QmlBridge* bridge = QmlBridge::instance();
    struct Case {
        int orbit, zoom;
        const char* device;
        const char* cursor;
        const char* antiAliasing;
        int orbitOut, zoomOut;
        bool trackpad;
        DesktopSettings::Cursor cursorOut;
        bool fxaa;
    };
    using C = DesktopSettings::Cursor;
    // Sensitivities are clamped to 20..200: 5 becomes 20 and 250 becomes 200, while 21 and 199
    // pass through. Device and anti-aliasing names are case-sensitive, so "Trackpad" does not
    // switch trackpad mode on and "OFF" leaves fxaa enabled. An unknown cursor such as "spinner"
    // falls back to Default.
    const Case cases[] = {
        {5, 250, "trackpad", "crosshair", "off", 20, 200, true, C::Crosshair, false},
        {20, 200, "Trackpad", "hand", "OFF", 20, 200, false, C::OpenHand, true},
        {21, 199, "mouse", "", "fxaa", 21, 199, false, C::Default, true},
        {-40, 100, "", "arrow", "", 20, 100, false, C::Default, true},
        {100, 100, "mouse", "spinner", "on", 100, 100, false, C::Default, true},
    };
    for (const Case& c : cases) {
        bridge->setOrbitSensitivity(c.orbit);
        bridge->setZoomSensitivity(c.zoom);
        bridge->setInputDevice(QString::fromLatin1(c.device));
        bridge->setViewportCursor(QString::fromLatin1(c.cursor));
        bridge->setAntiAliasing(QString::fromLatin1(c.antiAliasing));
        const DesktopSettings s = desktopSettingsFrom(SettingsStore::instance());
        EXPECT_EQ(s.orbitSensitivity, c.orbitOut) << c.orbit;
        EXPECT_EQ(s.zoomSensitivity, c.zoomOut) << c.zoom;
        EXPECT_EQ(s.trackpad, c.trackpad) << c.device;
        EXPECT_EQ(s.cursor, c.cursorOut) << c.cursor;
        EXPECT_EQ(s.fxaa, c.fxaa) << c.antiAliasing;
    }
}

TEST(DesktopSettings, BridgeStoresPreferencesUnderTheirKeysAndSignalsChanges)
{
    QmlBridge* bridge = QmlBridge::instance();
    // A known start value makes the later 90 a real change whatever was stored before; setting it
    // ahead of the connection keeps it out of the count.
    bridge->setLightIntensity(75);
    int changes = 0;
    auto connection = QObject::connect(bridge, &QmlBridge::lightIntensityChanged, [&](int) { ++changes; });
    bridge->setLightIntensity(90);
    bridge->setLightIntensity(90); // unchanged: no signal
    // The lambda refers to the local counter, and the bridge outlives this test.
    QObject::disconnect(connection);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("render/lightIntensity")).toInt(), 90);
    EXPECT_EQ(desktopSettingsFrom(SettingsStore::instance()).render.lightIntensity, 90);
}

TEST(FpsText, ShowsFramesAndPolygons)
{
    struct Case {
        double fps;
        long long triangles;
        const char* text;
    };
    // Counts below 1000 are printed whole, larger ones in thousands with one decimal. The rate is
    // rounded, so 29.6 reads 30.
    const Case cases[] = {{58.0, 12400, "FPS: 58  \u00B7  12.4k tri"},
                          {60.0, 999, "FPS: 60  \u00B7  999 tri"},
                          {29.6, 1000, "FPS: 30  \u00B7  1.0k tri"},
                          {7.2, 0, "FPS: 7  \u00B7  0 tri"}};
    for (const Case& c : cases)
        EXPECT_EQ(VtkWidget::fpsTextFor(c.fps, c.triangles), QString::fromUtf8(c.text));
}
