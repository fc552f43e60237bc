#include "reports/longitudinal/LongitudinalSections.h"

#include "reports/cranial/ReportPrimitives.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "scene/MeasurementUnits.h"

#include <QDate>

namespace cranialreport::sections {

namespace {

QDate isoDate(const QString& text)
{
    return QDate::fromString(text, Qt::ISODate);
}

/// "label · date" of a scan, escaped.
QString scanLabelAndDate(const LongitudinalScanInfo& scan)
{
    return internal::escapeXml(scan.label + QStringLiteral(" \u00b7 ") + scanDateWithSource(scan));
}

QString birthDateAndAge(const LongitudinalDocumentValues& v)
{
    const QString birthIso = jsonText(v.patient, "birthDate");
    QString birthText = formatIsoDate(birthIso, v.language).trimmed();
    QDate reference = isoDate(v.scanAt(v.currentIndex).scanDate);
    if (!reference.isValid())
        reference = QDate::currentDate();
    const QString age = ageText(isoDate(birthIso), reference, v.language);
    if (jsonFlag(v.patient, "anonymised"))
        birthText.clear();
    QString value = orDash(internal::escapeXml(birthText));
    if (!age.isEmpty())
        value += QStringLiteral(" (%1)").arg(internal::escapeXml(age));
    return value;
}

void writePatientBox(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    const auto field = [&](const char* labelKey, const QString& value) {
        out += patientFieldHtml(reportText(lang, labelKey), value);
    };
    const auto patientText
        = [&](const char* key) { return orDash(internal::escapeXml(jsonText(v.patient, key).trimmed())); };
    out += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div><div class=\"pat-grid\">")
               .arg(reportText(lang, "clr_patient_information"));
    field("clr_full_name", patientText("fullName"));
    field("clr_physician", patientText("doctorName"));
    // In the report's language, as every other report writes it.
    field("csr_sex", orDash(internal::escapeXml(sexText(jsonText(v.patient, "gender"), lang))));
    field("clr_birth_date_age", birthDateAndAge(v));
    field("clr_baseline_scan_basis", scanLabelAndDate(v.scanAt(v.baselineIndex)));
    field("clr_diagnosis", patientText("diagnosis"));
    field("clr_treatment_context", internal::escapeXml(jsonText(v.treatment, "text")));
    field("clr_notes", patientText("notes"));
    out += QStringLiteral("</div></div>");
}

void writeSummaryBox(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    const auto cell = [&](const char* labelKey, const QString& value) {
        out += QStringLiteral(
            "<div class=\"oz\"><div class=\"oz-lbl\">%1</div><div class=\"oz-val\">%2</div></div>")
                   .arg(reportText(lang, labelKey), value);
    };
    out += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div><div class=\"ozet-grid\">")
               .arg(reportText(lang, "clr_follow_up_summary"));
    cell("clr_first_scan", scanLabelAndDate(v.scanAt(0)));
    cell("clr_last_scan", scanLabelAndDate(v.scanAt(v.currentIndex)));
    cell("clr_scan_count", QString::number(v.scans.size()));
    cell("clr_follow_up_duration", orDash(internal::escapeXml(v.followUpText)));
    out += QStringLiteral("</div></div>");
}

/// The timeline chip's age: the age from the birth date when both dates
/// give one, else the payload's age in months.
QString chipAgeText(const LongitudinalDocumentValues& v, const LongitudinalScanInfo& scan)
{
    if (scan.ageMonths < 0)
        return {};
    const QString age
        = ageText(isoDate(jsonText(v.patient, "birthDate")), isoDate(scan.scanDate), v.language);
    if (!age.isEmpty())
        return QStringLiteral(" \u00b7 ") + age;
    return reportText(v.language, "clr_1_mo").arg(ortivex::measure::number(scan.ageMonths, 1));
}

QString chipSourceText(const LongitudinalScanInfo& scan)
{
    QString text;
    if (!scan.panelLabel.isEmpty())
        text += QStringLiteral(" \u00b7 ") + scan.panelLabel;
    if (!scan.dataSourceLabel.isEmpty())
        text += QStringLiteral(" \u00b7 ") + scan.dataSourceLabel;
    if (!scan.snapshotId.isEmpty())
        text += QStringLiteral(" \u00b7 snap ") + scan.snapshotId.left(8);
    return text;
}

} // namespace

QString jsonText(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

bool jsonFlag(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toBool(false);
}

double jsonNumber(const QJsonObject& o, const char* key, double fallback)
{
    return o.value(QLatin1String(key)).toDouble(fallback);
}

QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("\u2014") : text;
}

QString patientFieldHtml(const QString& label, const QString& value)
{
    return QStringLiteral("<div class=\"pf\"><div class=\"pf-lbl\">") + label
        + QStringLiteral("</div><div class=\"pf-val\">") + value + QStringLiteral("</div></div>");
}

