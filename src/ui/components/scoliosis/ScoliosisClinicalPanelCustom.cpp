#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"

// Page 6 of the clinical panel: ventilation pattern, embossed text, colour
// and transfer pattern, with the features map.

namespace scoliosis::ui {

QWidget* ScoliosisClinicalPanel::createCustomPage()
{
    // Stand-in until the page is built: its frame only.
    return createBasicPage(6, "tool_scoliosis_custom");
}

void ScoliosisClinicalPanel::refreshCustomPageWidgets()
{
    // Stand-in until the customisation page's widgets exist.
}

} // namespace scoliosis::ui
