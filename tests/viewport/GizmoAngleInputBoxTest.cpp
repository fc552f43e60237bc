/*
 * Checks the small input box that shows a gizmo's angle and lets the user type a new one. A fake
 * target, made active through the shared registry, supplies axes, values and an anchor and logs
 * the calls it receives. Focusing the field begins an edit, typing leads to a delayed preview, and
 * the edit then ends as a commit or a cancel. Most expectations therefore compare the ordered call
 * log with the text the box shows.
 */
#include "viewport/GizmoAngleInputBox.h"

#include "support/TestUtils.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/IGizmoAngleTarget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <string>
#include <vector>

namespace {

/// A gizmo with three axes that records every call the box makes.
class FakeTarget : public IGizmoAngleTarget {
public:
    // An empty list stands for a gizmo that offers no axes, which makes the box hide.
    std::vector<GizmoAxisInfo> gizmoAxes() override
    {
        if (!shown)
            return {};
        return {{0, "X", values[0], -360, 360, {0.95, 0.28, 0.28}},
                {1, "Y", values[1], -360, 360, {0.30, 0.85, 0.35}},
                {2, "Z", values[2], -360, 360, {0.30, 0.50, 0.98}}};
    }
    int activeAxis() override { return active; }
    // The anchor is in display coordinates with y counted upwards, so the box has to flip it into
    // Qt's downward y. The return value tells whether there is an anchor at all.
    bool angleInputAnchor(int& x, int& y) override
    {
        x = anchorX;
        y = anchorY;
        return hasAnchor;
    }
    void beginAngleInput(int axis) override { calls.push_back("begin " + std::to_string(axis)); }
    // Storing the value makes the fake behave like a real gizmo: the next gizmoAxes() call reports
    // what the box just set. QString::number drops trailing zeros, hence log entries such as "set
    // 1 360".
    void setAngle(int axis, double degrees) override
    {
        values[axis] = degrees;
        calls.push_back("set " + std::to_string(axis) + " " + QString::number(degrees).toStdString());
    }
    // The fake restores nothing on cancel, so going back to the old angle must show up as a
    // setAngle call from the box.
    void endAngleInput(int axis, bool commit) override
    {
        calls.push_back("end " + std::to_string(axis) + (commit ? " commit" : " cancel"));
    }

    bool shown = true;
    int active = 1;
    double values[3] = {10, 20, 30};
    int anchorX = 200, anchorY = 150;
    bool hasAnchor = true;
    std::vector<std::string> calls;
};

/// A box in a shown 400 x 300 host serving the fake target.
class AngleBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        host.resize(400, 300);
        host.show();
        // Keyboard focus needs an active window, and the edit tests rely on focus to start and end
        // an edit.
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        GizmoAngleTargetRegistry::instance().setActive(&target);
        ASSERT_FALSE(box->isHidden());
    }
    // The registry is shared beyond this fixture, so it must let go of the target before the
    // target is destroyed.
    void TearDown() override { GizmoAngleTargetRegistry::instance().clearIfActive(&target); }

    void type(const QString& text)
    {
        box->edit()->setFocus();
        ASSERT_TRUE(box->editing());
        // Selecting the text makes the typed keys replace the angle on display instead of adding
        // to it.
        box->edit()->selectAll();
        QTest::keyClicks(box->edit(), text);
    }
    // Previews arrive with a delay after typing; this wait has to stay longer than that delay.
    void waitPreview() { QTest::qWait(120); }

    FakeTarget target;
    QWidget host;
    // The host owns the box as its child and deletes it. The target is declared before the host,
    // so it outlives both.
    GizmoAngleInputBox* box = new GizmoAngleInputBox(&host);
};

} // namespace

// A comma counts as decimal point and surrounding blanks are ignored. Finite numbers are clamped
// to the range, so 400 gives 360, but "inf" and "nan" are rejected rather than clamped.
TEST(GizmoAngleInputBoxParse, ReadsCommasClampsAndRejects)
{
    struct Case {
        const char* text;
        bool parses;
        double value;
    };
    const Case cases[] = {
        {"45,5", true, 45.5}, {" 12.25 ", true, 12.25}, {"400", true, 360.0}, {"-720", true, -360.0},
        {"-", false, 0},      {"", false, 0},           {".", false, 0},      {"abc", false, 0},
        {"inf", false, 0},    {"nan", false, 0},
    };
    for (const Case& c : cases) {
        const auto value = GizmoAngleInputBox::parseAngle(QString::fromUtf8(c.text), -360, 360);
        EXPECT_EQ(value.has_value(), c.parses) << c.text;
        // EXPECT_EQ does not stop the test, so the optional is checked again before it is
        // dereferenced.
        if (c.parses && value) {
            EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
        }
    }
}

