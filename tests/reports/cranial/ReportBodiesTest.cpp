/*
 * Renders whole report bodies (comparison, assessment and level by level) from fixture models and
 * checks the HTML. A test takes a model from abModel or singleModel, changes the fields that
 * matter and renders it, then cuts out a card or the verdict box with kpiCard and verdictOf, so
 * that a phrase elsewhere on the page cannot satisfy the check by accident. Most expected phrases
 * are looked up by key, while tone classes, colours and numbers are literals. Cards are addressed
 * by position: 0 is CVAI, 1 the cephalic index, 2 the diagonal difference and 3 the circumference.
 */
#include "reports/cranial/ReportBodies.h"

#include "ReportModelFixtures.h"
#include "reports/cranial/MetricGlossary.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/VerdictViewPieces.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace cranialreport;
using namespace reportfixtures;

namespace {

/// The tone classes of the KPI cards, in page order.
QStringList kpiClasses(const QString& html)
{
    // The space after "kpi" keeps inner elements such as "kpi-d neu" out of the list.
    return capturesOf(html, QStringLiteral("<div class=\"kpi (\\w+)\">"));
}

/// The n-th KPI card's HTML (0-based).
QString kpiCard(const QString& html, int n)
{
    // Starting at -1 makes the first search begin at 0, and each later one begins just past the
    // previous hit. The page must hold more than n cards, because a failed search sets at back to
    // -1 and the next one starts again from the top.
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        at = html.indexOf(QStringLiteral("<div class=\"kpi "), at + 1);
    // The last card has no successor, so its text runs to the end of the page. A check that
    // something is absent from card 3 therefore covers everything after it too.
    const qsizetype end = html.indexOf(QStringLiteral("<div class=\"kpi "), at + 1);
    return html.mid(at, end < 0 ? -1 : end - at);
}

// The search text stops before the closing quote because the class attribute goes on with a tone,
// as in "verdict bad". The cut ends where the box's list closes.
QString verdictOf(const QString& html)
{
    const qsizetype at = html.indexOf(QStringLiteral("<div class=\"verdict"));
    return html.mid(at, html.indexOf(QStringLiteral("</ul></div>"), at) - at);
}

// The context is local and only points at the caller's model, so a test can alter the model and
// call this again for a fresh page. The language is fixed to English, which is why callers compare
// with en().
QString comparisonBody(const ScanReportModel& model)
{
    ReportPageContext ctx;
    ctx.model = &model;
    ctx.lang = Lang::En;
    return comparisonReportBody(ctx);
}

QString assessmentBody(const ScanReportModel& model)
{
    ReportPageContext ctx;
    ctx.model = &model;
    ctx.lang = Lang::En;
    return assessmentReportBody(ctx);
}

} // namespace

