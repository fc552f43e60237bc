#include "tools/scoliosis/ScoliosisHandler.h"

namespace scoliosis {

// Stand-in until the mould export and design files land: changes nothing, reports nothing.
void ScoliosisHandler::exportMould(const std::string&)
{
}

// Stand-in until the mould export and design files land: changes nothing, reports nothing.
void ScoliosisHandler::exportDesignFile(const std::string&)
{
}

// Stand-in until the mould export and design files land: changes nothing, reports nothing.
void ScoliosisHandler::importDesignFile(const std::string&)
{
}

} // namespace scoliosis
