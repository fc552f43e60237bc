// The comparison workspace's A/B report: the pair goes into one comparison
// model, earlier scan first, and both PDFs are written through the writer.

#include "app/CompareWorkspaceSetup.h"

#include "compare/EventLoopWait.h"
#include "compare/ModelCompareWorkspace.h"
#include "compare/TimelineStrip.h"
#include "reports/common/ReportText.h"
#include "reports/cranial/ReportPreflight.h"
#include "reports/cranial/ScanReportExport.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/scoliosis/ReportPrintTestSupport.h"
#include "scene/Lang.h"
#include "support/BadInputMeshes.h"
#include "support/FollowUpHeadSeries.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkSTLWriter.h>

namespace {

using application::CranialSinglePdfReportOutcome;

/// Scripted target, pre-check and writer of one A/B run.
struct AbReportScript {
    // When false, askTarget still records its arguments and then returns nullopt, so a test can
    // tell a refused request from one that was not made.
    bool giveTarget = true;
    // The title and the suggested path stay empty until askTarget runs, and the tests use that to
    // check whether the target was asked for.
    QString title;
    QString suggested;
    // -1 means the pre-check was not reached; 0 would mean that it ran and collected no issue.
    int preCheckIssues = -1;
    // The model and the outputs are copies, so the assertions can read them after the run has
    // returned.
    cranialreport::ScanReportModel model;
    QList<cranialreport::ReportOutput> written;

    // The lambdas capture this, so the script has to outlive the seams it hands out and stay at
    // the same address. askPatient is not set here; a test that needs the patient form adds it
    // itself.
    application::CranialSinglePdfReportSeams seams()
    {
        application::CranialSinglePdfReportSeams seams;
        seams.askTarget = [this](QWidget*, const CranialPatientDemographics*, const QString& dialogTitle,
                              const QString& path) -> std::optional<CranialReportTarget> {
            title = dialogTitle;
            suggested = path;
            if (!giveTarget)
                return std::nullopt;
            CranialReportTarget target;
            target.patient.fullName = QStringLiteral("Ada Test");
            target.patient.birthDate = QDate(2025, 1, 10);
            target.pdfPath = QStringLiteral("/r/pair.pdf");
            return target;
        };
        seams.preCheck = [this](QWidget*, const CranialReportPreflightDialog::Collect& collect,
                             const CranialReportPreflightDialog::FixFunction&) {
            // The count is taken from a real call of collect, so it reflects the records of this
            // run; whatever it is, the script accepts.
            preCheckIssues = int(collect().size());
            return true;
        };
        seams.writer = [this](const cranialreport::ScanReportModel& built,
                           const QList<cranialreport::ReportOutput>& outputs, QString*) {
            // Nothing reaches the disk: returning true is enough for the run to count as written,
            // so the /r/ folder need not exist.
            model = built;
            written = outputs;
            return true;
        };
        return seams;
    }
};

// Two scans in time order, the earlier at index 0. No target, runner, key or callback is set, so a
// run on this request has to ask for its target through the seams; tests add what they need.
CompareReportRequest pairRequest()
{
    CompareReportRequest request;
    request.kind = CompareReportRequest::Kind::Compare;
    CompareReportRequest::Scan earlier;
    earlier.mesh = testsupport::badinput::smallHead();
    earlier.name = QStringLiteral("earlier.stl");
    earlier.label = QStringLiteral("Previous scan");
    // The copy keeps the name earlier.stl too, so the label is what tells the two scans apart in
    // the assertions.
    CompareReportRequest::Scan now = earlier;
    now.mesh = testsupport::badinput::smallHead();
    now.label = QStringLiteral("Current scan");
    request.scans = {earlier, now};
    return request;
}

// A run leaves its progress dialog behind as a top-level widget, so a test that gets that far
// deletes it before the next one. topLevelWidgets returns its list by value, so deleting a dialog
// does not alter the list being walked.
void closeAbProgressDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CranialReportProgressDialog*>(widget))
            delete dialog;
}

} // namespace

