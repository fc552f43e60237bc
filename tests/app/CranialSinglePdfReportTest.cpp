/*
 * Drives the single-scan PDF flow from the request for a target to the final state of the progress
 * dialog, with each user step scripted. A run takes a mesh, a captured event and a set of seams;
 * it asks for the target, lets the pre-check inspect the scan and apply fixes, and hands the
 * finished model to the writer. ScriptedFlow supplies these steps and records what reaches them,
 * so the tests can set the outcome against the steps taken. Finished runs leave their dialog on
 * screen, and it has to be deleted before a later test looks for one.
 */
#include "app/CranialSinglePdfReport.h"

#include "reports/cranial/ScanReportExport.h"
#include "reports/cranial/ScanReportModel.h"
#include "scene/Lang.h"
#include "support/BadInputMeshes.h"
#include "support/ScriptedDialogProvider.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <QApplication>
#include <QImage>

#include <algorithm>

#include <gtest/gtest.h>

using application::CranialSinglePdfReportOutcome;
using application::CranialSinglePdfReportSeams;

namespace {

// The capture holds one view, one manual photo and one slicer row. The tests look for the key top
// and for the row at 40 mm in the finished model, so both values have to stay in step with them.
CranialSinglePdfFlowRequestedEvent capturedScan()
{
    CranialSinglePdfFlowRequestedEvent event;
    QImage top(32, 32, QImage::Format_RGB32);
    top.fill(Qt::gray);
    event.photos.insert(QStringLiteral("top"), top);
    event.manualPhotos.insert(QStringLiteral("photo 1"), top);
    HeadSlicerSliceRow row;
    row.roundedHeightMm = 40;
    row.apChordMm = 150.0;
    row.mlChordMm = 125.0;
    row.diagonal1Mm = 146.0;
    row.diagonal2Mm = 138.0;
    row.hullPerimeterMm = 440.0;
    event.slices = {row};
    return event;
}

/// Scripted answers for every step of the flow, recording what reached each.
struct ScriptedFlow {
    // Each of the three switches ends a run at its own stage when false: giveTarget gives
    // NoTarget, goOn gives Stopped and writeOk gives Failed.
    bool giveTarget = true;
    bool goOn = true;
    bool writeOk = true;
    int preChecks = 0;
    // -1 until the pre-check runs, so a count of 0 can be told from no pre-check.
    int issues = -1;
    QList<cranialreport::ReportOutput> written;
    cranialreport::ScanReportModel model;
    /// Plays the user in the pre-check dialog when set (else answers goOn).
    std::function<bool(
        const CranialReportPreflightDialog::Collect&, const CranialReportPreflightDialog::FixFunction&)>
        preCheckScript;
    std::optional<CranialPatientDemographics> fixedRecord; ///< the patient form's answer to a fix
    // Overwritten by each opening of the form, and empty if it was not opened or had no prefill.
    QString askedPatientPrefill;
    // Gains one entry for each run, refused ones included, so the index is the number of the run.
    QStringList targetPrefills; ///< the name each patient form started with

    // The lambdas read the fields when they are called, so a test can change the answers in the
    // middle of a run. They capture this, so the flow has to outlive the seams.
    CranialSinglePdfReportSeams seams()
    {
        CranialSinglePdfReportSeams seams;
        seams.askTarget = [this](QWidget*, const CranialPatientDemographics* prefill, const QString&,
                              const QString&) -> std::optional<CranialReportTarget> {
            targetPrefills.push_back(prefill ? prefill->fullName : QString());
            if (!giveTarget)
                return std::nullopt;
            CranialReportTarget target;
            target.patient.fullName = QStringLiteral("Ada Test");
            target.patient.birthDate = QDate(2025, 1, 10);
            // The assessment date ends up as the scan date of the model, which the accepted run
            // checks as 10 July 2025.
            target.patient.evalDate = QDate(2025, 7, 10);
            target.pdfPath = QStringLiteral("/r/head.pdf");
            return target;
        };
        seams.preCheck = [this](QWidget*, const CranialReportPreflightDialog::Collect& collect,
                             const CranialReportPreflightDialog::FixFunction& fix) {
            ++preChecks;
            // Collected before the script plays, so the count describes the scan before any fix.
            issues = int(collect().size());
            return preCheckScript ? preCheckScript(collect, fix) : goOn;
        };
        seams.askPatient
            = [this](QWidget*,
                  const CranialPatientDemographics* prefill) -> std::optional<CranialPatientDemographics> {
            askedPatientPrefill = prefill ? prefill->fullName : QString();
            // An empty optional plays a form that was cancelled.
            return fixedRecord;
        };
        seams.writer = [this](const cranialreport::ScanReportModel& built,
                           const QList<cranialreport::ReportOutput>& outputs, QString* error) {
            // Recorded before the writeOk check: after a failed write the model is there while
            // written stays empty.
            model = built;
            if (!writeOk) {
                if (error)
                    *error = QStringLiteral("EN \u2014 /r/head_parent.pdf: disk full");
                return false;
            }
            written = outputs;
            return true;
        };
        return seams;
    }
};

/// The progress dialog a finished run leaves on screen.
CranialReportProgressDialog* shownProgressDialog()
{
    // Hidden dialogs are passed over, so one that was closed but not yet deleted does not count as
    // shown.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CranialReportProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Deletes hidden dialogs as well as visible ones, at once and without waiting for the event loop.
void closeProgressDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CranialReportProgressDialog*>(widget))
            delete dialog;
}

} // namespace

