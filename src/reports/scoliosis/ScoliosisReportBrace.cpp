// The brace design page of the scoliosis clinical report: pads, trim line and straps, manufacturing and
// personalisation.
#include "reports/scoliosis/ScoliosisReportSections.h"

namespace scoliosis {

// Stand-in until this section is written: appends nothing.
void appendBraceDesignSection(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

} // namespace scoliosis
