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

#include <gtest/gtest.h>

using application::CranialSinglePdfReportOutcome;
using application::CranialSinglePdfReportSeams;

namespace {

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
    bool giveTarget = true;
    bool goOn = true;
    bool writeOk = true;
    int preChecks = 0;
    int issues = -1;
    QList<cranialreport::ReportOutput> written;
    cranialreport::ScanReportModel model;

    CranialSinglePdfReportSeams seams()
    {
        CranialSinglePdfReportSeams seams;
        seams.askTarget = [this](QWidget*, const CranialPatientDemographics*, const QString&,
                              const QString&) -> std::optional<CranialReportTarget> {
            if (!giveTarget)
                return std::nullopt;
            CranialReportTarget target;
            target.patient.fullName = QStringLiteral("Ada Test");
            target.patient.birthDate = QDate(2025, 1, 10);
            target.patient.evalDate = QDate(2025, 7, 10);
            target.pdfPath = QStringLiteral("/r/head.pdf");
            return target;
        };
        seams.preCheck = [this](QWidget*, const CranialReportPreflightDialog::Collect& collect) {
            ++preChecks;
            issues = int(collect().size());
            return goOn;
        };
        seams.writer = [this](const cranialreport::ScanReportModel& built,
                           const QList<cranialreport::ReportOutput>& outputs, QString* error) {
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
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CranialReportProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

void closeProgressDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CranialReportProgressDialog*>(widget))
            delete dialog;
}

} // namespace

TEST(CranialSinglePdfReportTest, AcceptedRunWritesBothReportsOfTheScan)
{
    testsupport::ScopedDialogProvider dialogs;
    ScriptedFlow flow;
    const vtkSmartPointer<vtkPolyData> head = testsupport::badinput::smallHead();
    const CranialSinglePdfReportOutcome outcome
        = application::runCranialSinglePdfReport(nullptr, head, capturedScan(), flow.seams());

    ASSERT_EQ(outcome.state, CranialSinglePdfReportOutcome::Written) << outcome.error.toStdString();
    QStringList expected;
    for (const cranialreport::ReportOutput& output :
        cranialreport::reportOutputsFor(QStringLiteral("/r/head.pdf"), cranialreport::uiLang()))
        expected << output.path;
    EXPECT_EQ(outcome.files, expected);
    ASSERT_EQ(flow.written.size(), 2);
    EXPECT_EQ(flow.written[1].kind, 1);
    EXPECT_EQ(flow.preChecks, 1);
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
        EXPECT_EQ(shownProgressDialog(), nullptr);
    }
    { // The pre-check says stop: nothing written, the progress dialog goes.
        ScriptedFlow flow;
        flow.goOn = false;
        const CranialSinglePdfReportOutcome outcome
            = application::runCranialSinglePdfReport(nullptr, head, capturedScan(), flow.seams());
        EXPECT_EQ(outcome.state, CranialSinglePdfReportOutcome::Stopped);
        EXPECT_TRUE(flow.written.isEmpty());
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
        EXPECT_TRUE(progress->statusText().contains(QStringLiteral("disk full")));
        EXPECT_TRUE(progress->lastPdfPath().isEmpty());
        closeProgressDialogs();
    }
}
