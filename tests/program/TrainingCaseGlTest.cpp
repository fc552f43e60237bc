// The head analysis's training case as a new user starts it, signed in to
// the local test backend: its sample scan is a head with the traits of a
// scan, loaded in millimetres as it is, dense enough for the head tools.
#include "support/ClinicProgram.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <algorithm>

TEST(TrainingCase, TheHeadFirstCaseOpensOnItsSampleHead)
{
    testsupport::SignedOutProgram run;
    ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
    testsupport::signInToTheWelcomePage(run, testsupport::kHeadWorkspace);
    if (HasFatalFailure())
        return;
    testsupport::ProgramHarness& program = *run.program;
    testsupport::ProgramFlow& flow = *run.flow;
    const QString training = QStringLiteral("launchOption:training");
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("workspaceCard:") + testsupport::kHeadWorkspace));
    ASSERT_TRUE(program.waitUntil([&] { return flow.quickItem(training) != nullptr; }, 5000))
        << "the head card offers no training case";
    program.settle(300);
    ASSERT_TRUE(flow.pressChrome(training));
    ASSERT_TRUE(program.waitUntil(
        [&] {
            vtkPolyData* scan = program.workspace() ? flow.mesh() : nullptr;
            return scan && scan->GetNumberOfPolys() > 1000;
        },
        60000))
        << "the training case did not open on its sample scan";
    vtkPolyData* scan = flow.mesh();
    double b[6];
    scan->GetBounds(b);
    const double longest = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    // An infant's head, 12 to 16 cm across, as stored (no unit conversion; a
    // stray point the scanner caught beside it widens the bounds).
    EXPECT_GT(longest, 120.0);
    EXPECT_LT(longest, 250.0);
    // Mean edge under the 1.5 mm below which the import page calls a scan coarse.
    EXPECT_GE(scan->GetNumberOfPolys(), 50000);
    flow.screenshot();
}