TEST(GizmoAngleInputBoxColour, AxisColoursAreDarkenedOnLightBackgrounds)
{
    const double red[3] = {0.95, 0.28, 0.28};
    // The second argument says whether the background is dark. On a light one the components
    // shrink to about 0.62 of their value: 0.95 x 255 = 242 (f2) becomes 150 (96).
    EXPECT_EQ(GizmoAngleInputBox::axisColorName(red, false), QStringLiteral("#962c2c"));
    EXPECT_EQ(GizmoAngleInputBox::axisColorName(red, true), QStringLiteral("#f24747"));
    // Components are limited to 0..1 before conversion: 2.0 gives ff, -1.0 gives 00 and 0.5 gives
    // 80.
    const double outOfRange[3] = {2.0, -1.0, 0.5};
    EXPECT_EQ(GizmoAngleInputBox::axisColorName(outOfRange, true), QStringLiteral("#ff0080"));
}

TEST_F(AngleBoxTest, FollowsTheActiveAxisAndSitsAboveTheAnchor)
{
    EXPECT_EQ(box->axis(), 1);
    EXPECT_EQ(box->axisLabel()->text(), QStringLiteral("Y"));
    EXPECT_EQ(box->edit()->text(), QStringLiteral("20.00"));
    // Display y 150 of 300 is Qt y 149; the lower edge sits 17 px above it.
    EXPECT_EQ(box->geometry().bottom() + 1, 300 - 1 - 150 - 17);
    EXPECT_EQ(box->x(), 200 - box->width() / 2);

    target.active = -1; // keeps the axis shown before while it is listed
    box->refresh();
    EXPECT_EQ(box->axis(), 1);
    target.active = 0;
    target.values[0] = -5.5;
    box->refresh();
    EXPECT_EQ(box->axisLabel()->text(), QStringLiteral("X"));
    EXPECT_EQ(box->edit()->text(), QStringLiteral("-5.50"));

    // A missing anchor and an empty axis list both hide the box; the empty list also resets the
    // axis to -1.
    target.hasAnchor = false;
    box->refresh();
    EXPECT_TRUE(box->isHidden());
    target.hasAnchor = true;
    target.shown = false;
    box->refresh();
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(box->axis(), -1);
}

TEST_F(AngleBoxTest, PlacementKeepsEightPixelsFromTheEdges)
{
    struct Case {
        int anchorX, anchorY, hostW, hostH;
        bool left, top; ///< expect the box pinned to the left / top edge
    };
    // In the first case the lower edge would land at 300 - 1 - 295 - 17 = -13, above the host, so
    // the box is pushed down to y 8. In the third the box cannot keep both side margins, and the
    // left one wins.
    const Case cases[] = {
        {200, 295, 400, 300, false, true}, // anchor near the top
        {3, 150, 400, 300, true, false},   // anchor near the left edge
        {50, 150, 60, 300, true, false},   // host narrower than the box plus 17 px
    };
    for (const Case& c : cases) {
        host.resize(c.hostW, c.hostH);
        target.anchorX = c.anchorX;
        target.anchorY = c.anchorY;
        box->refresh();
        if (c.left) {
            EXPECT_EQ(box->x(), 8) << c.anchorX;
        }
        if (c.top) {
            EXPECT_EQ(box->y(), 8) << c.anchorY;
        }
    }
}

TEST_F(AngleBoxTest, TypingPreviewsAndReturnCommitsOnce)
{
    type(QStringLiteral("45,5"));
    waitPreview();
    EXPECT_DOUBLE_EQ(target.values[1], 45.5);
    QTest::keyClick(box->edit(), Qt::Key_Return);
    EXPECT_FALSE(box->edit()->hasFocus());
    EXPECT_FALSE(box->editing());
    // The four quick keystrokes lead to a single preview, the first "set". Return sets the angle
    // again before ending the edit, so a commit does not depend on a preview having run.
    const std::vector<std::string> expected{"begin 1", "set 1 45.5", "set 1 45.5", "end 1 commit"};
    EXPECT_EQ(target.calls, expected); // the focus loss after Return commits nothing more
    EXPECT_EQ(box->edit()->text(), QStringLiteral("45.50"));
}

