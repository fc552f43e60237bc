#include "tools/scoliosis/ScoliosisHandler.h"

namespace scoliosis {

// Stand-in until the brace export lands: changes nothing, reports nothing.
void ScoliosisHandler::exportBraceStl(const std::string&)
{
}

// Stand-in until the brace export lands: changes nothing, reports nothing.
void ScoliosisHandler::publishShellMetrics(const std::string&)
{
}

// Stand-in until the brace export lands: changes nothing, reports nothing.
std::string ScoliosisHandler::manufacturingPlanText(const MouldResult&) const
{
    return {};
}

} // namespace scoliosis
