/*
 * Pins the limits and printed wording of the functions that turn head measures, sex, dates and
 * treatment data into report text. Cases sit on or just beside a limit, so a shift of a threshold
 * or a change of rounding shows up at once. Expected texts are mostly looked up with reportText by
 * key, which ties the result to a key and not to its wording; a few literal strings check the
 * wording itself. Missing or impossible input has its own expected result in each group: a no-data
 * class, -1 for sex, an empty text for dates.
 */
#include "reports/longitudinal/CranialMetricClasses.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cranialreport;

namespace {

TEST(CranialMetricClassesTest, CvaiAndCephalicIndexClassBoundaries)
{
    struct Case {
        double value;
        int level;
        int tone;
        const char* key;
    };
    // A limit belongs to the class above it: 3.49 is still level 1, 3.5 is already level 2. Zero
    // is a real CVAI and counts as normal, so only a negative or non-finite value means no data.
    // The tone stops at 2 from level 3 on, while the level keeps rising.
    const Case cvai[] = {
        {-1, 0, 0, "cri_no_data"},
        {0, 1, 0, "cri_cvai_within_normal_range"},
        {3.49, 1, 0, "cri_cvai_within_normal_range"},
        {3.5, 2, 1, "cri_mild_asymmetry"},
        {6.25, 3, 2, "cri_moderate_asymmetry"},
        {8.75, 4, 2, "cri_severe_asymmetry"},
        {11, 5, 2, "cri_very_severe_asymmetry"},
        {std::nan(""), 0, 0, "cri_no_data"}, // never a class, colour or tone of its own
        {INFINITY, 0, 0, "cri_no_data"},
    };
    for (const Case& c : cvai) {
        const MetricClass m = classifyCvai(Lang::En, c.value);
        EXPECT_EQ(m.level, c.level) << c.value;
        EXPECT_EQ(m.tone, c.tone) << c.value;
        EXPECT_EQ(m.text, reportText(Lang::En, c.key)) << c.value;
    }
    // The loop would still pass if the wording behind a key changed; these literals would not.
    EXPECT_EQ(classifyCvai(Lang::En, 4.0).text, "Mild asymmetry");
    EXPECT_EQ(classifyCvai(Lang::En, 12).colour, QColor("#b91c1c"));

    // Zero means no data here, unlike for CVAI. The tone does not follow the level: the normal
    // class is level 2 with tone 0, and both ends, levels 1 and 4, have tone 2.
    const Case ci[] = {
        {0, 0, 0, "cri_no_data"},
        {74.9, 1, 2, "cri_scaphocephaly_tendency_long_narrow"},
        {75, 2, 0, "cri_within_normal_range"},
        {85, 3, 1, "cri_mild_brachycephaly_tendency"},
        {90, 4, 2, "cri_marked_brachycephaly_short_wide"},
        {std::nan(""), 0, 0, "cri_no_data"},
        {INFINITY, 0, 0, "cri_no_data"},
    };
    for (const Case& c : ci) {
        const MetricClass m = classifyCephalicIndex(Lang::It, c.value);
        EXPECT_EQ(m.level, c.level) << c.value;
        EXPECT_EQ(m.tone, c.tone) << c.value;
        EXPECT_EQ(m.text, reportText(Lang::It, c.key)) << c.value;
    }
}

TEST(CranialMetricClassesTest, SexFromFreeText)
{
    struct Case {
        const char* text;
        int sex;
    };
    // Case and outer spaces do not matter, and a phrase such as "kız çocuğu" is accepted as well
    // as one word or letter. "Female" contains "male", so a plain search for the male word would
    // misread it. Unknown and blank text give -1, never a default sex.
    const Case cases[] = {
        {"  Female ", 0},
        {"MALE", 1},
        {"K", 0},
        {"m", 1},
        {"kız çocuğu", 0},
        {"Erkek", 1},
        {"femmina", 0},
        {"maschio", 1},
        {"x", -1},
        {"", -1},
        {"  ", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSex(QString::fromUtf8(c.text)), c.sex) << c.text;
}

TEST(CranialMetricClassesTest, IntervalsInDaysWeeksAndMonths)
{
    const QDate start(2025, 1, 10);
    const auto text
        = [&](int days, Lang language) { return intervalText(start, start.addDays(days), language); };
    // Days are rounded to the nearest week and the unit changes where that gives at least one: 3 /
    // 7 = 0.43 stays in days, 4 / 7 = 0.57 becomes 1 week.
    EXPECT_EQ(text(0, Lang::En), reportText(Lang::En, "cri_1_days").arg(0));
    EXPECT_EQ(text(3, Lang::En), reportText(Lang::En, "cri_1_days").arg(3));
    EXPECT_EQ(text(4, Lang::En), reportText(Lang::En, "clr_1_weeks").arg(1));
    EXPECT_EQ(text(115, Lang::En), reportText(Lang::En, "clr_1_weeks").arg(16));
    // 116 / 7 = 16.57 rounds to 17 weeks, and from here the months are added: 116 / 30.4375 =
    // 3.81, printed as 3.8. One day less gives 16 weeks and no months.
    EXPECT_EQ(text(116, Lang::En), "17 weeks (3.8 mo)");
    EXPECT_EQ(text(116, Lang::Tr), reportText(Lang::Tr, "cri_1_weeks_2_mo").arg(17).arg("3,8"));
    EXPECT_EQ(text(116, Lang::It), reportText(Lang::It, "cri_1_weeks_2_mo").arg(17).arg("3,8"));
    // A reversed pair or a null date yields an empty text, not a negative count.
    EXPECT_TRUE(intervalText(start, start.addDays(-1), Lang::En).isEmpty());
    EXPECT_TRUE(intervalText(QDate(), start, Lang::En).isEmpty());
}

TEST(CranialMetricClassesTest, AgesStepByCalendarMonthsAndSwitchToYears)
{
    const QDate born(2023, 1, 31);
    // Months are stepped one at a time from the date last reached: 31 January, 28 February, 28
    // March, 28 April, then 2 days. Adding three months to the birth date in one go would land on
    // 30 April and give 0 days.
    EXPECT_EQ(ageText(born, QDate(2023, 4, 30), Lang::En),
        reportText(Lang::En, "cri_1_months_2_days").arg(3).arg(2));
    EXPECT_EQ(ageText(born, QDate(2023, 2, 15), Lang::En), reportText(Lang::En, "cri_1_days").arg(15));
    // Two calendar years: 731 days (with a 29 February) read in years, 730 days do not.
    EXPECT_EQ(
        ageText(QDate(2019, 3, 1), QDate(2021, 3, 1), Lang::En), reportText(Lang::En, "cri_1_years").arg(2));
    EXPECT_EQ(ageText(QDate(2021, 3, 1), QDate(2023, 3, 1), Lang::En),
        reportText(Lang::En, "cri_1_months_2_days").arg(24).arg(0));
    // Only completed months count: the eighth would be complete on 20 January, one day later. With
    // no full year, as in the next check, the years part is dropped.
    EXPECT_EQ(ageYearsMonthsText(QDate(2020, 5, 20), QDate(2023, 1, 19), Lang::En),
        reportText(Lang::En, "cri_1_years_2_months").arg(2).arg(7));
    EXPECT_EQ(ageYearsMonthsText(QDate(2020, 5, 20), QDate(2021, 1, 19), Lang::En),
        reportText(Lang::En, "cri_1_months").arg(7));
    EXPECT_TRUE(ageText(born, QDate(2022, 12, 1), Lang::En).isEmpty());
    EXPECT_TRUE(ageText(QDate(), QDate(2022, 12, 1), Lang::En).isEmpty());
}

TEST(CranialMetricClassesTest, TreatmentAndHelmetWindowTexts)
{
    EXPECT_EQ(treatmentContextText({}, Lang::En), reportText(Lang::En, "crp_no_treatment_context_entered"));
    TreatmentContext hours;
    hours.helmetDailyHours = 23;
    EXPECT_EQ(treatmentContextText(hours, Lang::En), "23.0 h/day");
    EXPECT_EQ(treatmentContextText(hours, Lang::It), reportText(Lang::It, "crp_1_h_day").arg("23,0"));

    TreatmentContext full;
    full.treatmentLabel = "  Helmet <A> ";
    full.helmetStartDate = QDate(2025, 3, 7);
    full.helmetDailyHours = 22.5;
    // The label is trimmed but keeps its < and >, so this is plain text and not markup; the
    // narrative sections escape it when they print it.
    EXPECT_EQ(treatmentContextText(full, Lang::Tr),
        QString::fromUtf8("Helmet <A> · ") + reportText(Lang::Tr, "crp_helmet_start_1").arg("07.03.2025")
            + QString::fromUtf8(" · ") + reportText(Lang::Tr, "crp_1_h_day").arg("22,5"));

    const QString window = helmetWindowText(Lang::En);
    EXPECT_TRUE(window.contains(QString::fromUtf8("4–12 months"))) << window.toStdString();
    // A percent sign left over would mean that a placeholder was not filled.
    EXPECT_FALSE(window.contains('%'));
}

} // namespace