// Separates what depends on the change between two scans (wording, card class) from what depends
// on the current value alone (the class of the verdict box).
TEST(ReportBodiesTest, ComparisonToneAndWording)
{
    // previous and current are CVAI values in percent; cvaiCard is the tone class of the first
    // card and boxColour the left border of the verdict box.
    struct Case {
        const char* name;
        double previous, current;
        bool sameDay, shared;
        const char* wordingKey;
        const char* cvaiCard;
        const char* boxColour;
    };
    // A rise from 4.0 to 5.5 stays within one class, so it reads as a measurement change. 6.1 to
    // 6.4 crosses 6.25 but moves by only 0.3, so it counts as stable at a class boundary. The last
    // two rows repeat the improving 7.0 to 5.0 and show that a shared date or the lack of a common
    // level takes the direction away.
    const Case cases[] = {
        {"moderate to mild", 7.0, 5.0, false, true, "cri_improving", "neg", "#16a34a"},
        {"same class, 1.5 points", 4.0, 5.5, false, true, "clr_measurement_change", "unc", "#475569"},
        {"0.3 across 6.25", 6.1, 6.4, false, true, "crp_stable_class_boundary", "neu", "#475569"},
        {"moderate to severe", 7.0, 9.5, false, true, "cri_worsening", "pos", "#dc2626"},
        // Same day: the box keeps the colour of the current class (mild).
        {"same day", 7.0, 5.0, true, true, "crp_measurement_uncertainty_same_day", "unc", "#d97706"},
        {"no shared level", 7.0, 5.0, false, false, "crp_different_slice_planes_direction_uncertain", "unc",
            "#475569"},
    };
    for (const Case& c : cases) {
        ScanReportModel model = abModel(c.previous, c.current);
        // The dates and the interval are separate fields of the model, so both are set to describe
        // the same day.
        if (c.sameDay) {
            model.current.scanDate = model.previous.scanDate;
            model.intervalDays = 0;
        }
        model.summaryLevelShared = c.shared;
        const QString html = comparisonBody(model);
        const QString verdict = verdictOf(html);
        EXPECT_TRUE(verdict.contains(en(c.wordingKey))) << c.name;
        EXPECT_TRUE(verdict.contains(QStringLiteral("border-left-color:%1").arg(QLatin1String(c.boxColour))))
            << c.name << ": " << verdict.left(200).toStdString();
        // The box keeps the severity class of the current CVAI band.
        const int tone = classifyCvai(Lang::En, c.current).tone;
        EXPECT_TRUE(verdict.startsWith(QStringLiteral("<div class=\"verdict %1\"")
                                           .arg(tone >= 2      ? "bad"
                                                   : tone == 1 ? "warn"
                                                               : "ok")))
            << c.name;
        // value(0) gives an empty string when there are no cards, so a missing card fails the
        // comparison instead of reading past the list.
        EXPECT_EQ(kpiClasses(html).value(0), QLatin1String(c.cvaiCard)) << c.name;
        EXPECT_EQ(kpiClasses(html).value(3), QStringLiteral("neu")) << c.name; // circumference card
        // Comparing with !c.shared checks both directions: the note must appear without a common
        // level and must be absent with one.
        EXPECT_EQ(verdict.contains(en("csr_no_common_slice_plane_values_from")), !c.shared) << c.name;
    }
}

TEST(ReportBodiesTest, ComparisonUnderScaleWarningAndWithoutRows)
{
    ScanReportModel model = abModel(7.0, 5.0);
    // The diagonal difference falls from 9 to 4 and the circumference below rises from 42 to 44
    // cm. Both are clear changes, so their neutral cards can only result from the scale warning.
    model.previous.slices[0].cva = 9.0;
    model.current.slices[0].cva = 4.0;
    model.plausibility.suppressStable = true;
    model.previous.hasMaxCircumference = model.current.hasMaxCircumference = true;
    model.previous.maxCircumferenceCm = 42.0;
    model.current.maxCircumferenceCm = 44.0;
    QString html = comparisonBody(model);
    // Lengths are not comparable; CVAI and CI, being ratios, are unaffected.
    EXPECT_EQ(kpiClasses(html), (QStringList {"neg", "neu", "neu", "neu"}));
    EXPECT_TRUE(kpiCard(html, 2).contains(en("crp_not_comparable_scale_date_mismatch")));
    const QString circumference = kpiCard(html, 3);
    EXPECT_TRUE(circumference.contains(QStringLiteral("kpi-d neu")));
    EXPECT_TRUE(circumference.contains(en("crp_not_comparable_scale_date_mismatch")));
    // A rise of 2 cm would otherwise invite a remark on growth, which makes no sense when the
    // scales differ.
    EXPECT_FALSE(circumference.contains(QStringLiteral("OFC growth"), Qt::CaseInsensitive));

    // Neither summary row: dashes and the no-data wording, no mirror figure.
    model = abModel(7.0, 5.0);
    // Level 0 stands for "no summary row". The slices themselves stay in the model, so this also
    // shows that the cards do not fall back to another row.
    model.previousSummaryLevel = model.currentSummaryLevel = 0;
    html = comparisonBody(model);
    EXPECT_TRUE(
        verdictOf(html).contains(QStringLiteral("CVAI \u2014 \u2192 \u2014 \u00b7 ") + en("crp_no_data")));
    EXPECT_FALSE(html.contains(en("csr_symmetry_mirror_current")));
    EXPECT_EQ(kpiClasses(html), (QStringList {"neu", "neu", "neu", "neu"}));
}

