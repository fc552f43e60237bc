/*
 * Drives spin boxes with synthetic mouse drags and unit switches and checks the value, text or
 * validation state that results. The scrubbing fixture sends press, move and release events to a
 * box that has a SpinScrubber attached; delivery is synchronous, so the value can be read straight
 * after a drag. The length fixture holds one LengthSpinBox that stores millimetres while it shows
 * millimetres or inches. The unit is an application setting that outlasts a test, so that fixture
 * sets it before and after each one.
 */
#include "ui/components/LengthSpinBox.h"
#include "ui/components/SpinScrubber.h"

#include "scene/MeasurementUnits.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Stores the unit before notifying: the notification carries no unit, so a box that reacts to it
// has to find the new one in the settings.
void setUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

// ---- scrubbing ---------------------------------------------------------------------------

class SpinScrubberTest : public ::testing::Test {
protected:
    void send(QAbstractSpinBox* box, QEvent::Type type, int x, int y, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The inner line edit is the widget that mouse input over the text reaches, so the event
        // goes there and not to the box.
        QLineEdit* edit = box->findChild<QLineEdit*>();
        const QPointF global(x, y);
        // Qt names no causing button for a move; the buttons still held travel separately in
        // `buttons`.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, edit->mapFromGlobal(global), global, button, buttons, modifiers);
        QApplication::sendEvent(edit, &event);
    }
    /// Press at x = 100, move 4 px to start the drag, then move by `dx` from there.
    void drag(QAbstractSpinBox* box, int dx, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The move to 104 only starts the drag and distance counts from there, so dx = 6 ends at x
        // = 110 and makes one step.
        send(box, QEvent::MouseButtonPress, 100, 50, Qt::LeftButton);
        send(box, QEvent::MouseMove, 104, 50, Qt::LeftButton, modifiers);
        send(box, QEvent::MouseMove, 104 + dx, 50, Qt::LeftButton, modifiers);
        send(box, QEvent::MouseButtonRelease, 104 + dx, 50, Qt::NoButton);
    }
};

TEST_F(SpinScrubberTest, StepsFollowDistanceAndModifiers)
{
    struct Case {
        int dx;
        Qt::KeyboardModifiers modifiers;
        double doubleResult; // start 10, step 0.5, 2 decimals
        int intResult;       // start 10, step 3
    };
    // Six pixels make one step and a partial step is dropped towards zero: -13 gives two steps
    // back, 10 - 2 * 0.5 = 9 and 10 - 2 * 3 = 4. With Ctrl, 12 px gives 10 + 2 * 5 = 20 and 10 + 2
    // * 30 = 70. With Shift the integer step of 0.3 rounds to 0 and is raised to 1, hence 12.
    const Case cases[] = {
        {5, Qt::NoModifier, 10.0, 10},                               // below one step
        {6, Qt::NoModifier, 10.5, 13},                               // one step
        {-13, Qt::NoModifier, 9.0, 4},                               // back past the start
        {12, Qt::ControlModifier, 20.0, 70},                         // ten times as fast
        {12, Qt::ShiftModifier, 10.1, 12},                           // a tenth: 0.05, int round(0.3) -> 1
        {12, Qt::ControlModifier | Qt::ShiftModifier, 20.0, 70},     // Ctrl wins
    };
    for (const Case& c : cases) {
        QDoubleSpinBox d;
        d.setRange(-100, 100);
        d.setDecimals(2);
        d.setSingleStep(0.5);
        d.setValue(10);
        QSpinBox i;
        i.setRange(-100, 100);
        i.setSingleStep(3);
        i.setValue(10);
        SpinScrubber::attach(&d, {});
        SpinScrubber::attach(&i, {});
        drag(&d, c.dx, c.modifiers);
        drag(&i, c.dx, c.modifiers);
        EXPECT_DOUBLE_EQ(d.value(), c.doubleResult) << c.dx << " " << c.modifiers;
        EXPECT_EQ(i.value(), c.intResult) << c.dx << " " << c.modifiers;
    }
}