TEST(CompareAbPdfReport, ThePairBecomesOneComparisonWithTheEarlierScanFirst)
{
    testsupport::ScopedDialogProvider dialogs;
    AbReportScript script;
    const CranialSinglePdfReportOutcome outcome
        = application::runCompareAbPdfReport(pairRequest(), script.seams());
    // ASSERT, because the model and outputs checked below are filled in by the writer and would
    // hold defaults if the run ended earlier.
    ASSERT_EQ(outcome.state, CranialSinglePdfReportOutcome::Written) << outcome.error.toStdString();
    EXPECT_EQ(script.title, Lang::tr("cmp_compare_pdf_dialog"));
    // Just the end is compared, since the folder in front of the file name is not fixed by this
    // test.
    EXPECT_TRUE(script.suggested.endsWith(Lang::tr("cmp_file_compare_pdf")));
    EXPECT_TRUE(script.model.isComparison);
    EXPECT_EQ(script.model.previous.label, QStringLiteral("Previous scan"));
    EXPECT_EQ(script.model.current.label, QStringLiteral("Current scan"));
    EXPECT_GE(script.preCheckIssues, 1); // at least the missing scan dates
    // One comparison gives two files, the clinician report and the parent summary.
    ASSERT_EQ(script.written.size(), 2);
    EXPECT_EQ(outcome.files.size(), 2);
    closeAbProgressDialogs();
}

// A record corrected in the pre-check is the one the current scan's next
// report form opens on.
TEST(CompareAbPdfReport, ARecordCorrectedInThePreCheckIsRememberedForTheCurrentScan)
{
    testsupport::ScopedDialogProvider dialogs;
    AbReportScript script;
    CompareReportRequest request = pairRequest();
    // Session records are looked up by scan key and outlive the run, so both scans get a key that
    // no other test here uses.
    request.scans[0].key = QStringLiteral("local:/scans/earlier-remembered.stl");
    request.scans[1].key = QStringLiteral("local:/scans/current-remembered.stl");
    application::CranialSinglePdfReportSeams seams = script.seams();
    // Plays the patient form: it keeps whatever the form was opened with and changes the name, the
    // one field the assertions read. A null prefill starts from an empty record.
    seams.askPatient = [](QWidget*, const CranialPatientDemographics* prefill) {
        CranialPatientDemographics corrected = prefill ? *prefill : CranialPatientDemographics {};
        corrected.fullName = QStringLiteral("Ada Corrected");
        return std::optional<CranialPatientDemographics>(corrected);
    };
    seams.preCheck = [](QWidget*, const CranialReportPreflightDialog::Collect&,
                         const CranialReportPreflightDialog::FixFunction& fix) {
        // The issue is built by hand instead of being picked from collect, so the test does not
        // depend on which warnings this pair raises. Its PatientDetails kind is what leads the fix
        // to askPatient.
        fix({cranialreport::preflight::Warning, cranialreport::preflight::PatientDetails, -1, {}});
        return true;
    };
    application::runCompareAbPdfReport(request, seams);
    EXPECT_EQ(
        ortivex::ui::sessionPatientRecord(request.scans[1].key).fullName, QStringLiteral("Ada Corrected"));
    // The correction belongs to scans[1], the current scan. If it were stored for the earlier one
    // as well, that scan's next form would open on details entered for another.
    EXPECT_NE(
        ortivex::ui::sessionPatientRecord(request.scans[0].key).fullName, QStringLiteral("Ada Corrected"));
    closeAbProgressDialogs();
}

