// The brace design page, the metrics and follow-up, the manufacturing plan,
// the design steps and checks and the guide page of the scoliosis clinical
// report, read from the rendered document.
#include "reports/scoliosis/ScoliosisClinicalReport.h"

#include "ReportPrintTestSupport.h"
#include "reports/common/ReportText.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "scene/MeasurementUnits.h"
#include "support/DisplayUnitScope.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace scoliosis_design_test {
namespace {

using namespace scoliosis;
using cranialreport::Lang;

// Expected wording is taken from the report's own text catalogue, so most checks here survive a
// change of wording. Literal strings are used where the exact output is the point of the test.
QString reportKeyText(const char* key, Lang lang = Lang::En)
{
    return cranialreport::reportText(lang, key);
}

// Copies `data` into a new shared object and builds a full document on each call, so a test may
// change its data afterwards and render again without touching the earlier HTML.
QString render(const ScoliosisReportData& data, Lang lang = Lang::En)
{
    return buildClinicalReportHtml({std::make_shared<ScoliosisReportData>(data), {}, lang});
}

/// The markup of the section whose bar carries the text of `titleKey`, up to
/// the next section bar or the guide page.
QString section(const QString& html, const char* titleKey, Lang lang = Lang::En)
{
    // The section is found by its translated title, so `lang` has to be the language the document
    // was rendered in. With another language the bar is usually not found and the result is an
    // empty string, the same as for a section the report left out.
    const QString bar = QStringLiteral("<div class=\"sbar\">%1</div>").arg(reportKeyText(titleKey, lang));
    const qsizetype start = html.indexOf(bar);
    if (start < 0)
        return {};
    // The search starts behind the section's own bar, otherwise it would find that bar again and
    // return an empty piece.
    qsizetype end = html.indexOf(QStringLiteral("<div class=\"sbar\">"), start + bar.size());
    const qsizetype guide = html.indexOf(QStringLiteral("<div class=\"guide-page\">"), start);
    // The last section has no bar after it, so it ends at the guide page. If neither is found,
    // `end` stays negative and the markup is taken up to the end of the document.
    if (end < 0 || (guide >= 0 && guide < end))
        end = guide;
    return html.mid(start, end < 0 ? -1 : end - start);
}

/// The table rows of a piece of markup, header rows included, each from "<tr" to "</tr>".
QStringList rows(const QString& markup)
{
    QStringList out;
    // The lazy `.*?` stops at the first "</tr>", so neighbouring rows stay separate. "[ >]"
    // accepts both a plain "<tr>" and one with attributes such as the "off" class. The dot does
    // not match a line break, so a row has to stand on one line of markup to be found.
    static const QRegularExpression row(QStringLiteral("<tr[ >].*?</tr>"));
    for (auto it = row.globalMatch(markup); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

/// The value cell of the key-value row labelled with the text of `labelKey`; empty when absent.
QString rowValue(const QString& markup, const char* labelKey, Lang lang = Lang::En)
{
    // The label must fill its cell exactly and be followed directly by a plain "<td>". A value
    // cell with attributes would count as an absent row.
    const QString label
        = QStringLiteral("<td class=\"metric-name\">%1</td><td>").arg(reportKeyText(labelKey, lang));
    const qsizetype start = markup.indexOf(label);
    if (start < 0)
        return {};
    const qsizetype from = start + label.size();
    // The value keeps its inner markup and its spaces, so expected strings must contain chips,
    // swatches and even a trailing blank. An absent row and an empty cell both come back empty,
    // and `isEmpty()` cannot tell them apart.
    return markup.mid(from, markup.indexOf(QStringLiteral("</td></tr>"), from) - from);
}

// Kind, width and height keep the defaults of `BracePad`. Tests that print a size without setting
// one therefore depend on those defaults, 100 × 80 mm in the inch test.
BracePad pad(std::string name, double angle, double depth = -10.0, bool enabled = true)
{
    BracePad p;
    p.name = std::move(name);
    p.angle = angle;
    p.depth = depth;
    p.enabled = enabled;
    return p;
}

/// A spine line at 10 mm steps from S1 (z 0) up to C7 (z 180), all on the midline.
TorsoLandmarks evenSpine()
{
    // The heights to compute with are C7 180, T1 170 down to T12 60, L1 50 down to L5 10, and S1
    // 0. The even spacing makes it easy to pick a pad height that lies exactly on a level or
    // midway between two.
    TorsoLandmarks spine;
    spine.c7 = {0.0, 0.0, 180.0};
    for (int i = 0; i < 12; ++i)
        spine.thoracicLevels.push_back({0.0, 0.0, 170.0 - 10.0 * i});
    for (int i = 0; i < 5; ++i)
        spine.lumbarLevels.push_back({0.0, 0.0, 50.0 - 10.0 * i});
    spine.s1 = {0.0, 0.0, 0.0};
    return spine;
}

// The id is derived from the date, so two visits with the same date share an id. A `risser` of -1
// means no value and prints as a dash in the visits table.
VisitRecord visit(const char* date, double mt, double tl, double atr, double ribHump = 0.0, int risser = -1)
{
    VisitRecord v;
    v.id = std::string("visit-") + date;
    v.date = date;
    v.mtCobb = mt;
    v.tlCobb = tl;
    v.atr = atr;
    v.ribHump = ribHump;
    v.risser = risser;
    return v;
}

// The least state that counts as a finished design. Default data has neither flag set, and for
// such data the manufacturing section is left out altogether.
ScoliosisReportData designed()
{
    ScoliosisReportData d;
    d.ready = true;
    d.design.valid = true;
    return d;
}

// ---- pads ------------------------------------------------------------------------------

TEST(ScoliosisReportDesign, PadRowsNameKindDirectionLevelSizeAndDepth)
{
    // `padHeights` runs parallel to `design.pads` by index. The angles read 0 right, 90 front, 180
    // left and -90 back, in sectors of 45 degrees. A sector includes its lower bound: 22.5 already
    // reads right-front, while -22.5 still reads right.
    ScoliosisReportData d;
    d.analysisLandmarks = evenSpine();
    d.design.pads = {
        pad("scp_pad_custom", 0.0, 0.0),
        pad("<b>Mine & co</b>", 22.5, 3.0),
        pad("scp_pad_nosuchpad", -22.5, -4.0, false),
        pad("scp_pad_thoracic", 180.0),
        pad("scp_pad_lumbar", -90.0),
    };
    d.design.pads[1].kind = PadKind::Relief;
    d.design.pads[2].kind = PadKind::Expansion;
    // A value outside the kinds the report names. Its row must still appear, with a dash in the
    // kind column.
    d.design.pads[3].kind = static_cast<PadKind>(7);
    // The two sizes tell rounding from truncation: 120.4 prints as 120 and 79.6 as 80, where
    // truncation would give 79.
    d.design.pads[0].width = 120.4;
    d.design.pads[0].height = 79.6;
    // 135 lies midway between T4 (140) and T5 (130): the level nearer C7 wins.
    // The fifth pad has no height.
    d.padHeights = {135.0, 181.0, 2.0, 50.0};

    // Row 0 is the table header, so pad i of the data is found in row i + 1 and five pads give six
    // rows.
    const QStringList r = rows(section(render(d), "sco_sec_pads"));
    // This has to be an ASSERT, because the lines below index up to `r[5]` and would read past the
    // list if a row were missing.
    ASSERT_EQ(r.size(), 6);
    EXPECT_EQ(r[1],
        QString::fromUtf8("<tr><td class=\"metric-name\">Custom pad</td><td>Pressure</td><td>right · T4</td>"
                          "<td>120 × 80 mm</td><td><span class=\"clin-val\">0.0 mm</span></td></tr>"));
    // A name that is not a catalogue key is printed as typed, but escaped, so markup in it cannot
    // alter the table. Height 181 lies above C7 (180) and is still given to C7 as the nearest
    // level.
    EXPECT_TRUE(
        r[2].startsWith(QStringLiteral("<tr><td class=\"metric-name\">&lt;b&gt;Mine &amp; co&lt;/b&gt;</td>"
                                       "<td>Relief</td><td>right-front · C7</td>")))
        << r[2].toStdString();
    // Positive depths carry an explicit plus sign, negative ones a minus, and zero has no sign, as
    // the first row shows with "0.0 mm".
    EXPECT_TRUE(r[2].contains(QStringLiteral(">+3.0 mm<")));
    // The "scp_" prefix of a catalogue pad is exchanged for "sco_" to look up its text. A key
    // without a text is printed itself, hence "sco_pad_nosuchpad". The disabled pad stays in the
    // table and is marked by the row class "off".
    EXPECT_TRUE(
        r[3].startsWith(QStringLiteral("<tr class=\"off\"><td class=\"metric-name\">sco_pad_nosuchpad</td>"
                                       "<td>Expansion room</td><td>right · S1</td>")))
        << r[3].toStdString();
    EXPECT_TRUE(r[3].contains(QStringLiteral(">-4.0 mm<")));
    EXPECT_TRUE(r[4].contains(QStringLiteral(">Thoracic pressure pad</td>")));
    EXPECT_TRUE(r[4].contains(QString::fromUtf8("<td>—</td><td>left · L1</td>"))) << r[4].toStdString();
    // The pad without a height is expected at T1. A missing entry is thus not treated as height 0,
    // which would give S1.
    EXPECT_TRUE(r[5].contains(QString::fromUtf8("<td>back · T1</td>"))) << r[5].toStdString();
}

TEST(ScoliosisReportDesign, PadLevelsWithoutThoracicPointsFallBackOnC7AndNoPadsGiveOneRow)
{
    ScoliosisReportData d;
    d.analysisLandmarks = evenSpine();
    d.analysisLandmarks.thoracicLevels.clear();
    d.design.pads = {pad("a", 90.0), pad("b", 90.0)};
    // Height 178 is 2 mm from C7. Height 60 would be T12 on the full spine, but with the thoracic
    // points gone L1 at 50 is nearest, 10 mm away against 120 mm to C7.
    d.padHeights = {178.0, 60.0};
    const QStringList r = rows(section(render(d), "sco_sec_pads"));
    ASSERT_EQ(r.size(), 3);
    // Every thoracic candidate is C7 itself, so the tie keeps C7.
    EXPECT_TRUE(r[1].contains(QString::fromUtf8("front · C7"))) << r[1].toStdString();
    EXPECT_TRUE(r[2].contains(QString::fromUtf8("front · L1"))) << r[2].toStdString();

    const QString none = section(render(ScoliosisReportData {}), "sco_sec_pads");
    const QStringList noneRows = rows(none);
    // An empty pad list still produces the section: the header, one row across all five columns,
    // and the note below the table.
    ASSERT_EQ(noneRows.size(), 2);
    EXPECT_EQ(noneRows[1], QStringLiteral("<tr><td colspan=\"5\" class=\"ref\">No pads defined.</td></tr>"));
    EXPECT_TRUE(none.contains(
        QStringLiteral("<div class=\"clin-note\">%1</div>").arg(reportKeyText("sco_pads_note"))));
}

// ---- trim line, straps, manufacturing, personalisation ----------------------------------

TEST(ScoliosisReportDesign, TrimStrapAndFinishRowsCoverTheirEmptyAndOddValues)
{
    struct Case {
        // The name is printed when a case fails, which is needed because all cases share a single
        // EXPECT line.
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one changes
        // a fresh default object, so the cases do not influence each other and their order is
        // free.
        void (*change)(ScoliosisReportData&);
        const char* titleKey;
        const char* labelKey;
        const char* expected;
    };
    // Many expected values come from the defaults of the design structures, such as the 8 mm gap
    // or the three straps. Changing a default changes these strings. Spaces count as well: with
    // the left side alone the cell is "Left " with a trailing blank.
    const Case cases[] = {
        {"left trochanter only", [](ScoliosisReportData& d) { d.design.trim.trochanterExtLeft = true; },
            "sco_sec_trim_straps", "sco_kv_trochanter_ext", "Left "},
        {"both trochanters",
            [](ScoliosisReportData& d) {
                d.design.trim.trochanterExtLeft = d.design.trim.trochanterExtRight = true;
            },
            "sco_sec_trim_straps", "sco_kv_trochanter_ext", "Left Right"},
        {"no trochanter", [](ScoliosisReportData&) {}, "sco_sec_trim_straps", "sco_kv_trochanter_ext", "—"},
        {"one-piece opening", [](ScoliosisReportData& d) { d.design.opening.type = OpeningType::None; },
            "sco_sec_trim_straps", "sco_kv_opening", "None (one piece)"},
        {"gap of a one-piece brace",
            [](ScoliosisReportData& d) { d.design.opening.type = OpeningType::None; }, "sco_sec_trim_straps",
            "sco_kv_opening_gap", "8 mm"},
        {"default margins", [](ScoliosisReportData&) {}, "sco_sec_trim_straps", "sco_kv_sacrum_crest",
            "0 / 10 mm"},
        {"edge flare", [](ScoliosisReportData&) {}, "sco_sec_trim_straps", "sco_kv_edge_flare",
            "15° / 20 mm"},
        {"straps", [](ScoliosisReportData& d) { d.slotCount = 4; }, "sco_sec_trim_straps", "sco_kv_straps",
            "3 straps · 4 slots · 30 × 5.0 mm"},
        {"no strap heights", [](ScoliosisReportData&) {}, "sco_sec_trim_straps", "sco_kv_strap_heights", "—"},
        {"strap heights",
            [](ScoliosisReportData& d) {
                // Heights are rounded to whole millimetres, 185.4 to 185, and the unit is written
                // once after the last one.
                d.strapLevels = {120.0, 185.4};
            },
            "sco_sec_trim_straps", "sco_kv_strap_heights", "120, 185 mm"},
        {"unknown material and method",
            [](ScoliosisReportData& d) {
                // Both casts give values without a name in the report. Material and method fall
                // back to a dash separately, so the separator between them remains.
                d.design.shell.material = static_cast<ShellMaterial>(7);
                d.design.shell.method = static_cast<ShellMethod>(9);
            },
            "sco_sec_custom", "sco_kv_material_method", "— · —"},
        {"PA12 printed",
            [](ScoliosisReportData& d) {
                d.design.shell.material = ShellMaterial::PA12;
                d.design.shell.method = ShellMethod::FFF;
            },
            "sco_sec_custom", "sco_kv_material_method", "PA12 · FFF printing"},
        {"blank colour pattern", [](ScoliosisReportData& d) { d.design.appearance.pattern = "   "; },
            "sco_sec_custom", "sco_kv_color",
            "<span class=\"swatch\" style=\"background:rgb(74,144,226)\"></span> —"},
        {"colour pattern with markup",
            [](ScoliosisReportData& d) { d.design.appearance.pattern = " <i>stars</i> "; }, "sco_sec_custom",
            "sco_kv_color",
            "<span class=\"swatch\" style=\"background:rgb(74,144,226)\"></span> &lt;i&gt;stars&lt;/i&gt;"},
        {"no ventilation", [](ScoliosisReportData& d) { d.holeCount = 9; }, "sco_sec_custom",
            "sco_kv_perforation", "None"},
        {"unknown ventilation pattern",
            [](ScoliosisReportData& d) {
                // A pattern the report does not know takes the name "None", yet the hole figures
                // are still printed, with the ratio 0.125 shown as 12.5%. With the default
                // pattern, in the case before, the cell is just "None" even though `holeCount` is
                // 9.
                d.design.perforation.pattern = static_cast<PerforationPattern>(3);
                d.holeCount = 4;
                d.openAreaRatio = 0.125;
            },
            "sco_sec_custom", "sco_kv_perforation", "None · 4 holes · open area 12.5% · Ø 10.0 mm"},
        {"emboss without text", [](ScoliosisReportData& d) { d.design.emboss.enabled = true; },
            "sco_sec_custom", "sco_kv_emboss", "—"},
        {"emboss",
            [](ScoliosisReportData& d) {
                // Both the switch and a text are needed: enabled with an empty text gives a dash,
                // as the previous case checks. The text is escaped inside its quotation marks.
                d.design.emboss.enabled = true;
                d.design.emboss.text = "Ada <3";
            },
            "sco_sec_custom", "sco_kv_emboss", "«Ada &lt;3» · 12 mm"},
    };
    for (const Case& c : cases) {
        ScoliosisReportData d;
        c.change(d);
        // No case expects an empty string, so a missing section or row fails here and cannot pass
        // as an empty value.
        EXPECT_EQ(rowValue(section(render(d), c.titleKey), c.labelKey), QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST(ScoliosisReportDesign, InchesShowTwoDecimalsAndTheirSuffixOnTheDesignPage)
{
    // Set before `render()`, because lengths are turned into text in the display unit while the
    // document is built. The data itself stays in millimetres.
    const testsupport::DisplayUnitScope inches("in");
    ScoliosisReportData d;
    d.design.pads = {pad("x", 0.0)};
    const QString html = render(d);
    // The default pad size converts as 100 / 25.4 = 3.94 and 80 / 25.4 = 3.15. Inches get two
    // decimals, while the same column shows whole numbers in millimetres.
    EXPECT_TRUE(rows(section(html, "sco_sec_pads"))[1].contains(QStringLiteral("<td>3.94 × 3.15 in</td>")));
    EXPECT_EQ(rowValue(section(html, "sco_sec_trim_straps"), "sco_kv_below_axilla"),
        QStringLiteral("0.98 / 0.98 in"));
    EXPECT_EQ(
        rowValue(section(html, "sco_sec_trim_straps"), "sco_kv_above_pubis"), QStringLiteral("0.59 in"));
}

// ---- metrics and follow-up --------------------------------------------------------------

TEST(ScoliosisReportDesign, SolidModelCardFollowsTheShellState)
{
    struct Case {
        bool current;
        bool watertight;
        const char* cssClass;
        const char* value;
    };
    // The first case shows which flag has priority: a shell that is not current reads "Not built"
    // even though its metrics still say watertight.
    const Case cases[] = {
        {false, true, "warn", "Not built"},
        {true, false, "warn", "Open"},
        {true, true, "ok", "Watertight"},
    };
    for (const Case& c : cases) {
        ScoliosisReportData d;
        d.shellCurrent = c.current;
        d.shellMetrics.watertight = c.watertight;
        d.meshCellCount = 123456;
        // Style class and text are matched in one string, so a right word with the wrong colour
        // class fails. The triangle count is expected in all three states, including the one
        // without a built shell.
        const QString expected
            = QStringLiteral("<div class=\"mcard %1\"><div class=\"mcard-title\">Solid model</div>"
                             "<div class=\"mcard-body\"><span class=\"mv\">%2</span>"
                             "<span class=\"munit\"></span><span class=\"mnote\">123456 triangles</span>")
                  .arg(QLatin1String(c.cssClass), QLatin1String(c.value));
        EXPECT_TRUE(section(render(d), "sco_sec_production_metrics").contains(expected)) << c.value;
    }

    // Declared after the loop so that the cases above run in the default unit.
    const testsupport::DisplayUnitScope inches("in");
    ScoliosisReportData d;
    // The area is converted by the square of the factor: 1290 cm² / 2.54² = 199.95 in². The height
    // is a plain length: 400 / 25.4 = 15.75 in.
    d.shellMetrics.areaCm2 = 1290.0;
    d.shellMetrics.heightMm = 400.0;
    const QString cards = section(render(d), "sco_sec_production_metrics");
    EXPECT_TRUE(
        cards.contains(QString::fromUtf8("<span class=\"mv\">199.95</span><span class=\"munit\">in²</span>")))
        << cards.toStdString();
    EXPECT_TRUE(
        cards.contains(QStringLiteral("<span class=\"mv\">15.75</span><span class=\"munit\">in</span>")));
}

TEST(ScoliosisReportDesign, TrendScaleAndVisitPositions)
{
    struct Case {
        std::vector<double> mtCobbs;
        const char* top;
        std::vector<const char*> xs;
    };
    // The top of the scale is the largest value rounded up to a full ten: 4 gives 10, exactly 10
    // stays 10, 10.1 gives 20 and 47 gives 50. Visits are spread evenly between x 34 and 630, and
    // a single visit sits in the middle, (34 + 630) / 2 = 332.
    const Case cases[] = {
        {{4.0}, "10", {"332.0"}},
        {{10.0, 3.0}, "10", {"34.0", "630.0"}},
        {{10.1, 3.0, 3.0}, "20", {"34.0", "332.0", "630.0"}},
        {{47.0}, "50", {"332.0"}},
    };
    for (const Case& c : cases) {
        ScoliosisReportData d;
        // The visits of a case share one date and still get different positions, so x follows the
        // index in the list and not the time between visits. The other two values are 0, which
        // puts their points on the base line at y 124.
        for (double mt : c.mtCobbs)
            d.visits.push_back(visit("2024-03-01T10:00:00", mt, 0.0, 0.0));
        const QString fu = section(render(d), "sco_sec_followup");
        EXPECT_TRUE(fu.contains(QStringLiteral(">%1°</text>").arg(QLatin1String(c.top)))) << c.top;
        for (const char* x : c.xs)
            EXPECT_TRUE(
                fu.contains(QStringLiteral("<circle cx=\"%1\" cy=\"124.0\" r=\"2.6\" fill=\"#2563eb\"/>")
                                .arg(QLatin1String(x))))
                << c.top << " " << x;
        // Each visit draws one circle for each of the three curves, also where two of them
        // coincide at zero.
        EXPECT_EQ(fu.count(QStringLiteral("<circle")), static_cast<qsizetype>(3 * c.mtCobbs.size()));
    }

    ScoliosisReportData d;
    // 30 is already a full ten, so the scale ends at 30 and the point must reach y 10, the upper
    // limit of the plot.
    d.visits = {visit("2024-03-01T10:00:00", 30.0, 0.0, 0.0)};
    const QString one = section(render(d), "sco_sec_followup");
    // The value at the top of the scale lies on the frame's top edge.
    EXPECT_TRUE(
        one.contains(QStringLiteral("<polyline points=\"332.0,10.0 \" fill=\"none\" stroke=\"#dc2626\"")));
    EXPECT_TRUE(one.contains(QStringLiteral(
        "<text x=\"332.0\" y=\"142\" font-size=\"8\" text-anchor=\"middle\">01/03/24</text>")));
    // A change needs two visits to compare, so the row is missing when there is one.
    EXPECT_FALSE(one.contains(reportKeyText("sco_fu_change")));
}

TEST(ScoliosisReportDesign, VisitsTableWithAnUnparsableDateAndTheChangeRow)
{
    ScoliosisReportData d;
    VisitRecord first = visit("2024-03-01T10:00:00", 32.5, 20.0, 7.0, 8.0, 2);
    // The radiograph flag shows up as "(R)" behind the first Cobb value; the second visit lacks
    // the flag and the mark.
    first.radiograph = true;
    first.note = "brace <new>";
    VisitRecord last = visit("last spring", 28.0, 20.0, 10.0, 6.5);
    // The id takes the place of a date that cannot be read, so it needs escaping just like the
    // note.
    last.id = "v<2>";
    d.visits = {first, last};

    const QString fu = section(render(d), "sco_sec_followup");
    // No chart label for the date that does not parse; the table shows the visit's id instead.
    EXPECT_TRUE(fu.contains(
        QStringLiteral("<text x=\"630.0\" y=\"142\" font-size=\"8\" text-anchor=\"middle\"></text>")));
    const QStringList r = rows(fu);
    // Header, two visits and the change row make four. The fifth row is counted here but its text
    // is not compared.
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[1],
        QString::fromUtf8("<tr><td>01/03/2024</td><td>32.5° (R)</td><td>20.0°</td><td>7.0°</td>"
                          "<td>8.0 mm</td><td>2</td><td>brace &lt;new&gt;</td></tr>"));
    EXPECT_EQ(r[2],
        QString::fromUtf8("<tr><td>v&lt;2&gt;</td><td>28.0°</td><td>20.0°</td><td>10.0°</td>"
                          "<td>6.5 mm</td><td>—</td><td></td></tr>"));
    // The change is last minus first: 28.0 - 32.5 = -4.5, 10.0 - 7.0 = +3.0 and 6.5 - 8.0 = -1.5.
    // An unchanged value reads 0.0 without a sign. Risser and note have no change, so their cells
    // stay empty.
    EXPECT_EQ(r[3],
        QString::fromUtf8("<tr><td><b>Change first → last</b></td><td><b>-4.5°</b></td><td><b>0.0°</b></td>"
                          "<td><b>+3.0°</b></td><td><b>-1.5 mm</b></td><td></td><td></td></tr>"));

    // Without visits the whole section is left out, title bar included, unlike the pads and
    // checks, which print a placeholder row.
    EXPECT_TRUE(section(render(ScoliosisReportData {}), "sco_sec_followup").isEmpty());
}

// ---- manufacturing plan, design steps, checks -------------------------------------------

ScoliosisReportData thermoformingPlan()
{
    // The shell method is left at its default, thermoforming, and `mouldExported` stays false.
    // Tests rely on both: the first selects the mould route, the second keeps the volume row
    // hidden although the volumes are filled in here.
    ScoliosisReportData d = designed();
    d.mould.ok = true;
    d.mould.sizeX = 300.0;
    d.mould.sizeY = 250.0;
    d.mould.sizeZ = 420.0;
    // The stock is 12 mm larger than the mould on each axis, which is where the 6 mm allowance per
    // face in the report comes from.
    d.mould.stockX = 312.0;
    d.mould.stockY = 262.0;
    d.mould.stockZ = 432.0;
    d.mould.fits = true;
    d.mould.layers = 1;
    d.mould.mouldVolumeCm3 = 640.0;
    d.mould.stockVolumeCm3 = 35300.0;
    d.mould.wastePercent = 62.4;
    d.mould.foamMassKg = 5.6;
    d.mould.sheetThickness = 5.0;
    d.mould.sheetWidth = 700.0;
    d.mould.sheetLength = 600.0;
    d.mould.ovenMinC = 180;
    d.mould.ovenMaxC = 200;
    d.mould.heatMinutes = 12;
    return d;
}

TEST(ScoliosisReportDesign, ManufacturingRouteFollowsMethodPlanAndExport)
{
    EXPECT_TRUE(section(render(ScoliosisReportData {}), "sco_sec_manufacturing").isEmpty());

    // The mould plan is complete, yet the method decides: a printed shell gets the printing route
    // and its note, and no mould rows.
    ScoliosisReportData sls = thermoformingPlan();
    sls.design.shell.method = ShellMethod::SLS;
    const QString printed = section(render(sls), "sco_sec_manufacturing");
    EXPECT_EQ(rowValue(printed, "sco_mfg_route"),
        QStringLiteral("Direct 3D printing (SLS): the shell STL is printed"));
    EXPECT_TRUE(printed.contains(reportKeyText("sco_mfg_print_note")));
    EXPECT_TRUE(rowValue(printed, "sco_mfg_mould_size").isEmpty());

    // The reverse case: the method is thermoforming but there is no valid plan, so the route falls
    // back to direct printing. The bracket simply names the method that is set, which is why it
    // reads "Thermoforming".
    ScoliosisReportData noPlan = thermoformingPlan();
    noPlan.mould.ok = false;
    EXPECT_EQ(rowValue(section(render(noPlan), "sco_sec_manufacturing"), "sco_mfg_route"),
        QStringLiteral("Direct 3D printing (Thermoforming): the shell STL is printed"));

    ScoliosisReportData planned = thermoformingPlan();
    QString plan = section(render(planned), "sco_sec_manufacturing");
    EXPECT_EQ(rowValue(plan, "sco_mfg_route"), reportKeyText("sco_mfg_route_thermoform"));
    EXPECT_EQ(rowValue(plan, "sco_mfg_mould_size"), QString::fromUtf8("300 × 250 × 420 mm"));
    EXPECT_EQ(rowValue(plan, "sco_mfg_stock"),
        QString::fromUtf8("312 × 262 × 432 mm · 6 mm machining allowance per face"));
    // The block size is not set by `thermoformingPlan()`; it comes from the default mould block.
    // The chip reflects `mould.fits`.
    EXPECT_EQ(rowValue(plan, "sco_mfg_block"),
        QString::fromUtf8("450 × 350 × 600 mm · 1 layer(s) · <span class=\"chip\" "
                          "style=\"background:#16a34a\">fits</span>"));
    EXPECT_EQ(rowValue(plan, "sco_mfg_foam"), reportKeyText("sco_mfg_foam_pu"));
    EXPECT_EQ(rowValue(plan, "sco_mfg_sheet"),
        QString::fromUtf8("5 mm, 700 × 600 mm (target wall 3.5 mm, ~25% thinning)"));
    EXPECT_EQ(rowValue(plan, "sco_mfg_oven"), QString::fromUtf8("180–200 °C, ~12 min"));
    EXPECT_TRUE(rowValue(plan, "sco_mfg_volume").isEmpty()) << "volumes come only with the export";

    // Three changes at once, each aimed at different rows: the export adds the volumes, a mould
    // that cannot be thermoformed replaces the sheet data by a red chip and drops the oven row,
    // and `foam` switches the foam text from PU to EPS.
    planned.mouldExported = true;
    planned.mould.thermoformable = false;
    planned.design.mouldBlock.foam = true;
    // `lang` has to be passed to all three helpers, since the section title and the row labels are
    // searched in translated form. 640 cm³ is 0.64 L and prints as 0.6 in English, as 0,6 in
    // Turkish and Italian.
    for (Lang lang : {Lang::En, Lang::Tr, Lang::It}) {
        plan = section(render(planned, lang), "sco_sec_manufacturing", lang);
        const QString volume = rowValue(plan, "sco_mfg_volume", lang);
        EXPECT_TRUE(volume.contains(lang == Lang::En ? QStringLiteral("0.6 L") : QStringLiteral("0,6 L")))
            << volume.toStdString();
        EXPECT_EQ(rowValue(plan, "sco_mfg_sheet", lang),
            QStringLiteral("<span class=\"chip\" style=\"background:#dc2626\">%1</span>")
                .arg(reportKeyText("sco_mfg_not_thermoformable", lang)));
        EXPECT_TRUE(rowValue(plan, "sco_mfg_oven", lang).isEmpty());
        EXPECT_EQ(rowValue(plan, "sco_mfg_foam", lang), reportKeyText("sco_mfg_foam_eps", lang));
    }
    EXPECT_EQ(rowValue(section(render(planned), "sco_sec_manufacturing"), "sco_mfg_volume"),
        QStringLiteral("mould 0.6 L, stock 35.3 L, waste 62%, foam ~5.6 kg"));
}

TEST(ScoliosisReportDesign, DesignStepsAreOpenUntilTheirStateIsReached)
{
    const QString open = section(render(ScoliosisReportData {}), "sco_sec_design_process");
    // The blank after "step" belongs to the markup: a finished step has "done" in that place.
    // Matching it exactly counts the open steps and skips the finished ones.
    EXPECT_EQ(open.count(QStringLiteral("<div class=\"step \"><span class=\"dot\"></span>")), 8);
    EXPECT_FALSE(open.contains(QStringLiteral("step done")));

    // Two unrelated states are set, and exactly two steps may turn to done. Step 6 is finished
    // while the steps between are open, so each step depends on its own state and not on the one
    // before.
    ScoliosisReportData d;
    d.design.emboss.enabled = true;
    d.meshCellCount = 1;
    const QString steps = section(render(d), "sco_sec_design_process");
    EXPECT_EQ(steps.count(QStringLiteral("step done")), 2);
    EXPECT_TRUE(steps.contains(
        QStringLiteral("<div class=\"step done\"><span class=\"dot\"></span>6 · Personalization</div>")));
    EXPECT_TRUE(steps.contains(
        QStringLiteral("<div class=\"step done\"><span class=\"dot\"></span>1 · Import</div>")));
}

// The severity is a raw number and not limited to the named constants, which lets a test pass a
// value the report does not know.
ValidationItem check(std::uint8_t severity, const char* key, std::vector<std::string> args = {})
{
    return {"test", severity, key, std::move(args)};
}

TEST(ScoliosisReportDesign, ChecksSortMostSevereFirstWithLocalisedDecimalArguments)
{
    ScoliosisReportData d;
    // Input order matters here. The two errors and the two warnings must keep their relative order
    // after sorting, and the unknown severity 9 comes first because the highest number leads.
    d.validation = {
        check(kValidationOk, "scv_compression_ok", {"12.5"}),
        check(kValidationError, "scv_axilla_error", {"7"}),
        check(kValidationWarning, "scv_pad_wrong_side", {"v1.2 <b>%2</b>", "ignored"}),
        check(kValidationError, "no_such_message_%1", {"3.5"}),
        check(kValidationWarning, "scv_pad_wrong_side", {"scp_pad_thoracic"}),
        check(9, "scv_shell_ok"),
    };
    const QStringList r = rows(section(render(d, Lang::It), "sco_sec_checks", Lang::It));
    // This table has no header row, so six checks give six rows and the index starts at the first
    // check.
    ASSERT_EQ(r.size(), 6);
    const auto chip = [](const char* colour, const char* key) {
        return QStringLiteral(
            "<tr><td style=\"width:22mm\"><span class=\"chip\" style=\"background:%1\">%2</span></td><td>")
            .arg(QLatin1String(colour), reportKeyText(key, Lang::It));
    };
    // An unknown severity has neither colour nor label, so its chip is empty, but the message is
    // still listed.
    EXPECT_TRUE(r[0].startsWith(
        QStringLiteral("<tr><td style=\"width:22mm\"><span class=\"chip\" style=\"background:\"></span>")))
        << r[0].toStdString();
    EXPECT_TRUE(r[1].startsWith(chip("#dc2626", "sco_check_error"))) << r[1].toStdString();
    // An integer and a text that is no number keep their point; the decimal takes a comma.
    EXPECT_TRUE(r[1].contains(QStringLiteral("7 mm"))) << r[1].toStdString();
    // A key without a text serves as its own message, and its placeholder is filled as usual: "%1"
    // becomes "3,5" with the Italian comma.
    EXPECT_TRUE(r[2].contains(QStringLiteral("<td>no_such_message_3,5</td>"))) << r[2].toStdString();
    EXPECT_TRUE(r[3].startsWith(chip("#d97706", "sco_check_warning")));
    // The argument itself contains "%2". It must come out literally, not be replaced by the second
    // argument, which would happen if the placeholders were filled one after the other. The point
    // in "v1.2" stays because the text is not a number.
    EXPECT_TRUE(r[3].contains(QString::fromUtf8("“v1.2 &lt;b&gt;%2&lt;/b&gt;”"))) << r[3].toStdString();
    // A catalogue pad named by the check reads as the pads table prints it.
    EXPECT_TRUE(r[4].contains(QString::fromUtf8("“Cuscinetto di pressione toracico”"))) << r[4].toStdString();
    EXPECT_TRUE(r[5].startsWith(chip("#16a34a", "sco_check_ok")));
    EXPECT_TRUE(r[5].contains(QStringLiteral("12,5 mm"))) << r[5].toStdString();

    const QStringList none = rows(section(render(ScoliosisReportData {}), "sco_sec_checks"));
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0], QString::fromUtf8("<tr><td colspan=\"2\" class=\"ref\">—</td></tr>"));
}

// ---- guide page -------------------------------------------------------------------------

QString guidePage(const QString& html)
{
    // Takes everything up to the end of the document, which lets the test below check the closing
    // tags as well.
    const qsizetype start = html.indexOf(QStringLiteral("<div class=\"guide-page\">"));
    return start < 0 ? QString() : html.mid(start);
}

TEST(ScoliosisReportDesign, GuidePageWithTheDefaultDataAndInInches)
{
    // A null data pointer is accepted and rendered as empty data: the guide page appears with zero
    // counts and the default reference values.
    const QString guide = guidePage(buildClinicalReportHtml({nullptr, {}, Lang::En}));
    ASSERT_FALSE(guide.isEmpty());
    EXPECT_EQ(rows(guide).size(), 11);
    EXPECT_TRUE(guide.contains(QStringLiteral("(mesh: 0 points, 0 triangles, height 0.0 mm)")));
    EXPECT_TRUE(guide.contains(QString::fromUtf8("<td class=\"abbr\">SVA</td>")));
    EXPECT_TRUE(guide.contains(QString::fromUtf8("<td class=\"refcell\">|SVA| ≤ 40 mm</td>")));
    EXPECT_TRUE(guide.contains(
        QStringLiteral("<div class=\"guide-block\"><div class=\"guide-block-hdr\">Methodology")));
    EXPECT_TRUE(guide.contains(QStringLiteral("<div class=\"guide-tail\"><div class=\"guide-block warn\">")));
    EXPECT_TRUE(guide.contains(QStringLiteral("<b>do not replace</b>")));
    EXPECT_TRUE(guide.endsWith(QStringLiteral(".</div></div></div></body></html>")))
        << guide.right(80).toStdString();

    // The limit in the guide is a length like any other and follows the display unit: 40 / 25.4 =
    // 1.57. The mesh height of 512 mm becomes 20.16 in, while the counts stay as they are.
    const testsupport::DisplayUnitScope inches("in");
    ScoliosisReportData d;
    d.meshPointCount = 501234;
    d.meshCellCount = 1002000;
    d.meshHeightMm = 512.0;
    const QString inInches = guidePage(render(d));
    EXPECT_TRUE(inInches.contains(QString::fromUtf8("|SVA| ≤ 1.57 in")));
    EXPECT_TRUE(
        inInches.contains(QStringLiteral("(mesh: 501234 points, 1002000 triangles, height 20.16 in)")));
}

TEST(ScoliosisReportDesign, TurkishRenderingWritesDecimalCommasOnTheDesignPage)
{
    // One Turkish document serves all checks below, so the data must fill each section that is
    // read: a plan, a pad, a visit and a check with a decimal argument.
    ScoliosisReportData d = thermoformingPlan();
    d.design.pads = {pad("scp_pad_thoracic", -40.0, -7.5)};
    d.visits = {visit("2024-03-01T10:00:00", 32.5, 20.0, 7.0, 8.0)};
    d.validation = {check(kValidationWarning, "scv_open_area_high", {"12.5"})};
    const QString html = render(d, Lang::Tr);
    // The Turkish message writes its percent sign before the number: "%%1".
    EXPECT_TRUE(section(html, "sco_sec_checks", Lang::Tr).contains(QStringLiteral("alanı %12,5 —")));
    EXPECT_TRUE(rows(section(html, "sco_sec_pads", Lang::Tr))[1].contains(QStringLiteral(">-7,5 mm<")));
    // The wall and edge values are design defaults, not set in this test.
    EXPECT_EQ(rowValue(section(html, "sco_sec_custom", Lang::Tr), "sco_kv_wall_edge", Lang::Tr),
        QStringLiteral("3,5 / 2,5 mm"));
    EXPECT_TRUE(section(html, "sco_sec_followup", Lang::Tr).contains(QStringLiteral("<td>32,5°</td>")));
    EXPECT_EQ(rowValue(section(html, "sco_sec_manufacturing", Lang::Tr), "sco_mfg_sheet", Lang::Tr),
        QString::fromUtf8("5 mm, 700 × 600 mm (hedef duvar 3,5 mm, yaklaşık %25 incelme)"));
    // Chart coordinates stay unlocalised.
    EXPECT_TRUE(html.contains(QStringLiteral("<polyline points=\"332.0,")));
}

// ---- printed -----------------------------------------------------------------------------

/// A designed, exported case with two visits, as the workflow hands it over:
/// an S-shaped spine line that is not evenly spaced, its two curves, captured
/// views and the apex outlines of scan and brace.
ScoliosisReportData printedCase()
{
    // Built on the thermoforming plan so that the mould rows are printed too. The values set here
    // are the ones the print test looks for as text, so both have to be changed together.
    ScoliosisReportData d = thermoformingPlan();
    d.analysisLandmarks = evenSpine();
    for (std::size_t i = 0; i < d.analysisLandmarks.thoracicLevels.size(); ++i) {
        Vec3& p = d.analysisLandmarks.thoracicLevels[i];
        // The sine starts to the positive side and turns negative from the ninth level on, where i
        // * 0.45 has passed pi. The small additions make the line slightly irregular.
        p[0] = 14.0 * std::sin(static_cast<double>(i) * 0.45) + 0.3 * static_cast<double>(i % 3);
        // Every second level is raised by 1.7 mm, so the gaps alternate between 8.3 and 11.7 mm.
        // The levels still descend in order.
        p[2] += 1.7 * static_cast<double>(i % 2);
    }
    for (std::size_t i = 0; i < d.analysisLandmarks.lumbarLevels.size(); ++i)
        d.analysisLandmarks.lumbarLevels[i][0] = -9.0 * std::sin(static_cast<double>(i + 1) * 0.6);
    d.analysisLandmarks.s1[0] = 1.5;
    // The curve fields are filled by position, so the order of members in the curve type matters.
    // The angles 34.5 and 22.0 match those of the first visit below.
    d.curves.mainThoracic = {34.5, 5, 11, 8, true, true, CurveRegion::MainThoracic, kCurveFromSurface, 34.5};
    d.curves.thoracolumbar
        = {22.0, 12, 16, 14, false, false, CurveRegion::ThoracolumbarLumbar, kCurveFromSurface, 22.0};
    d.analysisReady = d.aligned = true;
    for (const char* id : {"front", "back", "right", "left"}) {
        QImage picture(240, 200, QImage::Format_RGB32);
        // Plain coloured images stand for the captured views, so the report gets pictures to lay
        // out without any rendering.
        picture.fill(QColor(74, 144, 226));
        d.views.push_back({id, "", picture});
    }
    // 72 steps of 5 degrees go once round. The last point is at 355 degrees, so the first is not
    // repeated. The second outline is a slightly smaller ellipse moved 4 mm along x, which keeps
    // the two distinguishable.
    for (int k = 0; k < 72; ++k) {
        const double a = k * 5.0 * M_PI / 180.0;
        d.apexSection.push_back({150.0 * std::cos(a), 105.0 * std::sin(a)});
        d.rectifiedApexSection.push_back({144.0 * std::cos(a) + 4.0, 101.0 * std::sin(a)});
    }
    // The angles give the directions the print test expects: -40 reads right-back and 140
    // left-front. The third pad is disabled and must still be printed.
    d.design.pads = {pad("scp_pad_thoracic", -40.0, -12.0), pad("scp_pad_dorsal_expansion", 140.0, 15.0),
        pad("Sacral relief", -90.0, 4.0, false)};
    d.padHeights = {120.0, 118.0, 10.0};
    d.strapLevels = {60.0, 110.0, 160.0};
    d.slotCount = 6;
    d.shellBuilt = d.shellCurrent = true;
    d.shellMetrics = {1480.0, 612.0, 405.0, 742.0, true};
    d.meshPointCount = 412345;
    d.meshCellCount = 824000;
    d.meshHeightMm = 560.0;
    d.mouldExported = true;
    // The first Cobb values differ by 29.5 - 34.5 = -5.0, which the print test looks for in the
    // change row.
    d.visits = {visit("2024-01-15T09:30:00", 34.5, 22.0, 9.0, 11.0, 1),
        visit("2024-07-02T11:00:00", 29.5, 19.5, 7.5, 9.0, 2)};
    d.visits.front().radiograph = true;
    d.validation
        = {check(kValidationOk, "scv_shell_ok"), check(kValidationWarning, "scv_axilla_warn", {"18.5"})};
    return d;
}

TEST(ScoliosisReportDesignPrint, DesignPagesPrintTheirValuesAndTheGuidePageLast)
{
    // The PDF is read back with the external tools pdfinfo and pdftotext. Without them the test is
    // skipped, not failed.
    if (!print_support::popplerToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    print_support::preparePrinter();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scoliosis_design.pdf"));
    QString error;
    ASSERT_TRUE(writeClinicalReportPdf(
        {std::make_shared<ScoliosisReportData>(printedCase()), {}, Lang::En}, pdf, &error))
        << error.toStdString();
    // ORTIVEX_KEEP_TEST_REPORTS names a folder that receives a copy, for a look at the pages.
    if (const QString keepIn = qEnvironmentVariable("ORTIVEX_KEEP_TEST_REPORTS"); !keepIn.isEmpty())
        QFile::copy(pdf, QDir(keepIn).filePath(QStringLiteral("scoliosis_design.pdf")));

    const QString info = print_support::runTool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // Without a page count the loop and the guide check below have nothing to work on, so the test
    // stops here and shows the tool's output.
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    const int pageCount = pages.captured(1).toInt();
    EXPECT_GE(pageCount, 4) << "first page, views, brace design, guide";

    const auto pageText = [&](int page) {
        // First and last page are the same number, so one page is extracted, and "-" sends the
        // text to standard output. `simplified()` turns line breaks and runs of blanks into single
        // blanks, so a value wrapped in a table cell still matches.
        return print_support::runTool(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                QStringLiteral("-")})
            .simplified();
    };
    // All pages except the last are joined. Leaving out the guide page ensures that a value found
    // below was printed by the report's own sections, on whichever page it landed.
    QString design;
    for (int page = 1; page < pageCount; ++page)
        design += pageText(page) + QLatin1Char(' ');
    // These fragments come from `printedCase()` and cover pads, straps, metrics, visits, the mould
    // plan and a check. They are English and in millimetres, so they depend on the language and
    // unit used above.
    for (const char* printed :
        {"Thoracic pressure pad", "Dorsal expansion room", "Sacral relief", "right-back", "left-front",
            "+15.0 mm", "60, 110, 160 mm", "3 straps · 6 slots · 30 × 5.0 mm", "PP · Thermoforming", "1480",
            "612", "Watertight", "824000 triangles", "34.5° (R)", "15/01/2024", "02/07/2024", "-5.0°",
            "300 × 250 × 420 mm", "mould 0.6 L, stock 35.3 L, waste 62%, foam ~5.6 kg", "180–200 °C, ~12 min",
            "Axilla margin 18.5 mm"}) {
        EXPECT_TRUE(design.contains(QString::fromUtf8(printed))) << printed;
    }
    // Reading the page with the highest number also checks the order: the guide has to be the last
    // page, whatever the number of pages before it.
    const QString guide = pageText(pageCount);
    EXPECT_TRUE(guide.contains(QStringLiteral("MEASUREMENT GUIDE AND NOTES"))) << guide.toStdString();
    EXPECT_TRUE(guide.contains(QStringLiteral("(mesh: 412345 points, 824000 triangles, height 560.0 mm)")));
}

} // namespace
} // namespace scoliosis_design_test
