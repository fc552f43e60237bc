/*
 * Checks the helmet report from the outside: most tests start from one ready design, change a few
 * fields, build the HTML and compare pieces of it with the expected markup. Small helpers cut out
 * a card, a row or a section, so a match elsewhere in the document cannot satisfy a check by
 * accident. Expected wording is mostly looked up under the same text keys as the report uses,
 * while numbers, colours and signs are spelled out. Unit, number locale and training mode are
 * shared by the whole process, so the order in which a test sets, builds and restores matters. The
 * last test prints real PDFs and reads them back with command line tools.
 */
#include "reports/helmet/HelmetClinicalReport.h"

#include "HelmetReportFixtures.h"
#include "core/session/TrainingSession.h"
#include "reports/common/ReportBranding.h"
#include "reports/common/ReportText.h"
#include "reports/helmet/HelmetReportTables.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "tools/helmet/HelmetExportBlockers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

using namespace helmet::report;
using cranialreport::Lang;

// Looks up the wording instead of repeating it, so a reworded translation does not break the
// tests. The language defaults to English, as in the ready input; a test that changes `input.lang`
// must pass the same language here.
QString text(const char* key, Lang lang = Lang::En)
{
    return cranialreport::reportText(lang, key);
}

// The unit is read from the application settings and not passed with the report input, so this has
// to run before the lengths in question are formatted.
void useInches()
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
}

/// The part of `html` between the first `from` and the next `to`.
QString between(const QString& html, const QString& from, const QString& to)
{
    // The result starts with `from` itself and stops just before `to`: cutting "<b>7</b>" between
    // "<b>" and "</b>" gives "<b>7". Checks can therefore use `startsWith` on the opening tag and
    // `endsWith` on the last value.
    const qsizetype start = html.indexOf(from);
    // A missing opening gives a null string, on which the `contains` checks for an expected text
    // fail.
    if (start < 0)
        return QString();
    // The search for the end begins behind `from`, so a closing tag inside `from` does not end the
    // piece at once. Without any `to`, a length of -1 makes `mid` return the rest of the text.
    const qsizetype end = html.indexOf(to, start + from.size());
    return html.mid(start, end < 0 ? -1 : end - start);
}

/// The metric card whose title is `title`.
QString metricCard(const QString& html, const QString& title)
{
    // The title sits inside the card, so the search finds the title first and then walks back to
    // the opening tag of the card that holds it.
    const qsizetype titleAt = html.indexOf(QStringLiteral("<div class=\"mcard-title\">%1</div>").arg(title));
    if (titleAt < 0)
        return QString();
    // The blank after "mcard" matters: it lets the search match the card, whose class goes on with
    // a tone such as "mcard ok", but pass over "mcard-title". The returned piece thus starts with
    // the tone class.
    const qsizetype start = html.lastIndexOf(QStringLiteral("<div class=\"mcard "), titleAt);
    return html.mid(start, html.indexOf(QStringLiteral("</div></div>"), titleAt) - start);
}

/// The validation or key-value row whose first cell is `name`.
QString tableRow(const QString& html, const QString& name)
{
    // The whole first cell has to match, closing tag included, so a name that is only the
    // beginning of a longer one finds no wrong row. The closing row tag is left out, which lets
    // tests check the last cell with `endsWith`.
    return between(
        html, QStringLiteral("<tr><td class=\"metric-name\">%1</td>").arg(name), QStringLiteral("</tr>"));
}

// Takes back two things from the ready design, the approval and one checklist tick, and leaves the
// measurements alone. Tests that print "2" as the number of blockers rely on exactly these two.
ClinicalReportInput blockedInput()
{
    ClinicalReportInput input = testsupport::readyReportInput();
    input.design.orthotistApproved = false;
    input.design.checklist.parentInfo = false;
    return input;
}

// ---- writer refusals ----------------------------------------------------------------

TEST(HelmetClinicalReport, WriterRefusesWithoutTargetFirstThenWithoutPath)
{
    // Italian is chosen so that the error text must follow the language of the input; an English
    // message would fail the comparison.
    ClinicalReportInput input = testsupport::readyReportInput();
    input.lang = Lang::It;
    QString error;
    EXPECT_FALSE(writeClinicalReportPdf(input, QString(), &error));
    EXPECT_EQ(error, text("hcr_err_output_path_empty", Lang::It));

    // Now both conditions fail at once, and the message shows which one is tested first.
    input.design.targetPresent = false;
    EXPECT_FALSE(writeClinicalReportPdf(input, QString(), &error));
    EXPECT_EQ(error, text("hcr_err_no_design", Lang::It)) << "the target is checked before the path";
    // A null error pointer is allowed: the writer must still refuse and return false.
    EXPECT_FALSE(writeClinicalReportPdf(input, QStringLiteral("/tmp/x.pdf"), nullptr));
    // Makes sure the key has a real translation. Were the lookup to give back the key itself, the
    // comparisons above could hold with an untranslated text on both sides.
    EXPECT_NE(text("hcr_err_no_design", Lang::It), QStringLiteral("hcr_err_no_design"));
}

// ---- first page ----------------------------------------------------------------------

