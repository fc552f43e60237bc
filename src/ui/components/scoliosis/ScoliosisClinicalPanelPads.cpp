#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"

// Page 4 of the clinical panel: the brace map, the pad list and the pad editor.

namespace scoliosis::ui {

QWidget* ScoliosisClinicalPanel::createPadsPage()
{
    // Stand-in until the page is built: its frame only.
    return createBasicPage(4, "tool_scoliosis_pads");
}

void ScoliosisClinicalPanel::setSelectedPad(int index)
{
    // Stand-in until the pad list is built.
    selectedPad_ = (index >= 0 && index < static_cast<int>(design_.pads.size())) ? index : -1;
}

void ScoliosisClinicalPanel::setMapData(std::shared_ptr<const scoliosis::BraceMapData> data)
{
    // Stand-in until the maps are built: the data are kept.
    mapData_ = std::move(data);
}

void ScoliosisClinicalPanel::refreshPadsPageWidgets()
{
    // Stand-in until the pads page's widgets exist.
}

} // namespace scoliosis::ui
