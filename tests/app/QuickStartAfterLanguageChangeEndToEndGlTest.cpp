// The welcome page's quick start, opened right after the interface language
// was changed in the settings, in the program started as main() starts it and
// signed in to the local test backend's demo clinic: the language is picked
// with the mouse in the settings dialog, Done closes it, and the Head Analysis
// card opens its quick start. Every change rebuilds the texts of the closed
// quick start; opening it then lays out new choices at a new width in the
// same call. The round goes through every language several times, and the
// Splint card (no choices of its own) in between brings the closed quick
// start back to its single default choice.
#include "support/ClinicProgram.h"
#include "support/QuickItemSearch.h"

#include "scene/Lang.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QRectF>

using testsupport::kHeadWorkspace;
using testsupport::sceneRect;
using testsupport::SignedOutProgram;

namespace {

const QString kHeadCard = QStringLiteral("workspaceCard:") + kHeadWorkspace;
const QString kSplintCard = QStringLiteral("workspaceCard:Splint");
const QString kCloseButton = QStringLiteral("launchDialogCloseButton");

class QuickStartAfterLanguageChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(run.backend.isValid()) << run.backend.output().toStdString();
        testsupport::signInToTheWelcomePage(run, kHeadWorkspace);
    }

    bool shown(const QString& name) const { return flow.quickItem(name) != nullptr; }

    /// Gear → language `code` → Done, with the mouse.
    void changeLanguage(const QString& code)
    {
        ASSERT_TRUE(program.waitUntil([&] { return flow.pressChrome(QStringLiteral("welcomeSettingsButton")); }))
            << "the welcome page's gear cannot be pressed";
        const QString segment = QStringLiteral("segment_") + code;
        ASSERT_TRUE(program.waitUntil([&] { return shown(segment); })) << "no language choice " << code.toStdString();
        ASSERT_TRUE(flow.pressChrome(segment));
        ASSERT_TRUE(program.waitUntil([&] { return Lang::currentLanguage() == code; }))
            << "the language stayed " << Lang::currentLanguage().toStdString();
        ASSERT_TRUE(flow.pressChrome(QStringLiteral("settingsDone")));
        ASSERT_TRUE(program.waitUntil([&] { return !shown(QStringLiteral("settingsDialog")); }));
    }

    /// Presses `card` and waits until its quick start shows the choice `optionKey`.
    void openQuickStart(const QString& card, const QString& optionKey)
    {
        ASSERT_TRUE(flow.pressChrome(card)) << card.toStdString();
        const QString option = QStringLiteral("launchOption:") + optionKey;
        ASSERT_TRUE(program.waitUntil([&] { return shown(kCloseButton) && shown(option); }))
            << "the quick start of " << card.toStdString() << " did not show";
        program.settle(400); // the opening transition
    }

    void closeQuickStart()
    {
        ASSERT_TRUE(flow.pressChrome(kCloseButton));
        ASSERT_TRUE(program.waitUntil([&] { return !shown(kCloseButton); }));
    }

    /// The Head Analysis quick start in `language`: its two choices side by
    /// side, of one width, inside the card, with the texts of that language.
    void expectHeadChoicesLaidOut(const QString& language)
    {
        QQuickItem* fresh = flow.quickItem(QStringLiteral("launchOption:"));
        QQuickItem* training = flow.quickItem(QStringLiteral("launchOption:training"));
        QQuickItem* close = flow.quickItem(kCloseButton);
        ASSERT_TRUE(fresh && training && close);
        const QRectF a = sceneRect(fresh);
        const QRectF b = sceneRect(training);
        EXPECT_GT(a.width(), 100.0);
        EXPECT_NEAR(a.width(), b.width(), 1.0) << "the columns differ";
        EXPECT_NEAR(a.top(), b.top(), 1.0) << "the choices are not on one row";
        EXPECT_LE(a.right(), b.left()) << "the choices overlap";
        EXPECT_LE(b.right(), sceneRect(close).right() + 1.0) << "the second choice runs out of the card";
        const QStringList texts = flow.chromeTexts(QStringLiteral("launchOption:"));
        const QString title = Lang::tr(language, "new_model_design");
        EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(title))
            << language.toStdString() << ": " << texts.join(QStringLiteral(" | ")).toStdString();
    }

    SignedOutProgram run;
    testsupport::ProgramHarness& program = *run.program;
    testsupport::ProgramFlow& flow = *run.flow;
};

TEST_F(QuickStartAfterLanguageChange, HeadAnalysisQuickStartOpensAfterEachLanguageChange)
{
    const QStringList rounds {"it", "tr", "en", "tr", "it", "en", "it", "tr", "en"};
    for (const QString& language : rounds) {
        SCOPED_TRACE(language.toStdString());
        changeLanguage(language);
        if (HasFatalFailure())
            return;
        flow.step("quick-start-" + language.toStdString());
        openQuickStart(kHeadCard, QStringLiteral("training"));
        if (HasFatalFailure())
            return;
        flow.screenshot();
        expectHeadChoicesLaidOut(language);
        closeQuickStart();
        openQuickStart(kSplintCard, QString());
        closeQuickStart();
        if (HasFatalFailure())
            return;
    }
}

} // namespace