TEST(HelmetClinicalReport, ReadyDesignHasGreenDecisionAndNoBlockers)
{
    const QString html = buildClinicalReportHtml(testsupport::readyReportInput());
    // The search includes `class="..."` because the style sheet is part of the same document; the
    // bare class name could match a style rule instead of an element.
    EXPECT_FALSE(html.contains(QStringLiteral("class=\"draft-banner\"")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<div class=\"rs-klass\" style=\"color:#16a34a\">Ready for manufacturing</div>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"rs-panel\" style=\"border-top-color:#16a34a\">")));
    EXPECT_TRUE(html.contains(text("hcr_decision_ready_narr")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<div class=\"ok-banner\">All manufacturing gates passed.</div>")));
    EXPECT_FALSE(html.contains(QStringLiteral("class=\"blk-list\"")));
    // All four key values of the decision, in order.
    const QString values = between(html, QStringLiteral("<div class=\"rs-vals\">"), QStringLiteral("</div>"));
    // The four are the scan CVAI, the target CVAI, the thinnest wall and the smallest gap. The
    // fixture's wall of 3.42 mm appears as 3.4 mm, since this box prints lengths with one decimal.
    EXPECT_EQ(values.count(QStringLiteral("class=\"rs-val\"")), 4) << values.toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("<b>7.2%</b>"))) << values.toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("<b>3.4 mm</b>")));
    EXPECT_TRUE(values.contains(QStringLiteral("<b>0.5 mm</b>")));
}

TEST(HelmetClinicalReport, BlockedDesignShowsBannerCountAndTheBlockersInOrder)
{
    const ClinicalReportInput input = blockedInput();
    // The expected reasons come from the same function that decides about the export, so this test
    // fixes their order, number and escaping in the report, not their wording.
    const std::vector<std::string> blockers = helmetExportBlockers(input.design);
    // An assertion rather than an expectation, because the code below reads elements 0 and 1.
    ASSERT_EQ(blockers.size(), 2u);
    const QString html = buildClinicalReportHtml(input);

    EXPECT_TRUE(
        html.contains(QStringLiteral("<div class=\"draft-banner\">%1</div>").arg(text("hcr_draft_banner"))));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"rs-klass\" style=\"color:#dc2626\">%1</div>")
                                  .arg(text("hcr_decision_blocked").arg(2))));
    EXPECT_TRUE(html.contains(text("hcr_decision_blocked_narr")));
    EXPECT_FALSE(html.contains(QStringLiteral("class=\"ok-banner\"")));
    const QString list = between(html, QStringLiteral("<ul class=\"blk-list\">"), QStringLiteral("</ul>"));
    // Comparing the whole list, not just searching it, also rules out a third entry or a changed
    // order.
    EXPECT_EQ(list,
        QStringLiteral("<ul class=\"blk-list\"><li>%1</li><li>%2</li>")
            .arg(cranialreport::htmlEscape(QString::fromStdString(blockers[0])),
                cranialreport::htmlEscape(QString::fromStdString(blockers[1]))));
}

TEST(HelmetClinicalReport, BlockedDesignWithoutListedReasonPrintsUnknownBlocker)
{
    // A blocking finding coded as a collision blocks the export, while the
    // blocker list leaves collision findings to the collision count (0 here).
    ClinicalReportInput input = testsupport::readyReportInput();
    // Severity 2 is the blocking level. The finding is added to the one warning that the ready
    // design already has.
    input.design.fit.findings.push_back(testsupport::fitFinding(2, "COLLISION"));
    // Confirms the premise: with an empty blocker list the report has to fall back to its
    // placeholder reason. If the list ever named this finding, the test would no longer reach that
    // case.
    ASSERT_TRUE(helmetExportBlockers(input.design).empty());
    const QString html = buildClinicalReportHtml(input);
    // The headline still says blocked, with the length of the empty list, 0, as its number.
    EXPECT_TRUE(html.contains(text("hcr_decision_blocked").arg(0)));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<ul class=\"blk-list\"><li>%1</li></ul>").arg(text("hcr_blocker_unknown"))));
    EXPECT_FALSE(html.contains(QStringLiteral("COLLISION"))) << "collision findings get no validation row";
}

TEST(HelmetClinicalReport, MetricCardTonesAndNotes)
{
    struct Case {
        double cvai;
        std::int32_t ciClass;
        const char* cvaiTone;
        const char* cvaiNote;
        const char* ciTone;
        QString ciNote;
    };
    // The CVAI values sit on both sides of limits: 6.24 is still mild with a good tone, 6.25 is
    // already moderate with a warning, and 3.49 is normal. For the CI, class 1 alone gets the good
    // tone, and class 3, which has no name, gets a warning and a dash.
    const Case cases[] = {
        {6.24, 1, "ok", "cpr_mild", "ok", text("hrl_ci_normal")},
        {6.25, 0, "warn", "cpr_moderate", "warn", text("hrl_ci_scaphocephaly")},
        {3.49, 2, "ok", "cpr_normal", "warn", text("hrl_ci_brachycephaly")},
        {11.0, 3, "warn", "cri_very_severe", "warn", QStringLiteral("—")},
    };
    for (const Case& c : cases) {
        ClinicalReportInput input = testsupport::readyReportInput();
        // Only the CVAI and the CI class change. The CI percentage stays at the fixture's 88.1 in
        // each case, so the CI tone and note must come from the stored class and not from the
        // number.
        input.design.scanAssessment.cvaiPct = c.cvai;
        input.design.scanAssessment.ciClass = c.ciClass;
        const QString html = buildClinicalReportHtml(input);
        const QString cvai = metricCard(html, QStringLiteral("CVAI"));
        EXPECT_TRUE(cvai.startsWith(QStringLiteral("<div class=\"mcard %1\">").arg(c.cvaiTone)))
            << cvai.toStdString();
        EXPECT_TRUE(cvai.contains(QStringLiteral("<span class=\"mnote\">%1</span>").arg(text(c.cvaiNote))))
            << c.cvai << " " << cvai.toStdString();
        const QString ci = metricCard(html, text("hcr_m_ci"));
        EXPECT_TRUE(ci.startsWith(QStringLiteral("<div class=\"mcard %1\">").arg(c.ciTone)))
            << ci.toStdString();
        EXPECT_TRUE(ci.contains(QStringLiteral("<span class=\"mnote\">%1</span>").arg(c.ciNote)))
            << ci.toStdString();
    }
}