TEST_F(AngleBoxTest, ValuesBeyondTheRangeArePreviewedAndCommittedClamped)
{
    type(QStringLiteral("400"));
    waitPreview();
    EXPECT_DOUBLE_EQ(target.values[1], 360.0);
    // QLineEdit emits returnPressed only for input its validator accepts, so that signal alone
    // would not be enough to commit such text.
    QTest::keyClick(box->edit(), Qt::Key_Return); // also when the validator calls the text intermediate
    const std::vector<std::string> expected{"begin 1", "set 1 360", "set 1 360", "end 1 commit"};
    EXPECT_EQ(target.calls, expected);
    EXPECT_EQ(box->edit()->text(), QStringLiteral("360.00"));

    type(QStringLiteral("-700"));
    box->edit()->clearFocus(); // focus out commits as well, without waiting for the preview
    EXPECT_DOUBLE_EQ(target.values[1], -360.0);
    EXPECT_EQ(target.calls.back(), "end 1 commit");
}

TEST_F(AngleBoxTest, UnparsableTextIsNotPreviewedAndCommitsTheStartAngle)
{
    type(QStringLiteral("-"));
    waitPreview();
    EXPECT_EQ(target.calls, std::vector<std::string>{"begin 1"});
    box->edit()->clearFocus(); // focus out commits
    // With nothing to parse, the commit falls back to 20, the angle held when the edit began.
    const std::vector<std::string> expected{"begin 1", "set 1 20", "end 1 commit"};
    EXPECT_EQ(target.calls, expected);
}

TEST_F(AngleBoxTest, EscapeRestoresTheStartAngleWithoutRecording)
{
    type(QStringLiteral("90"));
    waitPreview();
    QTest::keyClick(box->edit(), Qt::Key_Escape);
    // The preview has already moved the target to 90, so the box must remember 20 itself. Escape
    // also drops the focus, and that loss must not add a commit after the cancel.
    const std::vector<std::string> expected{"begin 1", "set 1 90", "set 1 20", "end 1 cancel"};
    EXPECT_EQ(target.calls, expected);
    EXPECT_EQ(box->edit()->text(), QStringLiteral("20.00"));
    EXPECT_FALSE(box->edit()->hasFocus());
}

TEST_F(AngleBoxTest, ANewTargetAbandonsTypingWithoutCallingTheOldOne)
{
    type(QStringLiteral("77"));
    FakeTarget other;
    other.active = 2;
    GizmoAngleTargetRegistry::instance().setActive(&other);
    // The old target gets neither a "set" nor an "end"; the typed 77 is simply dropped.
    EXPECT_EQ(target.calls, std::vector<std::string>{"begin 1"});
    EXPECT_FALSE(box->editing());
    EXPECT_EQ(box->target(), &other);
    EXPECT_EQ(box->axis(), 2);
    EXPECT_TRUE(other.calls.empty());
    // The second target is local to this test and has to leave the registry before it goes out of
    // scope.
    GizmoAngleTargetRegistry::instance().clearIfActive(&other);
    EXPECT_TRUE(box->isHidden());
}

TEST_F(AngleBoxTest, FollowsTheTargetOnItsOwnOnlyWhileThereIsOne)
{
    target.values[1] = 42.0;
    // No refresh() is called here: the box must pick up the changed value by itself while events
    // are processed.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return box->edit()->text() == QStringLiteral("42.00"); }, 2000));
    GizmoAngleTargetRegistry::instance().clearIfActive(&target);
    const auto timers = box->findChildren<QTimer*>();
    EXPECT_TRUE(std::none_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); }));
}

TEST_F(AngleBoxTest, DarkModeRestylesTheCaption)
{
    // The X axis has the same red as the colour test above, so the same two names are expected
    // here.
    target.active = 0;
    box->setDarkMode(false);
    box->refresh();
    EXPECT_TRUE(box->axisLabel()->styleSheet().contains(QStringLiteral("#962c2c")));
    EXPECT_TRUE(box->edit()->styleSheet().contains(QStringLiteral("#f8fafc")));
    box->setDarkMode(true);
    box->refresh();
    EXPECT_TRUE(box->axisLabel()->styleSheet().contains(QStringLiteral("#f24747")));
    EXPECT_TRUE(box->edit()->styleSheet().contains(QStringLiteral("#0f172a")));
}
