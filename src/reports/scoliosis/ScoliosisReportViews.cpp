// The views page of the scoliosis clinical report: captured views, pressure legend, coronal spine chart, apex
// section chart and unrolled trunk map.
#include "reports/scoliosis/ScoliosisReportSections.h"

namespace scoliosis {

// Stand-in until this section is written: appends nothing.
void appendViewsPage(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

} // namespace scoliosis