TEST(HelmetClinicalReport, UnmeasuredValuesPrintDashesAndGreyVerdicts)
{
    ClinicalReportInput input = testsupport::readyReportInput();
    HelmetSessionState& d = input.design;
    d.scanAssessment.valid = false;
    // The reset has to come before the stale wall value is set two steps below; in the other order
    // it would wipe the 3.5 and the test would prove nothing about it.
    d.shell = {}; // neither built...
    d.railMeasured = false; // ...nor measured
    d.shell.minWallMm = 3.5; // a stale wall value is not shown for a shell that is not closed
    d.fitRun = false;
    d.fit.findings.clear();
    const QString html = buildClinicalReportHtml(input);

    // The dash has to be in the value span itself; a dash in a note would not count.
    const QString dash = QStringLiteral("<span class=\"mv\">—</span>");
    for (const QString& title :
        {QStringLiteral("CVAI"), text("hcr_m_ci"), text("hcr_m_min_wall"), text("hcr_m_min_gap")}) {
        const QString card = metricCard(html, title);
        EXPECT_TRUE(card.startsWith(QStringLiteral("<div class=\"mcard neu\">"))) << card.toStdString();
        EXPECT_TRUE(card.contains(dash)) << card.toStdString();
    }
    // The stored CVAI is still 7.2 here, as only the valid flag was cleared. The note must
    // therefore depend on the flag, or it would read "Moderate".
    EXPECT_TRUE(
        metricCard(html, QStringLiteral("CVAI")).contains(QStringLiteral("<span class=\"mnote\"></span>")));
    const QString values = between(html, QStringLiteral("<div class=\"rs-vals\">"), QStringLiteral("</div>"));
    EXPECT_EQ(values.count(QStringLiteral("class=\"rs-val\"")), 1) << "only the target CVAI is known";

    // Ties the grey colour to the "not measured" text, so a missing value can show up neither as
    // passed nor as failed.
    const QString grey = QStringLiteral("background:#94a3b8\">%1</span>").arg(text("hcr_not_measured"));
    for (const char* row : {"hcr_v_integrity", "hcr_v_parts", "hcr_v_min_wall", "hcr_v_min_gap",
             "hcr_v_median_gap", "hcr_v_contact_area", "hcr_v_max_pen"}) {
        const QString cells = tableRow(html, text(row));
        EXPECT_TRUE(cells.contains(QStringLiteral("<span class=\"clin-val\">—</span>")))
            << row << cells.toStdString();
        EXPECT_TRUE(cells.contains(grey)) << row;
    }
    for (const char* row : {"hcr_k_dims", "hcr_k_bodies", "hcr_k_triangles"})
        EXPECT_TRUE(tableRow(html, text(row)).endsWith(QStringLiteral("<td>—</td>"))) << row;
    // The cranial table: scan and change cells empty, the target kept, no assessment.
    const QString cvaiRow = tableRow(html, text("hcr_m_cvai_long"));
    // The full row is compared, so a change computed from the invalid scan, such as 3.1 - 7.2 =
    // -4.1, would be noticed.
    EXPECT_EQ(cvaiRow,
        QStringLiteral(
            "<tr><td class=\"metric-name\">%1</td><td class=\"num\">—</td><td class=\"num\">3.1%</td>"
            "<td class=\"num\">—</td><td class=\"ref\"></td>")
            .arg(text("hcr_m_cvai_long")));
}

