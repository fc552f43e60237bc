#include "infrastructure/diagnostics/VtkErrorFunnel.h"

#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <vtkSmartPointer.h>

using namespace infrastructure::diagnostics;
using namespace std::chrono_literals;

namespace {

/// A steady clock the test moves by hand.
class VtkErrorFunnelTest : public testing::Test {
protected:
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000h;
    testsupport::RecordingLogger logger;

    void SetUp() override
    {
        detail::clearRepeatFilter();
        detail::setRepeatFilterClock([this] { return now; });
    }
    void TearDown() override
    {
        detail::setRepeatFilterClock({});
        detail::clearRepeatFilter();
    }
};

} // namespace

TEST_F(VtkErrorFunnelTest, RepeatsAreLoggedOncePerMinute)
{
    for (int i = 0; i < 100; ++i) {
        logVtkMessage("vtk_error", "vtkPolyDataMapper: no input");
        now += 10ms;
    }
    EXPECT_EQ(logger.named("vtk_error").size(), 1u);
    now += 58s; // 59 s after the logged one: still inside the minute
    logVtkMessage("vtk_error", "vtkPolyDataMapper: no input");
    EXPECT_EQ(logger.named("vtk_error").size(), 1u);
    now += 2s; // 61 s after it was logged
    logVtkMessage("vtk_error", "vtkPolyDataMapper: no input");
    EXPECT_EQ(logger.named("vtk_error").size(), 2u);
}

TEST_F(VtkErrorFunnelTest, ErrorsAndWarningsShareTheFilter)
{
    logVtkMessage("vtk_warning", "same text");
    logVtkMessage("vtk_error", "same text");
    const auto records = logger.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].event, "vtk_warning");
}

TEST_F(VtkErrorFunnelTest, LongTextsAreCutTo300Bytes)
{
    const std::string head(300, 'a');
    logVtkMessage("vtk_error", (head + std::string(700, 'b')).c_str());
    logVtkMessage("vtk_error", (head + "something else").c_str()); // same first 300 bytes
    const auto records = logger.named("vtk_error");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fields.at("text"), head);
}

TEST_F(VtkErrorFunnelTest, EmptyTextsAreIgnored)
{
    logVtkMessage("vtk_error", nullptr);
    logVtkMessage("vtk_error", "");
    EXPECT_TRUE(logger.records().empty());
}

TEST_F(VtkErrorFunnelTest, InstalledFunnelReceivesVtkMessages)
{
    vtkSmartPointer<vtkOutputWindow> previous = vtkOutputWindow::GetInstance();
    installVtkErrorFunnel();
    vtkOutputWindow* window = vtkOutputWindow::GetInstance();
    EXPECT_TRUE(window->IsA("VtkErrorFunnel"));
    EXPECT_TRUE(window->IsA("vtkOutputWindow"));
    window->DisplayErrorText("funnel error");
    window->DisplayWarningText("funnel warning");
    vtkOutputWindow::SetInstance(previous);

    const auto errors = logger.named("vtk_error");
    const auto warnings = logger.named("vtk_warning");
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(errors[0].fields, (std::map<std::string, std::string>{{"text", "funnel error"}}));
}