TEST(CompareAbPdfReport, NothingRunsWithoutScansOrATarget)
{
    testsupport::ScopedDialogProvider dialogs;
    AbReportScript script;
    // One count below and one above what a run takes; one scan and two scans are both accepted
    // elsewhere in these tests.
    for (int count : {0, 3}) {
        CompareReportRequest request = pairRequest();
        // mid(0, 1) is a list holding the first scan, so 2 + 1 gives the three scans.
        request.scans
            = count == 0 ? QList<CompareReportRequest::Scan> {} : request.scans + request.scans.mid(0, 1);
        EXPECT_EQ(application::runCompareAbPdfReport(request, script.seams()).state,
            CranialSinglePdfReportOutcome::NoTarget);
    }
    // The script is shared by both rounds, so an empty title shows that the scan count is checked
    // before askTarget in either case.
    EXPECT_TRUE(script.title.isEmpty()); // not even asked

    script.giveTarget = false;
    // The pair is valid now, so the same NoTarget state comes from the refused target and no
    // longer from the scan count.
    EXPECT_EQ(application::runCompareAbPdfReport(pairRequest(), script.seams()).state,
        CranialSinglePdfReportOutcome::NoTarget);
    // Still the initial value: a refused target ends the run before the pre-check.
    EXPECT_EQ(script.preCheckIssues, -1);
    EXPECT_TRUE(script.written.isEmpty());
}

// The program's summary rules: the caption judges both scans on the report's
// common summary slice and words the verdict as the reports do.
TEST(CompareWorkspaceSummary, TheCaptionUsesTheReportsSummarySliceAndVerdict)
{
    testsupport::ScopedDialogProvider dialogs;
    // Takes no workspace, so it acts on state that workspaces share: it is installed before one is
    // built and removed after the inner block has destroyed it.
    application::installCompareWorkspace();
    QTemporaryDir dir;
    // Saves a cube of the given edge as an STL file and returns its path. The files disappear with
    // dir, which is declared outside the block and so outlives the workspace reading them.
    const auto write = [&dir](const QString& name, double edge) {
        const QString path = dir.filePath(name);
        vtkNew<vtkSTLWriter> writer;
        writer->SetInputData(testsupport::MeshFactory::cube(edge, 2));
        writer->SetFileName(path.toUtf8().constData());
        writer->Write();
        return path;
    };
    {
        ModelCompareWorkspace workspace(nullptr, "patient-1");
        // The cubes differ in size, 100 against 90, but both have square slices, so the verdict
        // has to stay stable: a change in size alone is no change in shape.
        workspace.loadScanFile(0, write(QStringLiteral("a.stl"), 100.0));
        workspace.loadScanFile(1, write(QStringLiteral("b.stl"), 90.0));
        // The caption needs the measurements of both slots, which are still running when
        // loadScanFile returns. The event loop is therefore drained until neither slot is
        // measuring, and the test ends here if the limit passes first.
        ASSERT_TRUE(testsupport::compare::drainUntil(
            [&] {
                return !workspace.sliceMeasurementRunning(workspace.slotKey(0))
                    && !workspace.sliceMeasurementRunning(workspace.slotKey(1));
            },
            10000));
        // Square slices: a CVAI of 0 on both, within the noise band.
        const QString verdict = cranialreport::reportText(cranialreport::uiLang(), "clr_stable_noise_band");
        // Built from the program's own translated templates, so it holds in whichever language is
        // active. The first two arg calls put 1 and 2 into the lowest markers; the three-string
        // overload then fills the next three in one pass, so a percent sign in the verdict is not
        // taken for a marker.
        EXPECT_EQ(workspace.timelineStrip()->captionLabel()->text(),
            Lang::tr("cmp_summary_delta")
                    .arg(1)
                    .arg(2)
                    .arg(QStringLiteral("0.0"), QStringLiteral("0.0"), verdict)
                + Lang::tr("cmp_summary_auto_base"));
    }
    application::removeCompareWorkspace();
}

