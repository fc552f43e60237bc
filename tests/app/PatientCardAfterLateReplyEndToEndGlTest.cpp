// The welcome page's patient card, in the program started as main() starts it
// and signed in to the local test backend's demo clinic: the referring
// physician is searched for, the search is typed on and the card cancelled at
// once, so the search's reply arrives while the card is closed and replaces
// the suggestions it showed. The window is then resized and the card opened
// again: it shows no suggestion and fits the smaller window.
#include "support/ClinicProgram.h"

#include "shell/AppShellWindow.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

using testsupport::kHeadWorkspace;
using testsupport::SignedOutProgram;

namespace {

const QString kNewPatient = QStringLiteral("welcomeNewPatient");
const QString kSearch = QStringLiteral("patientCardReferrerSearch");
const QString kFirstSuggestion = QStringLiteral("patientCardReferrer_0");

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

TEST(PatientCardAfterLateReply, SuggestionsReplacedWhileClosedSurviveAResizeAndTheCardOpensAgain)
{
    SignedOutProgram run;
    ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
    testsupport::signInToTheWelcomePage(run, kHeadWorkspace);
    if (testing::Test::HasFatalFailure())
        return;
    testsupport::ProgramHarness& program = *run.program;
    testsupport::ProgramFlow& flow = *run.flow;
    const auto shown = [&](const QString& name) { return flow.quickItem(name) != nullptr; };

    flow.step("referrer-search");
    ASSERT_TRUE(flow.pressChrome(kNewPatient));
    ASSERT_TRUE(program.waitUntil([&] { return shown(kSearch); })) << "the patient card did not open";
    program.settle(400); // the opening transition
    ASSERT_TRUE(flow.typeIntoChrome(kSearch, QStringLiteral("Ahm")));
    ASSERT_TRUE(program.waitUntil([&] { return shown(kFirstSuggestion); }))
        << "the demo clinic's physician is not suggested";
    flow.screenshot();

    // The search waits a moment after the last key: the card is gone before it asks.
    ASSERT_TRUE(flow.typeIntoChrome(kSearch, QStringLiteral("Ahmz")));
    ASSERT_TRUE(flow.pressChrome(QStringLiteral("patientCardCancel")));
    ASSERT_TRUE(program.waitUntil([&] { return !shown(QStringLiteral("patientCardDialog")); }));
    program.settle(1000);

    AppShellWindow* shell = program.shell();
    ASSERT_NE(shell, nullptr);
    // Below the card's largest size, so the closed card follows the window.
    shell->resize(1000, 680);
    program.settle(300);

    flow.step("card-again");
    ASSERT_TRUE(flow.pressChrome(kNewPatient));
    ASSERT_TRUE(program.waitUntil([&] { return shown(kSearch); })) << "the patient card did not open again";
    program.settle(400);
    flow.screenshot();
    EXPECT_FALSE(shown(kFirstSuggestion)) << "a new card suggests nobody before a search";
    // The card follows the smaller window, its contact row across the card.
    QQuickItem* contact = flow.quickItem(QStringLiteral("patientCardContact_0"));
    QQuickItem* save = flow.quickItem(QStringLiteral("patientCardSave"));
    ASSERT_TRUE(contact && save);
    const qreal saveRight = sceneRect(save).right();
    EXPECT_LT(saveRight, contact->window()->width()) << "the card runs out of the window";
    EXPECT_NEAR(sceneRect(contact).right(), saveRight, 10.0) << "the contact row stops short of the card's edge";
    EXPECT_LT(sceneRect(contact).left(), sceneRect(contact).right() - 600.0);
}

} // namespace
