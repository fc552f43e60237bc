#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/ICommand.h"

namespace scoliosis {

// Stand-in until the design editing lands: changes nothing, reports nothing.
bool ScoliosisHandler::editDesign(const BraceDesign&, bool)
{
    return false;
}

// Stand-in until the design editing lands: changes nothing, reports nothing.
void ScoliosisHandler::applyDesign(const BraceDesign&)
{
}

// Stand-in until the design editing lands: changes nothing, reports nothing.
void ScoliosisHandler::autoDesign(const std::string&)
{
}

// Stand-in until the design editing lands: changes nothing, reports nothing.
void ScoliosisHandler::requestMouldJob()
{
}

// Stand-in until the design editing lands: changes nothing, reports nothing.
void ScoliosisHandler::publishDesignChanged()
{
}

// Stand-in until the design editing lands: changes nothing, reports nothing.
std::unique_ptr<ICommand> ScoliosisHandler::makeDesignCommand(const BraceDesign&, const BraceDesign&) const
{
    return nullptr;
}

} // namespace scoliosis
