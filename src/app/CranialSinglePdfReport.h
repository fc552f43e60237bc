#pragma once

// The single-scan cranial report of the head analysis workspace ("Export
// PDF" on the alignment page): the patient record and the target file, then
// the progress dialog over the window while the background
// maximum-circumference scan finishes, the model is built from the mesh and
// the capture's pictures and slice rows, the pre-check is shown and the
// clinician report and the parent summary are written side by side. The
// progress dialog ends with Open File / Open Folder or the error.
//
// The dialogs and the PDF writer sit behind CranialSinglePdfReportSeams so
// tests run the whole flow with scripted answers. Main thread only (the
// dialogs, the runner and the printer run local event loops).

#include "app/CranialReportExport.h"
#include "ui/dialogs/CranialReportPreflightDialog.h"
#include "ui/dialogs/CranialReportRunner.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
class vtkPolyData;
struct CranialSinglePdfFlowRequestedEvent;

namespace application {

/// The replaceable steps of the flow; an empty member means the program's own.
struct CranialSinglePdfReportSeams {
    /// Patient record, then the PDF path (askCranialReportTarget).
    std::function<std::optional<CranialReportTarget>(QWidget* parent,
        const CranialPatientDemographics* prefill, const QString& title, const QString& suggestedPath)>
        askTarget;
    /// The pre-check before writing; true goes on (CranialReportPreflightDialog
    /// in its before-report mode, with the flow's fixes).
    std::function<bool(QWidget* parent, const CranialReportPreflightDialog::Collect& collect,
        const CranialReportPreflightDialog::FixFunction& fix)>
        preCheck;
    /// The patient record form behind the pre-check's patient and date fixes
    /// (askCranialPatientRecord), prefilled with the record of the run.
    std::function<std::optional<CranialPatientDemographics>(
        QWidget* parent, const CranialPatientDemographics* prefill)>
        askPatient;
    /// Writes the outputs of the model (cranialreport::writeScanReportPdfs).
    ScanReportPdfWriter writer;
    /// Names the scan the report is of (the load's cache file). The record
    /// accepted for a scan is the next report's start for the same scan, for
    /// the rest of the session; empty: the registry's record every time.
    QString scanKey;
};

struct CranialSinglePdfReportOutcome {
    enum State {
        NoTarget, ///< the patient record or the file was not given; nothing shown afterwards
        Stopped, ///< the pre-check or the progress dialog stopped it; nothing written
        Written, ///< both PDFs written; the progress dialog offers to open them
        Failed ///< the progress dialog shows `error`
    };
    State state = NoTarget;
    QStringList files; ///< clinician report, then parent summary (Written only)
    QString error;
};

/// The report input of the workspace's scan: the mesh, the capture's
/// pictures as model views, its manual photos and its slice rows, dated
/// with the record's assessment date.
cranialreport::ScanReportInput singlePdfReportInput(
    vtkPolyData* mesh, const CranialSinglePdfFlowRequestedEvent& request, const QDate& assessmentDate);

/// Ends a report run with the export's `result`: nothing for a cancelled run,
/// otherwise the error or the written files shown in `runner`'s dialog and
/// returned as the outcome (Failed or Written).
CranialSinglePdfReportOutcome finishCranialReportRun(
    const CranialReportExportResult& result, CranialReportRunner& runner, CranialSinglePdfReportOutcome outcome);

/// Runs the whole flow for `mesh` (not null) over `parent` (may be null).
CranialSinglePdfReportOutcome runCranialSinglePdfReport(QWidget* parent, vtkPolyData* mesh,
    const CranialSinglePdfFlowRequestedEvent& request, const CranialSinglePdfReportSeams& seams = {});

/// Installs the flow as the workspace's single-scan PDF writer, or removes it.
void installCranialSinglePdfReport();
void removeCranialSinglePdfReport();

} // namespace application
