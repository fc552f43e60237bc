// The application-wide wheel guard: a value control the pointer passes over
// keeps its value and the panel scrolls; the focused control takes the wheel.

#include "ui/components/WheelFocusGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// A tall panel in a short scroll area, as the tool panels sit in their side column.
class WheelFocusGuardTest : public ::testing::Test {
protected:
    // May run several times in one process, once per test, so install() is also called again after
    // an earlier test has installed the guard.
    void SetUp() override
    {
        WheelFocusGuard::install();
        area = std::make_unique<QScrollArea>();
        area->resize(240, 200);
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        spin = new QDoubleSpinBox;
        spin->setRange(0.0, 10.0);
        spin->setSingleStep(1.0);
        spin->setValue(1.2);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        layout->addWidget(spin);
        layout->addWidget(combo);
        layout->addWidget(slider);
        // Makes the panel over 1200 px tall in a 200 px area, so each of the three notches sent by
        // a test still has room to scroll.
        layout->addSpacing(1200);
        area->setWidget(panel);
        area->show();
        // hasFocus() is true only in the active window, so the focus tests depend on this
        // activation and on the wait below.
        QApplication::setActiveWindow(area.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    }
    /// One notch down over `target`.
    static void wheel(QWidget* target)
    {
        // Sent straight to the control's centre; sendEvent() still passes through
        // application-level event filters. One notch is 120 units, and a negative y turns down.
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // Owns the panel and through it the three controls; the raw pointers below are valid only as
    // long as the area lives.
    std::unique_ptr<QScrollArea> area;
    QDoubleSpinBox* spin = nullptr;
    QComboBox* combo = nullptr;
    QSlider* slider = nullptr;
};

TEST_F(WheelFocusGuardTest, UnfocusedControlsKeepTheirValueAndThePanelScrolls)
{
    // Puts the focus on the area itself, so none of the three controls can hold it.
    area->setFocus();
    QScrollBar* bar = area->verticalScrollBar();
    for (QWidget* control :
        {static_cast<QWidget*>(spin), static_cast<QWidget*>(combo), static_cast<QWidget*>(slider)}) {
        // Read again for each control, because the notch before has already scrolled the panel.
        const int before = bar->value();
        wheel(control);
        EXPECT_GT(bar->value(), before) << control->metaObject()->className();
    }
    EXPECT_DOUBLE_EQ(spin->value(), 1.2);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(slider->value(), 50);
    // StrongFocus still allows focus by Tab and click; unlike WheelFocus it leaves out the wheel.
    for (QWidget* control : {static_cast<QWidget*>(spin), static_cast<QWidget*>(combo)})
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus) << "the wheel gives them no focus";
}

TEST_F(WheelFocusGuardTest, TheFocusedControlTakesTheWheel)
{
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    const int scrolled = area->verticalScrollBar()->value();
    wheel(spin);
    // One step of 1.0 down from 1.2.
    EXPECT_DOUBLE_EQ(spin->value(), 0.2);
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);

    slider->setFocus();
    wheel(slider);
    EXPECT_NE(slider->value(), 50);
}

} // namespace