TEST(HelmetClinicalReport, CranialTableChangesAndAssessments)
{
    const QString html = buildClinicalReportHtml(testsupport::readyReportInput());
    // The change is target minus scan: 3.1 - 7.2 = -4.1. The assessment column names the class
    // before and after.
    EXPECT_EQ(tableRow(html, text("hcr_m_cvai_long")),
        QStringLiteral(
            "<tr><td class=\"metric-name\">%1</td><td class=\"num\">7.2%</td><td class=\"num\">3.1%</td>"
            "<td class=\"num\">-4.1%</td><td class=\"ref\">Moderate → Normal</td>")
            .arg(text("hcr_m_cvai_long")));
    // 154.0 - 150.3 = 3.7 mm. A gain carries an explicit plus sign, so growth and loss can be told
    // apart at a glance.
    EXPECT_TRUE(
        tableRow(html, text("hcr_m_length")).contains(QStringLiteral("<td class=\"num\">+3.7 mm</td>")));
    EXPECT_TRUE(tableRow(html, text("hcr_m_ci_long")).contains(QStringLiteral("Normal → Brachycephaly")));
    // The ear shift is printed as a plain amount, without the minus sign that the fixture stores
    // in `ears.dy`.
    EXPECT_TRUE(html.contains(text("hcr_ear_shift_note").arg(QStringLiteral("4.2 mm"))));

    ClinicalReportInput same = testsupport::readyReportInput();
    // Copying the scan width into the target makes the difference exactly 0, the one case between
    // the plus and the minus sign.
    same.design.targetAssessment.widthMm = same.design.scanAssessment.widthMm;
    EXPECT_TRUE(tableRow(buildClinicalReportHtml(same), text("hcr_m_width"))
                    .contains(QStringLiteral("<td class=\"num\">0.0 mm</td>")))
        << "a change of 0 has no sign";
}

// The target CI printed in the design box and the cranial note is the built
// target's measured one (85.6%), not the asked figure beside it.
TEST(HelmetClinicalReport, TargetCiIsTheBuiltTargetsMeasuredOne)
{
    ClinicalReportInput input = testsupport::readyReportInput();
    // The asked CI is moved away from the measured 85.6, so the two sources cannot be mixed up
    // unnoticed.
    input.design.params.targetCiPct = 83.1;
    const QString html = buildClinicalReportHtml(input);
    EXPECT_TRUE(html.contains(text("hcr_cranial_note").arg(QStringLiteral("85.6%"))));
    const QString designRow = between(html, text("hcr_k_target_ci"), QStringLiteral("</tr>"));
    EXPECT_TRUE(designRow.contains(QStringLiteral("85.6%"))) << designRow.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("83.1"))) << "the asked CI is printed";

    input.design.targetAssessment.valid = false; // no target measured: the asked figure is all there is
    EXPECT_TRUE(between(buildClinicalReportHtml(input), text("hcr_k_target_ci"), QStringLiteral("</tr>"))
                    .contains(QStringLiteral("83.1%")));
}

// ---- page 3 --------------------------------------------------------------------------

TEST(HelmetClinicalReport, ValidationRowsOfAnOpenShellAndOfTheFit)
{
    ClinicalReportInput input = testsupport::readyReportInput();
    HelmetSessionState& d = input.design;
    // The fixture's wall of 3.42 mm stays in place. Clearing this flag alone must turn the wall
    // cell into a dash with a grey chip, while the limit is still shown.
    d.shell.watertight = false;
    d.rail.openEdgeLoops = 3;
    d.fit.deepestMm = 0.0;
    // With no undercut the donning row passes even though `donningOpen` is false; the flag does
    // not decide when the depth is 0.
    d.shell.donningUndercutMm = 0.0;
    d.shell.donningOpen = false;
    d.fit.findings.push_back(testsupport::fitFinding(2, "UNKNOWN_CODE", "Özel <uyarı>"));
    const QString html = buildClinicalReportHtml(input);

    const QString integrity = tableRow(html, text("hcr_v_integrity"));
    EXPECT_TRUE(integrity.contains(text("hcr_integrity_open").arg(3)));
    EXPECT_TRUE(integrity.contains(QStringLiteral("background:#dc2626")));
    const QString wall = tableRow(html, text("hcr_v_min_wall"));
    EXPECT_TRUE(wall.contains(QStringLiteral("<span class=\"clin-val\">—</span>")));
    EXPECT_TRUE(wall.contains(QStringLiteral("≥ 3.0 mm · ") + text("hcr_crit_wall_excl").arg(2)));
    EXPECT_TRUE(wall.contains(QStringLiteral("background:#94a3b8")));
    EXPECT_TRUE(tableRow(html, text("hcr_v_parts"))
                    .contains(text("hcr_parts_value").arg(2) + text("hcr_parts_lock_suffix").arg(1)));
    EXPECT_TRUE(tableRow(html, text("hcr_v_max_pen")).contains(QStringLiteral("background:#16a34a")))
        << "a penetration of exactly 0 passes";
    const QString donning = tableRow(html, text("hcr_v_donning"));
    EXPECT_TRUE(donning.contains(text("hcr_donning_no_undercut")));
    EXPECT_TRUE(donning.contains(QStringLiteral("background:#16a34a")));
    // The limit is written with the typographic minus sign (U+2212), while computed values such as
    // -4.1% use the plain hyphen. Searching for the wrong one of the two finds nothing.
    EXPECT_TRUE(tableRow(html, text("hcr_v_min_gap")).contains(QStringLiteral("≥ −0.15 mm")));

    // Findings: the translated text of a known code with a grey chip for a
    // warning, the escaped message of an unknown one with a red chip.
    const QString loose = ::Lang::tr(QStringLiteral("en"), "hsd_fitw_loose_hold");
    ASSERT_NE(loose, QStringLiteral("hsd_fitw_loose_hold"));
    // Cuts from the first finding to the end of the document, because findings share one label and
    // `tableRow` would return only the first of them.
    const QString findings = html.mid(html.indexOf(text("hcr_v_fit_warning")));
    // For a known code the translation replaces the stored message: the fixture's finding carries
    // a Turkish message, yet the English report must show the English text.
    EXPECT_TRUE(findings.contains(cranialreport::htmlEscape(loose)
        + QStringLiteral("</span></td><td class=\"ref\"></td><td>")
        + QStringLiteral("<span class=\"chip\" style=\"background:#94a3b8\">Not measured</span>")));
    EXPECT_TRUE(findings.contains(QStringLiteral("Özel &lt;uyarı&gt;</span></td><td class=\"ref\"></td><td>")
        + QStringLiteral("<span class=\"chip\" style=\"background:#dc2626\">Fail</span>")));
}

