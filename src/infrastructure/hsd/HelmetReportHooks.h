#pragma once

// How the helmet design workspace's clinical report reaches its PDF writer,
// which lives in the report area above this one: the program installs the
// writer at start-up, tests install their own. Main thread only.

#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "ui/dialogs/CranialPatientDemographics.h"

#include <QDate>
#include <QString>

#include <functional>

class EventBus;
class HelmetValidateExportTool;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::hsd {

/// What the helmet clinical report prints, as the validate/export page
/// gathers it.
struct HelmetReportJob {
    HelmetSessionState design; ///< session snapshot taken after the views were captured
    helmet::report::CapturedViews views; ///< helmet and clearance pictures with the colour range
    CranialPatientDemographics patient; ///< the record accepted for this report
    QString operatorName; ///< the signed-in user; empty when nobody is
    QString appVersion;
};

/// The report's writer and the anonymisation switch of the report settings.
struct HelmetReportHooks {
    /// Writes the PDF to `path`; false with `*error` set on failure.
    std::function<bool(const HelmetReportJob& job, const QString& path, QString* error)> writePdf;
    /// Whether report files are named without the patient's name.
    std::function<bool()> anonymiseEnabled;
};

/// The installed hooks (empty until installed).
HelmetReportHooks& helmetReportHooks();

/// The proposed report file name before pseudonymisation:
/// "helmet_clinical_report_<name>_<yyyy-MM-dd>.pdf" in the interface
/// language, where every run of characters other than letters (of any
/// script), digits, "_" and "-" in the trimmed name becomes "_"; the
/// no-patient word when the name is empty or `anonymised`.
QString helmetReportFileName(const QString& patientName, bool anonymised, const QDate& day);

/// Joins the page's report button to the report flow: no helmet target
/// alerts; otherwise the patient record (starting from the record last
/// accepted in this workspace), the PDF path, the captured views and the
/// writer behind the progress dialog, with the outcome as the page's status.
void connectHelmetReport(
    HelmetValidateExportTool* page, EventBus* bus, WorkspaceTemplate* workspace, QObject* qtContext);

} // namespace infrastructure::hsd
