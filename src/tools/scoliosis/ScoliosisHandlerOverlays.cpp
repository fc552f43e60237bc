#include "tools/scoliosis/ScoliosisHandler.h"

namespace scoliosis {

// Stand-in until the overlays land: changes nothing, reports nothing.
void ScoliosisHandler::updateSpineOverlay()
{
}

// Stand-in until the overlays land: changes nothing, reports nothing.
void ScoliosisHandler::updateBracePreview()
{
}

// Stand-in until the overlays land: changes nothing, reports nothing.
void ScoliosisHandler::applyPreviewColouring()
{
}

// Stand-in until the overlays land: changes nothing, reports nothing.
void ScoliosisHandler::updateOverlayVisibility()
{
}

// Stand-in until the overlays land: changes nothing, reports nothing.
void ScoliosisHandler::clearOverlays()
{
}

// Stand-in until the overlays land: changes nothing, reports nothing.
void ScoliosisHandler::setPreviewOptions(int, bool, bool)
{
}

} // namespace scoliosis
