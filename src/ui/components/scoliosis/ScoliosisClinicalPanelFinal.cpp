#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"

// Page 7 of the clinical panel: checks, shell and mould-block settings, shell
// metrics, the manufacturing plan and the exports; and the design setter.

namespace scoliosis::ui {

QWidget* ScoliosisClinicalPanel::createFinalPage()
{
    // Stand-in until the page is built: its frame only.
    return createBasicPage(7, "tool_scoliosis_final");
}

void ScoliosisClinicalPanel::setDesign(const scoliosis::BraceDesign& design,
    const std::vector<double>& padHeights, const std::vector<double>& strapLevels, int holeCount,
    int strapSlotCount, double deepestPressureMm, double widestReliefMm, double openAreaFraction,
    bool mouldOk, bool shellStale)
{
    // The user's newer value is still on its way to the workflow: a design
    // computed from an older one would jump the control back.
    if (previewTimer_.isActive())
        return;
    design_ = design;
    padHeights_ = padHeights;
    strapLevels_ = strapLevels;
    hasDesign_ = design.valid;
    if (selectedPad_ >= static_cast<int>(design_.pads.size()))
        selectedPad_ = -1;
    // The summary, statistics and check lines of pages 3, 6 and 7 show these.
    Q_UNUSED(holeCount);
    Q_UNUSED(strapSlotCount);
    Q_UNUSED(deepestPressureMm);
    Q_UNUSED(widestReliefMm);
    Q_UNUSED(openAreaFraction);
    Q_UNUSED(mouldOk);
    Q_UNUSED(shellStale);
    refreshDesignWidgets();
    updateShellControls();
}

void ScoliosisClinicalPanel::setValidation(
    const std::vector<scoliosis::ValidationItem>& items, bool braceExportBlocked, bool mouldExportBlocked)
{
    // Stand-in until the check list is built: the export blocks are kept.
    Q_UNUSED(items);
    braceExportBlocked_ = braceExportBlocked;
    mouldExportBlocked_ = mouldExportBlocked;
    updateShellControls();
}

void ScoliosisClinicalPanel::setBraceMetrics(
    bool watertight, double areaCm2, double weightG, double heightMm, double maxCircumferenceMm)
{
    // Stand-in until the metrics line is built.
    Q_UNUSED(watertight);
    Q_UNUSED(areaCm2);
    Q_UNUSED(weightG);
    Q_UNUSED(heightMm);
    Q_UNUSED(maxCircumferenceMm);
}

void ScoliosisClinicalPanel::setManufacturingPlan(const scoliosis::MouldResult& plan)
{
    // Stand-in until the plan box is built.
    Q_UNUSED(plan);
}

void ScoliosisClinicalPanel::setSection(int level, const std::vector<QPointF>& scanContour,
    const std::vector<QPointF>& braceContour, double zMm, double atrDeg)
{
    // Stand-in until the section view is built.
    Q_UNUSED(level);
    Q_UNUSED(scanContour);
    Q_UNUSED(braceContour);
    Q_UNUSED(zMm);
    Q_UNUSED(atrDeg);
}

void ScoliosisClinicalPanel::refreshFinalPageWidgets()
{
    // Stand-in until the final page's widgets exist.
}

} // namespace scoliosis::ui
