/*
 * Exercises the process-wide presenter, using the number of renders each window received as
 * evidence. Throttled calls are dropped inside the minimum interval, while a fast phase also takes
 * the renderer's custom pass out until endFast puts it back. The presenter's state outlives a
 * test, so the fixture ends any phase and restarts the throttle before each one.
 */
#include "viewport/InteractionPresent.h"

#include "viewport/CountingRenderWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <vtkNew.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderer.h>

using ortivex::InteractionPresent;
using testsupport::CountingRenderWindow;

namespace {

/// Starts every test with no fast phase and no previous throttled frame.
class InteractionPresentTest : public testing::Test {
protected:
    void SetUp() override
    {
        present.endFast(nullptr, nullptr);
        // The reset renders into scratch, so window still starts with a count of zero and its
        // first throttled frame is let through.
        present.presentNow(scratch);
    }
    void TearDown() override { present.endFast(nullptr, nullptr); }

    InteractionPresent& present = InteractionPresent::instance();
    vtkNew<CountingRenderWindow> scratch;
    vtkNew<CountingRenderWindow> window;
};

} // namespace

TEST(InteractionPresentEnvironment, ParsesTheMinimumInterval)
{
    struct Case {
        const char* value; // nullptr: unset
        int expected;
    };
    // Leading blanks are skipped and text after the digits is ignored, so "20abc" gives 20. Values
    // outside 1..9999, or without digits, fall back to 16.
    const Case cases[] = {{nullptr, 16}, {"", 16},    {"0", 16},     {"-5", 16},     {"10000", 16},
                          {"abc", 16},   {"20abc", 20}, {"  7", 7},  {"9999", 9999}, {"1", 1}};
    for (const Case& c : cases) {
        if (c.value)
            ::setenv("ORTIVEX_INTERACT_MIN_MS", c.value, 1);
        else
            ::unsetenv("ORTIVEX_INTERACT_MIN_MS");
        EXPECT_EQ(InteractionPresent::envMinMs(), c.expected) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("ORTIVEX_INTERACT_MIN_MS");
}

TEST_F(InteractionPresentTest, ThrottlesFramesWithinTheInterval)
{
    ASSERT_GE(InteractionPresent::minIntervalMs(), 1);
    EXPECT_TRUE(present.presentThrottled(window));
    EXPECT_FALSE(present.presentThrottled(window)); // immediately after: dropped
    EXPECT_EQ(window->renders, 1);

    present.presentNow(window); // renders and restarts the throttle
    EXPECT_TRUE(present.presentThrottled(window));
    // One throttled frame, one from presentNow and one after the restart make 3; the dropped call
    // adds none.
    EXPECT_EQ(window->renders, 3);

    EXPECT_FALSE(present.presentThrottled(nullptr));
    EXPECT_FALSE(present.presentFast(nullptr, nullptr));
    EXPECT_FALSE(present.isFast()); // a null window starts no fast phase
}

TEST_F(InteractionPresentTest, FastPhaseTakesThePassOutAndPutsItBack)
{
    vtkNew<vtkRenderer> first;
    vtkNew<vtkRenderer> second;
    vtkNew<vtkRenderStepsPass> pass;
    vtkNew<vtkRenderStepsPass> otherPass;
    first->SetPass(pass);
    second->SetPass(otherPass);

    present.beginFast(first);
    EXPECT_TRUE(present.isFast());
    EXPECT_EQ(first->GetPass(), nullptr);
    present.beginFast(second); // the first renderer wins
    EXPECT_EQ(second->GetPass(), otherPass.Get());

    // The phase remembers its own renderer and pass, so ending it with null arguments still
    // restores them.
    present.endFast(nullptr, nullptr); // restores on the phase's renderer, renders nothing
    EXPECT_FALSE(present.isFast());
    EXPECT_EQ(first->GetPass(), pass.Get());
    EXPECT_EQ(window->renders, 0);

    present.endFast(first, window); // no phase: still renders
    EXPECT_EQ(window->renders, 1);
}

TEST_F(InteractionPresentTest, PresentFastStartsAPhaseAndEndFastRestartsTheThrottle)
{
    vtkNew<vtkRenderer> renderer; // no custom pass: nothing to take out
    EXPECT_TRUE(present.presentFast(window, renderer));
    EXPECT_TRUE(present.isFast());
    EXPECT_EQ(renderer->GetPass(), nullptr);
    // The phase is already running, but the call comes within the interval and so renders nothing.
    EXPECT_FALSE(present.presentFast(window, renderer));

    present.endFast(renderer, window);
    EXPECT_EQ(renderer->GetPass(), nullptr);
    EXPECT_TRUE(present.presentThrottled(window)); // the throttle starts afresh
    // One render each from the first presentFast, from endFast and from the throttled call.
    EXPECT_EQ(window->renders, 3);
}