// As the workspace hands a report over: the record, the file and the progress
// come with it, the pre-check checks the workspace's records and passes its
// fixes back, and a failed write says so in the progress dialog.
TEST(CompareAbPdfReport, AWorkspaceReportUsesItsRecordsAndFixesAndSaysWhenTheWriteFails)
{
    testsupport::ScopedDialogProvider dialogs;
    AbReportScript script;
    CompareReportRequest request = pairRequest();
    // The scan left over is the current one. The kind is still Compare, so the number of scans is
    // what makes this a single report.
    request.scans.removeFirst(); // a single report
    request.scans[0].sliceRows = {};
    // A target that is already there takes the place of askTarget, which is why script.title has
    // to stay empty below.
    request.target = CranialReportTarget {};
    request.target->patient.fullName = QStringLiteral("Ada Test");
    request.target->pdfPath = QStringLiteral("/r/single.pdf");
    int recordsTaken = 0;
    // The pre-check's issues come from these records. Calls are checked against a lower bound,
    // since collecting again after a fix may ask for them again.
    request.scanRecords = [&] {
        ++recordsTaken;
        cranialreport::preflight::ScanInfo info;
        info.label = QStringLiteral("T1 · head.stl");
        info.autoAxisOnly = true; // offers the alignment fix
        info.hasMeasurements = true;
        return QList<cranialreport::preflight::ScanInfo> {info};
    };
    std::vector<int> fixes;
    // The workspace's fix takes over from the flow's own. Where the single-scan flow answers Align
    // with Leave and stops, Recheck here lets the run go on to the writer.
    request.fix = [&](const cranialreport::preflight::Issue& issue) {
        fixes.push_back(issue.fix);
        return CranialReportPreflightDialog::Recheck;
    };
    int regathered = 0;
    // Fetches the scans again after a fix, which may have changed them. It captures the local
    // request by reference and here returns the same scans.
    request.regather = [&] {
        ++regathered;
        return request.scans;
    };
    application::CranialSinglePdfReportSeams seams = script.seams();
    seams.preCheck = [](QWidget*, const CranialReportPreflightDialog::Collect& collect,
                         const CranialReportPreflightDialog::FixFunction& fix) {
        // collect is evaluated once, before the first pass, so a fix cannot feed new issues into
        // this loop: one record with one Align issue gives one fix.
        for (const cranialreport::preflight::Issue& issue : collect()) {
            if (issue.fix == cranialreport::preflight::Align)
                fix(issue);
        }
        return true;
    };
    seams.writer = [](const cranialreport::ScanReportModel&, const QList<cranialreport::ReportOutput>&,
                       QString* error) {
        *error = QStringLiteral("disk full");
        return false;
    };
    // The request holds a plain pointer to the runner, so the runner has to live through the run
    // and until its dialog has been read.
    CranialReportRunner runner(nullptr);
    request.runner = &runner;
    const CranialSinglePdfReportOutcome outcome = application::runCompareAbPdfReport(request, seams);
    EXPECT_TRUE(script.title.isEmpty()); // the workspace asked already
    EXPECT_GE(recordsTaken, 1);
    // Comparing the whole vector checks the number of calls as well as the kind.
    EXPECT_EQ(fixes, std::vector {int(cranialreport::preflight::Align)});
    EXPECT_EQ(regathered, 1);
    EXPECT_EQ(outcome.state, CranialSinglePdfReportOutcome::Failed);
    // The writer's bare text is wrapped in the translated failure message, and the outcome and the
    // dialog must carry the same wording.
    const QString expected = Lang::tr("cmp_pdf_failed").arg(QStringLiteral("disk full"));
    EXPECT_EQ(outcome.error, expected);
    ASSERT_NE(runner.progressDialog(), nullptr);
    EXPECT_EQ(runner.progressDialog()->statusText(), expected);
    closeAbProgressDialogs();
}

namespace {

/// Presses the pre-check's create button whenever the pre-check is shown.
struct CreateAnyway {
    // The export call does not return while the pre-check waits for an answer, so the press has to
    // come from a timer that the dialog's own event loop keeps firing.
    QTimer timer;
    int presses = 0;
    CreateAnyway()
    {
        timer.setInterval(20);
        // The connection has no context object and ends with the timer. As QTimer cannot be
        // copied, neither can this struct, and the captured this stays valid as long as the timer
        // does.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* create = widget->isVisible()
                    ? widget->findChild<QPushButton*>(QStringLiteral("pfPrimary"))
                    : nullptr;
                if (create) {
                    ++presses;
                    create->click();
                    // Leaves at once, because the click may have closed or deleted widgets that
                    // are still in the list.
                    return;
                }
            }
        });
        timer.start();
    }
};