TEST(HelmetClinicalReport, ConfirmationsApprovalAndEscapedStoredTexts)
{
    ClinicalReportInput input = blockedInput();
    HelmetSessionState& d = input.design;
    d.synostosis.screened = true;
    d.synostosis.suspected = true;
    // Equal revisions mean that the exported file shows the current design. Raising the revision
    // to 15 further down, with the export still at 14, has to turn the answer into "no".
    d.revision = d.exportedRevision = 14;
    const QString html = buildClinicalReportHtml(input);

    EXPECT_TRUE(
        tableRow(html, text("hcr_k_synostosis"))
            .endsWith(QStringLiteral("<span class=\"chip\" style=\"background:#dc2626\">%1</span> </td>")
                          .arg(text("hcr_syn_flag"))))
        << "a flagged screening without signs: the chip and a blank";
    EXPECT_TRUE(
        tableRow(html, text("hcr_chk_parent")).contains(QStringLiteral("background:#94a3b8\">—</span>")));
    EXPECT_TRUE(
        tableRow(html, text("hcr_chk_align")).contains(QStringLiteral("background:#16a34a\">✓</span>")));
    EXPECT_TRUE(tableRow(html, text("hcr_k_approval")).contains(QStringLiteral("background:#d97706")));
    // The approver's name is shown although the approval itself was withdrawn, and its markup
    // characters come out as entities.
    EXPECT_TRUE(tableRow(html, text("hcr_k_approved_by"))
                    .contains(QStringLiteral("Orthotist Kerem &lt;Demir&gt; &amp; Co")));
    EXPECT_TRUE(tableRow(html, text("hcr_k_exported")).contains(text("hcr_yes")));
    // Looks through the whole document, so an unescaped copy of the name in any other place fails
    // as well.
    EXPECT_FALSE(html.contains(QStringLiteral("<Demir>")));

    d.revision = 15;
    EXPECT_TRUE(tableRow(buildClinicalReportHtml(input), text("hcr_k_exported")).contains(text("hcr_no")));
}

// ---- numbers and locale ----------------------------------------------------------------

