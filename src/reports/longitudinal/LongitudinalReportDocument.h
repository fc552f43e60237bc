#pragma once

// The follow-up report's document: the payload (buildLongitudinalPayload)
// written as one self-contained HTML document in a report language. The
// renderer reads the payload once into the records below, then appends the
// sections top to bottom to one output text reserved up front; nothing is
// read back and nothing is kept between calls.
//
// Conventions of every section: fixed wording comes from the report text
// table unescaped (some texts carry entities or markup); text from the
// payload is escaped (internal::escapeXml); numbers use the decimal separator
// the caller set for the report language; ISO dates are shown in the
// language's date format; an empty value prints as "—".
//
// Failure behaviour: none; absent keys and values of another JSON type take
// the defaults documented on the records.
//
// Threading: the caller's thread (the main thread in the report's use), inside
// the caller's decimal-separator scope.

#include "reports/common/ReportText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>

namespace cranialreport {

/// One element of the payload's "scans" (defaults for a missing key or one
/// of another type; an element that is not an object gives all defaults).
struct LongitudinalScanInfo {
    QString label;
    QString scanDate; ///< "yyyy-MM-dd"
    QString dateText; ///< scanDate in the report language's date format
    QString color = QString::fromLatin1("#0f766e"); ///< CSS colour
    QString dateSourceLabel;
    QString panelLabel;
    QString dataSourceLabel;
    QString snapshotId;
    QString measuredAt;
    QString uploadedAt;
    double ageMonths = -1.0; ///< -1: no age
    double headHeightMm = 0.0;
    bool isBaseline = false;
    bool isCurrent = false;
    bool sliceRowsLocal = false;
    bool viewsLocal = false;
    bool needsAlignment = false;
    bool dateIsFallback = false;
    bool scanDateEdited = false;
    QJsonObject mirror; ///< empty when the scan has no mirror check
    QJsonObject tpd; ///< empty when the scan has no ear-level shift
};

/// One metric series of the payload, with per-scan lists of exactly the scan count.
struct LongitudinalMetricSeries {
    QList<double> values; ///< 0 where the payload has no number
    QList<bool> present; ///< the payload has a number for the scan
    QList<QString> sources;
    double from = 0.0;
    double to = 0.0;
    bool hasFrom = false;
    bool hasTo = false;
    bool available = false;
    QString valueText;
    QString statusWord;
    QString css = QString::fromLatin1("neu"); ///< "neu", "unc", "neg" or "pos"
    QString classFrom;
    QString classTo;
    QString unit;
    bool lowerBetter = false;
};

/// What the sections read, taken from the payload before the first section.
struct LongitudinalDocumentValues {
    Lang language = Lang::Tr;
    QJsonObject payload; ///< the whole payload, for the keys one section alone reads
    QList<LongitudinalScanInfo> scans; ///< payload order
    int baselineIndex = 0; ///< the last scan flagged baseline, else 0
    int currentIndex = 0; ///< the last scan flagged current, else the last scan
    LongitudinalMetricSeries cvai;
    LongitudinalMetricSeries ci;
    LongitudinalMetricSeries diagDiff;
    LongitudinalMetricSeries circumference;
    QJsonObject patient;
    QJsonObject series;
    QJsonArray axialSlices;
    QJsonArray views;
    QJsonArray photos;
    QJsonArray ageCvaiTrajectory;
    QJsonObject deltaBasis;
    QJsonObject plausibility;
    QJsonObject mirror;
    QJsonObject comparability;
    QJsonObject treatment;
    double headTopMm = 0.0;
    bool deltasAllowed = false;
    bool testRetest = false;
    bool suppressStable = false;
    bool includeAutoSummary = true; ///< absent counts as true
    int summarySliceMm = 0;
    QString brandLogoUri;
    QString clinicName; ///< trimmed
    QString clinicLogoUri; ///< data URI of the clinic logo file; empty when unreadable
    QString generatedAtText; ///< in the report language's date format
    QString followUpText; ///< completed duration text

    /// The record at `index`, or a default record outside the list.
    LongitudinalScanInfo scanAt(int index) const;
};

/// One section of the document after its head, in document order.
struct LongitudinalSection {
    const char* name;
    bool (*written)(const LongitudinalDocumentValues& values); ///< null: always written
    void (*write)(
        const LongitudinalDocumentValues& values, QString& out); ///< null: written inside another section
};

/// The sections in document order: clinic stamp, header, alerts, top row,
/// timeline, decision panel, first and second card rows, comparability, age
/// context, narrative box, closing disclaimer, charts, views, mirror views,
/// slice pages, photo page, guide page.
const std::array<LongitudinalSection, 18>& longitudinalSections();

/// The scan record of one payload element.
LongitudinalScanInfo readScanInfo(const QJsonValue& element, Lang language);

/// series[name] read for `scanCount` scans.
LongitudinalMetricSeries readMetricSeries(const QJsonObject& series, const QString& name, int scanCount);

/// The payload's values as the sections read them.
LongitudinalDocumentValues readLongitudinalDocumentValues(const QJsonObject& payload, Lang language);

/// The scan's date ("—" when none), with " (<date source>)" for a fallback
/// date that names its source. Plain text: callers escape it.
QString scanDateWithSource(const LongitudinalScanInfo& scan);

/// The complete HTML document of `payload` in `language`.
QString renderLongitudinalReportHtml(const QJsonObject& payload, Lang language);

} // namespace cranialreport