// The details typed for a scan start every later report of that scan in the session; another
// scan starts from the registry again.
TEST(CranialSinglePdfReportTest, TheRecordEnteredForAScanStartsItsNextReports)
{
    testsupport::ScopedDialogProvider dialogs;
    ScriptedFlow flow;
    const vtkSmartPointer<vtkPolyData> head = testsupport::badinput::smallHead();
    CranialSinglePdfReportSeams seams = flow.seams();
    // The record is kept under this key for the whole session, so the keys here must not be shared
    // with another test, whose record would show up as the prefill.
    seams.scanKey = QStringLiteral("/cache/scan-remembered-1.vtp");
    // The first run stores the record that the target step returns; the second has to open on it.
    for (int run = 0; run < 2; ++run)
        application::runCranialSinglePdfReport(nullptr, head, capturedScan(), seams);
    seams.scanKey = QStringLiteral("/cache/scan-remembered-2.vtp");
    application::runCranialSinglePdfReport(nullptr, head, capturedScan(), seams);
    // Done before the ASSERT, which would leave the test early and the dialogs behind.
    closeProgressDialogs();
    ASSERT_EQ(flow.targetPrefills.size(), 3);
    // Compared for inequality and not for emptiness, since a scan without a session record may
    // still get a name from the registry.
    EXPECT_NE(flow.targetPrefills[0], QStringLiteral("Ada Test"));
    EXPECT_EQ(flow.targetPrefills[1], QStringLiteral("Ada Test")) << "the same scan: typed once";
    EXPECT_NE(flow.targetPrefills[2], QStringLiteral("Ada Test")) << "another scan";
}

TEST(CranialSinglePdfReportTest, AcceptedRunWritesBothReportsOfTheScan)
{
    testsupport::ScopedDialogProvider dialogs;
    ScriptedFlow flow;
    const vtkSmartPointer<vtkPolyData> head = testsupport::badinput::smallHead();
    const CranialSinglePdfReportOutcome outcome
        = application::runCranialSinglePdfReport(nullptr, head, capturedScan(), flow.seams());

    ASSERT_EQ(outcome.state, CranialSinglePdfReportOutcome::Written) << outcome.error.toStdString();
    QStringList expected;
    // The expected paths come from the same function and interface language as the run, so the
    // test holds in each language. In English they are /r/head.pdf and /r/head_parent.pdf.
    for (const cranialreport::ReportOutput& output :
        cranialreport::reportOutputsFor(QStringLiteral("/r/head.pdf"), cranialreport::uiLang()))
        expected << output.path;
    EXPECT_EQ(outcome.files, expected);
    ASSERT_EQ(flow.written.size(), 2);
    EXPECT_EQ(flow.written[1].kind, 1);
    EXPECT_EQ(flow.preChecks, 1);
    // The count starts at -1, so this shows that collect ran without fixing how many issues it
    // finds.
    EXPECT_GE(flow.issues, 0);

    // The model is the scan's: the record's assessment date, the capture's
    // pictures and its slicer row.
    EXPECT_FALSE(flow.model.isComparison);
    EXPECT_EQ(flow.model.current.scanDate, QDate(2025, 7, 10));
    EXPECT_TRUE(flow.model.current.presetImages.contains(QStringLiteral("top")));
    EXPECT_TRUE(cranialreport::findSliceRow(flow.model.current, 40) != nullptr);

    CranialReportProgressDialog* progress = shownProgressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->showsFinalState());
    // Of the two files, the dialog keeps the first, which has the path chosen in the target.
    EXPECT_EQ(progress->lastPdfPath(), expected.value(0));
    EXPECT_TRUE(dialogs->asked.empty());
    closeProgressDialogs();
}

