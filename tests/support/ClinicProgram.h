#pragma once

// The local test backend and the program pointed at it, for the clinic's
// end-to-end tests (binary test_program_gl, whose target defines
// ORTIVEX_TEST_BACKEND_EXE and ORTIVEX_TEST_BACKEND_SEEDS). Header only, so
// those definitions stay with that binary. Main thread only.

#include "support/BackendProcess.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "tutorial/TutorialProgress.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

/// The folder of the demo seeds (demo-clinic.json and the other demo-*.json).
inline const QString kSeedFolder = QStringLiteral(ORTIVEX_TEST_BACKEND_SEEDS);
inline const QString kHeadWorkspace = QStringLiteral("Head Socket Analyses");
inline const QString kHeadTour = QStringLiteral("rur-flow");

/// The backend and the program pointed at it, on the sign-in page. The
/// shipped tours named in `firstTimeTours` have no stored progress, as for a
/// user who never opened their workspaces; every other tour is skipped.
struct SignedOutProgram {
    explicit SignedOutProgram(const QStringList& extraSeeds = {}, const QStringList& backendArguments = {},
        const QStringList& firstTimeTours = {})
        : backend(QStringLiteral(ORTIVEX_TEST_BACKEND_EXE),
            BackendProcess::demoSeeds(kSeedFolder) + extraSeeds, backendArguments)
    {
        if (backend.isValid())
            backend.pointProgramHere();
        ortivex::tutorial::QSettingsTutorialRepository tours(
            QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
        for (const QString& flowId : firstTimeTours)
            tours.resetProgress(flowId.toStdString());
        program = std::make_unique<ProgramHarness>(firstTimeTours);
        flow = std::make_unique<ProgramFlow>(*program, QStringLiteral("clinic-screens"));
    }
    ~SignedOutProgram()
    {
        flow.reset();
        program.reset();
        qunsetenv("ORTIVEX_BACKEND_URL");
        qunsetenv("ORTIVEX_BACKEND_ANON_KEY");
    }

    /// Types the account and `password` into the login page and presses the button.
    bool signIn(const QString& password)
    {
        if (!program->waitUntil([&] { return flow->quickItem(QStringLiteral("usernameField")); }, 20000))
            return false;
        return flow->typeIntoChrome(QStringLiteral("usernameField"), backend.account())
            && flow->typeIntoChrome(QStringLiteral("passwordField"), password)
            && flow->pressChrome(QStringLiteral("signInButton"));
    }

    BackendProcess backend;
    std::unique_ptr<ProgramHarness> program;
    std::unique_ptr<ProgramFlow> flow;
};

/// Signs in and waits for the welcome page's card of `workspace` (and the
/// view the program builds behind it).
inline void signInToTheWelcomePage(SignedOutProgram& run, const QString& workspace)
{
    ProgramFlow& flow = *run.flow;
    const QString card = QStringLiteral("workspaceCard:") + workspace;
    flow.step("sign-in");
    ASSERT_TRUE(run.signIn(run.backend.password()));
    ASSERT_TRUE(run.program->waitUntil([&] { return flow.quickItem(card) != nullptr; }, 30000))
        << "the welcome page shows no card for " << workspace.toStdString();
    run.program->waitForPreparedViewport();
    run.program->settle(300);
    flow.screenshot();
}

/// Signs in and opens a new design of `workspace` as a user does: its card on
/// the welcome page, then the launch dialog's "new design" option.
inline void signInAndOpenFromItsCard(SignedOutProgram& run, const QString& workspace)
{
    signInToTheWelcomePage(run, workspace);
    if (testing::Test::HasFatalFailure())
        return;
    ProgramFlow& flow = *run.flow;
    flow.step("open-workspace");
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("workspaceCard:") + workspace));
    ASSERT_TRUE(run.program->waitUntil(
        [&] { return flow.quickItem(QStringLiteral("launchOption:")) != nullptr; }, 5000))
        << "the workspace card offered no way to start a new design";
    run.program->settle(300);
    flow.screenshot();
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("launchOption:")));
}

} // namespace testsupport
