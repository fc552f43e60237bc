#include "infrastructure/connections/ScoliosisReportFlow.h"

#include "core/EventBus.h"
#include "core/MainThreadBusyScope.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/connections/ScoliosisConnectionBinder.h"
#include "infrastructure/connections/ScoliosisReportHooks.h"
#include "scene/Lang.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisReportData.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportRunner.h"
#include "ui/dialogs/CranialReportServices.h"
#include "ui/dialogs/DialogProvider.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QDate>

#include <optional>

namespace infrastructure::connections {

ScoliosisReportHooks& scoliosisReportHooks()
{
    static ScoliosisReportHooks hooks;
    return hooks;
}

QString scoliosisReportPathBeside(const QString& exportPath)
{
    QString base = exportPath;
    if (base.endsWith(QLatin1String(".stl"), Qt::CaseInsensitive))
        base.chop(4);
    return base + Lang::tr("scg_file_report_suffix");
}

namespace {

/// The scoliosis report's status line: the last page.
constexpr int kScoliosisReportPage = 7;

/// The record dialog, run modally with `prefill` (may be null). No record when
/// it is not accepted, or when the accepted name is blank (then with an alert).
std::optional<CranialPatientDemographics> askScoliosisPatientRecord(
    QWidget* parent, const CranialPatientDemographics* prefill)
{
    CranialPatientRecordDialog dialog(parent, prefill, CranialPatientRecordDialog::Report::Scoliosis);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    CranialPatientDemographics record = dialog.demographics();
    if (record.fullName.trimmed().isEmpty()) {
        AppAlertDialog::alert(parent, Lang::tr("scs_missing_info_title"), Lang::tr("scs_name_required"),
            AppAlertDialog::Warning);
        return std::nullopt;
    }
    if (!record.evalDate.isValid())
        record.evalDate = QDate::currentDate();
    return record;
}

/// The save dialog for the PDF; ".pdf" appended when the name lacks it. Empty when cancelled.
QString askScoliosisReportPath(QWidget* parent, const CranialPatientDemographics& record, bool training)
{
    const QString name = Lang::tr("scg_file_report");
    QString proposed = name;
    // Training reports carry the training prefix, never a pseudonym.
    if (training)
        proposed = trainingPrefixedName(name);
    else if (const auto& anonymise = ortivex::ui::cranialReportServices().anonymiseFilePath)
        proposed = anonymise(name, record.fullName);
    return ortivex::ui::DialogProvider::instance().getSaveFileName(
        parent, Lang::tr("scs_report_pdf_dialog_title"), proposed, QStringLiteral("PDF (*.pdf)"));
}

void showScoliosisReportStatus(
    const QPointer<scoliosis::ui::ScoliosisClinicalPanel>& panel, bool ok, const QString& text)
{
    if (panel)
        panel->setPageStatus(kScoliosisReportPage, ok, text);
}

} // namespace

void runScoliosisReportFlow(EventBus* bus, const QPointer<scoliosis::ui::ScoliosisClinicalPanel>& panel,
    const QPointer<WorkspaceTemplate>& workspace, ScoliosisReportState& state, const QString& presetPath)
{
    // Without a writer nothing can be written: the clinician is not asked for
    // a record first. The copy outlives a change of the hooks during the dialogs.
    const auto writePdf = scoliosisReportHooks().writePdf;
    if (!writePdf) {
        const QString unavailable = Lang::tr("scs_report_unavailable");
        AppAlertDialog::alert(
            workspace.data(), Lang::tr("scs_report_title"), unavailable, AppAlertDialog::Warning);
        showScoliosisReportStatus(panel, false, Lang::tr("scs_report_failed").arg(unavailable));
        return;
    }
    const bool training = core::session::TrainingSession::isActive();
    CranialPatientDemographics prefill = state.demographics;
    if (!state.haveDemographics)
        prefill.evalDate = QDate::currentDate();
    if (training && prefill.fullName.trimmed().isEmpty())
        prefill.fullName = Lang::tr("training_patient_name");
    // The first report outside training starts from the registry's patient.
    const bool offerPrefill = state.haveDemographics || training;
    const std::optional<CranialPatientDemographics> record
        = askScoliosisPatientRecord(workspace.data(), offerPrefill ? &prefill : nullptr);
    if (!record)
        return;
    state.demographics = *record;
    state.haveDemographics = true;

    QString path
        = presetPath.isEmpty() ? askScoliosisReportPath(workspace.data(), *record, training) : presetPath;
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QLatin1String(".pdf");

    // The handler answers within the publication; it renders the report's
    // views on the main thread, under the busy card painted first.
    state.reportData.reset();
    if (bus) {
        const MainThreadBusyScope busy(bus, Lang::tr("scs_pdf_generating").toStdString());
        bus->publish(scoliosis::ScoliosisReportDataRequestedEvent {});
    }
    const std::shared_ptr<const scoliosis::ScoliosisReportData> data = state.reportData;
    if (!data || !data->ready) {
        AppAlertDialog::alert(workspace.data(), Lang::tr("scs_report_title"),
            Lang::tr("scs_report_data_failed"), AppAlertDialog::Warning);
        return;
    }

    QString error;
    {
        CranialReportRunner runner(workspace.data());
        runner.setStatus(Lang::tr("scs_pdf_generating"));
        if (writePdf(data, *record, Lang::currentLanguage(), path, &error)) {
            // The dialog stays with the written file; closing it lifts the overlay.
            runner.finishWithFiles({path});
            showScoliosisReportStatus(panel, true, Lang::tr("scs_report_written").arg(path));
            return;
        }
        // Unfinished, the runner takes its overlay and dialog with it.
    }
    AppAlertDialog::alert(workspace.data(), Lang::tr("scs_pdf_error_title"), error, AppAlertDialog::Error);
    showScoliosisReportStatus(panel, false, Lang::tr("scs_report_failed").arg(error));
}

} // namespace infrastructure::connections
