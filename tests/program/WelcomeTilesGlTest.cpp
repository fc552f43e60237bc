// The welcome page's workspace tiles answer the first click, also after a
// workspace opened from one of them was closed again: signed in to the local
// test backend, in the program started as main() starts it.
#include "support/ClinicProgram.h"

#include "shell/AppShellWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QWidget>

namespace {

const QString kCard = QStringLiteral("workspaceCard:") + testsupport::kHeadWorkspace;
const QString kNewDesign = QStringLiteral("launchOption:");

/// What the pointer meets at the centre of the chrome item `name`: the widget there.
std::string widgetOver(testsupport::ProgramFlow& flow, const QString& name)
{
    QQuickItem* item = flow.quickItem(name);
    if (!item)
        return "no item";
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* quick : top->findChildren<QQuickWidget*>())
            if (quick->isVisible() && quick->quickWindow() == item->window()) {
                const QPoint at = quick->mapTo(
                    top, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
                QWidget* hit = top->childAt(at);
                return hit ? std::string(hit->metaObject()->className()) + " '"
                        + hit->objectName().toStdString() + "'"
                           : std::string("nothing");
            }
    return "no page";
}

} // namespace

TEST(WelcomeTiles, ATileOpensItsLaunchChoiceOnTheFirstClickAfterAWorkspaceClosed)
{
    testsupport::SignedOutProgram run;
    ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
    testsupport::signInToTheWelcomePage(run, testsupport::kHeadWorkspace);
    if (HasFatalFailure())
        return;
    testsupport::ProgramHarness& program = *run.program;
    testsupport::ProgramFlow& flow = *run.flow;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(program.waitUntil([&] { return flow.quickItem(kCard) != nullptr; }, 10000));
        if (round > 1) {
            // Back on the welcome page the program prepares the next
            // workspace's view behind its busy card: the click comes meanwhile,
            // as a user's does.
            ASSERT_TRUE(program.waitUntil([&] { return program.shell()->busySignShown(); }, 10000))
                << "the next view was not being prepared";
        } else {
            program.settle(300);
        }
        ASSERT_TRUE(flow.pressChrome(kCard)) << "the tile is covered by " << widgetOver(flow, kCard);
        ASSERT_TRUE(program.waitUntil([&] { return flow.quickItem(kNewDesign) != nullptr; }, 5000))
            << "one click on the tile did not offer a new design";
        program.settle(300); // the dialog's opening
        ASSERT_TRUE(flow.pressChrome(kNewDesign));
        ASSERT_TRUE(program.waitUntil([&] { return program.workspace() != nullptr; }, 30000))
            << "the new design did not open";
        program.settle(500);
        ASSERT_TRUE(program.closeWorkspace()) << "the welcome page did not come back";
    }
}
