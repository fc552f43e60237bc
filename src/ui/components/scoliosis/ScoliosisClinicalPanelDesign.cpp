#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"

// Page 3 of the clinical panel: templates, correction, preview options and
// the cross-section; and the refresh that writes every design widget.

namespace scoliosis::ui {

QWidget* ScoliosisClinicalPanel::createDesignPage()
{
    // Stand-in until the page is built: its frame only.
    return createBasicPage(3, "tool_scoliosis_design");
}

void ScoliosisClinicalPanel::setUserTemplates(const QStringList& names)
{
    // Stand-in until the template list is built.
    Q_UNUSED(names);
}

void ScoliosisClinicalPanel::refreshDesignWidgets()
{
    const bool wasSyncing = syncing_;
    syncing_ = true;
    for (ScoliosisBraceMapWidget* map : {padMap_, trimMap_, featuresMap_}) {
        if (map)
            map->setDesign(design_, padHeights_, strapLevels_);
    }
    if (padMap_)
        padMap_->setSelectedPad(selectedPad_);
    refreshDesignPageWidgets();
    refreshPadsPageWidgets();
    refreshTrimPageWidgets();
    refreshCustomPageWidgets();
    refreshFinalPageWidgets();
    syncing_ = wasSyncing;
}

void ScoliosisClinicalPanel::refreshDesignPageWidgets()
{
    // Stand-in until the design page's widgets exist.
}

} // namespace scoliosis::ui