// A change of 0.1 cm counts as stable, while 0.3 cm is reported as growth or decrease.
TEST(ReportBodiesTest, ComparisonCircumferenceCard)
{
    struct Case {
        double previousCm, currentCm;
        const char* cls;
        const char* wordingKey;
        const char* delta;
    };
    // The class names a tone, not the sign of the number: the rise of 0.3 is "neg" and the fall is
    // "pos", since a shrinking circumference is the doubtful result.
    for (const Case& c : {Case {44.0, 44.1, "neu", "cri_stable", "+0.1"},
             Case {44.0, 44.3, "neg", "cri_increase_growth", "+0.3"},
             Case {44.3, 44.0, "pos", "cri_decrease_may_be_scan_crop_difference", "-0.3"}}) {
        // Equal CVAI values on both sides leave the circumference as the only thing that changes.
        ScanReportModel model = abModel(5.0, 5.0);
        model.previous.hasMaxCircumference = model.current.hasMaxCircumference = true;
        model.previous.maxCircumferenceCm = c.previousCm;
        model.current.maxCircumferenceCm = c.currentCm;
        const QString card = kpiCard(comparisonBody(model), 3);
        EXPECT_TRUE(card.contains(QStringLiteral("<div class=\"kpi-d %1\">\u0394 %2 cm \u00b7 %3</div>")
                                      .arg(QLatin1String(c.cls), QLatin1String(c.delta), en(c.wordingKey))))
            << c.delta << card.toStdString();
    }
}

