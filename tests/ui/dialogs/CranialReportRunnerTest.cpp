/*
 * Checks the object that accompanies a report run, and the questions that come before it. Building
 * a runner shows a progress dialog at once; the status, wait and choice calls then tell the caller
 * whether to go on, and a finish call turns the dialog into a result that the user closes. Waits
 * and choices process events while they block, so the tests arm timers beforehand to press buttons
 * from inside them. The questions for patient and file path are answered by a ModalScript and a
 * scripted dialog provider.
 */
#include "ui/dialogs/CranialReportRunner.h"

#include "core/EventBus.h"
#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/ModalScript.h"
#include "support/PatientRecordSteps.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportServices.h"
#include "viewport/BusyOverlay.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QQuickWindow>
#include <QTimer>

#include <vtkNew.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::ModalScript;

// Looks the button up at the moment of the call and uses progressDialog() unchecked, so the runner
// must still have its dialog.
QPushButton* progressButton(CranialReportRunner& runner, const char* name)
{
    return runner.progressDialog()->findChild<QPushButton*>(QLatin1String(name));
}

// The record dialogs opened by the later tests are QML, so this fixture also needs the software
// renderer and the registered singletons.
class CranialReportRunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }
    void SetUp() override
    {
        // One test compares a warning with its literal English text, so the language has to be
        // fixed.
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        savedServices = ortivex::ui::cranialReportServices();
    }
    void TearDown() override
    {
        // The services hold lambdas that refer to locals of a test. They are put back before the
        // next test can call them.
        ortivex::ui::cranialReportServices() = savedServices;
        core::session::TrainingSession::setActive(false);
    }
    ortivex::ui::CranialReportServices savedServices;
};

// Cancelling is permanent: after the close button, the wait in progress ends and later calls
// return at once with their cancelled answer.
TEST_F(CranialReportRunnerTest, ClosingTheDialogCancelsAWaitAndEveryLaterCall)
{
    QWidget window;
    window.setGeometry(100, 100, 1000, 700);
    window.show();
    CranialReportRunner runner(&window);
    ASSERT_NE(runner.overlay(), nullptr);
    EXPECT_EQ(runner.overlay()->geometry(), window.rect());
    CranialReportProgressDialog* dialog = runner.progressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->statusText(), Lang::tr("cmp_runner_preparing"));
    EXPECT_FALSE(dialog->closesOnOutsideClick()) << "a click outside is ignored while busy";
    // QRect::right() is left + width - 1, so for a window at 100,100 of 1000 by 700 the centre is
    // (100 + 1099) / 2 = 599 and (100 + 799) / 2 = 449. The expected position must round in the
    // same way as the dialog does.
    const QRect area = window.geometry();
    EXPECT_EQ(dialog->pos(),
        QPoint((area.left() + area.right()) / 2 - dialog->width() / 2,
            (area.top() + area.bottom()) / 2 - dialog->height() / 2));

    // True means that the run may go on; the same call returns false after the cancel below.
    EXPECT_TRUE(runner.setStatus(QStringLiteral("Step 1")));
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Step 1"));

    QElapsedTimer sinceClose;
    // Armed before the wait, because waitUntil blocks and the click has to arrive through the
    // events it processes.
    QTimer::singleShot(100, dialog, [&] {
        sinceClose.start();
        progressButton(runner, "progressClose")->click();
    });
    int polls = 0;
    // The condition counts its calls and is not met, so the wait can end by the cancel or by the
    // limit of 60 seconds. The time check below rules out the limit.
    EXPECT_FALSE(runner.waitUntil([&] { return ++polls < 0; }, 60000));
    // The poll ends the wait at its next 40 ms tick; a generous bound for a loaded machine.
    EXPECT_LT(sinceClose.elapsed(), 2000);
    // More than one call shows that the condition was polled and not just checked at the start.
    EXPECT_GE(polls, 2);
    EXPECT_TRUE(runner.isCancelled());

    EXPECT_FALSE(runner.setStatus(QStringLiteral("Step 2")));
    // 2 is the cancelled answer, given without asking the user. The other answers are 0 for retry
    // and 1 for going on locally.
    EXPECT_EQ(runner.askCloudFailureChoice(QStringLiteral("Scan A")), 2);
    polls = 0;
    EXPECT_FALSE(runner.waitUntil([&] { return ++polls < 0; }, 60000));
    EXPECT_EQ(polls, 1) << "a cancelled run checks the condition once";
    // The overlay is not removed by the click itself but as events are processed, so the test
    // polls for it.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return runner.overlay() == nullptr; }, 2000))
        << "closing the dialog removes the overlay";
}

