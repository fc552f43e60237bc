#include "ui/dialogs/CranialReportServices.h"

#include <QDesktopServices>

namespace ortivex::ui {

CranialReportServices& cranialReportServices()
{
    static CranialReportServices services;
    return services;
}

CranialPatientDemographics registryPrefillRecord()
{
    const auto& prefill = cranialReportServices().registryPrefill;
    return prefill ? prefill() : CranialPatientDemographics {};
}

bool openUrlOnDesktop(const QUrl& url)
{
    const auto& open = cranialReportServices().openUrl;
    return open ? open(url) : QDesktopServices::openUrl(url);
}

} // namespace ortivex::ui
