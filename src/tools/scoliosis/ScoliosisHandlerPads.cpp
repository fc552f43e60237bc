#include "tools/scoliosis/ScoliosisHandler.h"

namespace scoliosis {

// Stand-in until the pad placement and templates land: changes nothing, reports nothing.
void ScoliosisHandler::requestPadPlacement(int)
{
}

// Stand-in until the pad placement and templates land: changes nothing, reports nothing.
void ScoliosisHandler::placePad(const Vec3&)
{
}

// Stand-in until the pad placement and templates land: changes nothing, reports nothing.
void ScoliosisHandler::saveTemplate(const std::string&)
{
}

// Stand-in until the pad placement and templates land: changes nothing, reports nothing.
void ScoliosisHandler::deleteTemplate(const std::string&)
{
}

} // namespace scoliosis