TEST(HelmetClinicalReport, TurkishUsesDecimalCommasAndNoDigitGrouping)
{
    ClinicalReportInput input = testsupport::readyReportInput();
    input.lang = Lang::Tr;
    const QString html = buildClinicalReportHtml(input);
    // A seven-digit count would show grouping at once; Turkish grouping would give 1.234.567.
    EXPECT_TRUE(
        tableRow(html, text("hcr_k_triangles", Lang::Tr)).contains(QStringLiteral("<td>1234567</td>")));
    EXPECT_TRUE(tableRow(html, text("hcr_k_confidence", Lang::Tr)).contains(QStringLiteral("<td>0,70</td>")));
    EXPECT_TRUE(
        tableRow(html, text("hcr_k_dims", Lang::Tr)).contains(QStringLiteral("182,4 × 151,0 × 118,6 mm")));
    // 3.2 mm appears as 3,20: this row uses two decimals, unlike the wall and gap in the decision
    // box.
    EXPECT_TRUE(tableRow(html, text("hcr_v_median_gap", Lang::Tr)).contains(QStringLiteral("3,20 mm")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>%7,2</b>")));
    EXPECT_FALSE(html.contains(QStringLiteral("1.234.567")));
}

// Every percentage of the report carries its sign where the report language
// writes it (before the number in Turkish), in the decision values, the
// metric cards, the cranial table with its change column, the design table
// and the note under the cranial table.
TEST(HelmetClinicalReport, PercentagesCarryTheSignWhereTheReportLanguageWritesIt)
{
    struct Case {
        Lang lang;
        const char* scanCvai;
        const char* targetCvai;
        const char* cvaiChange;
        const char* targetCi;
    };
    // Three languages keep two rules apart: Turkish has the sign in front and a comma, English the
    // sign behind and a point, Italian the sign behind but a comma. In the Turkish change column
    // the percent sign even precedes the minus: %-4,1.
    for (const Case& c :
        {Case {Lang::Tr, "%7,2", "%3,1", "%-4,1", "%85,6"}, Case {Lang::En, "7.2%", "3.1%", "-4.1%", "85.6%"},
            Case {Lang::It, "7,2%", "3,1%", "-4,1%", "85,6%"}}) {
        ClinicalReportInput input = testsupport::readyReportInput();
        input.lang = c.lang;
        const QString html = buildClinicalReportHtml(input);
        const std::string where = cranialreport::langCode(c.lang).toStdString();
        const auto q = [](const char* s) { return QString::fromUtf8(s); };
        const QString values
            = between(html, QStringLiteral("<div class=\"rs-vals\">"), QStringLiteral("</div>"));
        EXPECT_TRUE(values.contains(QStringLiteral("<b>%1</b>").arg(q(c.scanCvai)))) << where;
        EXPECT_TRUE(values.contains(QStringLiteral("<b>%1</b>").arg(q(c.targetCvai)))) << where;
        // The unit span has to be empty, because the percent sign already belongs to the value; a
        // filled one would print it twice.
        EXPECT_TRUE(metricCard(html, QStringLiteral("CVAI"))
                        .contains(QStringLiteral("<span class=\"mv\">%1</span><span class=\"munit\"></span>")
                                      .arg(q(c.scanCvai))))
            << where;
        const QString cvaiRow = tableRow(html, text("hcr_m_cvai_long", c.lang));
        // All three values go into a single `arg` call, which replaces the markers in one pass.
        // With chained calls, the Turkish "%3,1" inserted for the second marker would itself be
        // taken for marker 3 and be overwritten.
        EXPECT_TRUE(cvaiRow.contains(QStringLiteral("<td class=\"num\">%1</td><td class=\"num\">%2</td>"
                                                    "<td class=\"num\">%3</td>")
                                         .arg(q(c.scanCvai), q(c.targetCvai), q(c.cvaiChange))))
            << where << ": " << cvaiRow.toStdString();
        EXPECT_TRUE(tableRow(html, text("hcr_k_target_ci", c.lang)).contains(q(c.targetCi))) << where;
        EXPECT_TRUE(html.contains(text("hcr_cranial_note", c.lang).arg(q(c.targetCi)))) << where;
        EXPECT_FALSE(html.contains(QStringLiteral(" %<"))) << where << ": a percent sign set apart";
    }
}

TEST(HelmetClinicalReport, InchesHaveAtLeastTwoDecimals)
{
    useInches();
    // The formatters called directly below need a report locale; a full build sets its own.
    const ReportLocaleScope scope(Lang::En);
    // 3.0 / 25.4 = 0.118, so one decimal would leave just 0.1. The one-decimal formatter therefore
    // goes up to two decimals in inches.
    EXPECT_EQ(formatLength1(3.0), QStringLiteral("0.12 in"));
    EXPECT_EQ(formatLength1(25.4), QStringLiteral("1.00 in"));
    // -0.15 / 25.4 = -0.0059, which rounds to -0.01 and keeps its sign.
    EXPECT_EQ(formatLength2(-0.15), QStringLiteral("-0.01 in"));
    // The flag says whether the number is a length. With true, 254 mm is converted to 10.00 in;
    // with false, 88.14 stays unconverted and keeps the one decimal asked for.
    EXPECT_EQ(formatMetricNumber(254.0, true, 1), QStringLiteral("10.00"));
    EXPECT_EQ(formatMetricNumber(88.14, false, 1), QStringLiteral("88.1"));

    const QString html = buildClinicalReportHtml(testsupport::readyReportInput());
    EXPECT_TRUE(metricCard(html, text("hcr_m_min_wall"))
                    .contains(text("hcr_note_limit").arg(QStringLiteral("0.12 in"))));
    // 182.4, 151.0 and 118.6 mm divided by 25.4 give 7.181, 5.945 and 4.669, printed with two
    // decimals.
    EXPECT_TRUE(tableRow(html, text("hcr_k_dims")).contains(QStringLiteral("7.18 × 5.94 × 4.67 in")));
    EXPECT_TRUE(tableRow(html, text("hcr_k_material")).contains(QStringLiteral(" in³")));
}

TEST(HelmetClinicalReport, LocaleAndSeparatorComeBackAfterABuildAndAfterAnException)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // `reportNumberLocale()` gives access to shared state that can be assigned. German differs
    // from the languages used below, so a locale left over from the build or the scope would be
    // noticed.
    reportNumberLocale() = german;
    // The separator of the measurement code is held apart from the locale, so it is recorded and
    // compared on its own.
    const QString separatorBefore = ortivex::measure::decimalSeparator();

    const QString html = buildClinicalReportHtml(testsupport::readyReportInput());
    EXPECT_TRUE(html.contains(QStringLiteral("<b>7.2%</b>"))) << "English inside the build";
    EXPECT_EQ(reportNumberLocale(), german);
    EXPECT_EQ(ortivex::measure::decimalSeparator(), separatorBefore);

    try {
        // The scope object has to live inside the `try` block: leaving the block by the exception
        // runs its destructor, and the checks after the `catch` see whether both settings came
        // back.
        const ReportLocaleScope scope(Lang::It);
        EXPECT_EQ(formatMetricNumber(1.5, false, 1), QStringLiteral("1,5"));
        EXPECT_EQ(ortivex::measure::decimalSeparator(), QStringLiteral(","));
        throw std::runtime_error("build interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(reportNumberLocale(), german);
    EXPECT_EQ(ortivex::measure::decimalSeparator(), separatorBefore);
    // Ends the German setting made above, which later tests in the same process would otherwise
    // inherit.
    reportNumberLocale() = initReportNumberLocale();
}

// ---- patient box -------------------------------------------------------------------------

TEST(HelmetClinicalReport, PatientBoxDatesAgesAndMissingTexts)
{
    ClinicalReportInput input = testsupport::readyReportInput();
    // Cuts from the label up to the two closing tags after the value, so `endsWith` compares the
    // end of the value itself.
    const auto field = [](const QString& html, const char* key) {
        return between(html, QStringLiteral("<div class=\"pf-lbl\">%1</div>").arg(text(key)),
            QStringLiteral("</div></div>"));
    };
    QString html = buildClinicalReportHtml(input);
    // From 1 March to 15 September are six months and 14 days, printed as 6.5 months.
    EXPECT_TRUE(field(html, "hcr_pf_birth_age").endsWith(QStringLiteral("01/03/2026 · 6.5 months")))
        << field(html, "hcr_pf_birth_age").toStdString();
    EXPECT_TRUE(field(html, "hcr_pf_eval_date").endsWith(QStringLiteral(">15/09/2026")));

    // Hiding the identity removes the birth date and the name but keeps the age, which the
    // clinical reading needs.
    input.patient.anonymised = true;
    input.patient.pseudonymCode = QStringLiteral("AB12CD34");
    // A text of blanks only counts as missing and gives a dash.
    input.patient.diagnosis = QStringLiteral("   ");
    html = buildClinicalReportHtml(input);
    EXPECT_TRUE(field(html, "hcr_pf_birth_age").endsWith(QStringLiteral(">— · 6.5 months")));
    EXPECT_TRUE(field(html, "hcr_pf_name").endsWith(QStringLiteral(">Patient #AB12CD34")));
    EXPECT_TRUE(field(html, "hcr_pf_diagnosis").endsWith(QStringLiteral(">—")));

    input.patient.anonymised = false;
    input.patient.evalDate = QDate(); // today
    // A birth date one day after the evaluation would give a negative age, so the age is left out
    // altogether.
    input.patient.birthDate = QDate::currentDate().addDays(1);
    html = buildClinicalReportHtml(input);
    EXPECT_TRUE(field(html, "hcr_pf_eval_date")
                    .endsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_FALSE(field(html, "hcr_pf_birth_age").contains(QStringLiteral("months")))
        << "born after the evaluation";
}

// ---- document frame --------------------------------------------------------------------

TEST(HelmetClinicalReport, DocumentFrameViewsAndFooter)
{
    ClinicalReportInput input = testsupport::readyReportInput();
    QString html = buildClinicalReportHtml(input);
    EXPECT_TRUE(html.startsWith(
        QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"/><title>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</div></div></div></body></html>")));
    // Counts elements with exactly this class attribute. It is not the number of printed pages,
    // which the printing test expects to be 3.
    EXPECT_EQ(html.count(QStringLiteral("<div class=\"page\">")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("\n.views-grid4 { display: grid;")));
    // Five model views, the failed capture as placeholder; labels translated.
    const QString views = between(
        html, QStringLiteral("<div class=\"views-grid2\">"), QStringLiteral("<div class=\"sbar\">"));
    // One of the five views has a null image, so four pictures remain, and the fifth place keeps
    // its label under a dash.
    EXPECT_EQ(views.count(QStringLiteral("<img src=\"data:image/png;base64,")), 4);
    EXPECT_EQ(
        views.count(QStringLiteral("<div class=\"mi-placeholder\">—</div><div class=\"mi-lbl\">Right</div>")),
        1);
    EXPECT_EQ(html.count(QStringLiteral("<div class=\"views-grid4\">")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"heat-ticks\"><span>-2.0 mm</span><span>0.0 "
                                             "mm</span><span>2.0 mm</span><span>6.0 mm</span>"
                                             "<span>10.0 mm</span></div>")));
    EXPECT_TRUE(html.contains(QStringLiteral(" · Ortivex 3.4.1</div>")));

    // Without pictures each section keeps a line saying so, the heat scale goes away together with
    // its views, and an empty version drops the product name from the footer.
    input.views.clear();
    input.heatmapViews.clear();
    input.appVersion.clear();
    html = buildClinicalReportHtml(input);
    EXPECT_TRUE(
        html.contains(QStringLiteral("<div class=\"chart-empty\">%1</div>").arg(text("hcr_views_missing"))));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<div class=\"chart-empty\">%1</div>").arg(text("hcr_heatmap_missing"))));
    EXPECT_FALSE(html.contains(QStringLiteral("heat-ticks\">")));
    EXPECT_FALSE(html.contains(QStringLiteral(" · Ortivex ")));

    EXPECT_EQ(viewLabel("top", Lang::It), text("hcr_view_top", Lang::It));
    // Names are matched exactly, capitals included; one that is not known is shown as it was
    // given.
    EXPECT_EQ(viewLabel("Top", Lang::It), QStringLiteral("Top"));
    EXPECT_EQ(viewLabel("oblique ö", Lang::En), QString::fromUtf8("oblique ö"));
}

