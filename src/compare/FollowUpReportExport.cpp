#include "compare/FollowUpReportExport.h"

#include "scene/Lang.h"

#include <utility>

namespace {

FollowUpReportWriter& installedWriter()
{
    static FollowUpReportWriter writer;
    return writer;
}

} // namespace

FollowUpReportWriter setFollowUpReportWriter(FollowUpReportWriter writer)
{
    return std::exchange(installedWriter(), std::move(writer));
}

FollowUpReportResult writeFollowUpReport(const FollowUpReportRequest& request)
{
    if (const FollowUpReportWriter& writer = installedWriter())
        return writer(request);
    return {false, Lang::tr("cmp_report_unavailable")};
}
