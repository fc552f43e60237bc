// The first page of the scoliosis clinical report: patient box, overall result, measure cards, three-plane
// table, classification and correction prescription.
#include "reports/scoliosis/ScoliosisReportSections.h"

namespace scoliosis {

// Stand-in until this section is written: appends nothing.
void appendPatientBox(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

// Stand-in until this section is written: appends nothing.
void appendOverallResultBox(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

// Stand-in until this section is written: appends nothing.
void appendMeasureCards(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

// Stand-in until this section is written: appends nothing.
void appendThreePlaneTable(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

// Stand-in until this section is written: appends nothing.
void appendClassificationSection(QString& /*out*/, const ReportContext& /*ctx*/)
{
}

} // namespace scoliosis