TEST(CranialSinglePdfReportTest, CancelledOrFailedRunsReportNothingDone)
{
    const vtkSmartPointer<vtkPolyData> head = testsupport::badinput::smallHead();

    { // No patient record: nothing built, written or shown.
        testsupport::ScopedDialogProvider dialogs;
        ScriptedFlow flow;
        flow.giveTarget = false;
        const CranialSinglePdfReportOutcome outcome
            = application::runCranialSinglePdfReport(nullptr, head, capturedScan(), flow.seams());
        EXPECT_EQ(outcome.state, CranialSinglePdfReportOutcome::NoTarget);
        EXPECT_EQ(flow.preChecks, 0);
        EXPECT_TRUE(flow.written.isEmpty());
        EXPECT_TRUE(dialogs->asked.empty());
        // Holds on condition that earlier tests have deleted their dialogs, as the search covers
        // all top-level widgets of the application.
        EXPECT_EQ(shownProgressDialog(), nullptr);
    }
    { // The pre-check says stop: nothing written, the progress dialog goes.
        ScriptedFlow flow;
        flow.goOn = false;
        const CranialSinglePdfReportOutcome outcome
            = application::runCranialSinglePdfReport(nullptr, head, capturedScan(), flow.seams());
        EXPECT_EQ(outcome.state, CranialSinglePdfReportOutcome::Stopped);
        EXPECT_TRUE(flow.written.isEmpty());
        // A deferred deletion takes effect when its event is delivered, and no event loop runs
        // here. Delivering these events by hand lets the dialog go before it is looked for.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(shownProgressDialog(), nullptr);
    }
    { // The writer fails: the error is shown and no file is reported.
        ScriptedFlow flow;
        flow.writeOk = false;
        const CranialSinglePdfReportOutcome outcome
            = application::runCranialSinglePdfReport(nullptr, head, capturedScan(), flow.seams());
        EXPECT_EQ(outcome.state, CranialSinglePdfReportOutcome::Failed);
        EXPECT_TRUE(outcome.files.isEmpty());
        CranialReportProgressDialog* progress = shownProgressDialog();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->showsFinalState());
        // The dialog's text has to contain the writer's own message, so the user learns the cause.
        EXPECT_TRUE(progress->statusText().contains(QStringLiteral("disk full")));
        // A failed run must not leave a path to a PDF that was not written.
        EXPECT_TRUE(progress->lastPdfPath().isEmpty());
        closeProgressDialogs();
    }
}

namespace {

bool hasIssue(const QList<cranialreport::preflight::Issue>& issues, int fix)
{
    return std::any_of(issues.cbegin(), issues.cend(), [fix](const auto& issue) { return issue.fix == fix; });
}

// Returns a copy, so the issue can still be passed to fix after collect has produced a new list.
std::optional<cranialreport::preflight::Issue> firstIssue(
    const QList<cranialreport::preflight::Issue>& issues, int fix)
{
    for (const cranialreport::preflight::Issue& issue : issues)
        if (issue.fix == fix)
            return issue;
    return std::nullopt;
}

} // namespace

