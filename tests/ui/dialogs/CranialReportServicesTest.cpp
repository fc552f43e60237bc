// The patient record a report form opens on: what was typed for the scan
// earlier in the session, else the registry's patient.

#include "ui/dialogs/CranialReportServices.h"

#include <gtest/gtest.h>

#include <utility>

namespace cranialreportservices {

TEST(CranialReportServicesTest, TheFormRemembersWhatWasTypedForEachScan)
{
    ortivex::ui::CranialReportServices& services = ortivex::ui::cranialReportServices();
    const auto previous = std::exchange(services.registryPrefill, [] {
        CranialPatientDemographics registered;
        registered.fullName = QStringLiteral("Registered Patient");
        return registered;
    });

    const QString scan = QStringLiteral("local:/scans/remembered-head.ply");
    EXPECT_EQ(ortivex::ui::sessionPatientRecord(scan).fullName, QStringLiteral("Registered Patient"));
    CranialPatientDemographics typed;
    typed.fullName = QStringLiteral("Typed Once");
    typed.gender = QStringLiteral("Kad\u0131n");
    ortivex::ui::rememberSessionPatientRecord(scan, typed);
    EXPECT_EQ(ortivex::ui::sessionPatientRecord(scan).fullName, QStringLiteral("Typed Once"));
    EXPECT_EQ(ortivex::ui::sessionPatientRecord(scan).gender, typed.gender);
    // Another scan, or none, is not given this scan's record.
    EXPECT_EQ(ortivex::ui::sessionPatientRecord(QStringLiteral("local:/scans/other.ply")).fullName,
        QStringLiteral("Registered Patient"));
    ortivex::ui::rememberSessionPatientRecord(QString(), typed);
    EXPECT_EQ(ortivex::ui::sessionPatientRecord(QString()).fullName, QStringLiteral("Registered Patient"));

    services.registryPrefill = previous;
}

} // namespace cranialreportservices
