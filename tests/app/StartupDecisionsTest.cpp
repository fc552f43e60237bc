/*
 * Feeds plain values to the startup decision functions and compares what they return, without
 * opening a window or starting an engine. Most tests walk a table of cases, one row per rule or
 * edge of a rule, so a new rule usually means a new row. The tests share no state and can run in
 * any order.
 */
#include "app/StartupDecisions.h"

#include <gtest/gtest.h>

#include <QFont>

using namespace application::startup;

TEST(StartupDecisions, WaylandDetection)
{
    struct Case {
        const char* platform;
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    };
    // Rows run from the strongest input to the weakest: a non-blank platform settles the answer
    // alone, so "xcb" gives false even with a Wayland display and session. Only when it is blank
    // after trimming can the display or the session type give true.
    const Case cases[] = {
        {" Wayland-EGL ", "", "", true},       // trimmed, case-insensitive prefix
        {"wayland", "", "x11", true},
        {"xcb", "wayland-0", "wayland", false}, // the platform variable decides when set
        {"offscreen", "", "", false},
        {"  ", "wayland-0", "", true},         // blank platform: the display decides
        {"", "", " WAYLAND ", true},
        {"", "", "x11", false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        // The inputs are streamed because every row fails at the same source line; the quotes make
        // blank strings visible.
        EXPECT_EQ(isWaylandSession(c.platform, c.waylandDisplay, c.sessionType), c.wayland)
            << "platform '" << c.platform << "' display '" << c.waylandDisplay << "' session '"
            << c.sessionType << "'";
    }
}

TEST(StartupDecisions, SurfaceFormatFollowsTheSession)
{
    // Only the swap interval depends on the session: 0 on Wayland, 1 elsewhere. The other values
    // must hold in both passes.
    for (const bool wayland : {true, false}) {
        const QSurfaceFormat format = defaultSurfaceFormat(wayland);
        EXPECT_EQ(format.swapInterval(), wayland ? 0 : 1);
        EXPECT_EQ(format.swapBehavior(), QSurfaceFormat::DoubleBuffer);
        EXPECT_EQ(format.depthBufferSize(), 24);
        EXPECT_EQ(format.stencilBufferSize(), 8);
        EXPECT_FALSE(format.stereo());
    }
}

TEST(StartupDecisions, SceneGraphChoice)
{
    struct Case {
        const char* variable;
        bool forceSetting;
        bool software;
    };
    // The variable must match as a whole word, so "soft" is refused. The setting can only add
    // software rendering: when true, it wins even over "opengl".
    const Case cases[] = {
        {" Software ", false, true}, {"SOFTWARE", false, true}, {"opengl", false, false},
        {"soft", false, false},      {"", false, false},        {"", true, true},
        {"opengl", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(useSoftwareSceneGraph(c.variable, c.forceSetting), c.software) << c.variable << c.forceSetting;
}

TEST(StartupDecisions, RenderLoopIsSetOnlyWhenUnset)
{
    EXPECT_EQ(renderLoopToSet(""), "basic");
    EXPECT_EQ(renderLoopToSet(QString()), "basic");
    // QString() means nothing is to be set, so a render loop already chosen is kept. A null
    // QString compares equal to an empty one, so this accepts either.
    EXPECT_EQ(renderLoopToSet("threaded"), QString());
}

TEST(StartupDecisions, InterfaceScale)
{
    struct Case {
        const char* preset;
        // A QVariant lets the rows cover a missing value, a number and text: "115" converts to
        // 115, while "abc" falls back to 100.
        QVariant stored;
        int applied;
        const char* factor; // empty: QT_SCALE_FACTOR left alone
    };
    // The factor is the percentage divided by 100 with two decimals, so 90 gives "0.90". Both
    // limits, 90 and 130, are accepted.
    const Case cases[] = {
        {"", QVariant(), 100, ""},       // no setting: default 100 sets nothing
        {"", QVariant(100), 100, ""},
        {"", QVariant(90), 90, "0.90"},
        {"", QVariant(110), 110, "1.10"},
        {"", QVariant(130), 130, "1.30"},
        {"", QVariant(85), 100, ""},     // outside 90..130 is ignored
        {"", QVariant(131), 100, ""},
        {"", QVariant("abc"), 100, ""},
        {"", QVariant("115"), 115, "1.15"},
        {"1.5", QVariant(120), 100, ""}, // a preset factor wins; reported scale 100
    };
    for (const Case& c : cases) {
        const ScaleDecision d = decideInterfaceScale(c.preset, c.stored);
        EXPECT_EQ(d.appliedPercent, c.applied) << c.preset << " " << c.stored.toString().toStdString();
        EXPECT_EQ(d.scaleFactorToSet, QString::fromLatin1(c.factor)) << c.stored.toString().toStdString();
    }
}

TEST(StartupDecisions, FontFollowsScaleChanges)
{
    QFont pointFont;
    pointFont.setPointSizeF(11.0);
    // The font already carries the old scale, so only the ratio of new to old applies: 11 points
    // going from 110 to 120 percent become 12.
    EXPECT_DOUBLE_EQ(rescaledApplicationFont(pointFont, 110, 120).pointSizeF(), 11.0 * 120.0 / 110.0);
    EXPECT_DOUBLE_EQ(rescaledApplicationFont(pointFont, 110, 110).pointSizeF(), 11.0);

    // A QFont is sized in points or in pixels, and the unused unit reads as -1, so pixel fonts
    // need their own path.
    QFont pixelFont;
    pixelFont.setPixelSize(14);
    EXPECT_EQ(rescaledApplicationFont(pixelFont, 100, 130).pixelSize(), 18); // 18.2 rounded
    QFont tinyFont;
    tinyFont.setPixelSize(1);
    EXPECT_EQ(rescaledApplicationFont(tinyFont, 100, 90).pixelSize(), 1); // never below 1
}

TEST(StartupDecisions, BundlePathOnlyInsideABundle)
{
    EXPECT_EQ(bundlePathFromApplicationDir("/Users/ana/Downloads/Ortivex.app/Contents/MacOS"),
              "/Users/ana/Downloads/Ortivex.app");
    EXPECT_EQ(bundlePathFromApplicationDir("/opt/ortivex/bin"), QString());
    EXPECT_EQ(bundlePathFromApplicationDir("/x/Ortivex.app/contents/macos"), QString()); // case-sensitive
}

// As root the web engine must start without its sandbox, or the first printed report ends
// the program; a sandbox already turned off by the user is left as it is.
TEST(StartupDecisions, WebEngineSandboxGoesOffOnlyForRoot)
{
    struct Case {
        bool root;
        const char* disableVariable;
        const char* chromiumFlags;
        bool turnOff;
    };
    // A disable variable of "0" does not count as turned off. Flags are compared whole, so
    // "--no-sandboxes" is not mistaken for "--no-sandbox".
    const Case cases[] = {
        {true, "", "", true},
        {true, "0", "--disable-gpu", true},
        {true, "1", "", false},
        {true, "", "--disable-gpu --no-sandbox", false},
        {true, "", "--no-sandboxes", true},
        {false, "", "", false},
        {false, "0", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(needsWebEngineSandboxOff(c.root, c.disableVariable, c.chromiumFlags), c.turnOff)
            << c.root << " '" << c.disableVariable << "' '" << c.chromiumFlags << "'";
}
