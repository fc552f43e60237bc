/*
 * Checks the dialog that lists problems before a report is made. run() collects the issues, shows
 * them when needed and returns whether the report may go ahead; after a fix it either collects
 * again or gives up. Since run() blocks while its dialog is open, each test first sets up a
 * ModalScript whose steps act on the dialog from inside that call. The count of steps run then
 * tells whether a dialog appeared at all.
 */
#include "ui/dialogs/CranialReportPreflightDialog.h"

#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "support/ModalScript.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using cranialreport::preflight::Issue;
namespace preflight = cranialreport::preflight;
using testsupport::ModalScript;

namespace {

// Shortens the test data: severity and fix take the preflight enumerators, and the member between
// fix and text is fixed at -1.
Issue issue(int severity, int fix, const char* text)
{
    return Issue {severity, fix, -1, QString::fromUtf8(text)};
}

// Gives null when the dialog has no such button, which the review test uses to show that one is
// absent.
QPushButton* button(QDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// Returns the label sources, not the displayed text, so escaped characters appear here as
// entities.
QStringList labelTexts(QDialog& dialog)
{
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

class CranialReportPreflightDialogTest : public ::testing::Test {
protected:
    void SetUp() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }
};

TEST_F(CranialReportPreflightDialogTest, BeforeReportWithoutWarningsShowsNothing)
{
    // Counts how often run() asks for the issues.
    int collected = 0;
    const auto onlyInfo = [&] {
        ++collected;
        return QList<Issue> {issue(preflight::Info, preflight::PatientDetails, "sex missing")};
    };
    // This step should not run. If a dialog did open, it would be rejected, and both the return
    // value and the step count would give it away.
    ModalScript script({[](QDialog& dialog) { dialog.reject(); }});
    // An Info issue alone does not hold up the report, even though it carries a fix. The last
    // argument is false here and true in the next call, and neither value brings up a dialog.
    EXPECT_TRUE(CranialReportPreflightDialog::run(
        nullptr, CranialReportPreflightDialog::BeforeReport, onlyInfo, {}, false));
    EXPECT_TRUE(
        CranialReportPreflightDialog::run(nullptr, CranialReportPreflightDialog::BeforeReport, {}, {}, true));
    // The second call has no collector, which counts as having no issues, so the total stays at
    // one.
    EXPECT_EQ(collected, 1);
    EXPECT_EQ(script.stepsRun, 0);
}

TEST_F(CranialReportPreflightDialogTest, AFixThatClearsTheLastWarningRelabelsTheButton)
{
    // Shared by the two lambdas below: the fix sets it, and the next collection then leaves out
    // the warning.
    bool dated = false;
    const auto collect = [&] {
        // This row remains after the fix, so the second step sees a dialog with a row but no
        // warning. The angle brackets test the escaping of the text.
        QList<Issue> issues {issue(preflight::Info, preflight::None, "same <day>")};
        if (!dated)
            issues.prepend(issue(preflight::Warning, preflight::EnterDate, "no date"));
        return issues;
    };
    QList<Issue> fixed;
    const auto fix = [&](const Issue& chosen) {
        fixed << chosen;
        dated = true;
        // Recheck makes run() collect again and show the new state, which is why the script needs
        // two steps.
        return CranialReportPreflightDialog::Recheck;
    };
    ModalScript script({
        [](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), Lang::tr("cmp_preflight_title"));
            EXPECT_EQ(button(dialog, "pfPrimary")->text(), Lang::tr("cmp_preflight_continue"));
            EXPECT_EQ(button(dialog, "pfDismiss")->text(), Lang::tr("cmp_preflight_back"));
            const auto fixes = dialog.findChildren<QPushButton*>(QStringLiteral("pfFix"));
            // There are two rows but one fix button, since the Info row has a fix of None. A
            // failed ASSERT leaves just this step, not the whole test.
            ASSERT_EQ(fixes.size(), 1) << "the Info row has no fix";
            EXPECT_EQ(fixes[0]->text(), Lang::tr("cmp_preflight_fix_date"));
            // The brackets must reach the label as entities, or rich text would take <day> for a
            // tag and drop it from view.
            EXPECT_TRUE(
                labelTexts(dialog).join(QLatin1Char('\n')).contains(QStringLiteral("same &lt;day&gt;")));
            fixes[0]->click();
        },
        [](QDialog& dialog) {
            // The primary button now has the text for a list without warnings, and pressing it
            // makes run() return true.
            EXPECT_EQ(button(dialog, "pfPrimary")->text(), Lang::tr("cmp_preflight_continue_ok"));
            EXPECT_TRUE(dialog.findChildren<QPushButton*>(QStringLiteral("pfFix")).isEmpty());
            button(dialog, "pfPrimary")->click();
        },
    });
    EXPECT_TRUE(CranialReportPreflightDialog::run(
        nullptr, CranialReportPreflightDialog::BeforeReport, collect, fix, false));
    // The fix function was called once, with the issue of the row that was clicked.
    ASSERT_EQ(fixed.size(), 1);
    EXPECT_EQ(fixed[0].text, QStringLiteral("no date"));
    EXPECT_EQ(script.stepsRun, 2);
}

