// The comparison workspace's A/B report: the pair goes into one comparison
// model, earlier scan first, and both PDFs are written through the writer.

#include "app/CompareWorkspaceSetup.h"

#include "compare/ModelCompareWorkspace.h"
#include "reports/cranial/ScanReportExport.h"
#include "reports/cranial/ScanReportModel.h"
#include "scene/Lang.h"
#include "support/BadInputMeshes.h"
#include "support/ScriptedDialogProvider.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <vtkPolyData.h>

namespace {

using application::CranialSinglePdfReportOutcome;

/// Scripted target, pre-check and writer of one A/B run.
struct AbReportScript {
    bool giveTarget = true;
    QString title;
    QString suggested;
    int preCheckIssues = -1;
    cranialreport::ScanReportModel model;
    QList<cranialreport::ReportOutput> written;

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
            preCheckIssues = int(collect().size());
            return true;
        };
        seams.writer = [this](const cranialreport::ScanReportModel& built,
                           const QList<cranialreport::ReportOutput>& outputs, QString*) {
            model = built;
            written = outputs;
            return true;
        };
        return seams;
    }
};

CompareReportRequest pairRequest()
{
    CompareReportRequest request;
    request.kind = CompareReportRequest::Kind::Compare;
    CompareReportRequest::Scan earlier;
    earlier.mesh = testsupport::badinput::smallHead();
    earlier.name = QStringLiteral("earlier.stl");
    earlier.label = QStringLiteral("Previous scan");
    CompareReportRequest::Scan now = earlier;
    now.mesh = testsupport::badinput::smallHead();
    now.label = QStringLiteral("Current scan");
    request.scans = {earlier, now};
    return request;
}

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
    ASSERT_EQ(outcome.state, CranialSinglePdfReportOutcome::Written) << outcome.error.toStdString();
    EXPECT_EQ(script.title, Lang::tr("cmp_compare_pdf_dialog"));
    EXPECT_TRUE(script.suggested.endsWith(Lang::tr("cmp_file_compare_pdf")));
    EXPECT_TRUE(script.model.isComparison);
    EXPECT_EQ(script.model.previous.label, QStringLiteral("Previous scan"));
    EXPECT_EQ(script.model.current.label, QStringLiteral("Current scan"));
    EXPECT_GE(script.preCheckIssues, 1); // at least the missing scan dates
    ASSERT_EQ(script.written.size(), 2);
    EXPECT_EQ(outcome.files.size(), 2);
    closeAbProgressDialogs();
}

TEST(CompareAbPdfReport, NothingRunsWithoutAPairOrATarget)
{
    testsupport::ScopedDialogProvider dialogs;
    AbReportScript script;
    CompareReportRequest one = pairRequest();
    one.scans.removeLast();
    EXPECT_EQ(application::runCompareAbPdfReport(one, script.seams()).state,
        CranialSinglePdfReportOutcome::NoTarget);
    EXPECT_TRUE(script.title.isEmpty()); // not even asked

    script.giveTarget = false;
    EXPECT_EQ(application::runCompareAbPdfReport(pairRequest(), script.seams()).state,
        CranialSinglePdfReportOutcome::NoTarget);
    EXPECT_EQ(script.preCheckIssues, -1);
    EXPECT_TRUE(script.written.isEmpty());
}
