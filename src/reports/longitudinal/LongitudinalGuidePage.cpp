#include "reports/longitudinal/LongitudinalSections.h"

#include "reports/cranial/MetricGlossary.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/longitudinal/MetricDelta.h"

namespace cranialreport::sections {

namespace {

QString guideBlock(const QString& header, const QString& body)
{
    return QStringLiteral("<div class=\"guide-block\"><div class=\"guide-block-hdr\">%1</div><div "
                          "class=\"guide-block-body\">%2</div></div>")
        .arg(header, body);
}

} // namespace

void writeGuidePage(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    const auto text = [lang](const char* key) { return reportText(lang, key); };
    out += QStringLiteral("<div class=\"guide-page\"><div class=\"guide-title\">%1</div>")
               .arg(text("clr_measurement_guide_and_notes"));
    out += QStringLiteral("<table class=\"gtbl\"><thead><tr><th style=\"width:14mm\">%1</th><th "
                          "style=\"width:34mm\">%2</th><th>%3</th><th style=\"width:38mm\">%4</th><th "
                          "style=\"width:44mm\">%5</th></tr></thead><tbody>")
               .arg(text("csr_abbrev"), text("clr_metric"), text("clr_definition_how_measured"),
                   text("csr_reference"), text("clr_clinical_meaning"));
    for (const MetricGlossaryEntry& e : metricGlossary(lang))
        out += QStringLiteral("<tr><td class=\"abbr\">%1</td><td class=\"full\">%2</td><td>%3</td><td "
                              "class=\"refcell\">%4</td><td>%5</td></tr>")
                   .arg(internal::escapeXml(e.abbreviation), internal::escapeXml(e.name),
                       internal::escapeXml(e.definition), internal::escapeXml(e.reference),
                       internal::escapeXml(e.clinicalMeaning));
    out += QStringLiteral("</tbody></table>");

    QStringList notes {deltaLegendText(lang)};
    for (const char* key : {"cri_slice_levels_are_measured_from_the",
             "cri_level_names_are_schematic_and_scale", "cri_the_report_scans_the_ear_planevertex",
             "clr_basis_changes_are_relative_to_the", "clr_trajectory_chart_each_dot_is_one",
             "clr_slice_overlay_contours_share_scale_and", "clr_mirror_warning_if_the_flattened_side"})
        notes << text(key);
    for (QString& note : notes)
        note = internal::escapeXml(note);
    out += guideBlock(text("clr_how_to_read_this_report"), notes.join(QStringLiteral("<br/>")));
    out += guideBlock(
        text("clr_methodology"), internal::escapeXml(text("cri_measurements_are_derived_from_the_patient")));
    out += QStringLiteral("<div class=\"guide-tail\">");
    out += guideBlock(text("clr_important_notice"),
        internal::escapeXml(text("cri_this_report_contains_measurements_computed_automatically")));
    out += QStringLiteral("<div class=\"rep-footer\">%1</div>")
               .arg(text("clr_this_report_was_generated_automatically_by")
                        .arg(internal::escapeXml(v.generatedAtText)));
    out += QStringLiteral("</div></div>");
}

} // namespace cranialreport::sections
