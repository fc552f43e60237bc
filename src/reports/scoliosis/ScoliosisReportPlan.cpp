// The last sections of the brace design page of the scoliosis clinical
// report: the manufacturing plan (direct printing, or a milled foam mould
// with thermoforming), the eight design steps done or open, and the design
// checks, most severe first, which close the page.
#include "reports/common/ReportBranding.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "reports/scoliosis/ScoliosisReportSections.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QStringList>

#include <algorithm>

namespace scoliosis {

namespace {

// Spans both columns of the table and inserts the note as it stands, without escaping; the callers
// here pass wording from the report text table.
QString noteRow(const QString& note)
{
    return QStringLiteral("<tr><td colspan=\"2\" class=\"ref\">%1</td></tr>").arg(note);
}

// Writes rows only: the table around them is opened and closed by appendManufacturingPlanSection.
// The shell method name is filled into the route wording.
void appendPrintRoute(QString& out, const ReportContext& ctx)
{
    out += keyValueRow(ctx.text("sco_mfg_route"),
        ctx.text("sco_mfg_route_print").arg(shellMethodName(ctx.data.design.shell.method, ctx.language)));
    out += noteRow(ctx.text("sco_mfg_print_note"));
}

// Joins the design's mould block size with the layer count and fit result of the mould plan. The
// size is filled in before the other parts are added with +, so a percent sign in their wording is
// not taken for a placeholder of the size template.
QString foamBlockText(const ReportContext& ctx)
{
    const MouldBlock& block = ctx.data.design.mouldBlock;
    const MouldResult& plan = ctx.data.mould;
    return QStringLiteral("%1 × %2 × %3 %4 · ")
               .arg(lengthNumber(block.width, 0), lengthNumber(block.depth, 0), lengthNumber(block.height, 0),
                   ortivex::measure::unitSuffix())
        + ctx.text("sco_mfg_layers").arg(plan.layers) + QStringLiteral(" · ")
        + (plan.fits ? chipHtml(QStringLiteral("#16a34a"), ctx.text("sco_mfg_fits"))
                     : chipHtml(QStringLiteral("#dc2626"), ctx.text("sco_mfg_not_fit")));
}

// Expects a mould plan with ok set, which appendManufacturingPlanSection checks before the call.
// Inputs such as allowance, foam and margin come from the design's mould block, results such as
// sizes, sheet and oven values from the plan. Volumes are held in cm³ and divided by 1000 to print
// litres, so 42500 goes out as 42.5.
void appendThermoformingRoute(QString& out, const ReportContext& ctx)
{
    const MouldResult& plan = ctx.data.mould;
    const MouldBlock& block = ctx.data.design.mouldBlock;
    out += keyValueRow(ctx.text("sco_mfg_route"), ctx.text("sco_mfg_route_thermoform"));
    out += keyValueRow(ctx.text("sco_mfg_mould_size"), dimensionsText({plan.sizeX, plan.sizeY, plan.sizeZ}));
    out += keyValueRow(ctx.text("sco_mfg_stock"),
        dimensionsText({plan.stockX, plan.stockY, plan.stockZ}) + QStringLiteral(" · ")
            + ctx.text("sco_mfg_allowance").arg(lengthNumber(block.allowance, 0)));
    out += keyValueRow(ctx.text("sco_mfg_block"), foamBlockText(ctx));
    out += keyValueRow(
        ctx.text("sco_mfg_foam"), ctx.text(block.foam ? "sco_mfg_foam_eps" : "sco_mfg_foam_pu"));
    out += keyValueRow(
        ctx.text("sco_mfg_margin"), ctx.text("sco_mfg_margin_val").arg(lengthNumber(block.margin, 0)));
    // Only the mould export computes the volumes.
    if (ctx.data.mouldExported)
        out += keyValueRow(ctx.text("sco_mfg_volume"),
            ctx.text("sco_mfg_volume_val")
                .arg(decimalText(plan.mouldVolumeCm3 / 1000.0, 1),
                    decimalText(plan.stockVolumeCm3 / 1000.0, 1), decimalText(plan.wastePercent, 0),
                    decimalText(plan.foamMassKg, 1)));
    // A plan can be ok and still not thermoformable. Then a red chip fills the sheet row and the
    // oven row is left out, so no heating values are printed for it.
    if (plan.thermoformable) {
        out += keyValueRow(ctx.text("sco_mfg_sheet"),
            ctx.text("sco_mfg_sheet_val")
                .arg(lengthNumber(plan.sheetThickness, 0), lengthNumber(plan.sheetWidth, 0),
                    lengthNumber(plan.sheetLength, 0), lengthNumber(ctx.data.design.shell.wall, 1)));
        // QString::number ignores the report locale, so these values print without group
        // separators.
        out += keyValueRow(ctx.text("sco_mfg_oven"),
            ctx.text("sco_mfg_oven_val")
                .arg(QString::number(plan.ovenMinC), QString::number(plan.ovenMaxC),
                    QString::number(plan.heatMinutes)));
    } else {
        out += keyValueRow(ctx.text("sco_mfg_sheet"),
            chipHtml(QStringLiteral("#dc2626"), ctx.text("sco_mfg_not_thermoformable")));
    }
    out += noteRow(ctx.text("sco_mfg_note"));
}

QString severityChip(std::uint8_t severity, const ReportContext& ctx)
{
    switch (severity) {
    case kValidationError:
        return chipHtml(QStringLiteral("#dc2626"), ctx.text("sco_check_error"));
    case kValidationWarning:
        return chipHtml(QStringLiteral("#d97706"), ctx.text("sco_check_warning"));
    case kValidationInfo:
        return chipHtml(QStringLiteral("#2563eb"), ctx.text("sco_check_info"));
    case kValidationOk:
        return chipHtml(QStringLiteral("#16a34a"), ctx.text("sco_check_ok"));
    // An unlisted severity still yields a chip call, with empty colour and text, so the row keeps
    // its two cells and its message is printed.
    default:
        return chipHtml(QString(), QString());
    }
}

/// A check's message from the interface table in the report language, its
/// arguments filled in, escaped.
QString validationMessage(const ValidationItem& item, cranialreport::Lang language)
{
    // Taken from the number locale held for this rendering, so numbers inside messages match those
    // in the other sections.
    const QString separator = reportNumberLocale().decimalPoint();
    QStringList args;
    for (const std::string& arg : item.args) {
        // A pad is named by the check with its design name: a catalogue key
        // reads as the pads table prints it.
        if (const QByteArray padKey = reportPadKey(arg); !padKey.isEmpty()) {
            // The continue keeps a pad name away from the number step below. One entry is still
            // added per argument, so the placeholder positions hold.
            args << cranialreport::reportText(language, padKey.constData());
            continue;
        }
        // The check writes its numbers with a point; only those are re-localised.
        QString value = QString::fromStdString(arg);
        bool isNumber = false;
        value.toDouble(&isNumber);
        if (isNumber && value.contains(QLatin1Char('.')))
            value.replace(QLatin1Char('.'), separator);
        args << value;
    }
    const QString message = ::Lang::tr(cranialreport::langCode(language), item.key.c_str());
    // Escaping comes last, over the filled message, so a < or & that arrives in an argument is
    // printed as text too.
    return cranialreport::htmlEscape(::Lang::fillPlaceholders(message, args));
}

} // namespace

void appendManufacturingPlanSection(QString& out, const ReportContext& ctx)
{
    out += QStringLiteral(
        "<div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"clin-box\"><table class=\"clin-tbl\">")
               .arg(ctx.text("sco_sec_manufacturing"));
    // The foam rows need both the thermoforming method and a mould plan with ok set. If either is
    // missing the print rows are written, so the table is not left empty.
    if (ctx.data.design.shell.method != ShellMethod::Thermoforming || !ctx.data.mould.ok)
        appendPrintRoute(out, ctx);
    else
        appendThermoformingRoute(out, ctx);
    out += QLatin1String("</table></div></div>");
}

// The done marks are derived from the report data, each from its own condition, so a later step
// can show as done while an earlier one is open.
void appendDesignStepsSection(QString& out, const ReportContext& ctx)
{
    const ScoliosisReportData& d = ctx.data;
    const BraceDesign& design = d.design;
    // The key names a report text, and done decides whether the row gets the extra CSS class.
    // Personalisation counts as done with either a perforation pattern or an enabled emboss.
    const struct {
        const char* key;
        bool done;
    } steps[] = {
        {"sco_step_import", d.meshCellCount > 0},
        {"sco_step_landmark_alignment", d.aligned},
        {"sco_step_spine_analysis", d.analysisReady},
        {"sco_step_clinical_data", d.curves.radiographMerged},
        {"sco_step_design", design.valid},
        {"sco_step_personalization",
            design.perforation.pattern != PerforationPattern::None || design.emboss.enabled},
        {"sco_step_solid_shell", d.shellBuilt},
        {"sco_step_shell_current", d.shellCurrent},
    };
    out += QStringLiteral("<div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"steps\">")
               .arg(ctx.text("sco_sec_design_process"));
    for (const auto& step : steps)
        out += QStringLiteral("<div class=\"step %1\"><span class=\"dot\"></span>%2</div>")
                   .arg(step.done ? QStringLiteral("done") : QString(), ctx.text(step.key));
    out += QLatin1String("</div></div>");
}

void appendDesignChecksSection(QString& out, const ReportContext& ctx)
{
    out += QStringLiteral(
        "<div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"clin-box\"><table class=\"clin-tbl\">")
               .arg(ctx.text("sco_sec_checks"));
    // A copy, because the context is read-only and the sort reorders the items.
    std::vector<ValidationItem> items = ctx.data.validation;
    // Errors come out on top only while the severity constants grow with seriousness. Equal
    // severities keep the order the checks came in: 1, 3, 2, 3 becomes 3, 3, 2, 1, with the two 3s
    // in their first order.
    std::stable_sort(items.begin(), items.end(),
        [](const ValidationItem& a, const ValidationItem& b) { return a.severity > b.severity; });
    // Both values enter the template in one arg call, so a %1 or %2 inside a message is not
    // replaced.
    for (const ValidationItem& item : items)
        out += QStringLiteral("<tr><td style=\"width:22mm\">%1</td><td>%2</td></tr>")
                   .arg(severityChip(item.severity, ctx), validationMessage(item, ctx.language));
    if (items.empty())
        out += QStringLiteral("<tr><td colspan=\"2\" class=\"ref\">—</td></tr>");
    out += QLatin1String("</table></div></div>");
    // The matching opening tag is written by appendBraceDesignSection, so this section has to run
    // after it, once, and even when there are no checks; otherwise the page's tags do not balance.
    out += QLatin1String("</div>"); // closes the brace design page
}

} // namespace scoliosis
