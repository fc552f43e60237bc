#include "tools/scoliosis/ScoliosisHandler.h"

namespace scoliosis {

// Stand-in until the report data lands: captureReportViews is defined with ReportView.

// Stand-in until the report data lands: changes nothing, reports nothing.
void ScoliosisHandler::prepareReportData()
{
}

// Stand-in until the report data lands: changes nothing, reports nothing.
void ScoliosisHandler::captureReportView(std::vector<ReportView>&, vtkActor*, vtkPolyData*,
    const std::string&, const std::string&, const std::string&, const std::vector<vtkActor*>&)
{
}

// Stand-in until the report data lands: changes nothing, reports nothing.
void ScoliosisHandler::requestSection(int)
{
}

// Stand-in until the report data lands: changes nothing, reports nothing.
void ScoliosisHandler::publishMapData()
{
}

} // namespace scoliosis
