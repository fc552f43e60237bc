#include "app/CranialReportServicesSetup.h"

#include "domain/QmlPatientRegistry.h"
#include "infrastructure/connections/ScoliosisReportHooks.h"
#include "infrastructure/hsd/HelmetReportHooks.h"
#include "reports/common/ReportBranding.h"
#include "reports/common/ReportText.h"
#include "reports/helmet/HelmetClinicalReport.h"
#include "reports/scoliosis/ScoliosisClinicalReport.h"
#include "scene/Lang.h"
#include "tools/headanalysis/AutoMaxSliceScanner.h"
#include "ui/dialogs/CranialReportServices.h"

namespace application {

namespace {

std::vector<helmet::report::ReportView> helmetReportViews(
    const std::vector<helmet::report::HelmetReportImage>& images)
{
    std::vector<helmet::report::ReportView> views;
    views.reserve(images.size());
    for (const helmet::report::HelmetReportImage& image : images)
        views.push_back({image.name, image.image});
    return views;
}

bool writeHelmetReport(const infrastructure::hsd::HelmetReportJob& job, const QString& path, QString* error)
{
    helmet::report::ClinicalReportInput input;
    input.design = job.design;
    input.views = helmetReportViews(job.views.shellViews);
    input.heatmapViews = helmetReportViews(job.views.clearanceViews);
    input.heatMinMm = job.views.clearanceMinMm;
    input.heatMaxMm = job.views.clearanceMaxMm;
    input.patient = job.patient;
    input.operatorName = job.operatorName;
    input.appVersion = job.appVersion;
    input.lang = cranialreport::parseLang(Lang::currentLanguage());
    return helmet::report::writeClinicalReportPdf(input, path, error);
}

/// The scoliosis report in the report language that matches the interface
/// language; the writer only reads the data.
bool writeScoliosisReport(const std::shared_ptr<const scoliosis::ScoliosisReportData>& data,
    const CranialPatientDemographics& patient, const QString& language, const QString& path, QString* error)
{
    scoliosis::ClinicalReportInput input;
    input.data = std::const_pointer_cast<scoliosis::ScoliosisReportData>(data);
    input.patient = patient;
    input.language = cranialreport::parseLang(language);
    return scoliosis::writeClinicalReportPdf(input, path, error);
}

} // namespace

void installCranialReportServices(UserManager* users)
{
    ortivex::ui::CranialReportServices& services = ortivex::ui::cranialReportServices();
    services.anonymiseFilePath = &cranialreport::anonymiseFilePath;
    services.isMaxCircumferenceScanRunning
        = [](vtkPolyData* mesh) { return AutoMaxSliceScanner::instance().isScanning(mesh); };
    // The registry reads the same user manager (installPatientRegistry); without one, as at
    // shutdown, nobody is current.
    services.registryPrefill = [users] {
        return users ? QmlPatientRegistry::instance()->currentPatientDemographics()
                     : CranialPatientDemographics {};
    };
    infrastructure::hsd::HelmetReportHooks& helmet = infrastructure::hsd::helmetReportHooks();
    helmet.writePdf = &writeHelmetReport;
    helmet.anonymiseEnabled = &cranialreport::isAnonymiseEnabled;
    infrastructure::connections::scoliosisReportHooks().writePdf = &writeScoliosisReport;
}

} // namespace application
