// The helmet clinical report from the validate/export page: patient record,
// file, captured views and the PDF rendered behind the progress dialog.

#include "infrastructure/hsd/HelmetReportHooks.h"
#include "infrastructure/hsd/HsdConnectorSupport.h"
#include "infrastructure/hsd/HsdUiBackendConnector.h"

#include "core/MainThreadBusyScope.h"
#include "core/session/TrainingSession.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportRunner.h"
#include "ui/dialogs/CranialReportServices.h"
#include "ui/dialogs/DialogProvider.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace infrastructure::hsd {

// Turns a report request from the page into a PDF file, in a fixed order: design check, patient
// record, save path, view capture, rendering, status. connectHelmetReport ties the page's signal
// to produceHelmetReport, which returns early when there is no design or a dialog is cancelled.
// The anonymise switch and the PDF writer are hooks in one process-wide object, filled through the
// returned reference and read anew on each run. Page and workspace are held as QPointers, which
// turn null if the widget is destroyed during the run.
HelmetReportHooks& helmetReportHooks()
{
    static HelmetReportHooks hooks;
    return hooks;
}

QString helmetReportFileName(const QString& patientName, bool anonymised, const QDate& day)
{
    static const QRegularExpression notNameCharacters(QStringLiteral("[^\\p{L}\\p{N}_-]+"));
    QString base = anonymised ? QString() : patientName.trimmed();
    base.replace(notNameCharacters, QStringLiteral("_"));
    if (base.isEmpty())
        base = Lang::tr("hsd_validate_report_file_nopatient");
    return Lang::tr("hsd_validate_report_file").arg(base, day.toString(Qt::ISODate));
}

namespace {

/// The record last accepted for a report in one workspace.
using AcceptedRecord = std::shared_ptr<std::optional<CranialPatientDemographics>>;

void alertReport(QWidget* parent, const QString& text, int kind)
{
    ortivex::ui::DialogProvider::instance().alert(parent, Lang::tr("hsd_validate_report"), text, kind);
}

void showReportStatus(const QPointer<HelmetValidateExportTool>& page, const QString& text)
{
    if (page)
        page->setStatusText(text);
}

/// The save dialog with the proposed name; empty when cancelled.
QString askReportPath(QWidget* parent, const CranialPatientDemographics& record)
{
    const HelmetReportHooks& hooks = helmetReportHooks();
    const bool anonymised = hooks.anonymiseEnabled && hooks.anonymiseEnabled();
    QString name = helmetReportFileName(record.fullName, anonymised, QDate::currentDate());
    // Training reports carry the training prefix, never a pseudonym.
    if (core::session::TrainingSession::isActive())
        name.prepend(Lang::tr("training_file_prefix"));
    else if (const auto& anonymise = ortivex::ui::cranialReportServices().anonymiseFilePath)
        name = anonymise(name, record.fullName);
    QString path = ortivex::ui::DialogProvider::instance().getSaveFileName(
        parent, Lang::tr("hsd_validate_report"), name, QStringLiteral("PDF (*.pdf)"));
    // The test ignores case, so "a.PDF" stays as it is, while "a.txt" becomes "a.txt.pdf". An
    // empty path is left empty because the caller reads it as a cancel.
    if (!path.isEmpty() && !path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QLatin1String(".pdf");
    return path;
}

// `accepted` is both input and output: it prefills the record dialog and is updated before the
// path is asked, so cancelling the save dialog still keeps the entered record for the next report.
void produceHelmetReport(EventBus* bus, const QPointer<WorkspaceTemplate>& workspace,
    const QPointer<HelmetValidateExportTool>& page, const AcceptedRecord& accepted)
{
    QWidget* parent = workspace.data();
    if (!HelmetSession::instance().snapshot().targetPresent) {
        alertReport(parent, Lang::tr("hsd_validate_report_no_design"), AppAlertDialog::Warning);
        return;
    }
    // The record dialog fills an empty start from the patient registry (or the
    // training patient) and dates the evaluation today.
    std::optional<CranialPatientDemographics> record
        = askCranialPatientRecord(parent, accepted->has_value() ? &**accepted : nullptr);
    if (!record)
        return;
    if (!record->evalDate.isValid())
        record->evalDate = QDate::currentDate();
    *accepted = *record;

    const QString path = askReportPath(parent, *record);
    if (path.isEmpty())
        return;

    // The event carries this pointer, so its handlers fill the object in place. The job below
    // copies the views as soon as the scope ends; views added after that would not reach the
    // report.
    auto views = std::make_shared<helmet::report::CapturedViews>();
    {
        // The views are rendered on the main thread, under the busy card painted first.
        const MainThreadBusyScope busy(bus, Lang::tr("hsd_validate_report_generating").toStdString());
        bus->publish(HelmetExportPreflightEvent {});
        bus->publish(HelmetReportViewsRequestedEvent {views});
    }
    HelmetReportJob job {HelmetSession::instance().snapshot(), *views, *record,
        QString::fromStdString(currentUserName()), QCoreApplication::applicationVersion()};

    CranialReportRunner runner(workspace.data());
    runner.setStatus(Lang::tr("hsd_validate_report_generating"));
    QString error;
    // Without a writer hook the run counts as failed with a text of its own, and so ends in the
    // same dialog and page status as a failed write.
    const auto& writePdf = helmetReportHooks().writePdf;
    const bool ok = writePdf ? writePdf(job, path, &error) : false;
    if (!writePdf)
        error = Lang::tr("hsd_validate_report_no_writer");
    if (ok) {
        runner.finishWithFiles({path});
        HelmetSession::instance().appendLog("Klinik PDF rapor: " + path.toStdString());
        showReportStatus(page, Lang::tr("hsd_validate_status_report_ok").arg(path));
        return;
    }
    runner.finishWithError(error);
    alertReport(workspace.data(), error, AppAlertDialog::Error);
    showReportStatus(page, Lang::tr("hsd_validate_status_report_fail").arg(error));
}

} // namespace

// The accepted record is created once per call and lives in the connection, so it is not shared
// between workspaces. The connection ends with `qtContext`; the bus is captured as a plain pointer
// and must outlive it.
void connectHelmetReport(
    HelmetValidateExportTool* page, EventBus* bus, WorkspaceTemplate* workspace, QObject* qtContext)
{
    const AcceptedRecord accepted = std::make_shared<std::optional<CranialPatientDemographics>>();
    QObject::connect(page, &HelmetValidateExportTool::reportRequested, qtContext,
        [bus, guard = QPointer<WorkspaceTemplate>(workspace),
            panel = QPointer<HelmetValidateExportTool>(page),
            accepted] { produceHelmetReport(bus, guard, panel, accepted); });
}

} // namespace infrastructure::hsd
