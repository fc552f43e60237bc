#pragma once

// The patient record every clinical report prints (cranial, follow-up, helmet
// and scoliosis): entered or confirmed in the patient record dialog before a
// report is written, then completed (clinic branding) and, when enabled,
// pseudonymised by the report infrastructure. A plain value, copied member-wise.

#include <QDate>
#include <QString>

struct CranialPatientDemographics {
    QString fullName;
    QDate birthDate; ///< invalid = unknown
    QString gender; ///< "Erkek", "Kadın", "Diğer" from the dialog; free text from elsewhere
    QString doctorName;
    QString diagnosis;
    QString notes;
    QDate evalDate; ///< assessment date; invalid = unknown
    QString clinicName;
    QString clinicLogoPath;
    QDate helmetStartDate; ///< invalid = unknown
    double helmetDailyHours = -1.0; ///< hours per day, -1 = unknown
    QString treatmentLabel;
    bool helmetRulerRequested = false;
    double tapeOfcCm = -1.0; ///< tape-measured head circumference in cm, -1 = unknown
    bool anonymised = false; ///< fullName already holds the pseudonym
    QString pseudonymCode; ///< the 8-digit code printed in place of the name; empty when not anonymised
};
