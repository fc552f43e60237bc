// What the program hands the guided tours at start-up: the settings page's
// "reset guided tours" erases the stored tours of every user, and a tour's
// overlay follows the interface's reduced-motion setting both ways.
#include "support/ProgramHarness.h"

#include "shell/QmlBridge.h"
#include "tutorial/TutorialBootstrap.h"
#include "tutorial/TutorialBridge.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QWidget>

using namespace ortivex::tutorial;
using testsupport::ProgramHarness;

TEST(TutorialHooksEndToEnd, ResetGuidedToursAndReducedMotionReachTheTours)
{
    qunsetenv("ORTIVEX_REDUCE_MOTION");
    ProgramHarness program;
    ASSERT_TRUE(program.started());
    QmlBridge* shell = QmlBridge::instance();
    ASSERT_NE(shell, nullptr);

    {
        QSettings store(QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
        store.setValue("global/tutorial/ue-flow/status", 2);
        store.setValue("users/anna/tutorial/rur-flow/status", 4);
        store.setValue("users/anna/tutorial/afo-flow/status", 1);
        store.sync();
    }
    shell->resetGuidedTours();
    {
        QSettings store(QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
        EXPECT_FALSE(store.contains("global/tutorial/ue-flow/status"));
        EXPECT_FALSE(store.contains("users/anna/tutorial/rur-flow/status"));
        EXPECT_FALSE(store.contains("users/anna/tutorial/afo-flow/status"));
    }

    shell->setReduceMotion(false);
    QWidget host;
    TutorialBootstrap tour(&host, nullptr, QStringLiteral("ue-flow"));
    EXPECT_FALSE(tour.bridge()->reduceMotion());
    shell->setReduceMotion(true);
    EXPECT_TRUE(tour.bridge()->reduceMotion());
    tour.bridge()->setReduceMotion(false);
    EXPECT_FALSE(shell->reduceMotion());
}
