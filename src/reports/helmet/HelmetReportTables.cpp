// The measurement tables and picture sections of the helmet design report.
#include "reports/helmet/HelmetReportTables.h"

#include "reports/common/ReportBranding.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "scene/Lang.h"
#include "scene/ProductMeshCheckText.h"
#include "tools/helmet/HelmetExportBlockers.h"
#include "tools/helmet/HelmetExportReadiness.h"

#include <QStringList>

#include <algorithm>

namespace helmet::report {

using cranialreport::Lang;

namespace {

/// The finished helmet is one front and one back part.

const QString& noValue()
{
    // One shared string handed out by reference, so the helpers below can return it beside other
    // QString values without building it again. Table cells and chips use it for a missing value.
    static const QString dash = QStringLiteral("—");
    return dash;
}

/// The target CI the report prints: the built target's as measured (the
/// figure of the cranial table beside it), the asked one only while no target
/// has been measured.
double printedTargetCi(const HelmetSessionState& d)
{
    // Both tests are needed: a valid record whose ciPct is 0 still falls back to the asked value.
    // With a valid target measured at 82.4 and 80 asked for, this gives 82.4. The note under the
    // cranial table and the design table both call this function, so the two places print the same
    // figure.
    return d.targetAssessment.valid && d.targetAssessment.ciPct > 0.0 ? d.targetAssessment.ciPct
                                                                      : d.params.targetCiPct;
}

// The text goes into the markup as it stands, so text from the design must be escaped by the
// caller first. Both placeholders are filled by one arg call, so a "%1" or "%2" inside the text is
// not expanded again.
QString chip(const char* colour, const QString& text)
{
    return QStringLiteral("<span class=\"chip\" style=\"background:%1\">%2</span>")
        .arg(QLatin1String(colour), text);
}

/// A UTF-8 text of the design: trimmed, "—" when empty, escaped.
QString storedText(const std::string& utf8)
{
    // Trimming comes before the empty test, so a name made only of spaces also prints as the dash.
    const QString text = QString::fromStdString(utf8).trimmed();
    return cranialreport::htmlEscape(text.isEmpty() ? noValue() : text);
}

// Both cells take finished HTML, which is what lets callers pass chips as the value. Raw text from
// the design has to go through storedText or htmlEscape on the way in.
QString keyValueRow(const QString& name, const QString& value)
{
    return QStringLiteral("<tr><td class=\"metric-name\">%1</td><td>%2</td></tr>").arg(name, value);
}

// Leaves a div and a table open. The caller appends the rows, then closes both; the approval box
// closes its table first and puts more content in the same div before ending it.
QString boxedTableStart(const QString& title)
{
    return QStringLiteral(
        "<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
        .arg(title);
}

/// "2 main part(s)", with " + 1 lock part(s)" when the product has lock parts.
QString partsText(const HelmetSessionState& d, Lang lang)
{
    // The main and lock parts are counted separately: partsCount does not have smallPartsCount
    // added to it here, and the suffix appears from one lock part up.
    QString text = cranialreport::reportText(lang, "hcr_parts_value").arg(d.rail.partsCount);
    if (d.rail.smallPartsCount >= 1)
        text += cranialreport::reportText(lang, "hcr_parts_lock_suffix").arg(d.rail.smallPartsCount);
    return text;
}

/// Text of a fit finding in the report language: its translation when the
/// interface table has one for the code, else the finding's own message.
QString findingText(const helmet::validation::FitFinding& finding, Lang lang)
{
    // The code is lowered to form the key, so "COLLISION" looks up "hsd_fitw_collision".
    const QByteArray key = QByteArrayLiteral("hsd_fitw_") + QByteArray::fromStdString(finding.code).toLower();
    // The leading colons select the global Lang with the interface texts; plain Lang in this
    // namespace is the report language enumeration. Getting the key itself back is read as "no
    // translation", and the finding's own message takes over.
    QString text = ::Lang::tr(cranialreport::langCode(lang), key.constData());
    if (text == QString::fromUtf8(key))
        text = QString::fromStdString(finding.message);
    return cranialreport::htmlEscape(text);
}

/// Class text of a CVAI row: the scan's class, then " → " and the target's.
QString classTransition(
    const QString& scanClass, const QString& targetClass, bool scanValid, bool targetValid)
{
    // Without a valid scan there is no starting class, so the cell stays empty even if the target
    // has one. With both valid the text reads like "Moderate → Normal"; with only the scan valid
    // it is the scan's class alone.
    if (!scanValid)
        return QString();
    return targetValid ? scanClass + QStringLiteral(" → ") + targetClass : scanClass;
}

/// A length with the display unit after it, or a percentage as the report language writes it.
QString withMetricUnit(const QString& number, bool isLength, Lang language)
{
    return isLength ? number + QLatin1Char(' ') + ortivex::measure::unitSuffix()
                    : cranialreport::percentText(language, number);
}

QString metricCell(bool valid, double value, bool isLength, Lang language)
{
    // The value is formatted only for a valid record, so whatever number an unmeasured record
    // holds does not reach the page.
    return valid ? withMetricUnit(formatMetricNumber(value, isLength, 1), isLength, language) : noValue();
}

} // namespace

// The readiness and the blocker list come from separate helpers, and nothing here ties them
// together. The approval section therefore also handles a design that is not ready but has an
// empty blocker list.
ReportFlags reportFlags(const HelmetSessionState& design)
{
    ReportFlags flags;
    // Either source is enough: a shell that was built, or a product measured on the rail. The
    // product rows of the validation and manufacturing tables show the dash when neither holds.
    flags.productMeasured = design.shell.ok || design.railMeasured;
    flags.fitUsable = design.fitRun && design.fit.valid;
    flags.ready = isReadyRailPath(design) || isReadyZonesPath(design);
    flags.blockers = helmetExportBlockers(design);
    return flags;
}

bool fitClean(const HelmetSessionState& d)
{
    // The noise band is a lower bound below zero, so a slightly negative clearance still passes;
    // the validation table prints the same bound with its sign turned round. A NaN clearance
    // fails, because the comparison with it is false. A finding of severity 2 blocks the pass even
    // when there is no collision.
    return d.fitRun && d.fit.valid && d.fit.collisionCount == 0
        && d.fit.minClearanceMm >= kHelmetFitNoiseBandMm
        && std::none_of(
            d.fit.findings.begin(), d.fit.findings.end(), [](const auto& f) { return f.severity == 2; });
}

QString cvaiClassText(Lang language, double cvaiPct)
{
    // The same bounds as every cranial report; the helmet report names the classes shortly.
    static constexpr const char* kKeys[]
        = {"cri_no_data", "cpr_normal", "cpr_mild", "cpr_moderate", "cri_severe", "cri_very_severe"};
    // The level is used as an index into the six keys, so their order must follow the levels, with
    // 0 for no data. The clamp keeps the index inside the array should the shared bands ever
    // return a level outside 0 to 5.
    const int level = std::clamp(cranialreport::classifyCvai(language, cvaiPct).level, 0, 5);
    return cranialreport::reportText(language, kKeys[level]);
}

QString ciClassText(Lang language, std::int32_t ciClass)
{
    // The class arrives ready in the assessment and is not worked out from the CI percentage here,
    // unlike the CVAI class, which is derived from its value.
    switch (ciClass) {
    case 0:
        return cranialreport::reportText(language, "hrl_ci_scaphocephaly");
    case 1:
        return cranialreport::reportText(language, "hrl_ci_normal");
    case 2:
        return cranialreport::reportText(language, "hrl_ci_brachycephaly");
    default:
        return noValue();
    }
}

void appendCranialMetricRow(QString& out, Lang language, const CranialShapeAssessment& scan,
    const CranialShapeAssessment& target, const QString& name, bool isLength, const QString& assessment,
    double scanValue, double targetValue)
{
    // The change starts as the dash and is replaced only when both records are valid, since a
    // difference against an unmeasured side means nothing.
    QString change = noValue();
    if (scan.valid && target.valid) {
        // The difference is taken from the full values, not from the rounded figures in the row. A
        // scan of 8.24 % and a target of 4.16 % show as 8.2 and 4.2, while the change of -4.08
        // shows as -4.1.
        const double delta = targetValue - scanValue;
        // Only the plus sign is added by hand; a negative number brings its own minus from the
        // formatting. From 78.0 to 81.5 the cell reads +3.5 with its unit.
        change = withMetricUnit(
            (delta > 0.0 ? QStringLiteral("+") : QString()) + formatMetricNumber(delta, isLength, 1),
            isLength, language);
    }
    out += QStringLiteral(
        "<tr><td class=\"metric-name\">%1</td><td class=\"num\">%2</td><td class=\"num\">%3</td>"
        "<td class=\"num\">%4</td><td class=\"ref\">%5</td></tr>")
               .arg(name, metricCell(scan.valid, scanValue, isLength, language),
                   metricCell(target.valid, targetValue, isLength, language), change, assessment);
}

QString viewLabel(const std::string& name, Lang language)
{
    // Pairs the names the views carry with their text keys. A new standard view needs an entry
    // here, or its caption stays untranslated.
    static constexpr std::pair<const char*, const char*> kViews[]
        = {{"front", "hcr_view_front"}, {"back", "hcr_view_back"}, {"right", "hcr_view_right"},
            {"left", "hcr_view_left"}, {"top", "hcr_view_top"}};
    for (const auto& [viewName, key] : kViews) {
        // Compares the characters exactly, so "Front" does not match "front" and is shown as
        // given.
        if (name == viewName)
            return cranialreport::reportText(language, key);
    }
    return QString::fromStdString(name);
}

QString viewsGridHtml(const std::vector<ReportView>& views, const char* gridClass, Lang language)
{
    QString html = QStringLiteral("<div class=\"%1\">").arg(QLatin1String(gridClass));
    for (const ReportView& view : views) {
        // An image that yields no data URI gives an empty string here, which the branch below
        // turns into the placeholder. The cell and its caption are written either way, so a
        // missing picture does not shift the others in the grid.
        const QString data = cranialreport::pngDataUri(view.image);
        const QString label = viewLabel(view.name, language);
        html += QLatin1String("<div class=\"mi\">");
        if (data.isEmpty())
            html += QStringLiteral("<div class=\"mi-placeholder\">—</div>");
        else
            html += QStringLiteral("<img src=\"%1\" alt=\"%2\"/>").arg(data, label);
        html += QStringLiteral("<div class=\"mi-lbl\">%1</div></div>").arg(label);
    }
    html += QLatin1String("</div>");
    return html;
}

QString validationRowHtml(
    const QString& name, const QString& value, const QString& criterion, int verdict, Lang language)
{
    // The codes are tested as plain numbers and must agree with the constants in
    // appendValidationTable. Whatever is neither 0 nor 1 ends in the neutral chip.
    const QString verdictChip = verdict == 0
        ? chip(kColorPass, cranialreport::reportText(language, "hcr_pass"))
        : verdict == 1 ? chip(kColorFail, cranialreport::reportText(language, "hcr_fail"))
                       : chip(kColorNeutral, cranialreport::reportText(language, "hcr_not_measured"));
    return QStringLiteral("<tr><td class=\"metric-name\">%1</td><td><span class=\"clin-val\">%2</span></td>"
                          "<td class=\"ref\">%3</td><td>%4</td></tr>")
        .arg(name, value, criterion, verdictChip);
}

void appendCranialTable(QString& out, const ClinicalReportInput& input)
{
    const Lang lang = input.lang;
    // Shortens the text lookups and captures the language by value; the later sections define the
    // same helper.
    const auto t = [lang](const char* key) { return cranialreport::reportText(lang, key); };
    const CranialShapeAssessment& s = input.design.scanAssessment;
    const CranialShapeAssessment& g = input.design.targetAssessment;

    out += QStringLiteral(
        "<table class=\"clin-tbl\"><tr><th>%1</th><th class=\"num\">%2</th><th class=\"num\">%3</th>"
        "<th class=\"num\">%4</th><th>%5</th></tr>")
               .arg(t("hcr_th_measure"), t("hcr_th_scan"), t("hcr_th_target"), t("hcr_th_change"),
                   t("hcr_th_assessment"));
    // The class texts are worked out for both records before validity is looked at;
    // classTransition then drops those of a record that is not valid.
    appendCranialMetricRow(out, lang, s, g, t("hcr_m_cvai_long"), false,
        classTransition(cvaiClassText(lang, s.cvaiPct), cvaiClassText(lang, g.cvaiPct), s.valid, g.valid),
        s.cvaiPct, g.cvaiPct);
    // The rows without a class carry a fixed reference text or an empty string in the assessment
    // column. The flag before it marks a length, which gets the display unit instead of the
    // percent form.
    appendCranialMetricRow(out, lang, s, g, t("hcr_m_cva"), true, t("hcr_ref_cva"), s.diagonalDifferenceMm,
        g.diagonalDifferenceMm);
    appendCranialMetricRow(out, lang, s, g, t("hcr_m_ci_long"), false,
        classTransition(ciClassText(lang, s.ciClass), ciClassText(lang, g.ciClass), s.valid, g.valid),
        s.ciPct, g.ciPct);
    appendCranialMetricRow(out, lang, s, g, t("hcr_m_length"), true, QString(), s.lengthMm, g.lengthMm);
    appendCranialMetricRow(out, lang, s, g, t("hcr_m_width"), true, QString(), s.widthMm, g.widthMm);
    appendCranialMetricRow(out, lang, s, g, t("hcr_m_circumference"), true, t("hcr_ref_circumference"),
        s.circumferenceMm, g.circumferenceMm);
    appendCranialMetricRow(out, lang, s, g, t("hcr_m_diag1"), true, QString(), s.diagonal1Mm, g.diagonal1Mm);
    appendCranialMetricRow(out, lang, s, g, t("hcr_m_diag2"), true, QString(), s.diagonal2Mm, g.diagonal2Mm);
    out += QLatin1String("</table>");

    // The target CI is written with one decimal in the report number locale before percentText
    // places the sign.
    QString note = t("hcr_cranial_note")
                       .arg(cranialreport::percentText(
                           lang, reportNumberLocale().toString(printedTargetCi(input.design), 'f', 1)));
    // The ear shift sentence depends on the scan's ear record alone, whether or not a target
    // exists.
    if (s.ears.valid)
        note += QLatin1Char(' ') + t("hcr_ear_shift_note").arg(formatLength1(s.ears.apOffsetMm));
    out += QStringLiteral("<div class=\"clin-note\">%1</div>").arg(note);
}

void appendModelViews(QString& out, const ClinicalReportInput& input)
{
    // Only an empty list gives the note. A list whose images are null still draws the grid, with a
    // placeholder in each such cell.
    if (input.views.empty()) {
        out += QStringLiteral("<div class=\"chart-empty\">%1</div>")
                   .arg(cranialreport::reportText(input.lang, "hcr_views_missing"));
        return;
    }
    out += viewsGridHtml(input.views, "views-grid2", input.lang);
}

void appendClearanceMap(QString& out, const ClinicalReportInput& input)
{
    const Lang lang = input.lang;
    // Returning here also leaves out the legend, ticks and colour note, which would explain a map
    // that is not there.
    if (input.heatmapViews.empty()) {
        out += QStringLiteral("<div class=\"chart-empty\">%1</div>")
                   .arg(cranialreport::reportText(lang, "hcr_heatmap_missing"));
        return;
    }
    out += viewsGridHtml(input.heatmapViews, "views-grid4", lang);
    out += QStringLiteral(
        "<div class=\"heat-legend\"><span>%1</span><span class=\"heat-bar\"></span><span>%2</span></div>")
               .arg(cranialreport::reportText(lang, "hcr_heat_pressure"),
                   cranialreport::reportText(lang, "hcr_heat_wide"));
    out += QLatin1String("<div class=\"heat-ticks\">");
    // The ticks are printed in this order and not sorted. They rise only while heatMinMm lies at
    // or below 0 and heatMaxMm at or above 6: limits of -2 and 10 give -2, 0, 2, 6 and 10, each
    // converted by formatLength1.
    for (const double tickMm : {input.heatMinMm, 0.0, 2.0, 6.0, input.heatMaxMm})
        out += QStringLiteral("<span>%1</span>").arg(formatLength1(tickMm));
    out += QLatin1String("</div>");
    out += QStringLiteral("<div class=\"heat-note\">%1</div>")
               .arg(cranialreport::reportText(lang, "hcr_heat_note"));
}

void appendValidationTable(QString& out, const ClinicalReportInput& input, const ReportFlags& flags)
{
    // These values are the contract with validationRowHtml, which tests for 0 and 1 and treats the
    // rest as not measured.
    constexpr int kPass = 0;
    constexpr int kFail = 1;
    constexpr int kNotMeasured = 2;
    const Lang lang = input.lang;
    const auto t = [lang](const char* key) { return cranialreport::reportText(lang, key); };
    // Takes the name as a text key but the value and criterion as finished HTML, so a caller must
    // have escaped design texts already.
    const auto row = [&](const char* nameKey, const QString& value, const QString& criterion, int verdict) {
        out += validationRowHtml(t(nameKey), value, criterion, verdict, lang);
    };
    const HelmetSessionState& d = input.design;
    const HelmetShellCheck& shell = d.shell;
    const bool measured = flags.productMeasured;
    const bool fit = flags.fitUsable;

    out += QStringLiteral("<table class=\"clin-tbl\"><tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th></tr>")
               .arg(t("hcr_th_check"), t("hcr_th_result"), t("hcr_th_criterion"), t("hcr_th_verdict"));

    const mesh::ProductMeshCheckResult& product = d.rail.product;
    const bool notSolid = !product.detail.empty() && !mesh::isProductSolid(product);
    // The order of the cases decides the text. An unmeasured product gives the dash; next, a
    // product check that has detail and is not solid reports its own findings; only after that
    // does the watertight flag choose between closed and open, the latter with the number of open
    // edge loops.
    const QString integrity = !measured ? noValue()
        : notSolid
        ? t("hcr_integrity_failed")
              .arg(mesh::productCheckText(product, helmetProductCheckParams(d.rail.thinByDesign), cranialreport::langCode(lang)))
        : shell.watertight ? t("hcr_integrity_closed")
                           : t("hcr_integrity_open").arg(d.rail.openEdgeLoops);
    row("hcr_v_integrity", integrity, t("hcr_crit_integrity"),
        measured ? (shell.watertight ? kPass : kFail) : kNotMeasured);

    // The verdict looks at the main parts alone. Lock parts appear in the text but cannot make the
    // row fail.
    row("hcr_v_parts", measured ? partsText(d, lang) : noValue(), t("hcr_crit_parts"),
        measured ? (d.rail.partsCount != kHelmetFinishedParts ? kFail : kPass) : kNotMeasured);

    // The quoted limit is the report's own constant, while the verdict below comes from the shell
    // check's minWallOk. A change to the limit has to be made on both sides to keep them in step.
    // With locks present, the exclusion text follows after a middle dot.
    QString wallCriterion = QStringLiteral("≥ ") + formatLength1(kReportMinWallMm);
    if (d.rail.lockCount >= 1)
        wallCriterion += QStringLiteral(" · ") + t("hcr_crit_wall_excl").arg(d.rail.lockCount);
    // The wall is reported only for a watertight shell. An open one shows as not measured here
    // instead of failing a second time; the integrity row carries that failure.
    row("hcr_v_min_wall", shell.watertight ? formatLength2(shell.minWallMm) : noValue(), wallCriterion,
        measured && shell.watertight ? (shell.minWallOk ? kPass : kFail) : kNotMeasured);

    // The verdict of the smallest clearance is the shell's own no-compression
    // result, which allows for the measurement noise band.
    row("hcr_v_min_gap", fit ? formatLength2(d.fit.minClearanceMm) : noValue(),
        QStringLiteral("≥ −") + formatLength2(-kHelmetFitNoiseBandMm),
        fit ? (shell.noCompression ? kPass : kFail) : kNotMeasured);
    // The median has no limit, so this row passes whenever the fit is usable and is there for
    // information.
    row("hcr_v_median_gap", fit ? formatLength2(d.fit.medianClearanceMm) : noValue(), t("hcr_crit_info"),
        fit ? kPass : kNotMeasured);
    const QString area = fit
        ? helmetCollisionAreaValue(d.fit.collisionAreaMm2) + QLatin1Char(' ') + ortivex::measure::areaSuffix()
        : noValue();
    // The verdict follows the number of collisions, not the printed area, so a contact whose area
    // rounds to zero still fails.
    row("hcr_v_contact_area", area, t("hcr_crit_zero"),
        fit ? (d.fit.collisionCount != 0 ? kFail : kPass) : kNotMeasured);
    row("hcr_v_max_pen", fit ? formatLength2(d.fit.deepestMm) : noValue(), t("hcr_crit_zero"),
        fit ? (d.fit.deepestMm <= 0.0 ? kPass : kFail) : kNotMeasured);

    QString donning = noValue();
    int donningVerdict = kNotMeasured;
    // Without an assessment the row keeps the dash and the not-measured verdict set above.
    if (shell.donningAssessed) {
        // Written as a negated comparison so that a NaN depth counts as an undercut and is not
        // passed as "none".
        const bool undercut = !(shell.donningUndercutMm <= 0.0);
        if (!undercut)
            donning = t("hcr_donning_no_undercut");
        else
            donning = t(shell.donningOpen ? "hcr_donning_opening" : "hcr_donning_blocked")
                          .arg(formatLength1(shell.donningUndercutMm));
        // An undercut is acceptable when the helmet can open for it. A depth of 4 mm passes with
        // the opening text if donningOpen is set and fails with the blocked text if not; a depth
        // of 0 passes in both cases.
        donningVerdict = !undercut || shell.donningOpen ? kPass : kFail;
    }
    row("hcr_v_donning", donning, t("hcr_crit_donning"), donningVerdict);

    // Collisions are already reported by the area and penetration rows.
    for (const auto& finding : d.fit.findings) {
        if (finding.code == "COLLISION")
            continue;
        // Severity 2 fails the row, as it does in fitClean. Lower severities get the neutral chip,
        // so a warning does not look like a pass. There is no criterion to quote, hence the empty
        // cell.
        row("hcr_v_fit_warning", findingText(finding, lang), QString(),
            finding.severity == 2 ? kFail : kNotMeasured);
    }
}

void appendManufacturingAndDesign(QString& out, const ClinicalReportInput& input, const ReportFlags& flags)
{
    using namespace ortivex::measure;
    const Lang lang = input.lang;
    const auto t = [lang](const char* key) { return cranialreport::reportText(lang, key); };
    const HelmetSessionState& d = input.design;
    const bool measured = flags.productMeasured;
    const QLocale& locale = reportNumberLocale();
    // Converts millimetres to the display unit but leaves the unit off, so the three extents can
    // share one suffix at the end.
    const auto size = [&](double mm) { return locale.toString(lengthFromMm(mm), 'f', displayDecimals(1)); };

    // Opens the two-column wrapper; the last append of this function closes the second table, its
    // box and this wrapper together.
    out += QLatin1String("<div class=\"two-col\" style=\"margin-top:3mm\">");
    out += boxedTableStart(t("hcr_sec_manufacturing"));
    out += keyValueRow(t("hcr_k_dims"),
        measured ? QStringLiteral("%1 × %2 × %3 %4")
                       .arg(size(d.rail.extentX), size(d.rail.extentY), size(d.rail.extentZ), unitSuffix())
                 : noValue());
    // Guarded by the volume itself instead of the measured flag, so a zero volume prints the dash
    // and not a figure of 0.
    const double materialCm3 = d.rail.enclosedVolumeCc;
    out += keyValueRow(t("hcr_k_material"),
        materialCm3 > 0.0 ? volumeCm3Value(materialCm3, 1) + QLatin1Char(' ') + volumeSuffix() : noValue());
    out += keyValueRow(t("hcr_k_bodies"), measured ? partsText(d, lang) : noValue());
    // The count is formatted with the locale of the report language, while the measured figures
    // around it use the report number locale.
    out += keyValueRow(t("hcr_k_triangles"),
        measured ? cranialreport::reportLocale(lang).toString(static_cast<qlonglong>(d.rail.triangleCount))
                 : noValue());
    // This is the wall asked for in the parameters, so it is printed even when no product has been
    // measured.
    out += keyValueRow(t("hcr_k_nominal_wall"), formatLength1(d.params.wallMm));
    out += QLatin1String("</table></div>");

    out += boxedTableStart(t("hcr_sec_design"));
    out += keyValueRow(t("hcr_k_strategy"), cranialreport::htmlEscape(QString::fromStdString(d.targetVia)));
    out += keyValueRow(
        t("hcr_k_target_ci"), cranialreport::percentText(lang, locale.toString(printedTargetCi(d), 'f', 1)));
    out += keyValueRow(t("hcr_k_target_committed"), t(d.targetCommitted ? "hcr_yes" : "hcr_no"));
    out += keyValueRow(t("hcr_k_confidence"), locale.toString(d.targetConfidence, 'f', 2));
    out += keyValueRow(t("hcr_k_revision"), QString::number(d.revision));
    out += QLatin1String("</table></div></div>");
}

void appendConfirmationsAndApproval(QString& out, const ClinicalReportInput& input, const ReportFlags& flags)
{
    const Lang lang = input.lang;
    const auto t = [lang](const char* key) { return cranialreport::reportText(lang, key); };
    const HelmetSessionState& d = input.design;

    out += QLatin1String("<div class=\"two-col\" style=\"margin-top:3mm\">");
    out += boxedTableStart(t("hcr_sec_clinical"));
    const SynostosisScreening& syn = d.synostosis;
    // Three outcomes are kept apart: suspected, screened with no finding, and not evaluated. The
    // last must not read as a negative result, which is why the screened flag is checked when
    // nothing is suspected.
    QString synostosis;
    if (syn.suspected) {
        QStringList signs;
        // The side is read only when the lambdoid sign is set. With lambdoid, lambdoidRight and
        // sagittal all set, the right lambdoid and sagittal texts follow the chip, joined by a
        // semicolon.
        if (syn.lambdoid)
            signs << t(syn.lambdoidRight ? "hrl_syn_lambdoid_right" : "hrl_syn_lambdoid_left");
        if (syn.sagittal)
            signs << t("hrl_syn_sagittal");
        synostosis = chip(kColorFail, t("hcr_syn_flag")) + QLatin1Char(' ')
            + cranialreport::htmlEscape(signs.join(QStringLiteral("; ")));
    } else {
        synostosis = t(syn.screened ? "hcr_syn_none" : "hcr_syn_not_evaluated");
    }
    out += keyValueRow(t("hcr_k_synostosis"), synostosis);
    // The name is shown only beside a confirmation; an unconfirmed design does not print a
    // leftover one.
    out += keyValueRow(t("hcr_k_suture"),
        d.suturesConfirmed
            ? chip(kColorPass, t("hcr_confirmed")) + QLatin1Char(' ') + storedText(d.sutureConfirmedBy)
            : chip(kColorFail, t("hcr_not_confirmed")));
    const HelmetExportChecklist& c = d.checklist;
    // The order here is the order of the rows. An open item gets a neutral chip with the dash, not
    // the fail colour.
    const std::pair<const char*, bool> ticks[]
        = {{"hcr_chk_align", c.align}, {"hcr_chk_metrics", c.metrics}, {"hcr_chk_target", c.target},
            {"hcr_chk_trim", c.zones}, {"hcr_chk_fit", c.fit}, {"hcr_chk_parent", c.parentInfo}};
    for (const auto& [key, ticked] : ticks) {
        out += keyValueRow(
            t(key), ticked ? chip(kColorPass, QStringLiteral("✓")) : chip(kColorNeutral, noValue()));
    }
    out += QLatin1String("</table></div>");

    out += boxedTableStart(t("hcr_sec_approval"));
    out += keyValueRow(t("hcr_k_approval"),
        d.orthotistApproved ? chip(kColorPass, t("hcr_approved"))
                            : chip(kColorCaution, t("hcr_not_approved")));
    // These three rows are printed whatever the approval state; empty fields come out as the dash
    // through storedText.
    out += keyValueRow(t("hcr_k_approved_by"), storedText(d.approverName));
    out += keyValueRow(t("hcr_k_approved_at"), storedText(d.approvedAt));
    out += keyValueRow(t("hcr_k_note"), storedText(d.approvalNote));
    // Says yes only for the current revision: with exportedRevision 7, revision 7 gives yes and
    // revision 8 gives no. Equal numbers alone are not enough, a target must be present as well.
    out += keyValueRow(
        t("hcr_k_exported"), t(d.revision == d.exportedRevision && d.targetPresent ? "hcr_yes" : "hcr_no"));
    // Closes the table but not its box, so the banner or the blocker list sits inside the approval
    // box.
    out += QLatin1String("</table>");

    if (flags.ready) {
        out += QStringLiteral("<div class=\"ok-banner\">%1</div>").arg(t("hcr_ready_banner"));
    } else {
        out += QStringLiteral(
            "<div class=\"box-hdr\" style=\"background:#b91c1c\">%1</div><ul class=\"blk-list\">")
                   .arg(t("hcr_blockers_title"));
        // Blockers are plain UTF-8 texts and are escaped here, unlike the report texts around
        // them.
        for (const std::string& blocker : flags.blockers)
            out += QStringLiteral("<li>%1</li>")
                       .arg(cranialreport::htmlEscape(QString::fromStdString(blocker)));
        // Keeps the list from being empty when the design is not ready but no blocker was named.
        if (flags.blockers.empty())
            out += QStringLiteral("<li>%1</li>").arg(t("hcr_blocker_unknown"));
        out += QLatin1String("</ul>");
    }
    out += QLatin1String("</div></div>");
}

} // namespace helmet::report
