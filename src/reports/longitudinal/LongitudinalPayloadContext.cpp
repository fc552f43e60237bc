#include "reports/longitudinal/LongitudinalPayloadContext.h"

namespace cranialreport::internal {

QString LongitudinalPayloadContext::labelOf(int i) const
{
    const QString label = snapshot.scans.value(i).label;
    return label.isEmpty() ? QStringLiteral("T%1").arg(i + 1) : label;
}

double LongitudinalPayloadContext::scanCvai(int i) const
{
    if (i < 0 || i >= scanCount)
        return -1.0;
    const SliceSummary summary = slices.summaries.value(i);
    if (summary.valid)
        return summary.cvai;
    const CranialLongitudinalReportScan& s = scan(i);
    return s.asymmetry.valid ? s.asymmetry.cvai : -1.0;
}

} // namespace cranialreport::internal