// The first render has nothing to warn about and gives the ok box; the second adds a side for one
// scan and removes a date.
TEST(ReportBodiesTest, ComparisonDiagonalMeaningAndComparability)
{
    ScanReportModel model = abModel(7.0, 5.0);
    QString html = comparisonBody(model);
    EXPECT_TRUE(kpiCard(html, 2).contains(internal::cvaReadingText(Lang::En, &model.current.slices[0])));
    EXPECT_TRUE(html.contains(QStringLiteral("card okbox")));

    // Only the current scan gets a side, so the flattened-side text must name that scan and leave
    // the previous one out.
    model.currentSides.axisSide = 1;
    model.current.scanDate = QDate(); // dates unknown: a comparison note
    // -1 marks an unknown interval, as opposed to 0 for two scans on one day.
    model.intervalDays = -1;
    html = comparisonBody(model);
    const QString meaning = kpiCard(html, 2);
    EXPECT_TRUE(meaning.contains(en("csr_flattened_side_2") + en("csr_current_2") + QStringLiteral(": ")));
    EXPECT_FALSE(meaning.contains(en("csr_previous_2") + QStringLiteral(": ")));
    EXPECT_TRUE(html.contains(QStringLiteral("card warnbox")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<span>") + en("csr_interval_unknown") + QStringLiteral("</span>")));
}

TEST(ReportBodiesTest, AssessmentVerdictCardsAndReadings)
{
    // row takes the level, the CVAI and the cephalic index, optionally followed by the diagonal
    // difference and the circumference.
    ScanReportModel model = singleModel(row(40, 7.2, 80.0));
    QString html = assessmentBody(model);
    const MetricClass cls = classifyCvai(Lang::En, 7.2);
    const QString verdict = verdictOf(html);
    // The angle brackets at both ends pin the complete text of the element, so nothing may be
    // added around the class and its CHOA level.
    EXPECT_TRUE(verdict.contains(QStringLiteral(">%1 \u00b7 CHOA 3<").arg(cls.text)));
    EXPECT_TRUE(verdict.contains(
        en("csr_head_shape_1_summary_slice_2")
            .arg(classifyCephalicIndex(Lang::En, 80.0).text, sliceLevelLabel(40, Lang::En, 120.0))));
    // The check above builds its expectation with sliceLevelLabel itself, so it would pass even if
    // the label lost its level name. This line rules that out.
    EXPECT_TRUE(sliceLevelLabel(40, Lang::En, 120.0).startsWith(reportText(Lang::En, "cri_slicelevel_1")));
    EXPECT_EQ(kpiClasses(html).value(0), cls.tone >= 2 ? QStringLiteral("bad") : QStringLiteral("warn"));
    // The notes lose exactly their last entry (the pointer to the guide).
    const QStringList notes = assessmentNotes(true, 40, sliceLevelName(40, Lang::En, 120.0), Lang::En, 80.0,
        7.2, model.current.slices[0].cva, 440.0);
    // The expected count comes from assessmentNotes, so it keeps pace when the rules for the notes
    // change.
    EXPECT_EQ(verdict.count(QStringLiteral("<li>")), notes.size() - 1);

    struct Reading {
        double cvai, ci, cva;
        const char* cvaiKey;
        const char* ciKey;
        const char* cvaKey;
    };
    // The reading with a cephalic index of 0 has to stay last, because the checks after the loop
    // use the html it leaves behind.
    for (const Reading& r : {Reading {3.5, 85.0, 3.0, "cri_mild_asymmetry_followed_with_repositioning_and",
                                 "cri_mild_short_wide_ratio_tendency_common",
                                 "cri_moderate_diagonal_difference_assess_together_with"},
             Reading {8.75, 0.0, 6.0, "cri_severe_asymmetry_band_clinical_assessment_is",
                 "cri_no_cephalic_index_data", "cri_marked_diagonal_difference_the_asymmetry_may"}}) {
        html = assessmentBody(singleModel(row(40, r.cvai, r.ci, r.cva)));
        EXPECT_TRUE(kpiCard(html, 0).contains(en(r.cvaiKey))) << r.cvai;
        EXPECT_TRUE(kpiCard(html, 1).contains(en(r.ciKey))) << r.ci;
        EXPECT_TRUE(kpiCard(html, 2).contains(en(r.cvaKey))) << r.cva;
    }
    // A cephalic index of 0 (a row without its AP or ML) reads "no data" and
    // prints the dash, not a CI of 0.0 %.
    EXPECT_TRUE(kpiCard(html, 1).contains(QStringLiteral("<b>\u2014</b>")));
    EXPECT_FALSE(kpiCard(html, 1).contains(QStringLiteral("0.0%")));
}

// The steps build on one model: first only a circumference from the scan, then a tape value and
// rows with quadrants, and finally no summary row.
TEST(ReportBodiesTest, AssessmentCircumferenceViewsAndLastRow)
{
    ScanReportModel model = singleModel(row(40, 4.0));
    model.current.hasMaxCircumference = true;
    model.current.maxCircumferenceCm = 43.2;
    model.current.presetImages.insert(QStringLiteral("front"), picture());
    QString html = assessmentBody(model);
    // Without a tape measurement the card shows the scan's 43.2 and explains that the WHO
    // comparison needs a tape value.
    EXPECT_TRUE(kpiCard(html, 3).contains(en("csr_who_needs_tape_ofc")));
    EXPECT_TRUE(kpiCard(html, 3).contains(QStringLiteral("<b>43.2</b>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<div class=\"fig-t\">%1</div>").arg(viewLabel("front", Lang::En))));
    // No row has quadrant volumes: the additional measurements, here only the head height.
    EXPECT_FALSE(html.contains(QStringLiteral("qcard")));
    EXPECT_TRUE(html.contains(en("csr_additional_measurements")));
    EXPECT_TRUE(html.contains(en("csr_head_height_ear_plane_vertex")));
    // Measurements without data are left out completely rather than listed with a dash.
    EXPECT_FALSE(html.contains(en("csr_ear_shift_tpd_estimated")));
    EXPECT_FALSE(html.contains(en("csr_head_volume_cropped_surface")));

    // The tape value takes over as the main figure, and the scan's 43.2 moves to a reference line
    // in the same card.
    model.current.hasTapeOfc = true;
    model.current.tapeOfcCm = 42.0;
    model.sex = 1;
    // The second argument of withQuadrants is the level where the slab begins. Level 60 is wider
    // than level 70 (450 against 430), so it is chosen for its width and not for its height or its
    // place in the list.
    model.current.slices.append(withQuadrants(row(60, 3.0, 80.0, NAN, 450.0), 40));
    model.current.slices.append(withQuadrants(row(70, 3.0, 80.0, NAN, 430.0), 60));
    html = assessmentBody(model);
    const QString ofc = kpiCard(html, 3);
    EXPECT_TRUE(ofc.contains(QStringLiteral("<b>42.0</b>")));
    EXPECT_TRUE(ofc.contains(QStringLiteral("WHO")));
    EXPECT_TRUE(ofc.contains(en("csr_tape_ofc_scan_ref").arg(QStringLiteral("43.2"))));
    // The summary row has no quadrants: the widest row with them (level 60) is
    // used, and the card names the slab its volumes are of (40 to 60 mm).
    EXPECT_TRUE(html.contains(QStringLiteral("card qcard")));
    EXPECT_TRUE(html.contains(
        en("csr_slab_1_2_mm_3")
            .arg(QStringLiteral("40"), QStringLiteral("60"), sliceLevelName(60, Lang::En, 120.0))));
    // Wording that starts at the ear plane would claim the volumes cover 0 to 60 mm, although the
    // slab begins at 40.
    EXPECT_FALSE(html.contains(
        en("csr_slab_ear_plane_1_mm_2").arg(QStringLiteral("60"), sliceLevelName(60, Lang::En, 120.0))));
    // Level 70 was appended last, so size() - 2 is the level 60 row.
    model.current.slices[model.current.slices.size() - 2].slabFromLevel
        = 0; // the lowest slab starts at the ear plane
    EXPECT_TRUE(assessmentBody(model).contains(
        en("csr_slab_ear_plane_1_mm_2").arg(QStringLiteral("60"), sliceLevelName(60, Lang::En, 120.0))));
    model.current.slices[model.current.slices.size() - 2].slabFromLevel = 40;

    // Without a summary row: the no-slice verdict and no slice figures.
    model.currentSummaryLevel = 0;
    html = assessmentBody(model);
    EXPECT_TRUE(verdictOf(html).contains(en("csr_no_slice_data_for_assessment")));
    EXPECT_FALSE(html.contains(en("csr_summary_slice")));
    // The circumference card is neutral as well, although its tape value is still set.
    EXPECT_EQ(kpiClasses(html), (QStringList {"neu", "neu", "neu", "neu"}));
}

TEST(ReportBodiesTest, LevelPageTablesAndWholeHeadRows)
{
    ScanReportModel model = abModel(6.0, 5.0);
    // Level 40 exists only in the current scan, so its row has nothing to compare with: the
    // previous value and the difference both print the dash.
    model.current.slices = {row(20, 4.0), row(30, 4.5), row(40, 5.0)};
    model.previous.slices = {row(20, 5.0), row(30, 5.5)};
    model.levels = {20, 30, 40};
    model.previousSummaryLevel = 30;
    model.summaryLevelShared = false;
    model.previous.volumes.valid = model.current.volumes.valid = true;
    // The whole-head rows print signed differences: 1621 - 1500 gives +121, and 0.98 - 1.02 gives
    // -0.04.
    model.previous.volumes.totalVolumeCm3 = 1500.0;
    model.current.volumes.totalVolumeCm3 = 1621.0;
    model.previous.volumes.frontBackVolumeRatio = 1.02;
    model.current.volumes.frontBackVolumeRatio = 0.98;
    QString html = levelByLevelBody(model, Lang::En);
    const qsizetype row40 = html.indexOf(QStringLiteral("<tr class=\"hl\">"));
    // Stops the test here if no row is highlighted, because the text cut out below would then be
    // meaningless.
    ASSERT_GE(row40, 0);
    const QString summaryRow = html.mid(row40, html.indexOf(QStringLiteral("</tr>"), row40) - row40);
    EXPECT_TRUE(summaryRow.contains(QStringLiteral("<td class=\"pv\">\u2014</td>")));
    EXPECT_TRUE(summaryRow.contains(QStringLiteral("<td class=\"dl neu\">\u2014</td>")));
    // Levels 20 and 30 stay plain. Level 30 is the previous scan's summary level, but only the
    // current one is highlighted.
    EXPECT_EQ(html.count(QStringLiteral("<tr class=\"\">")), 2);
    EXPECT_TRUE(html.contains(
        QStringLiteral("<td class=\"pv\">1500 cm\u00b3</td><td>1621 cm\u00b3</td><td>+121</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"pv\">1.02</td><td>0.98</td><td>-0.04</td>")));

    // Single model: a level without a row has no table row; only a head height gives one extra row.
    model = singleModel(row(40, 2.0));
    model.levels = {30, 40};
    // Negative values mean "not measured" and must print as dashes with a grey dot, not as -1.0.
    model.current.slices[0].cva = -1.0;
    model.current.slices[0].cvai = -1.0;
    html = levelByLevelBody(model, Lang::En);
    EXPECT_EQ(html.count(QStringLiteral("<tr class=")), 1);
    EXPECT_TRUE(
        html.contains(QStringLiteral("<td>\u2014</td><td><span class=\"dot\" style=\"background:#94a3b8\">"
                                     "</span>\u2014</td>")));
    EXPECT_EQ(html.count(QStringLiteral("<td class=\"note\">")), 1);
    EXPECT_TRUE(html.contains(en("csr_ear_plane_vertex")));
}

// The CVAI and CI cards of the assessment and comparison reports, and the
// quadrant shares, carry the percent sign where the report language writes
// it: before the number in Turkish, after it in English and Italian.
TEST(ReportBodiesTest, PercentagesCarryTheSignWhereTheReportLanguageWritesIt)
{
    // pair is the previous and current CVAI of the comparison card; share is one quadrant's part
    // of the volume, printed without decimals and so independent of the separator.
    struct Case {
        Lang lang;
        const char* separator;
        const char* cvai;
        const char* ci;
        const char* pair;
        const char* share;
    };
    for (const Case& c : {Case {Lang::Tr, ",", "%7,2", "%80,0", "%7,0<i>\u2192</i>%5,0", "<em>%26</em>"},
             Case {Lang::En, ".", "7.2%", "80.0%", "7.0%<i>\u2192</i>5.0%", "<em>26%</em>"},
             Case {Lang::It, ",", "7,2%", "80,0%", "7,0%<i>\u2192</i>5,0%", "<em>26%</em>"}}) {
        // The report language alone does not set the separator here, so this scope has to stay
        // alive during both renders.
        const ortivex::measure::DecimalSeparatorScope separator(QString::fromLatin1(c.separator));
        const std::string where = langCode(c.lang).toStdString();
        // The unit span is expected to be empty because the sign is already part of the number.
        // Text such as "%7,2" looks like a place marker to arg(), so it must go in with a single
        // call and no further arg() after it.
        const auto value = [](const char* text) {
            return QStringLiteral("<div class=\"kpi-v\"><b>%1</b><span></span></div>")
                .arg(QString::fromUtf8(text));
        };
        const ScanReportModel single = singleModel(withQuadrants(row(40, 7.2, 80.0), 0));
        ReportPageContext ctx;
        ctx.model = &single;
        ctx.lang = c.lang;
        const QString assessment = assessmentReportBody(ctx);
        EXPECT_TRUE(kpiCard(assessment, 0).contains(value(c.cvai)))
            << where << kpiCard(assessment, 0).toStdString();
        EXPECT_TRUE(kpiCard(assessment, 1).contains(value(c.ci))) << where;
        EXPECT_TRUE(assessment.contains(QString::fromUtf8(c.share))) << where;

        const ScanReportModel ab = abModel(7.0, 5.0);
        // The context is reused and keeps its language; only the model it points to changes.
        ctx.model = &ab;
        const QString comparison = comparisonReportBody(ctx);
        EXPECT_TRUE(kpiCard(comparison, 0).contains(value(c.pair)))
            << where << kpiCard(comparison, 0).toStdString();
    }
}
