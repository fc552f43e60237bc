// The first sections of the brace design page of the scoliosis clinical
// report: the pads table (kind, direction around the trunk and nearest spine
// level, size, depth), the trim line margins with the opening and straps,
// and the manufacturing and personalisation boxes.
#include "reports/common/ReportBranding.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "reports/scoliosis/ScoliosisReportSections.h"
#include "scene/MeasurementUnits.h"
#include "tools/scoliosis/geometry/CorrectionField.h"
#include "tools/scoliosis/geometry/VertebraLabel.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace scoliosis {

namespace {

/// Name of a pad: a catalogue pad by the report's text of its pad key, any
/// other name as written, escaped. A catalogue key without a report text
/// prints the composed key, escaped too, since the rest of the name comes
/// from the design.
QString padName(const std::string& name, const ReportContext& ctx)
{
    // An empty key marks a name outside the catalogue. That name is free text from the design, so
    // it is escaped before it goes into the HTML.
    const QByteArray key = reportPadKey(name);
    if (key.isEmpty())
        return escapedText(name);
    const QString named = ctx.text(key.constData());
    // A lookup result equal to the key counts as a missing text. A real report text is inserted
    // unescaped, so it may contain markup.
    return named == QString::fromUtf8(key) ? cranialreport::htmlEscape(named) : named;
}

QString padKindText(PadKind kind, const ReportContext& ctx)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new pad kind. The dash after it catches values outside the enumeration.
    switch (kind) {
    case PadKind::Pressure:
        return ctx.text("sco_kind_pressure");
    case PadKind::Counter:
        return ctx.text("sco_kind_counter");
    case PadKind::Expansion:
        return ctx.text("sco_kind_expansion");
    case PadKind::Relief:
        return ctx.text("sco_kind_relief");
    }
    return QStringLiteral("—");
}

/// The 45-degree sector around the torso axis that a pad faces, counted from
/// the right towards the front: sector 0 covers -22.5 up to 22.5 degrees.
QString padDirectionText(double angleDeg, const ReportContext& ctx)
{
    // NaN and infinity must be caught first, because converting a non-finite result to int is
    // undefined behaviour.
    if (!std::isfinite(angleDeg))
        return QStringLiteral("—");
    // The 22.5 shifts the sector borders so that each sector is centred on its direction, and the
    // 360 keeps the dividend non-negative for angles down to -382.5. For example, 350 gives 732.5,
    // remainder 12.5, sector 0; -30 gives 352.5, sector 7; 90 gives 112.5, sector 2. The outer
    // modulo steps hold the index within 0 to 7, the range of the text keys.
    const int sector = (static_cast<int>(std::fmod(angleDeg + 360.0 + 22.5, 360.0) / 45.0) % 8 + 8) % 8;
    const QByteArray key = QByteArrayLiteral("sco_dir_") + QByteArray::number(sector);
    return ctx.text(key.constData());
}

/// Spine level (0 C7 ... 18 S1) whose height is nearest the pad's; T1 for a
/// pad without a height. Ties keep the level nearer C7.
int nearestSpineLevel(const ScoliosisReportData& d, std::size_t padIndex)
{
    // padHeights runs parallel to design.pads by index and may be shorter, so the index is checked
    // before it is used.
    if (padIndex >= d.padHeights.size())
        return 1;
    const double height = d.padHeights[padIndex];
    // C7 is the starting candidate. Its distance is capped at 1e18, and when the cap is reached
    // the search starts from level 1 instead.
    double best = std::min(std::abs(d.analysisLandmarks.c7[2] - height), 1e18);
    int level = best >= 1e18 ? 1 : 0;
    for (int k = 1; k < kSpineLevelCount; ++k) {
        const double distance = std::abs(spineLevelHeight(d.analysisLandmarks, k) - height);
        // The strict comparison is what settles ties: with C7 at 400, level 1 at 380 and a pad at
        // 390, both distances are 10 and level 0 stays.
        if (distance < best) {
            best = distance;
            level = k;
        }
    }
    return level;
}

/// "a / b unit" of two lengths at whole display decimals.
QString lengthPair(double firstMm, double secondMm)
{
    return QStringLiteral("%1 / %2 %3")
        .arg(lengthNumber(firstMm, 0), lengthNumber(secondMm, 0), ortivex::measure::unitSuffix());
}

