// The guide page and footer of the scoliosis clinical report.
#include "reports/scoliosis/ScoliosisReportSections.h"

namespace scoliosis {

// Stand-in until this section is written: appends nothing.
void appendGuidePage(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

} // namespace scoliosis