// Three ways in which run() must return false: a review, a fix that leaves, and a dialog that is
// closed.
TEST_F(CranialReportPreflightDialogTest, ReviewAndLeaveNeverCreateAReport)
{
    // Unlike BeforeReport, Review opens the dialog even with nothing to list. It has no primary
    // button, so there is no way to confirm a report from it.
    ModalScript review({[](QDialog& dialog) {
        EXPECT_TRUE(labelTexts(dialog).contains(Lang::tr("cmp_preflight_all_clear")));
        EXPECT_EQ(button(dialog, "pfPrimary"), nullptr);
        EXPECT_EQ(button(dialog, "pfDismiss")->text(), Lang::tr("cmp_preflight_close"));
        button(dialog, "pfDismiss")->click();
    }});
    EXPECT_FALSE(
        CranialReportPreflightDialog::run(nullptr, CranialReportPreflightDialog::Review, {}, {}, false));
    EXPECT_EQ(review.stepsRun, 1);

    // One warning with a fix and one without, used by both runs below.
    const auto warnings = [] {
        return QList<Issue> {issue(preflight::Warning, preflight::Align, "not aligned"),
            issue(preflight::Warning, preflight::None, "no slices")};
    };
    ModalScript leave({[](QDialog& dialog) {
        const auto fixes = dialog.findChildren<QPushButton*>(QStringLiteral("pfFix"));
        ASSERT_EQ(fixes.size(), 1) << "a fix of None never shows a button";
        EXPECT_EQ(fixes[0]->text(), Lang::tr("cmp_preflight_fix_align"));
        // The fix answers Leave, so run() ends with false although the dialog was not dismissed by
        // the user.
        fixes[0]->click();
    }});
    EXPECT_FALSE(CranialReportPreflightDialog::run(
        nullptr, CranialReportPreflightDialog::BeforeReport, warnings,
        [](const Issue&) { return CranialReportPreflightDialog::Leave; }, true));
    EXPECT_EQ(leave.stepsRun, 1);

    // The Align warning could have a button, but without a fix function there is nothing to call
    // and none is shown.
    ModalScript noFixFunction({[](QDialog& dialog) {
        EXPECT_TRUE(dialog.findChildren<QPushButton*>(QStringLiteral("pfFix")).isEmpty());
        dialog.reject(); // the window's close button or Escape
    }});
    EXPECT_FALSE(CranialReportPreflightDialog::run(
        nullptr, CranialReportPreflightDialog::BeforeReport, warnings, {}, false));
    EXPECT_EQ(noFixFunction.stepsRun, 1);
}

} // namespace