// The report is built on the main thread: the viewport's busy card is on from
// the runner's first moment (no timer could show it later) until its end.
TEST_F(CranialReportRunnerTest, TheBusyCardCoversTheRunUntilItEnds)
{
    const auto bus = std::make_shared<EventBus>();
    // The runner is not handed the card; the two meet through the shared bus. The bus must
    // therefore be in place before the first runner is built.
    EventBus::SetInstance(bus);
    QWidget viewport;
    viewport.resize(400, 300);
    viewport.show();
    // Owned by the viewport widget, which deletes it.
    auto* card = new BusyOverlay(&viewport);
    card->registerEvents(*bus);
    // The ways a run can end: with files, with an error, or by destroying the runner with neither
    // finish call made.
    enum class End { Files, Error, Gone };
    for (const End end : {End::Files, End::Error, End::Gone}) {
        {
            CranialReportRunner runner(&viewport);
            EXPECT_TRUE(card->isCardShown()) << "shown before any event is processed";
            EXPECT_EQ(card->activeTaskCount(), 1);
            EXPECT_TRUE(runner.setStatus(QStringLiteral("Step 1")));
            // A new status belongs to the same task. If it added one, the card would stay up after
            // the run.
            EXPECT_EQ(card->activeTaskCount(), 1);
            if (end == End::Files)
                runner.finishWithFiles({QStringLiteral("/r/scan.pdf")});
            if (end == End::Error)
                runner.finishWithError(QStringLiteral("no printer"));
            if (end != End::Gone)
                EXPECT_EQ(card->activeTaskCount(), 0) << "the result waits for the user, not under the card";
            // A finished dialog survives its runner, so it is closed here. An unfinished one goes
            // with the runner.
            if (runner.progressDialog() && end != End::Gone)
                runner.progressDialog()->reject();
        }
        // For Gone the runner's destructor has to end the task. For the other two the count is
        // already 0, and the destructor must not end the task twice.
        EXPECT_EQ(card->activeTaskCount(), 0);
    }
    // Later tests also build runners, so the shared bus is cleared.
    EventBus::SetInstance(nullptr);
}

// Looks at who owns the dialog: after a finish it belongs to the user, before that to the runner.
TEST_F(CranialReportRunnerTest, AFinishedRunKeepsItsResultUntilClosed)
{
    QStringList opened;
    // Records the paths instead of opening them on the desktop. Returning true reports success.
    ortivex::ui::cranialReportServices().openUrl = [&](const QUrl& url) {
        opened << url.toLocalFile();
        return true;
    };
    // Turns null when the dialog is deleted, so its lifetime can be checked after the runner is
    // gone.
    QPointer<CranialReportProgressDialog> dialog;
    {
        CranialReportRunner runner(nullptr);
        // Without a parent window there is nothing to cover, but the progress dialog still
        // appears.
        EXPECT_EQ(runner.overlay(), nullptr);
        dialog = runner.progressDialog();
        // The third file lies in another folder, so the checks below can tell whose folder is
        // opened.
        runner.finishWithFiles({QStringLiteral("/r/scan.pdf"), QStringLiteral("/r/scan_parent.pdf"),
            QStringLiteral("/r/x/third.pdf")});
        // The status lists bare file names, one on each line, without their folders.
        EXPECT_EQ(dialog->statusText(),
            Lang::tr("cmp_progress_pdfs_created")
                .arg(QStringLiteral("scan.pdf\nscan_parent.pdf\nthird.pdf")));
        EXPECT_TRUE(dialog->closesOnOutsideClick());
        progressButton(runner, "openFile")->click();
        progressButton(runner, "openFolder")->click();
        // Both buttons work on the first file: scan.pdf itself, and its folder /r rather than
        // /r/x.
        EXPECT_EQ(opened, QStringList({QStringLiteral("/r/scan.pdf"), QStringLiteral("/r")}));
        dialog->reject();
        EXPECT_FALSE(runner.isCancelled()) << "closing after the end is not a cancel";
    }
    // Lets events left by the runner's end run first, so the next check is not merely too early.
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog.isNull()) << "the result outlives the runner";
    // The finished dialog has no owner left, so the test deletes it.
    delete dialog.data();

    {
        CranialReportRunner unfinished(nullptr);
        dialog = unfinished.progressDialog();
    }
    // The deletion may come through the event loop, so it is waited for instead of expected at
    // once.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return dialog.isNull(); }, 2000))
        << "an unfinished run takes its dialog with it";
}