// The dash sends the text to standard output. A program that does not start or takes over 30
// seconds gives an empty string, so a search in the result fails instead of passing by accident.
QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The workspace end to end with the program's writers: two synthetic heads
// of a follow-up in two panels give the comparison's two PDFs and the
// follow-up's one, each with the patient and the scans in it.
TEST(CompareWorkspaceReports, TwoFixtureHeadsGiveTheComparisonAndTheFollowUpPdfs)
{
    // Comes before anything is installed, so a skipped test has nothing to undo.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    testsupport::ScopedDialogProvider dialogs;
    scoliosis::print_support::preparePrinter();
    application::installCompareWorkspace();
    QTemporaryDir dir;
    const CranialLongitudinalReportSnapshot heads = testsupport::followUpHeadSeries({2, 20000, false});
    const CranialPatientDemographics patient = testsupport::followUpPatient();
    {
        ModelCompareWorkspace workspace(nullptr, "patient-1");
        for (int i = 0; i < 2; ++i) {
            // The number in the name is one above the slot: slot 0 loads head_T1.stl and slot 1
            // loads head_T2.stl.
            const QString path = dir.filePath(QStringLiteral("head_T%1.stl").arg(i + 1));
            vtkNew<vtkSTLWriter> writer;
            writer->SetInputData(heads.scans[i].mesh);
            writer->SetFileName(path.toUtf8().constData());
            writer->SetFileTypeToBinary();
            writer->Write();
            workspace.loadScanFile(i, path);
        }
        // Answers with the suggested file name placed in the temporary folder, which is why the
        // PDFs can be found below by their translated names. patient and dir are captured by
        // reference and outlive the workspace.
        workspace.setReportTargetDialog([&](QWidget*, const QString&, const QString& suggested) {
            return std::optional<CranialReportTarget>(CranialReportTarget {patient, dir.filePath(suggested)});
        });
        // Has to exist before the first export, or the pre-check would wait for a press that does
        // not come. Being declared after the workspace, it is destroyed first.
        CreateAnyway create; // the pre-checks warn of the missing dates and landmark alignment

        workspace.onExportComparePdf();
        const QString comparison = dir.filePath(Lang::tr("cmp_file_compare_pdf"));
        ASSERT_TRUE(QFile::exists(comparison));
        // Counted before the follow-up goes into the same folder, which would raise the number to
        // three.
        const QStringList pdfs = QDir(dir.path()).entryList({QStringLiteral("*.pdf")});
        EXPECT_EQ(pdfs.size(), 2)
            << pdfs.join(", ").toStdString(); // the clinician report and the parent summary
        const QString comparisonText = pdfText(comparison);
        EXPECT_TRUE(comparisonText.contains(QStringLiteral("Deniz")))
            << comparisonText.left(400).toStdString();
        closeAbProgressDialogs();

        workspace.onExportLongitudinalPdf(); // "Don't add" the automatic summary: no answer queued
        const QString followUp = dir.filePath(Lang::tr("cmp_file_followup_pdf"));
        ASSERT_TRUE(QFile::exists(followUp));
        const QString followUpText = pdfText(followUp);
        EXPECT_TRUE(followUpText.contains(QStringLiteral("Deniz"))) << followUpText.left(400).toStdString();
        EXPECT_TRUE(followUpText.contains(QStringLiteral("T2")));
        // One press for each export; a pre-check shown a second time would make it three.
        EXPECT_EQ(create.presses, 2);
        closeAbProgressDialogs();
    }
    application::removeCompareWorkspace();
}