TEST(HelmetClinicalReport, TrainingWatermarkGoesBeforeTheLastBodyEnd)
{
    const QString html = buildClinicalReportHtml(testsupport::readyReportInput());
    core::session::TrainingSession::setActive(false);
    // Outside training mode the text must come back unchanged, character for character.
    EXPECT_EQ(internal::printableHtml(html), html);

    core::session::TrainingSession::setActive(true);
    const QString marked = internal::printableHtml(html);
    // Training mode is global, so it is switched off right after the call and before the checks.
    core::session::TrainingSession::setActive(false);
    // The two closing tags are 14 characters long, so the insertion must begin 14 characters
    // before the old end, and its length is the growth of the text. Cutting it out this way checks
    // the position as well as the content.
    const QString mark
        = marked.mid(html.size() - QStringLiteral("</body></html>").size(), marked.size() - html.size());
    EXPECT_TRUE(mark.startsWith(QStringLiteral("<div style=\"position:fixed;left:0;right:0;top:38%;")));
    EXPECT_TRUE(mark.contains(cranialreport::htmlEscape(::Lang::tr("training_watermark"))));
    EXPECT_TRUE(marked.endsWith(mark + QStringLiteral("</body></html>")));

    // The search is case-sensitive: an upper-case tag does not count.
    core::session::TrainingSession::setActive(true);
    // The mark has to land before the lower-case tag in the middle, although an upper-case one
    // follows later.
    const QString odd = internal::printableHtml(QStringLiteral("<body>a</body>b</BODY>"));
    core::session::TrainingSession::setActive(false);
    EXPECT_TRUE(odd.startsWith(QStringLiteral("<body>a<div style=")));
    EXPECT_TRUE(odd.endsWith(QStringLiteral("</div></div></body>b</BODY>")));
}