// The title bar says what the card shows: "Generating Report" stayed above
// "PDF created successfully" and above an error.
TEST_F(CranialReportRunnerTest, TheTitleFollowsTheRunToItsResult)
{
    // Uses the dialog without a runner, since the title depends on the dialog's own state.
    CranialReportProgressDialog dialog;
    const auto busy = [&] { dialog.showBusy(QStringLiteral("…")); };
    // The rows are applied in order to one dialog. The repeated busy rows check that an earlier
    // result or error title does not stay behind.
    const struct {
        const char* state;
        std::function<void()> show;
        const char* titleKey;
    } cases[] = {
        {"busy", busy, "cmp_progress_title"},
        {"one pdf", [&] { dialog.showSuccess(QStringLiteral("/r/scan.pdf")); }, "cmp_progress_title_done"},
        {"busy again", busy, "cmp_progress_title"},
        {"two pdfs", [&] { dialog.showSuccess(QStringList {QStringLiteral("/r/a.pdf"), QStringLiteral("/r/b.pdf")}); },
            "cmp_progress_title_done"},
        {"error", [&] { dialog.showError(QStringLiteral("disk full")); }, "hel_report_error_title"},
        {"retried", busy, "cmp_progress_title"},
        // Retry or local pictures: the run goes on.
        {"cloud failure", [&] { dialog.showCloudFailure(QString()); }, "cmp_progress_title"},
    };
    for (const auto& c : cases) {
        c.show();
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(dialog.titleText().toStdString(), Lang::tr(c.titleKey).toStdString()) << c.state;
        EXPECT_EQ(dialog.windowTitle(), dialog.titleText()) << c.state;
    }
}

TEST_F(CranialReportRunnerTest, CloudChoiceAndTheMaxScanWaitFollowTheUser)
{
    CranialReportRunner runner(nullptr);
    CranialReportProgressDialog* dialog = runner.progressDialog();
    // askCloudFailureChoice blocks until a button is pressed, so the check and the click run from
    // a timer started beforehand.
    QTimer::singleShot(30, dialog, [&] {
        EXPECT_EQ(
            dialog->statusText(), Lang::tr("cmp_progress_cloud_failed_for").arg(QStringLiteral("Scan B")));
        progressButton(runner, "retry")->click();
    });
    EXPECT_EQ(runner.askCloudFailureChoice(QStringLiteral("Scan B")), 0);
    // After the answer the dialog goes back to a running status, so the failure text does not stay
    // while work goes on.
    EXPECT_EQ(dialog->statusText(), Lang::tr("cmp_runner_continuing"));
    QTimer::singleShot(30, dialog, [&] { progressButton(runner, "continueLocal")->click(); });
    EXPECT_EQ(runner.askCloudFailureChoice(QString()), 1);

    vtkNew<vtkPolyData> mesh;
    int checks = 0;
    QString shownWhileScanning;
    // Plays a scan that runs for the first three questions and has ended at the fourth: checks is
    // raised before it is compared with 4. The second question reads the status, which by then
    // must show that a scan is being waited for.
    ortivex::ui::cranialReportServices().isMaxCircumferenceScanRunning = [&](vtkPolyData* asked) {
        if (checks++ == 1)
            shownWhileScanning = dialog->statusText();
        return asked == mesh.GetPointer() && checks < 4;
    };
    runner.awaitAutoMaxScan(mesh, 60000);
    EXPECT_EQ(checks, 4) << "polled until the scan of this mesh ended";
    EXPECT_EQ(shownWhileScanning, Lang::tr("cmp_runner_scanning_max_plane"));
    // For the other mesh the first answer is already false, giving one check. The null mesh is not
    // asked about, so the total stays at one.
    checks = 0;
    vtkNew<vtkPolyData> other;
    runner.awaitAutoMaxScan(other, 60000);
    runner.awaitAutoMaxScan(nullptr, 60000);
    EXPECT_EQ(checks, 1) << "another mesh returns at once";

    // Hiding must not take the same path as closing, which would cancel the run.
    runner.setDialogHidden(true); // while the pre-check is shown
    EXPECT_FALSE(dialog->isVisible());
    runner.setDialogHidden(false);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(runner.isCancelled()) << "hiding is not closing";

    runner.finishWithError(QStringLiteral("Disk <full>"));
    // The status text keeps the angle brackets exactly as they were passed in.
    EXPECT_EQ(dialog->statusText(), QStringLiteral("Disk <full>"));
    EXPECT_TRUE(dialog->showsFinalState());
    // The runner is still alive here, so its destructor later runs with the dialog already gone.
    delete dialog; // a finished run leaves it to the user
}

