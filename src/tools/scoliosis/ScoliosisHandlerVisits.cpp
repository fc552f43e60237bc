#include "tools/scoliosis/ScoliosisHandler.h"

#include <vtkPolyData.h>

namespace scoliosis {

// Stand-in until the visits land: changes nothing, reports nothing.
void ScoliosisHandler::publishVisitState(const std::string&, const std::string&)
{
}

// Stand-in until the visits land: changes nothing, reports nothing.
void ScoliosisHandler::saveVisit(const std::string&, const std::string&)
{
}

// Stand-in until the visits land: changes nothing, reports nothing.
void ScoliosisHandler::compareVisit(const std::string&, const std::string&)
{
}

// Stand-in until the visits land: changes nothing, reports nothing.
void ScoliosisHandler::deleteVisit(const std::string&, const std::string&)
{
}

// Stand-in until the visits land: changes nothing, reports nothing.
void ScoliosisHandler::showComparisonScan(vtkSmartPointer<vtkPolyData>)
{
}

} // namespace scoliosis
