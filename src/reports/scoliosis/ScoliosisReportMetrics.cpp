// The brace metrics and the follow-up trend of the scoliosis clinical report.
#include "reports/scoliosis/ScoliosisReportSections.h"

namespace scoliosis {

// Stand-in until this section is written: appends nothing.
void appendBraceMetricsSection(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

// Stand-in until this section is written: appends nothing.
void appendFollowUpSection(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

} // namespace scoliosis
