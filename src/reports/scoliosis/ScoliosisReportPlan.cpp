// The manufacturing plan, design process and design checks of the scoliosis clinical report.
#include "reports/scoliosis/ScoliosisReportSections.h"

namespace scoliosis {

// Stand-in until this section is written: appends nothing.
void appendManufacturingPlanSection(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

// Stand-in until this section is written: appends nothing.
void appendDesignStepsSection(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

// Stand-in until this section is written: appends nothing.
void appendDesignChecksSection(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

} // namespace scoliosis
