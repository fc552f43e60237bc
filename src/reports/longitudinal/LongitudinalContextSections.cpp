#include "reports/longitudinal/LongitudinalSections.h"

#include "reports/cranial/AgeCharts.h"
#include "reports/cranial/ReportPrimitives.h"

#include <algorithm>

namespace cranialreport::sections {

QList<QPointF> ageCvaiPoints(const QJsonArray& trajectory)
{
    QList<QPointF> points;
    for (const QJsonValue& element : trajectory) {
        const QJsonArray pair = element.toArray();
        if (element.isArray() && pair.size() == 2)
            points << QPointF(pair[0].toDouble(), pair[1].toDouble());
    }
    return points;
}

void writeComparability(const LongitudinalDocumentValues& v, QString& out)
{
    out += QStringLiteral(
        "<div class=\"lg-block\"><div class=\"lg-block-h\">%1</div><table class=\"cmp-tbl\"><tbody>")
               .arg(reportText(v.language, "clr_comparability"));
    for (const QJsonValue& element : v.comparability.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = element.toObject();
        const bool ok = jsonFlag(row, "ok");
        out += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td class=\"st\">%4</td></tr>")
                   .arg(ok ? QStringLiteral("ok") : QStringLiteral("bad"),
                       internal::escapeXml(jsonText(row, "label")),
                       internal::escapeXml(jsonText(row, "value")),
                       ok ? QStringLiteral("&#10003;") : QStringLiteral("&#9888;"));
    }
    out += QStringLiteral("</tbody></table></div>");
}

void writeAgeContext(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    const QList<QPointF> points = ageCvaiPoints(v.ageCvaiTrajectory);
    QList<double> ages;
    for (const LongitudinalScanInfo& scan : v.scans)
        ages << scan.ageMonths;
    const bool ruler = jsonFlag(v.treatment, "showHelmetRuler")
        && std::any_of(ages.begin(), ages.end(), [](double age) { return age >= 0; });
    out += QStringLiteral("<div class=\"lg-block\"><div class=\"lg-block-h\">%1</div>")
               .arg(reportText(lang, "clr_cvai_trajectory_age_context"));
    if (!points.isEmpty()) {
        out += internal::ageCvaiTrajectorySvg(points, lang);
        if (points.size() < v.scans.size())
            out += QStringLiteral("<div class=\"agectx-sub\">%1</div>")
                       .arg(reportText(lang, "clr_2_of_1_scans_plotted_with")
                                .arg(v.scans.size())
                                .arg(points.size()));
    } else {
        out += QStringLiteral("<div class=\"chart-empty\">%1</div>")
                   .arg(reportText(lang, "clr_no_scan_has_both_age_and"));
    }
    if (ruler) {
        out += QStringLiteral("<div class=\"agectx-sub\">%1 %2</div>")
                   .arg(internal::escapeXml(jsonText(v.treatment, "helmetWindowText")),
                       reportText(lang, "clr_each_tick_is_a_scan"));
        out += internal::ageTimelineBarSvg(ages, lang, QString());
    }
    out += QStringLiteral("</div>");
}

void writeNarrativeBox(const LongitudinalDocumentValues& v, QString& out)
{
    out += QStringLiteral("<div class=\"clin-outer\"><div class=\"clin-box\"><div class=\"box-hdr\">%1</div>")
               .arg(reportText(v.language, "clr_clinical_assessment_automatic_summary"));
    out += QStringLiteral("<div class=\"clin-note\">");
    const QJsonArray sectionsArray = v.payload.value(QStringLiteral("narrativeSections")).toArray();
    const auto joined = [](const QJsonArray& texts) {
        QStringList parts;
        for (const QJsonValue& t : texts)
            parts << t.toString();
        return parts.join(QLatin1Char(' '));
    };
    if (!sectionsArray.isEmpty()) {
        // The sentences carry their own markup (bold numbers); the treatment
        // label inside them was escaped when the payload was built.
        for (const QJsonValue& element : sectionsArray) {
            const QJsonObject section = element.toObject();
            out += QStringLiteral("<div class=\"clin-sec\"><b>%1</b> %2</div>")
                       .arg(internal::escapeXml(jsonText(section, "heading")),
                           joined(section.value(QStringLiteral("sentences")).toArray()));
        }
    } else {
        out += joined(v.payload.value(QStringLiteral("narrative")).toArray());
    }
    out += QStringLiteral("</div></div></div>");
}

void writeClosingDisclaimer(const LongitudinalDocumentValues& v, QString& out)
{
    out += QStringLiteral("<div class=\"lg-disclaimer\">%1</div>")
               .arg(internal::escapeXml(reportText(v.language, "cri_automatic_text_is_not_proof_of")));
}

} // namespace cranialreport::sections
