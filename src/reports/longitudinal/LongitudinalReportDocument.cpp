#include "reports/longitudinal/LongitudinalReportDocument.h"

#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ReportStyleSheets.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/LongitudinalSections.h"

#include <algorithm>
#include <cmath>

namespace cranialreport {

namespace {

/// An ordinary document, pictures included, grows without reallocating.
constexpr qsizetype kReservedDocumentChars = 0x200000;

QString textOr(const QJsonObject& o, const char* key, const QString& fallback = QString())
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

double numberOr(const QJsonObject& o, const char* key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

bool flag(const QJsonObject& o, const char* key, bool fallback = false)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

QJsonObject objectAt(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toObject();
}

QJsonArray arrayAt(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toArray();
}

/// The duration printed in the header: the payload's interval text, else the
/// weeks between the first and the last scan's ages, replaced by the same-day
/// text for a test-retest pair.
QString followUpDuration(const QJsonObject& payload, const QList<LongitudinalScanInfo>& scans, Lang language)
{
    QString text = textOr(payload, "followUpText");
    if (text.isEmpty() && !scans.isEmpty()) {
        const double first = scans.first().ageMonths;
        const double last = scans.last().ageMonths;
        if (first >= 0 && last >= first)
            text = reportText(language, "clr_1_weeks").arg(std::lround((last - first) * kDaysPerMonth / 7.0));
    }
    if (flag(payload, "testRetest"))
        text = reportText(language, "clr_0_days_same_day_testretest");
    return text;
}

bool hasClinicBranding(const LongitudinalDocumentValues& v)
{
    return !v.clinicLogoUri.isEmpty() || !v.clinicName.isEmpty();
}

bool hasComparabilityRows(const LongitudinalDocumentValues& v)
{
    return !arrayAt(v.comparability, "rows").isEmpty();
}

bool hasAgeContext(const LongitudinalDocumentValues& v)
{
    if (!sections::ageCvaiPoints(v.ageCvaiTrajectory).isEmpty())
        return true;
    if (!flag(v.treatment, "showHelmetRuler"))
        return false;
    return std::any_of(
        v.scans.begin(), v.scans.end(), [](const LongitudinalScanInfo& s) { return s.ageMonths >= 0; });
}

bool includesAutoSummary(const LongitudinalDocumentValues& v)
{
    return v.includeAutoSummary;
}

bool hasAxialSlices(const LongitudinalDocumentValues& v)
{
    return !v.axialSlices.isEmpty();
}

bool hasPhotos(const LongitudinalDocumentValues& v)
{
    return std::any_of(v.photos.begin(), v.photos.end(),
        [](const QJsonValue& p) { return p.isArray() && !p.toArray().isEmpty(); });
}

void writeHead(QString& out, Lang language)
{
    out += QStringLiteral(
        "<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\"/><title>%2</title><style>")
               .arg(langCode(language), reportText(language, "clr_cranial_progress_report_longitudinal"));
    out += QString::fromLatin1(longitudinalReportCss());
    out += QStringLiteral("</style></head><body>");
}

} // namespace

LongitudinalScanInfo LongitudinalDocumentValues::scanAt(int index) const
{
    return index >= 0 && index < scans.size() ? scans[index] : LongitudinalScanInfo {};
}

const std::array<LongitudinalSection, 18>& longitudinalSections()
{
    static const std::array<LongitudinalSection, 18> sections {{
        {"clinicStamp", hasClinicBranding, sections::writeClinicStamp},
        {"header", nullptr, sections::writeHeader},
        {"alerts", nullptr, sections::writeAlerts},
        {"topRow", nullptr, sections::writeTopRow},
        {"timeline", nullptr, sections::writeTimeline},
        {"decision", nullptr, sections::writeDecisionPanel},
        {"cardRow", nullptr, sections::writeFirstCardRow},
        {"secondCardRow", nullptr, sections::writeSecondCardRow},
        {"comparability", hasComparabilityRows, sections::writeComparability},
        {"ageContext", hasAgeContext, sections::writeAgeContext},
        {"narrative", includesAutoSummary, sections::writeNarrativeBox},
        {"closingDisclaimer", nullptr, sections::writeClosingDisclaimer},
        {"charts", nullptr, sections::writeChartsPage},
        {"views", nullptr, sections::writeViewsPages},
        // Written by the views pages, at the end of the last one.
        {"mirrorViews", sections::anyScanHasMirror, nullptr},
        {"slicePages", hasAxialSlices, sections::writeSlicePages},
        {"photos", hasPhotos, sections::writePhotoPage},
        {"guide", nullptr, sections::writeGuidePage},
    }};
    return sections;
}

LongitudinalScanInfo readScanInfo(const QJsonValue& element, Lang language)
{
    LongitudinalScanInfo s;
    if (!element.isObject())
        return s;
    const QJsonObject o = element.toObject();
    s.label = textOr(o, "label");
    s.scanDate = textOr(o, "scanDate");
    s.dateText = formatIsoDate(s.scanDate, language);
    s.color = textOr(o, "color", s.color);
    s.dateSourceLabel = textOr(o, "dateSourceLabel");
    s.panelLabel = textOr(o, "panelLabel");
    s.dataSourceLabel = textOr(o, "dataSourceLabel");
    s.snapshotId = textOr(o, "snapshotId");
    s.measuredAt = textOr(o, "measuredAt");
    s.uploadedAt = textOr(o, "uploadedAt");
    s.ageMonths = numberOr(o, "ageMonths", -1.0);
    s.headHeightMm = numberOr(o, "headHeightMm", 0.0);
    s.isBaseline = flag(o, "isBaseline");
    s.isCurrent = flag(o, "isCurrent");
    s.sliceRowsLocal = flag(o, "sliceRowsLocal");
    s.viewsLocal = flag(o, "viewsLocal");
    s.needsAlignment = flag(o, "needsAlignment");
    s.dateIsFallback = flag(o, "dateIsFallback");
    s.scanDateEdited = flag(o, "scanDateEdited");
    s.mirror = objectAt(o, "mirror");
    s.tpd = objectAt(o, "tpd");
    return s;
}

LongitudinalMetricSeries readMetricSeries(const QJsonObject& series, const QString& name, int scanCount)
{
    LongitudinalMetricSeries m;
    const QJsonObject o = series.value(name).toObject();
    const QJsonArray values = arrayAt(o, "values");
    const QJsonArray sources = arrayAt(o, "sources");
    for (int i = 0; i < scanCount; ++i) {
        const QJsonValue v = values.at(i); // undefined beyond the end
        m.values << (v.isDouble() ? v.toDouble() : 0.0);
        m.present << v.isDouble();
        m.sources << sources.at(i).toString();
    }
    const QJsonObject delta = objectAt(o, "delta");
    m.from = numberOr(delta, "from", 0.0);
    m.to = numberOr(delta, "to", 0.0);
    m.hasFrom = flag(delta, "hasFrom");
    m.hasTo = flag(delta, "hasTo");
    m.available = flag(delta, "available");
    m.valueText = textOr(delta, "valueText");
    m.statusWord = textOr(delta, "statusWord");
    m.css = textOr(delta, "css", m.css);
    m.classFrom = textOr(o, "classFrom");
    m.classTo = textOr(o, "classTo");
    m.unit = textOr(o, "unit");
    m.lowerBetter = flag(o, "lowerBetter");
    return m;
}

LongitudinalDocumentValues readLongitudinalDocumentValues(const QJsonObject& payload, Lang language)
{
    LongitudinalDocumentValues v;
    v.language = language;
    v.payload = payload;
    v.patient = objectAt(payload, "patient");
    v.series = objectAt(payload, "series");
    v.axialSlices = arrayAt(payload, "axialSlices");
    v.views = arrayAt(objectAt(payload, "images"), "views");
    v.photos = arrayAt(payload, "photos");
    v.ageCvaiTrajectory = arrayAt(payload, "ageCvaiTrajectory");
    v.deltaBasis = objectAt(payload, "deltaBasis");
    v.plausibility = objectAt(payload, "plausibility");
    v.mirror = objectAt(payload, "mirror");
    v.comparability = objectAt(payload, "comparability");
    v.treatment = objectAt(payload, "treatment");
    v.headTopMm = numberOr(payload, "headTopMm", 0.0);
    v.deltasAllowed = flag(v.deltaBasis, "deltasAllowed");
    v.testRetest = flag(payload, "testRetest");
    v.suppressStable = flag(v.plausibility, "suppressStable");
    v.includeAutoSummary = flag(payload, "includeAutoSummary", true);
    v.summarySliceMm = payload.value(QStringLiteral("summarySliceMm")).toInt(0);
    v.brandLogoUri = internal::logoDataUri();
    v.clinicName = textOr(v.patient, "clinicName").trimmed();
    v.clinicLogoUri = internal::fileDataUri(textOr(v.patient, "clinicLogoPath").trimmed());
    v.generatedAtText = formatIsoDate(textOr(payload, "generatedAt"), language);

    const QJsonArray scans = arrayAt(payload, "scans");
    v.currentIndex = scans.isEmpty() ? 0 : static_cast<int>(scans.size()) - 1;
    for (const QJsonValue& element : scans) {
        const LongitudinalScanInfo scan = readScanInfo(element, language);
        const int index = static_cast<int>(v.scans.size());
        if (scan.isBaseline)
            v.baselineIndex = index;
        if (scan.isCurrent)
            v.currentIndex = index;
        v.scans << scan;
    }
    v.followUpText = followUpDuration(payload, v.scans, language);
    const int n = static_cast<int>(v.scans.size());
    v.cvai = readMetricSeries(v.series, QStringLiteral("cvai"), n);
    v.ci = readMetricSeries(v.series, QStringLiteral("ci"), n);
    v.diagDiff = readMetricSeries(v.series, QStringLiteral("diagDiff"), n);
    v.circumference = readMetricSeries(v.series, QStringLiteral("circumference"), n);
    return v;
}

QString scanDateWithSource(const LongitudinalScanInfo& scan)
{
    QString text = scan.dateText.isEmpty() ? QStringLiteral("\u2014") : scan.dateText;
    if (scan.dateIsFallback && !scan.dateSourceLabel.isEmpty())
        text += QStringLiteral(" (%1)").arg(scan.dateSourceLabel);
    return text;
}

QString renderLongitudinalReportHtml(const QJsonObject& payload, Lang language)
{
    const LongitudinalDocumentValues values = readLongitudinalDocumentValues(payload, language);
    QString out;
    out.reserve(kReservedDocumentChars);
    writeHead(out, language);
    for (const LongitudinalSection& section : longitudinalSections())
        if (section.write && (!section.written || section.written(values)))
            section.write(values, out);
    out += QStringLiteral("</body></html>");
    return out;
}

} // namespace cranialreport