void writeClinicStamp(const LongitudinalDocumentValues& v, QString& out)
{
    out += QStringLiteral("<div class=\"clinic-logo-stamp\">");
    if (!v.clinicLogoUri.isEmpty())
        out += QStringLiteral("<img src=\"%1\" alt=\"Klinik logo\"/>").arg(v.clinicLogoUri);
    if (!v.clinicName.isEmpty())
        out += QStringLiteral("<div class=\"clinic-logo-name\">%1</div>")
                   .arg(internal::escapeXml(v.clinicName));
    out += QStringLiteral("</div>");
}

void writeHeader(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    const QString logo = v.brandLogoUri.isEmpty()
        ? QStringLiteral(
            "<div style=\"width:14mm;height:14mm;background:#282e69;border-radius:3mm;display:flex;"
            "align-items:center;justify-content:center;color:#fff;font-weight:800;font-size:9px;\">"
            "O</div>")
        : QStringLiteral("<img src=\"%1\" alt=\"Ortivex\"/>").arg(v.brandLogoUri);
    out += QStringLiteral(
        "<div class=\"hdr\"><div class=\"hdr-logo\">%1<div class=\"hdr-logo-word\">ORTIVEX</div></div>"
        "<div class=\"hdr-mid\"><div class=\"hdr-title\">%2</div><div class=\"hdr-sub\">%3</div></div>"
        "<div class=\"hdr-badge\"><div class=\"hdr-badge-lbl\">%4</div>"
        "<div class=\"hdr-badge-val\">%5</div></div></div>")
               .arg(logo, reportText(lang, "clr_cranial_progress_report"),
                   reportText(lang, "clr_3d_scan_nbsp_nbsp_longitudinal_follow").arg(v.scans.size()),
                   reportText(lang, "clr_report_date"), v.generatedAtText);
}

AlertMessages alertMessages(const LongitudinalDocumentValues& v)
{
    AlertMessages m;
    const QString mirrorWarning = jsonText(v.mirror, "warning");
    if (jsonFlag(v.mirror, "conflict"))
        m.bad << mirrorWarning;
    else
        m.warn << mirrorWarning;
    if (v.suppressStable)
        m.bad << jsonText(v.plausibility, "warning");
    if (jsonFlag(v.comparability, "mismatch"))
        for (const QJsonValue& w : v.comparability.value(QStringLiteral("warnings")).toArray())
            m.bad << w.toString();
    if (!v.deltasAllowed && v.scans.size() >= 2)
        m.warn << jsonText(v.deltaBasis, "warning");
    if (v.testRetest)
        m.warn << jsonText(v.payload, "testRetestNotice");
    QStringList edited;
    for (const QJsonValue& label : v.payload.value(QStringLiteral("scanDateEditedLabels")).toArray())
        edited << label.toString();
    if (!edited.isEmpty())
        m.warn << reportText(v.language, "clr_acquisition_date_edited_manually_for_1")
                      .arg(edited.join(QStringLiteral(", ")));
    m.bad.removeAll(QString());
    m.warn.removeAll(QString());
    return m;
}

void writeAlerts(const LongitudinalDocumentValues& v, QString& out)
{
    const AlertMessages m = alertMessages(v);
    for (const QString& text : m.bad)
        out += QStringLiteral("<div class=\"lg-alert bad\">%1</div>").arg(internal::escapeXml(text));
    for (const QString& text : m.warn)
        out += QStringLiteral("<div class=\"lg-alert warn\">%1</div>").arg(internal::escapeXml(text));
}

void writeTopRow(const LongitudinalDocumentValues& v, QString& out)
{
    out += QStringLiteral("<div class=\"top-row\">");
    writePatientBox(v, out);
    writeSummaryBox(v, out);
    out += QStringLiteral("</div>");
}

void writeTimeline(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    out += QStringLiteral("<div class=\"lg-timeline\">");
    for (qsizetype i = 0; i < v.scans.size(); ++i) {
        const LongitudinalScanInfo& scan = v.scans[i];
        if (i > 0)
            out += QStringLiteral("<span class=\"lg-tl-arrow\">&#8594;</span>");
        QString badges;
        const auto badge = [&](const char* variant, const char* key) {
            badges += QStringLiteral("<span class=\"lg-tl-badge%1\">%2</span>")
                          .arg(QLatin1String(variant), reportText(lang, key));
        };
        if (scan.isBaseline)
            badge("", "clr_basis");
        if (scan.isCurrent)
            badge("", "csr_current_2");
        if (scan.sliceRowsLocal)
            badge(" local", "clr_local_calc");
        if (scan.needsAlignment)
            badge(" bad", "clr_alignment_required");
        out += QStringLiteral(
            "<div class=\"lg-tl-item\"><span class=\"lg-tl-dot\" style=\"background:%1\"></span>"
            "<div class=\"lg-tl-txt\"><div class=\"lg-tl-lbl\">%2%3</div>"
            "<div class=\"lg-tl-sub\">%4%5%6</div></div></div>")
                   .arg(scan.color, internal::escapeXml(scan.label), badges,
                       internal::escapeXml(scanDateWithSource(scan)),
                       internal::escapeXml(chipAgeText(v, scan)), internal::escapeXml(chipSourceText(scan)));
    }
    out += QStringLiteral("</div>");
}

} // namespace cranialreport::sections
