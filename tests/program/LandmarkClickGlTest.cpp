// A landmark placed with a real mouse click on the head, in the program started
// as main() starts it: once in a workspace that takes the 3D view built ahead
// behind the welcome page, once in a workspace opened before that view is ready.
#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/MeshModule.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include <vtkPolyData.h>

namespace {

enum class ViewportPath { BuiltAhead, BuiltOnOpen };

class LandmarkClick : public ::testing::TestWithParam<ViewportPath> { };

std::size_t placedMarkers(const testsupport::ProgramHarness& program)
{
    MeshModule* module = program.runtime().meshModule;
    return module && module->getHeadMarkerHandler() ? module->getHeadMarkerHandler()->markers.size() : 0;
}

} // namespace

// Head analysis: open the scan on the import page, Next, tick "Patient's left
// ear", click the head: one marker, recorded as placed by the panel.
TEST_P(LandmarkClick, LeftEarMarkerFollowsAClickOnTheHead)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    VtkWidget* ahead = nullptr;
    if (GetParam() == ViewportPath::BuiltAhead) {
        ASSERT_TRUE(program.waitForPreparedViewport()) << "no view was built ahead behind the welcome page";
        ahead = program.preparedViewport();
    } else {
        ASSERT_FALSE(program.preparationFinished()) << "opened too late: the view built ahead was ready";
    }

    ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
    if (ahead) {
        EXPECT_EQ(program.viewport(), ahead) << "the workspace did not take the view built ahead";
    }
    const QString scan = testsupport::ProgramHarness::writeHeadScan();
    ASSERT_FALSE(scan.isEmpty());
    ASSERT_TRUE(program.openScanFromImportPage(scan));

    program.nextStep();
    auto* leftEar = program.find<QAbstractButton>(QStringLiteral("tutorial.headAlign.markerRadio.LeftEar"));
    ASSERT_NE(leftEar, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return leftEar->isVisible(); }));
    leftEar->click();
    ASSERT_TRUE(leftEar->isChecked());
    ASSERT_EQ(placedMarkers(program), 0u);

    const QPoint head = program.defaultMeshOnScreen();
    ASSERT_TRUE(program.viewport()->rect().contains(head));
    ASSERT_TRUE(program.clickOn(program.viewport(), head)) << "something covers the head in the viewport";
    EXPECT_TRUE(program.waitUntil([&] { return placedMarkers(program) == 1; }, 3000))
        << "the click placed no marker";

    auto* panel = program.find<HeadAlignmentTool>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->placedMarkers().contains(3)) << "the panel does not list the left ear as placed";
}

INSTANTIATE_TEST_SUITE_P(Program, LandmarkClick,
    ::testing::Values(ViewportPath::BuiltAhead, ViewportPath::BuiltOnOpen), [](const auto& info) {
        return info.param == ViewportPath::BuiltAhead ? std::string("ViewBuiltAhead")
                                                      : std::string("WorkspaceOpenedFirst");
    });