// The Shift step is held at 0.1, the smallest change one decimal can show: 5 + 2 * 0.1 = 5.2. Two
// steps of 0.01 would be rounded away.
TEST_F(SpinScrubberTest, ShiftNeverStepsBelowTheLastDecimal)
{
    QDoubleSpinBox d;
    d.setDecimals(1);
    d.setSingleStep(0.1); // a tenth would be 0.01, below one unit of the last decimal
    d.setValue(5);
    SpinScrubber::attach(&d, {});
    drag(&d, 12, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(d.value(), 5.2);
}

TEST_F(SpinScrubberTest, VerticalMovesDisabledAndReadOnlyBoxesNeverScrub)
{
    QSpinBox box;
    box.setRange(0, 100);
    box.setValue(50);
    SpinScrubber::attach(&box, {});
    send(&box, QEvent::MouseButtonPress, 100, 50, Qt::LeftButton);
    send(&box, QEvent::MouseMove, 106, 60, Qt::LeftButton); // mostly vertical
    send(&box, QEvent::MouseMove, 103, 80, Qt::LeftButton);
    send(&box, QEvent::MouseButtonRelease, 103, 80, Qt::NoButton);
    EXPECT_EQ(box.value(), 50);

    // Sixty pixels would make ten steps and end at 60, inside the range, so clamping cannot hide a
    // box that scrubs when it must not.
    box.setReadOnly(true);
    drag(&box, 60);
    EXPECT_EQ(box.value(), 50);
    box.setReadOnly(false);
    box.setEnabled(false);
    drag(&box, 60);
    EXPECT_EQ(box.value(), 50);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SpinScrubberTest, AttachAllMarksEachBoxOnceAndAppendsTheHint)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* a = new QSpinBox;
    auto* b = new QDoubleSpinBox;
    a->setToolTip(QStringLiteral("Width"));
    layout->addWidget(a);
    layout->addWidget(b);
    SpinScrubber::attachAll(&root, QStringLiteral("Drag"));
    // The second pass must change nothing; a hint appended again would give "Width", "Drag",
    // "Drag".
    SpinScrubber::attachAll(&root, QStringLiteral("Drag"));
    EXPECT_EQ(a->toolTip(), QStringLiteral("Width\nDrag"));
    EXPECT_EQ(b->toolTip(), QStringLiteral("Drag"));
    EXPECT_TRUE(a->property("spinScrubber").toBool());
    EXPECT_EQ(a->findChildren<SpinScrubber*>().size(), 1);
    SpinScrubber::attach(nullptr, QStringLiteral("x")); // harmless
}

// ---- length fields -----------------------------------------------------------------------

class LengthSpinBoxTest : public ::testing::Test {
protected:
    // The box is a member, built before SetUp runs and perhaps under another unit, so setUnit
    // brings it to millimetres first. Range and value are in millimetres; 25.4 is exactly one
    // inch.
    void SetUp() override
    {
        setUnit("mm");
        box.setRange(0, 500);
        box.setValue(25.4);
    }
    void TearDown() override { setUnit("mm"); }
    QValidator::State check(const QString& input) const
    {
        QString text = input;
        int pos = 0;
        return box.validate(text, pos);
    }
    LengthSpinBox box;
};

TEST_F(LengthSpinBoxTest, ShowsAndParsesInTheChosenUnit)
{
    EXPECT_EQ(box.text(), QStringLiteral("25.40 mm"));
    setUnit("in");
    EXPECT_EQ(box.text(), QStringLiteral("1.000 in"));
    EXPECT_DOUBLE_EQ(box.value(), 25.4) << "a unit switch never changes the stored millimetres";
    // Typed text is read in the shown unit and returned in millimetres: 2 * 25.4 = 50.8.
    EXPECT_DOUBLE_EQ(box.valueFromText(QStringLiteral("2 in")), 50.8);
    EXPECT_DOUBLE_EQ(box.valueFromText(QStringLiteral("junk")), 25.4) << "an unparsable text keeps the value";

    box.setLocale(QLocale(QLocale::German));
    setUnit("mm");
    EXPECT_EQ(box.text(), QStringLiteral("25,40 mm"));
    EXPECT_DOUBLE_EQ(box.valueFromText(QStringLiteral("25,4")), 25.4);
    EXPECT_DOUBLE_EQ(box.valueFromText(QStringLiteral("25.4 mm")), 25.4);
}