// ---- printing ---------------------------------------------------------------------------

QString runTool(const QString& program, const QStringList& arguments)
{
    // Only standard output is returned. A tool that cannot start or prints nothing gives an empty
    // string, and the page check of the caller then fails.
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(HelmetClinicalReportPrint, ReadyAndBlockedDesignsPrintAsThreeA4Pages)
{
    for (const char* tool : {"pdfinfo", "pdftotext"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << "poppler-utils is not installed";
    // Qt WebEngine reads these variables when it starts, so they have to be set before the first
    // PDF is written. Flags already given from outside are kept.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // The folder and the PDFs in it are deleted at the end of the test, which is why copies are
    // made when someone wants to look at them.
    QTemporaryDir dir;
    // ORTIVEX_KEEP_TEST_REPORTS names a folder that receives copies of the PDFs, for a look at the pages.
    const QString keepIn = qEnvironmentVariable("ORTIVEX_KEEP_TEST_REPORTS");

    const ClinicalReportInput ready = testsupport::readyReportInput();
    ClinicalReportInput readyTurkish = ready;
    readyTurkish.lang = Lang::Tr;
    ClinicalReportInput blocked = blockedInput();
    blocked.lang = Lang::It;
    // Leaving out the clearance pictures checks that the three pages hold up with that section
    // empty.
    blocked.heatmapViews.clear();
    struct Case {
        const char* file;
        // Only a reference is stored, so the inputs are named variables that outlive the table.
        const ClinicalReportInput& input;
        QString decision; ///< first page
        QString closing; ///< third page
    };
    const Case cases[] = {
        {"ready_en.pdf", ready, text("hcr_decision_ready"), text("hcr_ready_banner")},
        {"ready_tr.pdf", readyTurkish, text("hcr_decision_ready", Lang::Tr),
            text("hcr_ready_banner", Lang::Tr)},
        {"blocked_it.pdf", blocked, text("hcr_decision_blocked", Lang::It).arg(2),
            text("hcr_blockers_title", Lang::It).toUpper()},
    };
    for (const Case& c : cases) {
        const QString pdf = dir.filePath(QLatin1String(c.file));
        QString error;
        ASSERT_TRUE(writeClinicalReportPdf(c.input, pdf, &error)) << error.toStdString();
        // `QFile::copy` does not overwrite, so a copy from an earlier run stays until it is
        // removed.
        if (!keepIn.isEmpty())
            QFile::copy(pdf, QDir(keepIn).filePath(QLatin1String(c.file)));
        const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")).match(info).hasMatch())
            << c.file << "\n"
            << info.toStdString();
        // pdftotext ends each page with a form feed, so three pages split into four pieces with an
        // empty last one. The size check below therefore asks for at least 3.
        QStringList pages
            = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(QLatin1Char('\f'));
        // Turns line breaks and runs of blanks into single blanks, so a sentence that wraps on the
        // page can still be found.
        for (QString& page : pages)
            page = page.simplified();
        ASSERT_GE(pages.size(), 3) << c.file;
        EXPECT_TRUE(pages[0].contains(c.decision)) << c.file << ": " << pages[0].toStdString();
        if (c.input.lang == Lang::Tr)
            EXPECT_TRUE(pages[0].contains(QStringLiteral("%7,2"))) << "the CVAI as Turkish writes it";
        // The triangle count has to stand on the third page without digit grouping in all three
        // languages.
        EXPECT_TRUE(pages[2].contains(QStringLiteral("1234567"))) << c.file << ": " << pages[2].toStdString();
        EXPECT_TRUE(pages[2].contains(c.closing)) << c.file << ": " << pages[2].toStdString();
    }
}

} // namespace
