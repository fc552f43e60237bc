#include "ui/dialogs/CranialReportServices.h"

#include <QDesktopServices>

#include <map>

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

namespace {

std::map<QString, CranialPatientDemographics>& sessionRecords()
{
    static std::map<QString, CranialPatientDemographics> records;
    return records;
}

} // namespace

CranialPatientDemographics sessionPatientRecord(const QString& scanKey)
{
    const auto& records = sessionRecords();
    const auto it = scanKey.isEmpty() ? records.end() : records.find(scanKey);
    return it != records.end() ? it->second : registryPrefillRecord();
}

void rememberSessionPatientRecord(const QString& scanKey, const CranialPatientDemographics& record)
{
    if (!scanKey.isEmpty())
        sessionRecords()[scanKey] = record;
}

bool openUrlOnDesktop(const QUrl& url)
{
    const auto& open = cranialReportServices().openUrl;
    return open ? open(url) : QDesktopServices::openUrl(url);
}

} // namespace ortivex::ui
