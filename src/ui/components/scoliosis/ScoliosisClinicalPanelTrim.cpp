#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"

// Page 5 of the clinical panel: trim margins, sector offsets, flare, opening
// and straps, with the trim map.

namespace scoliosis::ui {

QWidget* ScoliosisClinicalPanel::createTrimPage()
{
    // Stand-in until the page is built: its frame only.
    return createBasicPage(5, "tool_scoliosis_trimline");
}

void ScoliosisClinicalPanel::refreshTrimPageWidgets()
{
    // Stand-in until the trim page's widgets exist.
}

} // namespace scoliosis::ui