// A name of spaces counts as missing. The warning comes after the record dialog was accepted, and
// no record is returned.
TEST_F(CranialReportRunnerTest, ABlankNameIsRefusedWithAWarning)
{
    testsupport::ScopedDialogProvider dialogs;
    ModalScript script({testsupport::acceptPatientRecord(QStringLiteral("   "))});
    EXPECT_FALSE(askCranialPatientRecord(nullptr, nullptr).has_value());
    EXPECT_EQ(script.stepsRun, 1);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("hel_report_missing_info_title"));
    // The literal text depends on the language set in SetUp.
    EXPECT_EQ(dialogs->asked[0].text, QStringLiteral("Full name is required."));
    EXPECT_EQ(dialogs->asked[0].icon, QMessageBox::Warning);

    // Cancelling gives the same empty result but adds no warning, so the count stays at one.
    ModalScript cancelled({[](QDialog& dialog) { dialog.reject(); }});
    EXPECT_FALSE(askCranialPatientRecord(nullptr, nullptr).has_value());
    EXPECT_EQ(dialogs->asked.size(), 1u) << "cancelling asks nothing more";
}

// Follows askCranialReportTarget through its two questions, first the patient record and then the
// save path, whose suggestion depends on the training flag.
TEST_F(CranialReportRunnerTest, TargetsAreAnonymisedOrTrainingNamedAndEndInPdf)
{
    testsupport::ScopedDialogProvider dialogs;
    // Joins both arguments with a bar, so the suggested path shows which path and name were passed
    // in.
    ortivex::ui::cranialReportServices().anonymiseFilePath
        = [](const QString& path, const QString& name) { return path + QStringLiteral("|") + name; };

    // Typed without a suffix, so .pdf is added to the result.
    dialogs->fileAnswers = {QStringLiteral("/out/mine")};
    // The script must exist before the call, which blocks in the record dialog.
    ModalScript first({testsupport::acceptPatientRecord(QStringLiteral("Ada"))});
    std::optional<CranialReportTarget> target
        = askCranialReportTarget(nullptr, nullptr, QStringLiteral("Save"), QStringLiteral("/r/scan.pdf"));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->pdfPath, QStringLiteral("/out/mine.pdf"));
    EXPECT_EQ(target->patient.fullName, QStringLiteral("Ada"));
    ASSERT_EQ(dialogs->asked.size(), 1u);
    // The suggestion contains the name just entered, so the record is asked for before the file.
    EXPECT_EQ(dialogs->asked[0].folder, QStringLiteral("/r/scan.pdf|Ada"));

    core::session::TrainingSession::setActive(true);
    QString prefilledName;
    dialogs->fileAnswers = {QStringLiteral("/out/Upper.PDF")};
    // Reads the name the dialog offers, then accepts the record with that same name through the
    // usual step.
    ModalScript training({[&](QDialog& shown) {
        auto* dialog = qobject_cast<CranialPatientRecordDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        prefilledName = dialog->prefillFullName();
        testsupport::acceptPatientRecord(prefilledName)(shown);
    }});
    target = askCranialReportTarget(nullptr, nullptr, QStringLiteral("Save"), QStringLiteral("/r/scan.pdf"));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(prefilledName, QStringLiteral("TRAINING — Sample Patient"));
    EXPECT_EQ(target->pdfPath, QStringLiteral("/out/Upper.PDF")) << "an upper-case suffix is kept";
    ASSERT_EQ(dialogs->asked.size(), 2u);
    // The prefix goes in front of the file name, not the path: /r/scan.pdf becomes
    // /r/TRAINING_scan.pdf. The anonymising function is still installed but leaves no trace here.
    EXPECT_EQ(dialogs->asked[1].folder, QStringLiteral("/r/TRAINING_scan.pdf")) << "no pseudonym in training";

    // An empty path is how a cancelled save dialog answers.
    dialogs->fileAnswers = {QString()};
    ModalScript bare({testsupport::acceptPatientRecord(QStringLiteral("Ada"))});
    EXPECT_FALSE(askCranialReportTarget(nullptr, nullptr, QStringLiteral("Save"), QStringLiteral("scan.pdf"))
                     .has_value())
        << "a cancelled save dialog gives no target";
    // Training is still on. A suggestion without a folder gets the prefix and no added directory
    // part.
    EXPECT_EQ(dialogs->asked.back().folder, QStringLiteral("TRAINING_scan.pdf"));
}

} // namespace