TEST_F(LengthSpinBoxTest, ValidatesAsTyped)
{
    struct Case {
        const char* unit;
        const char* text;
        QValidator::State state;
    };
    // Half of the last shown decimal is 0.005 mm, which admits 500.004 but not 500.006. In inches
    // the maximum is 19.68504, so 19.685 fits, while 19.7 is 500.38 mm.
    const Case cases[] = {
        {"mm", "", QValidator::Intermediate},
        {"mm", "-", QValidator::Intermediate},
        {"mm", "-.", QValidator::Intermediate},
        {"mm", "1.2.3", QValidator::Invalid},
        {"mm", "1-2", QValidator::Invalid},
        {"mm", "12a", QValidator::Invalid},
        {"mm", "-5", QValidator::Invalid}, // minimum is not negative
        {"mm", "12,5 mm", QValidator::Acceptable},
        {"mm", "500.004", QValidator::Acceptable},  // within half a unit of the last shown decimal
        {"mm", "500.006", QValidator::Intermediate}, // outside: never Invalid, clamped when editing ends
        {"in", "1", QValidator::Acceptable},
        {"in", "19.685", QValidator::Acceptable},   // 500 mm shown with 3 decimals
        {"in", "19.7", QValidator::Intermediate},
    };
    for (const Case& c : cases) {
        setUnit(c.unit);
        EXPECT_EQ(check(QString::fromLatin1(c.text)), c.state) << c.unit << " '" << c.text << "'";
    }
    // The last case left inches chosen, where -5 would mean -127 mm and still lie below the new
    // minimum.
    setUnit("mm");
    box.setMinimum(-10);
    EXPECT_EQ(check(QStringLiteral("-5")), QValidator::Acceptable);
}

TEST_F(LengthSpinBoxTest, StepsAndDecimalsFollowTheUnit)
{
    struct Case {
        double mmStep;
        double inchStepMm;
    };
    // singleStep() is in millimetres for both units. The inch steps are round in inches: 1.27 mm
    // is 0.05 in, 0.508 mm is 0.02 in and 6.35 mm is 0.25 in.
    for (const Case& c : {Case {1.0, 1.27}, Case {0.5, 0.508}, Case {5.0, 6.35}}) {
        setUnit("mm");
        box.setMmSingleStep(c.mmStep);
        EXPECT_DOUBLE_EQ(box.singleStep(), c.mmStep);
        setUnit("in");
        EXPECT_NEAR(box.singleStep(), c.inchStepMm, 1e-9) << c.mmStep;
    }
    setUnit("mm");
    // Steps of zero or less are ignored, so the 5.0 of the last loop case remains, while negative
    // decimals are clamped to 0. decimals() stays at 6 because it is the precision of the stored
    // value, not of the text.
    box.setMmSingleStep(0);
    box.setMmSingleStep(-2);
    EXPECT_DOUBLE_EQ(box.mmSingleStepValue(), 5.0);
    box.setMmDecimals(-3);
    EXPECT_EQ(box.mmDecimalsValue(), 0);
    EXPECT_EQ(box.decimals(), 6);
}

TEST_F(LengthSpinBoxTest, CallerDecimalsAndStepAreTakenOverWhenShown)
{
    // These are the ordinary spin box setters; showing the box turns their values into its
    // millimetre settings and puts decimals() back to 6.
    box.setDecimals(1);
    box.setSingleStep(2.0);
    box.show();
    EXPECT_EQ(box.mmDecimalsValue(), 1);
    EXPECT_EQ(box.decimals(), 6);
    EXPECT_DOUBLE_EQ(box.mmSingleStepValue(), 2.0);
    setUnit("in");
    EXPECT_EQ(box.text(), QStringLiteral("1.00 in")) << "one millimetre decimal gives two inch decimals";
}

TEST_F(LengthSpinBoxTest, TurningUnitAwarenessOffAndOnForgetsTheCallerStep)
{
    box.setMmSingleStep(1.0);
    // While unit awareness is off, decimals() is the shown count and the caller's step and suffix
    // apply. Turning it on again drops 7.0 and the percent sign.
    box.setUnitAware(false);
    EXPECT_EQ(box.decimals(), 2);
    box.setSingleStep(7.0);
    box.setSuffix(QStringLiteral(" %"));
    EXPECT_EQ(box.text(), QStringLiteral("25.40 %"));
    box.setUnitAware(true);
    EXPECT_DOUBLE_EQ(box.singleStep(), 1.0);
    EXPECT_EQ(box.text(), QStringLiteral("25.40 mm"));
}

TEST_F(LengthSpinBoxTest, RangeToolTipUsesTheShownUnit)
{
    // The limits are converted for display: 2 / 25.4 = 0.0787 and 30 / 25.4 = 1.1811, each rounded
    // to three decimals.
    box.setRange(2, 30);
    box.setRangeToolTipKey("strap_slot_length_tooltip_fmt");
    setUnit("mm");
    EXPECT_TRUE(box.toolTip().contains(QStringLiteral("2.00"))) << box.toolTip().toStdString();
    EXPECT_TRUE(box.toolTip().contains(QStringLiteral("30.00")));
    setUnit("in");
    EXPECT_TRUE(box.toolTip().contains(QStringLiteral("0.079 - 1.181 in"))) << box.toolTip().toStdString();
}

} // namespace