// Leaves one div and one table open. The caller adds its rows and then closes both with
// "</table></div>".
QString boxStart(const ReportContext& ctx, const char* headerKey)
{
    return QStringLiteral(
        "<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
        .arg(ctx.text(headerKey));
}

// Closes the title bar but leaves two divs open, the section and its body. Each caller must end
// its output with two closing div tags, or the following sections nest inside this one.
QString sectionStart(const ReportContext& ctx, const char* titleKey, const char* bodyClass)
{
    return QStringLiteral("<div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"%2\">")
        .arg(ctx.text(titleKey), QLatin1String(bodyClass));
}

void appendPads(QString& out, const ReportContext& ctx)
{
    const ScoliosisReportData& d = ctx.data;
    out += sectionStart(ctx, "sco_sec_pads", "clin-box");
    out += QStringLiteral(
        "<table class=\"clin-tbl\"><tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th><th>%5</th></tr>")
               .arg(ctx.text("sco_th_pad"), ctx.text("sco_th_kind"), ctx.text("sco_th_position"),
                   ctx.text("sco_th_size"), ctx.text("sco_th_depth"));
    const std::vector<BracePad>& pads = d.design.pads;
    // Walks by index because the same index finds the pad's height in padHeights. Reordering one
    // list without the other would print wrong levels.
    for (std::size_t i = 0; i < pads.size(); ++i) {
        const BracePad& pad = pads[i];
        const QString size = QStringLiteral("%1 × %2 %3")
                                 .arg(lengthNumber(pad.width, 0), lengthNumber(pad.height, 0),
                                     ortivex::measure::unitSuffix());
        // Only a depth above zero gets an explicit plus, so 12.5 prints as "+12.5 mm" while zero
        // carries no sign.
        const QString depth = (pad.depth > 0.0 ? QStringLiteral("+") : QString()) + lengthText(pad.depth);
        // A disabled pad keeps its row and is only marked with the "off" class. All seven strings
        // go into one arg call, which substitutes in a single pass, so a pad name containing "%2"
        // is not expanded again. Place 6 is the row's class and place 7 the depth, hence their
        // order at the end of the list.
        out += QStringLiteral("<tr%6><td class=\"metric-name\">%1</td><td>%2</td><td>%3 · %4</td><td>%5</td>"
                              "<td><span class=\"clin-val\">%7</span></td></tr>")
                   .arg(padName(pad.name, ctx), padKindText(pad.kind, ctx), padDirectionText(pad.angle, ctx),
                       vertebraLabelText(nearestSpineLevel(d, i)), size,
                       pad.enabled ? QString() : QStringLiteral(" class=\"off\""), depth);
    }
    // The colspan matches the five header cells above and has to change with them.
    if (pads.empty())
        out += QStringLiteral("<tr><td colspan=\"5\" class=\"ref\">%1</td></tr>")
                   .arg(ctx.text("sco_pads_none"));
    out += QStringLiteral("</table><div class=\"clin-note\">%1</div></div></div>")
               .arg(ctx.text("sco_pads_note"));
}

QString trochanterText(const BraceTrim& trim, const ReportContext& ctx)
{
    // With both sides set the words are joined by the blank that follows the left one.
    if (!trim.trochanterExtLeft && !trim.trochanterExtRight)
        return QStringLiteral("—");
    return (trim.trochanterExtLeft ? ctx.text("sco_side_left") + QLatin1Char(' ') : QString())
        + (trim.trochanterExtRight ? ctx.text("sco_side_right") : QString());
}

QString openingText(OpeningType type, const ReportContext& ctx)
{
    switch (type) {
    case OpeningType::Anterior:
        return ctx.text("sco_opening_anterior");
    case OpeningType::Posterior:
        return ctx.text("sco_opening_posterior");
    default:
        return ctx.text("sco_opening_none");
    }
}

QString strapHeightsText(const std::vector<double>& heightsMm)
{
    if (heightsMm.empty())
        return QStringLiteral("—");
    QStringList heights;
    for (double z : heightsMm)
        heights << lengthNumber(z, 0);
    // The unit appears once, after the last height: 120 and 200 print as "120, 200 mm" when the
    // display unit is mm.
    return heights.join(QStringLiteral(", ")) + QLatin1Char(' ') + ortivex::measure::unitSuffix();
}

void appendTrimAndStraps(QString& out, const ReportContext& ctx)
{
    const BraceDesign& design = ctx.data.design;
    const BraceTrim& trim = design.trim;
    out += sectionStart(ctx, "sco_sec_trim_straps", "two-col");
    out += boxStart(ctx, "sco_th_trim_margins");
    out += keyValueRow(ctx.text("sco_kv_below_axilla"), lengthPair(trim.axillaLeft, trim.axillaRight));
    out += keyValueRow(ctx.text("sco_kv_xiphoid_scapula"), lengthPair(trim.xiphoid, trim.scapula));
    out += keyValueRow(ctx.text("sco_kv_above_pubis"), wholeLengthText(trim.pubis));
    out += keyValueRow(ctx.text("sco_kv_sacrum_crest"), lengthPair(trim.sacrum, trim.iliacCrest));
    out += keyValueRow(ctx.text("sco_kv_trochanter_ext"), trochanterText(trim, ctx));
    out += keyValueRow(ctx.text("sco_kv_edge_flare"),
        QStringLiteral("%1° / %2").arg(decimalText(trim.flare, 0), wholeLengthText(trim.flareBand)));
    out += QLatin1String("</table></div>");

    out += boxStart(ctx, "sco_th_opening");
    out += keyValueRow(ctx.text("sco_kv_opening"), openingText(design.opening.type, ctx));
    out += keyValueRow(ctx.text("sco_kv_opening_gap"), wholeLengthText(design.opening.gap));
    // The report text is itself the template. Its places 1 to 4 take the strap count, the slot
    // count, the slot length and the slot width, so every language's text must keep that
    // numbering, though it may reorder the places.
    out += keyValueRow(ctx.text("sco_kv_straps"),
        ctx.text("sco_val_straps")
            .arg(QString::number(design.straps.count), QString::number(ctx.data.slotCount),
                lengthNumber(design.straps.slotLength, 0), lengthNumber(design.straps.slotWidth, 1)));
    out += keyValueRow(ctx.text("sco_kv_strap_heights"), strapHeightsText(ctx.data.strapLevels));
    out += QLatin1String("</table></div></div></div>");
}

QString colourText(const BraceAppearance& appearance)
{
    // Trimming makes a pattern name of blanks only count as empty, so it prints the dash.
    const QString pattern = QString::fromStdString(appearance.pattern).trimmed();
    // The colour channels use QString::number, which ignores the report locale, because CSS would
    // not accept localised digits or separators.
    return QStringLiteral("<span class=\"swatch\" style=\"background:rgb(%1,%2,%3)\"></span> %4")
        .arg(QString::number(appearance.rgb[0]), QString::number(appearance.rgb[1]),
            QString::number(appearance.rgb[2]),
            pattern.isEmpty() ? QStringLiteral("—") : cranialreport::htmlEscape(pattern));
}

QString perforationText(const ReportContext& ctx)
{
    const BracePerforation& perforation = ctx.data.design.perforation;
    const char* nameKey = perforation.pattern == PerforationPattern::Hexagonal ? "sco_perf_hex"
        : perforation.pattern == PerforationPattern::VerticalSlots             ? "sco_perf_slots"
                                                                               : "sco_perf_none";
    const QString name = ctx.text(nameKey);
    // Without a pattern, hole count, open area and diameter have no meaning, so the name stands
    // alone.
    if (perforation.pattern == PerforationPattern::None)
        return name;
    // openAreaRatio is a fraction and is printed as a percentage: 0.125 becomes 12.5. The hole
    // count and the ratio come from the report data, the diameter from the design.
    return ctx.text("sco_val_perforation")
        .arg(name, QString::number(ctx.data.holeCount), decimalText(ctx.data.openAreaRatio * 100.0, 1),
            lengthNumber(perforation.diameter, 1));
}

QString embossText(const BraceEmboss& emboss)
{
    // Text left in a design whose embossing is switched off is not printed.
    if (!emboss.enabled || emboss.text.empty())
        return QStringLiteral("—");
    return QStringLiteral("«%1» · %2").arg(escapedText(emboss.text), wholeLengthText(emboss.letterHeight));
}

void appendManufacturingAndPersonalisation(QString& out, const ReportContext& ctx)
{
    const BraceShell& shell = ctx.data.design.shell;
    out += sectionStart(ctx, "sco_sec_custom", "two-col");
    out += boxStart(ctx, "sco_th_manufacturing");
    out += keyValueRow(ctx.text("sco_kv_material_method"),
        QStringLiteral("%1 · %2").arg(
            shellMaterialName(shell.material), shellMethodName(shell.method, ctx.language)));
    // Both thicknesses keep one display decimal, unlike the trim margins, which are rounded to
    // whole display decimals.
    out += keyValueRow(ctx.text("sco_kv_wall_edge"),
        QStringLiteral("%1 / %2 %3")
            .arg(lengthNumber(shell.wall, 1), lengthNumber(shell.edgeWall, 1),
                ortivex::measure::unitSuffix()));
    out += keyValueRow(ctx.text("sco_kv_color"), colourText(ctx.data.design.appearance));
    out += QLatin1String("</table></div>");
    out += boxStart(ctx, "sco_th_personal");
    out += keyValueRow(ctx.text("sco_kv_perforation"), perforationText(ctx));
    out += keyValueRow(ctx.text("sco_kv_emboss"), embossText(ctx.data.design.emboss));
    out += QLatin1String("</table></div></div></div>");
}

} // namespace

// The page div opened here is still open on return, while the three blocks close everything they
// open. Whatever is appended next therefore lands on the same page; in buildClinicalReportHtml
// that is appendBraceMetricsSection, so the order of those two calls matters.
void appendBraceDesignSection(QString& out, const ReportContext& ctx)
{
    out += QLatin1String("<div class=\"page\">");
    appendPads(out, ctx);
    appendTrimAndStraps(out, ctx);
    appendManufacturingAndPersonalisation(out, ctx);
}

} // namespace scoliosis
