// Lists replaced while the page that shows them is hidden, in the program
// started as main() starts it and signed in to the local test backend's demo
// clinic; the window is resized before the page shows again.
// - The patient card: the referring physician is searched for, the search is
//   typed on and the card cancelled at once, so the search's reply arrives
//   while the card is closed and replaces the suggestions it showed. Opened
//   again, it shows no suggestion and fits the smaller window.
// - The welcome page: the language changes in a workspace, which rebuilds the
//   hidden page's workspace cards; once the workspace closes they show in two
//   columns again.
// - The welcome page's dashboard in a window wider than 1920 px: a filter's
//   answer replaces the hidden page's patient rows; once the workspace closes
//   they show one below another across the dashboard.
#include "support/ClinicProgram.h"
#include "support/QuickItemSearch.h"

#include "scene/Lang.h"
#include "shell/AppShellWindow.h"
#include "shell/QmlBridge.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

using testsupport::kHeadWorkspace;
using testsupport::sceneRect;
using testsupport::SignedOutProgram;

namespace {

const QString kNewPatient = QStringLiteral("welcomeNewPatient");
const QString kSearch = QStringLiteral("patientCardReferrerSearch");
const QString kFirstSuggestion = QStringLiteral("patientCardReferrer_0");

class ListsReplacedWhileHidden : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
        testsupport::signInToTheWelcomePage(run, kHeadWorkspace);
        language = Lang::currentLanguage();
    }
    // The language is a stored setting: the tests after this one start in the one found.
    void TearDown() override
    {
        if (!language.isEmpty() && QmlBridge::instance())
            QmlBridge::instance()->setLanguage(language);
    }

    bool shown(const QString& name) const { return flow.quickItem(name) != nullptr; }

    SignedOutProgram run;
    testsupport::ProgramHarness& program = *run.program;
    testsupport::ProgramFlow& flow = *run.flow;
    AppShellWindow* shell = program.shell();
    QString language;
};

TEST_F(ListsReplacedWhileHidden, PatientCardSuggestionsReplacedWhileClosedSurviveAResize)
{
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

TEST_F(ListsReplacedWhileHidden, WelcomeCardsRebuiltInAWorkspaceShowInTwoColumnsAfterIt)
{
    ASSERT_NE(program.openWorkspace(kHeadWorkspace), nullptr);
    program.settle(500);
    // What the settings' language choice sets.
    QmlBridge::instance()->setLanguage(QStringLiteral("it"));
    program.settle(500);
    shell->resize(shell->width() - 200, shell->height() - 100);
    program.settle(300);
    ASSERT_TRUE(program.closeWorkspace());
    program.settle(500);
    flow.screenshot();
    // Two columns of cards, none over another, in the new language.
    QQuickItem* head = flow.quickItem(QStringLiteral("workspaceCard:") + kHeadWorkspace);
    QQuickItem* splint = flow.quickItem(QStringLiteral("workspaceCard:Splint"));
    QQuickItem* lower = flow.quickItem(QStringLiteral("workspaceCard:Lower Extremity"));
    ASSERT_TRUE(head && splint && lower);
    const QRectF a = sceneRect(lower);
    const QRectF b = sceneRect(head);
    EXPECT_GT(a.width(), 100.0);
    EXPECT_NEAR(a.top(), b.top(), 1.0) << "the first two cards are not on one row";
    EXPECT_LE(a.right(), b.left()) << "the cards overlap";
    EXPECT_GE(sceneRect(splint).top(), a.bottom()) << "a later card is not below the first row";
    EXPECT_TRUE(flow.chromeTexts(QStringLiteral("workspaceCard:Splint")).join(QLatin1Char(' ')).contains(
        Lang::tr(QStringLiteral("it"), "splint")));
}

TEST_F(ListsReplacedWhileHidden, DashboardRowsAnsweredWhileAWorkspaceShowsSurviveAResize)
{
    // Wider than 1920 px the welcome page grows with the window, the dashboard too.
    shell->resize(2600, 1400);
    const QString firstRow = QStringLiteral("dashboardRow_0");
    ASSERT_TRUE(program.waitUntil([&] { return shown(firstRow) && shown(QStringLiteral("dashboardCheckup_0")); }))
        << "the dashboard shows no patient or check-up of the demo clinic";
    program.settle(300);
    const QPointer<QQuickItem> board = flow.quickItem(QStringLiteral("patientDashboard"));
    const QPointer<QQuickItem> rowBefore = flow.quickItem(firstRow);
    ASSERT_TRUE(board);

    flow.step("workspace");
    ASSERT_NE(program.openWorkspace(kHeadWorkspace), nullptr);
    program.settle(500);
    // The "mine" filter pressed just before the workspace opened: its answer
    // comes while the workspace shows.
    ASSERT_TRUE(QMetaObject::invokeMethod(board, "filtreSec", Q_ARG(QVariant, QStringLiteral("benim"))));
    ASSERT_TRUE(program.waitUntil([&] { return !board->property("yukleniyor").toBool(); }))
        << "the dashboard's list was not answered";
    program.settle(300);
    ASSERT_TRUE(rowBefore.isNull()) << "the answer did not replace the rows";
    shell->resize(2100, 1300);
    program.settle(300);
    ASSERT_TRUE(program.closeWorkspace());
    program.settle(500);
    flow.screenshot();

    // The rows across the dashboard, one below another, and the check-ups below them.
    const QRectF area = sceneRect(board);
    QRectF above;
    for (const QString& name : {firstRow, QStringLiteral("dashboardRow_1"), QStringLiteral("dashboardCheckup_0")}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* row = flow.quickItem(name);
        ASSERT_TRUE(row);
        const QRectF r = sceneRect(row);
        EXPECT_GT(r.height(), 20.0);
        EXPECT_NEAR(r.left(), area.left(), 1.0);
        EXPECT_NEAR(r.right(), area.right(), 1.0) << "the row stops short of the dashboard's edge";
        if (!above.isNull())
            EXPECT_GE(r.top(), above.bottom()) << "the row lies over the one above";
        above = r;
    }
}

} // namespace
