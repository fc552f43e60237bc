// The guide page of the scoliosis clinical report: the glossary of the
// abbreviations and reference thresholds, the methodology note with the size
// of the scan mesh, the important notice and the generation footer.
#include "reports/common/ReportBranding.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "reports/scoliosis/ScoliosisReportSections.h"

namespace scoliosis {

namespace {

// Appends the guide page to the report text in one pass: a glossary table filled from a constant
// list, a methodology block with the size of the mesh, then a tail holding the warning and the
// footer. Each glossary row holds translation keys that are resolved when the page is written, so
// the list itself does not depend on the language. A row without a reference key gets its limit
// computed, because that number has to follow the display unit.
struct GlossaryRow {
    const char* abbreviation; ///< UTF-8, not translated
    const char* descriptionKey;
    const char* referenceKey; ///< null: the sagittal balance limit, written in the display unit
};

// Rows print in this order. SVA is the one row with a null reference; a second null row would
// print the same SVA limit, since the loop does not look at the abbreviation.
constexpr GlossaryRow kGlossary[] = {
    {"Cobb", "sco_guide_cobb_desc", "sco_guide_cobb_ref"},
    {"PT / MT / TL-L", "sco_guide_regions_desc", "sco_guide_regions_ref"},
    {"ATR", "sco_guide_atr_desc", "sco_guide_atr_ref"},
    {"CSVL", "sco_guide_csvl_desc", "sco_guide_csvl_ref"},
    {"SVA", "sco_guide_sva_desc", nullptr},
    {"Lenke", "sco_guide_lenke_desc", "sco_guide_lenke_ref"},
    {"Rigo-Chêneau", "sco_guide_rigo_desc", "sco_guide_rigo_ref"},
    {"Risser", "sco_guide_risser_desc", "sco_guide_risser_ref"},
    {"SRS", "sco_guide_srs_desc", "sco_guide_srs_ref"},
    {"APP", "sco_guide_app_desc", "sco_guide_app_ref"},
};

/// The sagittal balance limit the glossary quotes, mm.
constexpr double kSvaLimitMm = 40.0;

// The extra class is joined directly to "guide-block", so it needs a leading space: " warn" gives
// "guide-block warn", and an empty string leaves the plain class. Header and body go in as HTML.
QString guideBlock(const char* extraClass, const QString& header, const QString& body)
{
    return QStringLiteral("<div class=\"guide-block%1\"><div class=\"guide-block-hdr\">%2</div>"
                          "<div class=\"guide-block-body\">%3</div></div>")
        .arg(QLatin1String(extraClass), header, body);
}

} // namespace

void appendGuidePage(QString& out, const ReportContext& ctx)
{
    const ScoliosisReportData& d = ctx.data;
    out += QStringLiteral("<div class=\"guide-page\"><div class=\"guide-title\">%1</div>")
               .arg(ctx.text("sco_guide_title"));
    out += QStringLiteral("<table class=\"gtbl\"><tr><th>%1</th><th>%2</th><th>%3</th></tr>")
               .arg(ctx.text("sco_th_abbreviation"), ctx.text("sco_th_description"),
                   ctx.text("sco_th_reference_threshold"));
    for (const GlossaryRow& row : kGlossary) {
        // The 40 mm limit is separate from the one in svaGrade on the first page, so both have to
        // change together.
        const QString reference = row.referenceKey
            ? ctx.text(row.referenceKey)
            : QStringLiteral("|SVA| ≤ %1").arg(wholeLengthText(kSvaLimitMm));
        // The abbreviation has to be read as UTF-8: the "ê" of "Rigo-Chêneau" takes two bytes and
        // would turn into two wrong characters if read as Latin-1.
        out += QStringLiteral(
            "<tr><td class=\"abbr\">%1</td><td class=\"full\">%2</td><td class=\"refcell\">%3</td></tr>")
                   .arg(QString::fromUtf8(row.abbreviation), ctx.text(row.descriptionKey), reference);
    }
    out += QLatin1String("</table>");
    // The counts are printed as plain digits without group separators, whatever the report
    // language; the height follows the display unit.
    out += guideBlock("", ctx.text("sco_guide_methodology_hdr"),
        ctx.text("sco_guide_methodology_body")
            .arg(QString::number(d.meshPointCount), QString::number(d.meshCellCount),
                lengthNumber(d.meshHeightMm, 1)));
    out += QLatin1String("<div class=\"guide-tail\">");
    out += guideBlock(" warn", ctx.text("sco_guide_warning_hdr"), ctx.text("sco_guide_warning_body"));
    out += QStringLiteral("<div class=\"rep-footer\">%1</div>")
               .arg(ctx.text("sco_footer_generated").arg(cranialreport::htmlEscape(ctx.timestamp)));
    // Closes the tail and then the page container opened at the top.
    out += QLatin1String("</div></div>");
}

} // namespace scoliosis