TEST(CranialSinglePdfReportTest, PatientFixInThePreCheckRebuildsTheModelThatIsWritten)
{
    namespace preflight = cranialreport::preflight;
    const vtkSmartPointer<vtkPolyData> head = testsupport::badinput::smallHead();
    ScriptedFlow flow;
    // Adds the sex and tape circumference that the first record lacks, and moves the assessment
    // date from 10 July to 1 August, so a rebuilt model can be told from the first by name and
    // date.
    CranialPatientDemographics fixed;
    fixed.fullName = QStringLiteral("Ada Fixed");
    fixed.birthDate = QDate(2025, 1, 10);
    fixed.gender = QStringLiteral("Kadın");
    fixed.tapeOfcCm = 44.0;
    fixed.evalDate = QDate(2025, 8, 1);
    flow.fixedRecord = fixed;
    QList<preflight::Issue> before;
    QList<preflight::Issue> after;
    flow.preCheckScript = [&](const auto& collect, const auto& fix) {
        before = collect();
        // The form cancelled first: nothing changes.
        flow.fixedRecord.reset();
        const std::optional<preflight::Issue> patientIssue = firstIssue(before, preflight::PatientDetails);
        // EXPECT with a return of its own, because ASSERT returns without a value and does not
        // compile in a lambda that returns bool.
        EXPECT_TRUE(patientIssue.has_value());
        if (!patientIssue)
            return false;
        // A cancelled form still answers Recheck; the unchanged issue count on the next line is
        // what shows that the record was kept.
        EXPECT_EQ(fix(*patientIssue), CranialReportPreflightDialog::Recheck);
        EXPECT_EQ(collect().size(), before.size());
        // Then accepted.
        flow.fixedRecord = fixed;
        EXPECT_EQ(fix(*patientIssue), CranialReportPreflightDialog::Recheck);
        // The earlier list is a snapshot, so the issues have to be collected again to see the
        // effect of the accepted record.
        after = collect();
        return true;
    };
    // The record of the target lacks sex and tape circumference.
    const CranialSinglePdfReportOutcome outcome
        = application::runCranialSinglePdfReport(nullptr, head, capturedScan(), flow.seams());

    ASSERT_EQ(outcome.state, CranialSinglePdfReportOutcome::Written) << outcome.error.toStdString();
    // This is the prefill of the second, accepted form. It still shows the first name, so the
    // cancelled form left the run's record alone.
    EXPECT_EQ(flow.askedPatientPrefill, QStringLiteral("Ada Test")); // the form opens on the run's record
    EXPECT_TRUE(hasIssue(before, preflight::PatientDetails));
    EXPECT_FALSE(hasIssue(after, preflight::PatientDetails));
    // The written model is the rebuilt one: the fixed record, the scan dated anew.
    EXPECT_EQ(flow.model.patient.fullName, QStringLiteral("Ada Fixed"));
    EXPECT_DOUBLE_EQ(flow.model.patient.tapeOfcCm, 44.0);
    EXPECT_EQ(flow.model.current.scanDate, QDate(2025, 8, 1));
    // The rebuild has to carry over the captured slicer row along with the new record.
    EXPECT_TRUE(cranialreport::findSliceRow(flow.model.current, 40) != nullptr);
    closeProgressDialogs();
}

TEST(CranialSinglePdfReportTest, AlignmentFixLeavesThePreCheckWithoutWriting)
{
    namespace preflight = cranialreport::preflight;
    const vtkSmartPointer<vtkPolyData> head = testsupport::badinput::smallHead();
    ScriptedFlow flow;
    // Starts on the other value, so that Leave can have come from the fix alone.
    CranialReportPreflightDialog::FixResult answer = CranialReportPreflightDialog::Recheck;
    flow.preCheckScript = [&](const auto&, const auto& fix) {
        // Built by hand, so the test does not need a scan that raises the alignment warning.
        preflight::Issue align;
        align.severity = preflight::Warning;
        align.fix = preflight::Align;
        align.scanIndex = 0;
        answer = fix(align);
        // Leave turns into false, the same answer as a user stopping the pre-check, and so the run
        // ends as Stopped with nothing written.
        return answer != CranialReportPreflightDialog::Leave;
    };
    const CranialSinglePdfReportOutcome outcome
        = application::runCranialSinglePdfReport(nullptr, head, capturedScan(), flow.seams());
    EXPECT_EQ(answer, CranialReportPreflightDialog::Leave);
    EXPECT_EQ(outcome.state, CranialSinglePdfReportOutcome::Stopped);
    EXPECT_TRUE(flow.written.isEmpty());
    // Alignment is not a matter of the patient record, so the form must not open.
    EXPECT_TRUE(flow.askedPatientPrefill.isEmpty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeProgressDialogs();
}

// The pre-check warns about a head that was not aligned to its landmarks; a
// flow that does not know (the comparison's single report) warns of nothing.
TEST(CranialSinglePdfReportTest, AnUnalignedHeadIsNamedInThePreCheck)
{
    namespace preflight = cranialreport::preflight;
    const vtkSmartPointer<vtkPolyData> head = testsupport::badinput::smallHead();
    // Three cases: false warns, while true and an empty optional do not. The optional type is
    // spelled out in each pair because a braced list needs one common element type, and a plain
    // false would give a pair of two bools.
    for (const auto& [aligned, warned] : {std::pair {std::optional<bool> {false}, true},
             std::pair {std::optional<bool> {true}, false}, std::pair {std::optional<bool> {}, false}}) {
        SCOPED_TRACE(aligned ? (*aligned ? "aligned" : "not aligned") : "not known");
        ScriptedFlow flow;
        QList<preflight::Issue> issues;
        flow.preCheckScript = [&](const auto& collect, const auto&) {
            issues = collect();
            // Ends the run once the issues are collected, as this test needs no report.
            return false;
        };
        CranialSinglePdfFlowRequestedEvent request = capturedScan();
        request.headAligned = aligned;
        application::runCranialSinglePdfReport(nullptr, head, request, flow.seams());
        EXPECT_EQ(hasIssue(issues, preflight::Align), warned);
        closeProgressDialogs();
    }
}
