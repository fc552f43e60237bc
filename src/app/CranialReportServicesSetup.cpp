#include "app/CranialReportServicesSetup.h"

#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "reports/common/ReportBranding.h"
#include "tools/headanalysis/AutoMaxSliceScanner.h"
#include "ui/dialogs/CranialReportServices.h"

namespace application {

void installCranialReportServices(UserManager* users)
{
    ortivex::ui::CranialReportServices& services = ortivex::ui::cranialReportServices();
    services.anonymiseFilePath = &cranialreport::anonymiseFilePath;
    services.isMaxCircumferenceScanRunning
        = [](vtkPolyData* mesh) { return AutoMaxSliceScanner::instance().isScanning(mesh); };
    services.registryPrefill = [users] {
        CranialPatientDemographics record;
        if (const User* user = users ? users->getCurrentUser() : nullptr)
            record.clinicName = QString::fromStdString(user->getClinicName()).trimmed();
        return record;
    };
}

} // namespace application
