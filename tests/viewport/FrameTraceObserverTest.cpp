/*
 * Checks that the frame observer warns about slow frames, sums up its activity about once a second
 * and takes its settings from environment variables. The fixture feeds it start and end events
 * around a clock moved by hand, so durations are exact and nothing really waits. Its warnings go
 * through Qt's logging, where a temporary message handler gathers them for comparison.
 */
#include "viewport/FrameTraceObserver.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdlib>

#include <vtkNew.h>

namespace {

// Qt takes a plain function as message handler, which cannot capture the fixture, so the list is
// reached through this global. It is null outside a running fixture test.
QStringList* g_messages = nullptr;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (g_messages && type == QtWarningMsg)
        g_messages->append(message);
}

/// Drives the observer with a hand-set clock and collects its warnings.
class FrameTraceTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_messages = &messages;
        previous = qInstallMessageHandler(collect);
        observer->setClock([this] { return now; });
    }
    void TearDown() override
    {
        // The earlier handler goes back first, so that later messages no longer reach the list
        // that dies with the fixture.
        qInstallMessageHandler(previous);
        g_messages = nullptr;
    }
    void frame(double ms)
    {
        observer->Execute(nullptr, vtkCommand::StartEvent, nullptr);
        // Going through whole microseconds keeps fractions of a millisecond: 16.5 ms advances the
        // clock by 16500.
        now += std::chrono::microseconds(static_cast<long long>(ms * 1000.0));
        observer->Execute(nullptr, vtkCommand::EndEvent, nullptr);
    }

    FrameTraceObserver::Clock::time_point now{};
    vtkNew<FrameTraceObserver> observer;
    QStringList messages;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST(FrameTraceEnvironment, ThresholdAndSwitch)
{
    struct Case {
        const char* value;
        double threshold;
    };
    // Text that is no number, zero and negative values fall back to 16 ms.
    for (const Case& c : {Case{"40", 40.0}, Case{"abc", 16.0}, Case{"0", 16.0}, Case{"-3", 16.0}}) {
        ::setenv("ORTIVEX_FRAME_TRACE_MS", c.value, 1);
        EXPECT_DOUBLE_EQ(FrameTraceObserver::thresholdFromEnvironment(), c.threshold) << c.value;
    }
    ::unsetenv("ORTIVEX_FRAME_TRACE_MS");
    EXPECT_DOUBLE_EQ(FrameTraceObserver::thresholdFromEnvironment(), 16.0);

    ::setenv("ORTIVEX_FRAME_TRACE", "", 1);
    EXPECT_FALSE(FrameTraceObserver::enabledByEnvironment());
    ::setenv("ORTIVEX_FRAME_TRACE", "1", 1);
    EXPECT_TRUE(FrameTraceObserver::enabledByEnvironment());
    ::unsetenv("ORTIVEX_FRAME_TRACE");
}

TEST_F(FrameTraceTest, WarnsOnlyAboutFramesOverTheThreshold)
{
    frame(16.0); // exactly the threshold: no warning
    frame(10.0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    frame(16.5);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("[FrameTrace] yavas kare: 16.5 ms"));
}

TEST_F(FrameTraceTest, SummarisesEachSecondIncludingIdleTime)
{
    frame(5.0);
    now += std::chrono::milliseconds(990); // idle
    EXPECT_TRUE(messages.isEmpty());
    // 5 + 990 + 8 = 1003 ms, so idle time counts towards the window but not towards the slowest
    // frame, which stays 8.0 ms.
    frame(8.0); // the window now spans 1003 ms
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("[FrameTrace] 1003 ms icinde 2 render (2 render/sn), en yavas kare 8.0 ms"));
    // Without a reset the window would now span 1008 ms and produce a second summary.
    frame(5.0); // a new window starts with the counters reset
    EXPECT_EQ(messages.size(), 1);
}
