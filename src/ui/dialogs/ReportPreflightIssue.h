#pragma once

// What the pre-check of a cranial report found: one record per problem, with
// the fix the program can offer in place. The checks that produce them live
// with the report code (reports/cranial/ReportPreflight.h); the dialog that
// lists them is CranialReportPreflightDialog. Plain values.

#include <QDate>
#include <QString>

namespace cranialreport::preflight {

/// Values of Issue::severity.
enum Severity : int { Info = 0, Warning = 1 };

/// Values of Issue::fix.
enum Fix : int { None = 0, EnterDate = 1, Align = 2, PatientDetails = 3 };

struct Issue {
    int severity = Info; ///< Info or Warning
    int fix = None; ///< the fix offered: None, EnterDate, Align or PatientDetails
    int scanIndex = -1; ///< index of the scan in the caller's list; -1 when no single scan is concerned
    QString text; ///< the message, already in the report language
};

/// One scan as the caller of the scan check sees it.
struct ScanInfo {
    QString label; ///< display label (the %1 of the messages)
    QDate date; ///< acquisition date; invalid when unknown
    bool autoAxisOnly = false; ///< only the automatic axis, no landmark (Frankfurt) alignment
    bool hasMeasurements = false; ///< the scan has slice measurements
};

} // namespace cranialreport::preflight
