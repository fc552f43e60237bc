#pragma once

// The scoliosis clinical report: the patient record, the PDF file, the report
// data asked of the scoliosis handler and the writer behind the progress
// dialog, with the outcome in the status line of the panel's last page.

#include "ui/dialogs/CranialPatientDemographics.h"

#include <QPointer>
#include <QString>

#include <memory>

class EventBus;
class WorkspaceTemplate;

namespace scoliosis {
struct ScoliosisReportData;
namespace ui {
class ScoliosisClinicalPanel;
}
} // namespace scoliosis

namespace infrastructure::connections {

/// What the report flow keeps between reports of one workspace's wiring.
struct ScoliosisReportState {
    /// The report data of the last request; null before it and reset before each request.
    std::shared_ptr<const scoliosis::ScoliosisReportData> reportData;
    /// The record last accepted; offered again in the next report.
    CranialPatientDemographics demographics;
    bool haveDemographics = false;
};

/// The report's file beside an exported STL: the path without a final ".stl"
/// (in any letter case) followed by the translated "_report.pdf" suffix.
QString scoliosisReportPathBeside(const QString& exportPath);

/// Runs one report on the main thread. Without an installed writer it only
/// says that the report is not available (warning, failed status on page 7).
/// Otherwise it asks for the patient record (prefilled with the record
/// accepted before, or in a training case with the training patient); a
/// blank name is refused with an alert. Writes to `presetPath` when it is not
/// empty, otherwise to the file chosen in the save dialog (".pdf" appended
/// when missing). The report data are asked on `bus` and must arrive within
/// that publication (into `state.reportData`); without usable data a warning
/// ends the flow before any progress is shown. The PDF is written behind a
/// dimming overlay and the progress dialog; success and failure are reported
/// in page 7's status line while `panel` exists, a failure with an error
/// alert too. Cancelling a dialog ends the flow without a trace. Dialogs are
/// parented to `workspace`.
void runScoliosisReportFlow(EventBus* bus, const QPointer<scoliosis::ui::ScoliosisClinicalPanel>& panel,
    const QPointer<WorkspaceTemplate>& workspace, ScoliosisReportState& state, const QString& presetPath);

} // namespace infrastructure::connections
