#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"

// Page 2 of the clinical panel: the surface curve analysis, the radiograph,
// growth and Rigo inputs, classification and indication, and the visits.

namespace scoliosis::ui {

QWidget* ScoliosisClinicalPanel::createAnalysisPage()
{
    // Stand-in until the page is built: its frame only.
    return createBasicPage(2, "tool_scoliosis_analysis");
}

void ScoliosisClinicalPanel::setAnalysis(const scoliosis::ClinicalData& clinical,
    const scoliosis::CurveSummary& surfaceCurves, const scoliosis::CurveSummary& curves,
    const scoliosis::TreatmentIndication& indication)
{
    // Stand-in until the analysis page shows it: only the curves are kept.
    Q_UNUSED(clinical);
    Q_UNUSED(surfaceCurves);
    Q_UNUSED(indication);
    analysis_ = curves;
}

void ScoliosisClinicalPanel::setVisits(const QString& key, const std::vector<scoliosis::VisitRecord>& visits,
    const QString& compareId, const QString& message)
{
    // Stand-in until the visit box is built.
    Q_UNUSED(key);
    Q_UNUSED(visits);
    Q_UNUSED(compareId);
    Q_UNUSED(message);
}

} // namespace scoliosis::ui
