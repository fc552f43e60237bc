/*
 * Builds scoliosis clinical reports from small hand-made records and checks their HTML, then
 * prints one full case to PDF and checks its pages. Most tests take the default record marked as
 * analysed, change a few values, render it, cut out a section or cell by string search and compare
 * that with catalogue texts or literals. The section helpers depend on the order of the document,
 * since they end a section at a marker that comes later; moving a section or renaming a class
 * changes what they return. A record is held by shared pointer, so a test can change it and render
 * it again. The display unit lives in the application settings, so the test that changes it has to
 * put it back. The PDF test runs poppler's command line tools and is skipped when they are not
 * installed.
 */
#include "reports/scoliosis/ScoliosisClinicalReport.h"

#include "ReportPrintTestSupport.h"
#include "reports/common/ReportBranding.h"
#include "reports/common/ReportText.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "scene/MeasurementUnits.h"
#include "tools/scoliosis/geometry/VertebraLabel.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {
namespace document_test {

using namespace scoliosis;
using cranialreport::Lang;

// Takes expected wording from the same catalogue the report uses, so a reworded text does not
// break a test. Where a test spells a text out instead, it pins the wording itself or the numbers
// filled into it.
QString en(const char* key)
{
    return cranialreport::reportText(Lang::En, key);
}

/// Millimetres or inches for one test; millimetres again after it.
class DisplayUnit {
public:
    explicit DisplayUnit(const char* unit)
    {
        // The unit goes through the application settings, not through the record, so it holds for
        // whatever is rendered while this object lives.
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QLatin1String(unit));
    }
    // Writes the fixed value mm rather than the one found at construction, so nested objects would
    // not restore an outer unit.
    ~DisplayUnit() { QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm")); }
};

// Starting point of most tests. Both flags have to be set: with analysisReady false, for instance,
// the classification section prints a dash for Lenke and Rigo whatever types the record holds.
std::shared_ptr<ScoliosisReportData> analysedRecord()
{
    auto data = std::make_shared<ScoliosisReportData>(defaultReportData());
    data->ready = true;
    data->analysisReady = true;
    return data;
}

/// Age, Risser, Cobb and prior treatment met; menarche not known.
void meetSrsCriteriaButMenarche(TreatmentIndication& t)
{
    t.ageCriterion = kCriterionMet;
    t.risserCriterion = kCriterionMet;
    t.cobbCriterion = kCriterionMet;
    t.treatmentCriterion = kCriterionMet;
    // Left unknown on purpose: the overall verdict still counts as met with this one criterion
    // unknown, which the classification test checks.
    t.menarcheCriterion = kCriterionUnknown;
}

// Renders with blank demographics and in English unless told otherwise. Each call builds the HTML
// anew, so changes made to the record between two calls show up in the second.
QString render(const std::shared_ptr<ScoliosisReportData>& data,
    const CranialPatientDemographics& patient = {}, Lang lang = Lang::En)
{
    return buildClinicalReportHtml({data, patient, lang});
}

/// The text from `from` up to (not including) `to`, both searched in order; empty when either is missing.
QString between(const QString& html, const QString& from, const QString& to)
{
    const qsizetype start = html.indexOf(from);
    // The search for the end starts behind the opening marker, so a marker that itself contains
    // the end text still works. The result keeps the opening marker: in "abcXd", from "b" to "X"
    // gives "bc".
    const qsizetype end = start < 0 ? -1 : html.indexOf(to, start + from.size());
    return start < 0 || end < 0 ? QString() : html.mid(start, end - start);
}

// Runs from one box title to the next. Callers see an empty string if either title is missing, so
// a positive contains check then fails, while a negative one would pass unnoticed.
QString patientBox(const QString& html)
{
    return between(html, en("sco_box_patient_info"), en("sco_box_overall_result"));
}

QString resultBox(const QString& html)
{
    // The marker is the attribute as written in the markup, so a plain style rule for the same
    // class name in the document head does not match.
    return between(html, QStringLiteral("class=\"rs-panel\""), QStringLiteral("class=\"mcard-row\""));
}

QString cards(const QString& html)
{
    return between(html, QStringLiteral("class=\"mcard-row\""), QStringLiteral("class=\"sbar\""));
}

// Both ends are English catalogue titles, so this helper, like the patient box and classification
// ones, works on English reports only.
QString threePlaneTable(const QString& html)
{
    return between(html, en("sco_sec_3plane"), en("sco_sec_classification"));
}

QString classification(const QString& html)
{
    return between(html, en("sco_sec_classification"), QStringLiteral("class=\"views-page\""));
}

QString viewsPage(const QString& html)
{
    const QString start = QStringLiteral("<div class=\"views-page\">");
    const QString page = between(html, start, QStringLiteral("<div class=\"page\">"));
    // The views page may be followed by another page or be the last one. If no further page
    // starts, the section runs to the end of the body instead.
    return page.isEmpty() ? between(html, start, QStringLiteral("</body>")) : page;
}

/// The table row whose name cell holds `label`.
QString tableRow(const QString& table, const QString& label)
{
    // The label is matched as the beginning of the name cell, so the cell may go on after it. Two
    // rows whose names begin alike would both fit, and the first one wins.
    return between(table, QStringLiteral("<td class=\"metric-name\">") + label, QStringLiteral("</tr>"));
}

/// The value of a patient field, "<missing>" when the field is not there.
QString fieldValue(const QString& html, const char* labelKey)
{
    const QString box = patientBox(html);
    // The pattern stops before the closing bracket of the value's opening tag, because some fields
    // carry a style attribute there. The scan name, for example, has a word-break style.
    const QString label
        = QStringLiteral("<div class=\"pf-lbl\">%1</div><div class=\"pf-val\"").arg(en(labelKey));
    const qsizetype at = box.indexOf(label);
    if (at < 0)
        return QStringLiteral("<missing>");
    // Skips the rest of the opening tag, attributes included. The value then runs to the next
    // closing div, so it comes back as escaped HTML, and the expected strings have to be escaped
    // as well.
    const qsizetype open = box.indexOf(QLatin1Char('>'), at + label.size());
    return box.mid(open + 1, box.indexOf(QStringLiteral("</div>"), open) - open - 1);
}

/// The value cell of a classification or prescription row.
QString keyValueCell(const QString& section, const char* labelKey)
{
    const QString from = QStringLiteral("<td class=\"metric-name\">%1</td><td>").arg(en(labelKey));
    const QString cell = between(section, from, QStringLiteral("</td></tr>"));
    // An empty value cell gives an empty string, not the missing mark, because the text found
    // still holds the opening marker that is stripped here.
    return cell.isEmpty() ? QStringLiteral("<missing>") : cell.mid(from.size());
}

// ---- frame ----------------------------------------------------------------------------------

TEST(ScoliosisReportDocument, WithoutDataTheDefaultRecordPrintsACompleteDocumentInSectionOrder)
{
    // A null record is valid input: the builder falls back to its default record and still prints
    // the full frame.
    const QString html = buildClinicalReportHtml({nullptr, {}, Lang::En});
    const QStringList order = {QStringLiteral("<html lang=\"en\"><head>"), QStringLiteral("<style>"),
        QStringLiteral("</style></head><body>"), QStringLiteral("<div class=\"hdr\">"),
        QStringLiteral("<div class=\"top-row\">"), en("sco_box_patient_info"), en("sco_box_overall_result"),
        QStringLiteral("<div class=\"mcard-row\">"), en("sco_sec_3plane"), en("sco_sec_classification"),
        en("sco_th_correction_prescription"), QStringLiteral("<div class=\"views-page\">"),
        QStringLiteral("<div class=\"charts-grid\">")};
    qsizetype at = 0;
    for (const QString& marker : order) {
        // Each search starts at the previous hit, so a marker that exists but comes too early is
        // not found again and gives -1. One comparison therefore catches both missing and
        // misplaced markers.
        const qsizetype found = html.indexOf(marker, at);
        ASSERT_GE(found, at) << marker.toStdString() << " missing or out of order";
        at = found;
    }
    EXPECT_TRUE(html.endsWith(QStringLiteral("</body></html>")));
    // The default record: no analysis, no pictures, no clinic.
    EXPECT_TRUE(resultBox(html).contains(QStringLiteral(" · ") + en("sco_not_classified")));
    EXPECT_TRUE(resultBox(html).contains(en("sco_spine_analysis_not_run")));
    EXPECT_TRUE(resultBox(html).contains(QStringLiteral("<b>—</b>"))) << "no suggestion";
    EXPECT_EQ(fieldValue(html, "sco_pf_full_name"), QStringLiteral("—"));
    // No evaluation date was given, so the report prints the current day.
    EXPECT_EQ(fieldValue(html, "sco_pf_evaluation_date"),
        QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_FALSE(html.contains(QStringLiteral("clinic-logo-stamp\"")));
    // One placeholder for each of the six view slots; the two empty chart blocks counted next are
    // separate from these.
    EXPECT_EQ(html.count(en("sco_view_unavailable")), 6);
    EXPECT_EQ(html.count(QStringLiteral("<div class=\"chart-empty\">")), 2);
    EXPECT_FALSE(html.contains(QStringLiteral("class=\"chart-card map-card\"")));
    // The default design's prescription: 10 mm / 6° thoracic, pelvis locked.
    EXPECT_TRUE(classification(html).contains(QStringLiteral("10.0 mm toward concavity / 6.0° derotation")));
    EXPECT_TRUE(classification(html).contains(QStringLiteral("0.0 mm · pelvis locked")));
}

TEST(ScoliosisReportDocument, ClinicStampShowsOnlyWhatTheRecordHas)
{
    QTemporaryDir dir;
    // The logo has to be a real, readable picture on disk, since the report embeds its content as
    // base64 PNG data instead of linking to the path.
    const QString logoPath = dir.filePath(QStringLiteral("clinic.png"));
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    ASSERT_TRUE(logo.save(logoPath));

    // Input name and logo path, then what is expected: whether a stamp appears at all, whether it
    // holds a picture, and the name as escaped in the HTML, empty for no name line.
    struct Case {
        QString name;
        QString logo;
        bool stamp;
        bool image;
        QString shownName;
    };
    // A name of spaces and a path without a file count as nothing, so together they give no stamp.
    // Either a real name or a readable logo is enough for one, and the name is trimmed before it
    // is escaped.
    const Case cases[] = {
        {QString(), QString(), false, false, QString()},
        {QStringLiteral("   "), dir.filePath(QStringLiteral("missing.png")), false, false, QString()},
        {QStringLiteral("  Clinic <A&B>  "), QString(), true, false,
            QStringLiteral("Clinic &lt;A&amp;B&gt;")},
        {QString(), logoPath, true, true, QString()},
    };
    for (const Case& c : cases) {
        CranialPatientDemographics patient;
        patient.clinicName = c.name;
        patient.clinicLogoPath = c.logo;
        // The stamp stands before the header, so the text between the two markers is empty exactly
        // when the stamp is missing or has moved behind the header.
        const QString stamp = between(render(analysedRecord(), patient),
            QStringLiteral("<div class=\"clinic-logo-stamp\">"), QStringLiteral("<div class=\"hdr\">"));
        SCOPED_TRACE(c.name.toStdString() + " " + c.logo.toStdString());
        EXPECT_EQ(!stamp.isEmpty(), c.stamp);
        EXPECT_EQ(stamp.contains(QStringLiteral("<img src=\"data:image/png;base64,")), c.image);
        EXPECT_EQ(stamp.contains(QStringLiteral("clinic-logo-name")), !c.shownName.isEmpty());
        if (!c.shownName.isEmpty())
            EXPECT_TRUE(stamp.contains(QStringLiteral(">") + c.shownName + QStringLiteral("</div>")));
    }
}

// ---- patient box --------------------------------------------------------------------------

TEST(ScoliosisReportDocument, PatientFieldsAreTrimmedEscapedAndDashedWhenBlank)
{
    auto data = analysedRecord();
    data->scanName = "torso <final>.ply";
    // The age is a value of its own in the clinical record and prints beside the birth date with
    // one decimal. It is not tied to the birth date being shown, as the anonymised case below
    // proves.
    data->clinical.age = 12.4;
    CranialPatientDemographics patient;
    patient.fullName = QStringLiteral("  Ayşe <b>Yılmaz</b> & co  ");
    // Blank by content rather than by length: spaces print the same dash as the null string used
    // for the notes.
    patient.doctorName = QStringLiteral("   ");
    patient.gender = QStringLiteral("Kadın");
    patient.diagnosis = QStringLiteral("AIS \"right\" thoracic");
    patient.notes = QString();
    patient.birthDate = QDate(2013, 5, 2);
    patient.evalDate = QDate(2025, 9, 30);

    const QString html = render(data, patient);
    EXPECT_EQ(
        fieldValue(html, "sco_pf_full_name"), QStringLiteral("Ayşe &lt;b&gt;Yılmaz&lt;/b&gt; &amp; co"));
    EXPECT_EQ(fieldValue(html, "sco_pf_doctor"), QStringLiteral("—"));
    EXPECT_EQ(fieldValue(html, "sco_pf_notes"), QStringLiteral("—"));
    EXPECT_EQ(fieldValue(html, "sco_pf_diagnosis_note"), QStringLiteral("AIS &quot;right&quot; thoracic"));
    EXPECT_EQ(fieldValue(html, "sco_pf_gender"), cranialreport::reportText(Lang::En, "csr_sex_female"))
        << "the dialog's word is printed in the report language";
    EXPECT_EQ(fieldValue(html, "sco_pf_evaluation_date"), QStringLiteral("30/09/2025"));
    EXPECT_EQ(fieldValue(html, "sco_pf_birth_date_age"), QStringLiteral("02/05/2013 (age 12.4)"));
    EXPECT_TRUE(patientBox(html).contains(
        QStringLiteral("style=\"word-break:break-all\">torso &lt;final&gt;.ply</div>")));

    // An anonymised record hides the birth date and the scan name, not the age.
    patient.anonymised = true;
    const QString anonymous = render(data, patient);
    EXPECT_EQ(fieldValue(anonymous, "sco_pf_birth_date_age"), QStringLiteral("— (age 12.4)"));
    EXPECT_TRUE(patientBox(anonymous).contains(QStringLiteral("style=\"word-break:break-all\">—</div>")));
    // Searches the whole document, not just the name field, so the surname may not slip through in
    // another place such as a header or title.
    EXPECT_FALSE(anonymous.contains(QStringLiteral("Yılmaz")));
}

TEST(ScoliosisReportDocument, SkeletalMaturityReadsRisserAndSanders)
{
    struct Case {
        int risser;
        int sanders;
        QString expected;
    };
    // A Risser of -1 means not known and prints a dash, while 0 is a real stage with its own text.
    // A value above the scale, here 7, prints as stage 5. Sanders 0 leaves its part out, and any
    // other value used here is appended after the dot, even behind a dash.
    const Case cases[] = {
        {-1, 0, QStringLiteral("—")},
        {-1, 3, QStringLiteral("— · Sanders 3")},
        {0, 0, en("sco_risser_0")},
        {7, 0, en("sco_risser_5")},
        {2, 5, en("sco_risser_2") + QStringLiteral(" · Sanders 5")},
    };
    for (const Case& c : cases) {
        auto data = analysedRecord();
        data->clinical.risser = c.risser;
        data->clinical.sanders = c.sanders;
        // The catalogue text is escaped once here because the report escapes it on output;
        // comparing the raw text would fail as soon as a stage description held a character such
        // as an ampersand.
        EXPECT_EQ(fieldValue(render(data), "sco_pf_skeletal_maturity"), cranialreport::htmlEscape(c.expected))
            << c.risser << " " << c.sanders;
    }
}

// ---- overall result -----------------------------------------------------------------------

TEST(ScoliosisReportDocument, TheLargestCurveGradesTheResultAndTheDecisiveAngleChoosesTheAdvice)
{
    struct Severity {
        double pt, mt, tl;
        const char* gradeKey;
    };
    // The grade follows the largest of the three angles, whichever region it belongs to. With 0,
    // 12 and 52 degrees the 52 of the thoracolumbar curve decides, although the main thoracic
    // curve alone would grade far lower.
    const Severity severities[] = {
        {41.0, 20.0, 20.0, "sco_grade_cobb_severe"}, // proximal thoracic above both
        {41.0, 41.0, 12.0, "sco_grade_cobb_severe"},
        {30.0, 12.0, 12.0, "sco_grade_cobb_moderate"},
        {0.0, 29.9, 30.0, "sco_grade_cobb_moderate"}, // thoracolumbar above main thoracic
        {0.0, 12.0, 52.0, "sco_grade_cobb_very_severe"},
        {9.0, 9.5, 9.5, "sco_grade_cobb_sub"},
    };
    for (const Severity& s : severities) {
        auto data = analysedRecord();
        data->curves.proximalThoracic.cobb = s.pt;
        data->curves.mainThoracic.cobb = s.mt;
        data->curves.thoracolumbar.cobb = s.tl;
        // Fixed for all rows so that the Lenke part of the headline stays the same and the grade
        // is what varies.
        data->curves.lenkeType = 3;
        EXPECT_TRUE(resultBox(render(data))
                        .contains(QStringLiteral(">") + cranialreport::htmlEscape(en(s.gradeKey))
                            + QStringLiteral(" · Lenke 3</div>")))
            << s.pt << " " << s.mt << " " << s.tl;
    }

    struct Advice {
        double cobb;
        bool growing;
        const char* key;
        bool withRisser;
    };
    // Values on both sides of the steps: 19.9 is still below the threshold and 20.0 is not, 24.9
    // and 25.0 fall into different bands, and 45.0 stays in the 25 to 45 band while 45.1 moves to
    // the surgical text. In the two middle bands the growth flag chooses between the growing and
    // mature wording.
    const Advice advice[] = {
        {19.9, true, "sco_advice_below_threshold", false},
        {20.0, true, "sco_advice_20_25_growing", true},
        {24.9, false, "sco_advice_20_25_mature", true},
        {25.0, true, "sco_advice_25_45_growing", true},
        {45.0, false, "sco_advice_25_45_mature", true},
        {45.1, true, "sco_advice_surgical", false},
    };
    for (const Advice& a : advice) {
        auto data = analysedRecord();
        // Set directly, without touching the curves: the advice reads this angle, while the
        // headline grade reads the curves' own angles.
        data->treatment.decisiveCobb = a.cobb;
        data->treatment.growthRemaining = a.growing;
        data->treatment.kind = kIndicationBracing;
        data->clinical.risser = 1;
        const QString cobb = QString::number(a.cobb, 'f', 1);
        // The two outer texts take the angle alone and the middle ones also the Risser stage.
        // Passing a second argument to a text without a second place marker would make Qt print a
        // warning, hence the flag.
        const QString expected = a.withRisser ? en(a.key).arg(cobb, en("sco_risser_1")) : en(a.key).arg(cobb);
        EXPECT_TRUE(
            resultBox(render(data))
                .contains(QStringLiteral("<b>%1</b><br/>%2</div>").arg(en("sco_ind_brace"), expected)))
            << a.cobb;
    }
}

TEST(ScoliosisReportDocument, ResultValuesRotationSentenceAndSourceLine)
{
    auto data = analysedRecord();
    data->curves.mainThoracic.cobb = 32.44;
    data->curves.thoracolumbar.cobb = 18.0;
    data->curves.kyphosis = 28.0;
    data->curves.atr = 7.0;
    data->curves.radiographMerged = true;
    data->aligned = true;
    data->pelvicObliquityDeg = 2.35;
    data->trunkTiltDeg = -1.2;
    const QString box = resultBox(render(data));
    // One unbroken string for all four values, so it fixes their order and that nothing stands
    // between them, besides the rounding of 32.44 to 32.4.
    EXPECT_TRUE(box.contains(
        QStringLiteral("<span class=\"rs-val\"><b>32.4°</b>%1</span>"
                       "<span class=\"rs-val\"><b>18.0°</b>TL/L Cobb</span>"
                       "<span class=\"rs-val\"><b>7.0°</b>%2</span>"
                       "<span class=\"rs-val\"><b>28.0°</b>%3</span>")
            .arg(en("sco_lbl_main_thoracic_cobb"), en("sco_rs_max_atr"), en("sco_rs_kyphosis_t5_t12"))));
    EXPECT_TRUE(
        box.contains(en("sco_advice_atr_marked").arg(QStringLiteral("7.0")) + QStringLiteral("</div>")));
    // The alignment part is appended to the source text when the scan was aligned, with both
    // angles at one decimal: 2.35 prints as 2.4. The sign is kept, as -1.2 shows.
    EXPECT_TRUE(box.contains(QStringLiteral("<div class=\"rs-src\">") + en("sco_source_radiograph")
        + en("sco_source_alignment_corrected").arg(QStringLiteral("2.4"), QStringLiteral("-1.2"))
        + QStringLiteral("</div>")));

    // Just under the 7 degree limit, so the rotation sentence has to vanish. With the other two
    // flags cleared, the source line falls back to the surface text and ends right after it.
    data->curves.atr = 6.9;
    data->curves.radiographMerged = false;
    data->aligned = false;
    const QString plain = resultBox(render(data));
    EXPECT_FALSE(plain.contains(QStringLiteral("(≥7°)")));
    EXPECT_TRUE(plain.contains(QStringLiteral("<div class=\"rs-src\">") + en("sco_source_surface_topography")
        + QStringLiteral("</div>")));
}

// ---- cards and three-plane table ----------------------------------------------------------

TEST(ScoliosisReportDocument, CardsAndTableRowsGradeAtTheirLimits)
{
    // One limit per row: a setter that changes a single value, the card it should colour and the
    // table row it should grade. The setters are lambdas without captures, which is what lets them
    // convert to a plain function pointer.
    struct Case {
        const char* what;
        void (*set)(CurveSummary&);
        const char* cardTitleKey; ///< nullptr: no card
        const char* cardClass;
        const char* rowLabelKey;
        const char* gradeKey;
    };
    // The rows pin which side of a limit a value belongs to. Cobb 25 and 40 and rotation 5 and 7
    // already take the higher grade, while kyphosis 10 and 40, lordosis 30 and 60 and a sagittal
    // offset of 40 still count as normal. Offsets are judged by size, so -20.01 is out of balance.
    // Grading uses the unrounded value: 9.99 stays below 10 although one decimal would show 10.0.
    const Case cases[] = {
        {"MT 9.99", [](CurveSummary& c) { c.mainThoracic.cobb = 9.99; }, "sco_lbl_main_thoracic_cobb", "ok",
            "sco_lbl_main_thoracic_cobb", "sco_grade_cobb_sub"},
        {"MT 25", [](CurveSummary& c) { c.mainThoracic.cobb = 25.0; }, "sco_lbl_main_thoracic_cobb", "warn",
            "sco_lbl_main_thoracic_cobb", "sco_grade_cobb_moderate"},
        {"TL 40", [](CurveSummary& c) { c.thoracolumbar.cobb = 40.0; }, "sco_lbl_tll_cobb", "bad",
            "sco_lbl_tll_cobb", "sco_grade_cobb_severe"},
        {"ATR 4.99", [](CurveSummary& c) { c.atr = 4.99; }, "sco_lbl_max_trunk_rotation", "ok",
            "sco_lbl_max_trunk_rotation", "sco_grade_atr_normal"},
        {"ATR 5", [](CurveSummary& c) { c.atr = 5.0; }, "sco_lbl_max_trunk_rotation", "warn",
            "sco_lbl_max_trunk_rotation", "sco_grade_atr_borderline"},
        {"ATR 7", [](CurveSummary& c) { c.atr = 7.0; }, "sco_lbl_max_trunk_rotation", "bad",
            "sco_lbl_max_trunk_rotation", "sco_grade_atr_significant"},
        {"balance 20.01", [](CurveSummary& c) { c.coronalOffset = -20.01; }, "sco_lbl_coronal_balance",
            "warn", "sco_lbl_coronal_balance", "sco_grade_bal_decompensated"},
        {"kyphosis 9.9", [](CurveSummary& c) { c.kyphosis = 9.9; }, nullptr, "", "sco_lbl_thoracic_kyphosis",
            "sco_grade_kyph_hypo"},
        {"kyphosis 10", [](CurveSummary& c) { c.kyphosis = 10.0; }, nullptr, "", "sco_lbl_thoracic_kyphosis",
            "sco_grade_kyph_normal"},
        {"kyphosis 40", [](CurveSummary& c) { c.kyphosis = 40.0; }, nullptr, "", "sco_lbl_thoracic_kyphosis",
            "sco_grade_kyph_normal"},
        {"kyphosis 40.1", [](CurveSummary& c) { c.kyphosis = 40.1; }, nullptr, "",
            "sco_lbl_thoracic_kyphosis", "sco_grade_kyph_hyper"},
        {"lordosis 30", [](CurveSummary& c) { c.lordosis = 30.0; }, nullptr, "", "sco_lbl_lumbar_lordosis",
            "sco_grade_lord_normal"},
        {"lordosis 60", [](CurveSummary& c) { c.lordosis = 60.0; }, nullptr, "", "sco_lbl_lumbar_lordosis",
            "sco_grade_lord_normal"},
        {"lordosis 29.9", [](CurveSummary& c) { c.lordosis = 29.9; }, nullptr, "", "sco_lbl_lumbar_lordosis",
            "sco_grade_lord_reduced"},
        {"SVA -40", [](CurveSummary& c) { c.sagittalOffset = -40.0; }, nullptr, "",
            "sco_lbl_sagittal_balance", "sco_grade_sva_normal"},
        {"SVA -40.1", [](CurveSummary& c) { c.sagittalOffset = -40.1; }, nullptr, "",
            "sco_lbl_sagittal_balance", "sco_grade_sva_imbalance"},
        {"hump 9.9", [](CurveSummary& c) { c.ribHump = 9.9; }, nullptr, "", "sco_lbl_rib_hump_diff",
            "sco_grade_hump_mild"},
        {"hump 10", [](CurveSummary& c) { c.ribHump = 10.0; }, nullptr, "", "sco_lbl_rib_hump_diff",
            "sco_grade_hump_moderate"},
        {"hump 20", [](CurveSummary& c) { c.ribHump = 20.0; }, nullptr, "", "sco_lbl_rib_hump_diff",
            "sco_grade_hump_marked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = analysedRecord();
        data->curves.kyphosis = 25.0; // normal unless a case says otherwise
        data->curves.lordosis = 45.0;
        // Runs after the normal kyphosis and lordosis are in place, so a case that sets one of
        // them overrides the default and not the reverse.
        c.set(data->curves);
        const QString html = render(data);
        // Kyphosis, lordosis, sagittal balance and rib hump are checked in the table alone, which
        // is why their title key is null.
        if (c.cardTitleKey)
            EXPECT_TRUE(cards(html).contains(
                QStringLiteral("<div class=\"mcard %1\"><div class=\"mcard-title\">%2</div>")
                    .arg(QLatin1String(c.cardClass), en(c.cardTitleKey))));
        const QString grade = en(c.gradeKey);
        const QString row = tableRow(threePlaneTable(html), en(c.rowLabelKey));
        ASSERT_FALSE(row.isEmpty());
        // The grade's text with its thresholds filled in, whatever they are.
        const QString stem = grade.left(
            grade.indexOf(QLatin1Char('%')) < 0 ? grade.size() : grade.indexOf(QLatin1Char('%')));
        // The grade has to begin right after the end of an opening tag, so a grade word that
        // appears in the middle of some other cell text does not count.
        EXPECT_TRUE(row.contains(QStringLiteral("\">") + stem)) << row.toStdString();
    }
}

TEST(ScoliosisReportDocument, ThresholdsFollowTheDisplayUnitWhileTheGradingStaysInMillimetres)
{
    auto data = analysedRecord();
    // Chosen around the millimetre limits: 19 is inside 20, 41 is outside 40 and 12 lies between
    // 10 and 20. The grades must therefore be the same in both passes, and the printed numbers
    // alone change.
    data->curves.coronalOffset = 19.0;
    data->curves.sagittalOffset = 41.0;
    data->curves.ribHump = 12.0;
    for (const char* unit : {"mm", "in"}) {
        SCOPED_TRACE(unit);
        // Lives for one pass of the loop, so the setting is back to millimetres before the next
        // unit is written.
        const DisplayUnit displayUnit(unit);
        const bool inches = QLatin1String(unit) == QLatin1String("in");
        const QString table = threePlaneTable(render(data));
        const QString u = QLatin1String(unit);
        // Picks the number for the current unit and appends the unit name. The inch texts are the
        // millimetre limits divided by 25.4 and rounded to two decimals: 20 gives 0.79, 40 gives
        // 1.57 and the measured 19 gives 0.75.
        const auto t = [&](const char* mm, const char* in) {
            return QLatin1String(inches ? in : mm) + QLatin1Char(' ') + u;
        };
        EXPECT_TRUE(table.contains(QStringLiteral("|Δ| ≤ ") + t("20", "0.79"))) << table.toStdString();
        EXPECT_TRUE(table.contains(QStringLiteral("|SVA| ≤ ") + t("40", "1.57")));
        EXPECT_TRUE(table.contains(QStringLiteral("Sagittal imbalance (>") + t("40", "1.57")));
        // A range names its unit once, at the end, so the helper above does not fit. The en dash
        // is also outside Latin-1, so the text has to be read as UTF-8.
        EXPECT_TRUE(table.contains(
            QStringLiteral("Moderate (") + QString::fromUtf8(inches ? "0.39–0.79 in" : "10–20 mm")))
            << table.toStdString();
        // Measured values carry one decimal in millimetres, 19.0, whereas the limits carry none,
        // 20. In inches both use two.
        EXPECT_TRUE(table.contains(
            QStringLiteral("<span class=\"clin-val\">") + t("19.0", "0.75") + QStringLiteral("</span>")));
    }
}

TEST(ScoliosisReportDocument, CurveWithoutValuePrintsADashButKeepsItsGrade)
{
    auto data = analysedRecord();
    data->curves.mainThoracic.cobb = 27.0;
    // The source decides whether the angle is printed; the number itself stays in the record. The
    // grade is still taken from that 27, which lies in the 25 to 40 band.
    data->curves.mainThoracic.source = kCurveNotFound;
    const QString row = tableRow(threePlaneTable(render(data)), en("sco_lbl_main_thoracic_cobb"));
    EXPECT_TRUE(row.contains(QStringLiteral("<span class=\"clin-val\">—</span>")));
    EXPECT_TRUE(row.contains(en("sco_grade_cobb_moderate")));
}

// ---- classification and prescription -----------------------------------------------------

TEST(ScoliosisReportDocument, ClassificationNamesLenkeRigoAndTheSrsCriteria)
{
    const auto cell = keyValueCell;
    auto data = analysedRecord();
    // Types and grades outside the known range must not be read past the end of a list: Lenke 7
    // prints as unknown and sagittal grade 7 as a dash.
    data->curves.lenkeType = 7;
    data->curves.lumbarShiftGrade = 1;
    data->curves.sagittalGrade = 7;
    data->curves.rigoType = 3;
    data->curves.proximalStructural = true;
    // An override entered in the clinical data adds the by-clinician note to the Rigo cell, and
    // the structural proximal curve adds the D suffix; the combined text is checked below.
    data->clinical.rigoOverride = 3;
    meetSrsCriteriaButMenarche(data->treatment);
    // Rendered before the two side cases below, which use records of their own, so the later
    // checks on this string still refer to the first record.
    QString section = classification(render(data));
    EXPECT_EQ(cell(section, "sco_kv_lenke_type"), QStringLiteral("Unknown Lenke"));
    {
        // Below 10 degrees there is no curve to type: neither Lenke nor Rigo.
        auto straight = analysedRecord();
        straight->curves.lenkeType = kLenkeNoCurve;
        straight->curves.rigoType = kRigoNoCurve;
        const QString none = classification(render(straight));
        EXPECT_EQ(cell(none, "sco_kv_lenke_type"), cranialreport::htmlEscape(en("sco_no_curve")));
        EXPECT_EQ(cell(none, "sco_kv_rigo_type"), cranialreport::htmlEscape(en("sco_no_curve")));
        // Checked on the whole document, because the Lenke type also appears in the result
        // headline and not just in this section.
        EXPECT_FALSE(render(straight).contains(QStringLiteral("Lenke 0")));
    }
    {
        // The type is named in the report's language.
        auto lenke3 = analysedRecord();
        lenke3->curves.lenkeType = 3;
        const QString italian = render(lenke3, {}, Lang::It);
        EXPECT_TRUE(italian.contains(QStringLiteral("Lenke 3 (doppia maggiore)")));
        EXPECT_FALSE(italian.contains(QStringLiteral("Double Major")));
    }
    EXPECT_EQ(cell(section, "sco_kv_lumbar_modifier"), cranialreport::htmlEscape(en("sco_lmod_b")));
    EXPECT_EQ(cell(section, "sco_kv_sagittal_modifier"), QStringLiteral("—"));
    EXPECT_EQ(cell(section, "sco_kv_rigo_type"),
        en("sco_rigo_b1") + en("sco_d_modifier_suffix") + QStringLiteral(" ") + en("sco_rigo_by_clinician"));
    // The colour code stands directly before the verdict, so colour and wording are checked as a
    // pair: one colour for met and another for not all met.
    EXPECT_TRUE(
        cell(section, "sco_crit_overall").contains(QStringLiteral("#16a34a\">") + en("sco_crit_met")));
    EXPECT_TRUE(cell(section, "sco_crit_menarche").contains(en("sco_crit_unknown")));

    // An unknown Cobb criterion does block the overall verdict, unlike an unknown menarche.
    // Menarche blocks it once it is known and not met, which the next change shows.
    data->treatment.cobbCriterion = kCriterionUnknown;
    EXPECT_TRUE(cell(classification(render(data)), "sco_crit_overall")
                    .contains(QStringLiteral("#d97706\">") + en("sco_crit_not_met_all")));
    data->treatment.cobbCriterion = kCriterionMet;
    data->treatment.menarcheCriterion = kCriterionNotMet;
    EXPECT_TRUE(cell(classification(render(data)), "sco_crit_overall").contains(en("sco_crit_not_met_all")));

    // Without the analysis Lenke and Rigo are not claimed; the modifiers still print.
    data->analysisReady = false;
    // A valid type this time, so the dash below can come from the missing analysis alone and not
    // from the out-of-range 7 used before.
    data->curves.lenkeType = 2;
    section = classification(render(data));
    EXPECT_EQ(cell(section, "sco_kv_lenke_type"), QStringLiteral("—"));
    EXPECT_EQ(cell(section, "sco_kv_rigo_type"), QStringLiteral("—"));
    EXPECT_EQ(cell(section, "sco_kv_lumbar_modifier"), cranialreport::htmlEscape(en("sco_lmod_b")));
}

// ---- numbers ------------------------------------------------------------------------------

TEST(ScoliosisReportDocument, NumbersFollowTheReportLanguageAndChartsKeepAPoint)
{
    // The values have a fraction that survives one decimal, so the separator becomes visible in
    // each language.
    auto data = analysedRecord();
    data->curves.mainThoracic.cobb = 12.5;
    data->curves.mainThoracic.source = kCurveFromSurface;
    data->curves.coronalOffset = 3.3;
    data->apexSection = {{-60.5, 0.0}, {0.0, 45.25}, {60.5, 0.0}, {0.0, -45.25}};
    // Rendering in Turkish or Italian switches number formatting to a comma while it runs. Both
    // this separator and the report's number locale are compared after each render, so a switch
    // that is not undone would show up here and not as odd numbers in a later report.
    const QString separatorBefore = ortivex::measure::decimalSeparator();
    for (const Lang lang : {Lang::Tr, Lang::En, Lang::It}) {
        const QString html = render(data, {}, lang);
        const QString decimal = lang == Lang::En ? QStringLiteral(".") : QStringLiteral(",");
        EXPECT_TRUE(html.contains(QStringLiteral("<b>12") + decimal + QStringLiteral("5°</b>")))
            << static_cast<int>(lang);
        EXPECT_TRUE(
            html.contains(QStringLiteral("<span class=\"mv\">3") + decimal + QStringLiteral("3</span>")));
        // Path coordinates need a decimal point in every language: SVG reads a comma as a
        // separator between numbers, so 12,5 would become two coordinates and distort the outline.
        const QString svg = between(html, QStringLiteral("<path d=\"M"), QStringLiteral("\""));
        EXPECT_TRUE(svg.contains(QLatin1Char('.')) && !svg.contains(QLatin1Char(','))) << svg.toStdString();
        EXPECT_EQ(ortivex::measure::decimalSeparator(), separatorBefore);
        EXPECT_EQ(reportNumberLocale(), QLocale::c());
    }
}

// ---- views page ---------------------------------------------------------------------------

TEST(ScoliosisReportDocument, ViewsPageShowsEveryViewOrItsPlaceholderAndTheLegend)
{
    auto data = analysedRecord();
    QImage picture(12, 10, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // A view with a title prints that title escaped, and one with an empty title takes the
    // catalogue label for its id. Two of the six slots are filled, which leaves four placeholders.
    data->views.push_back({"back", "Back <scan>", picture});
    data->views.push_back({"pressure_front", "", picture});
    const QString page = viewsPage(render(data));
    EXPECT_EQ(page.count(QStringLiteral("<div class=\"mi\">")), 6);
    EXPECT_EQ(page.count(en("sco_view_unavailable")), 4);
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"mi-lbl\">Back &lt;scan&gt;</div>")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<div class=\"mi-lbl\">%1</div>").arg(en("sco_view_pressure_front"))));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<span class=\"lg neg\"></span>%1").arg(en("sco_legend_pressure"))));
    // C7 and S1 alone make no spine line.
    EXPECT_TRUE(
        page.contains(QStringLiteral("<div class=\"chart-sub\">%1</div><div class=\"chart-empty\">%2</div>")
                          .arg(en("sco_chart_coronal_legend"), QStringLiteral("No landmark data"))));
}

TEST(ScoliosisReportDocument, SectionChartNeedsThreeScanPointsAndFitsBothOutlines)
{
    // Cuts out the section chart's card, from its title to the first pair of closing divs, which
    // is not part of the result. The title holds the apex level, so the record's level has to be
    // set before the call.
    const auto sectionCard = [](const std::shared_ptr<ScoliosisReportData>& data) {
        return between(render(data), en("sco_chart_section_title").arg(vertebraLabelText(data->apexLevel)),
            QStringLiteral("</div></div>"));
    };
    auto data = analysedRecord();
    data->apexLevel = 9;
    data->apexSection = {{0.0, 0.0}, {10.0, 0.0}};
    EXPECT_EQ(sectionCard(data),
        QStringLiteral(
            "APEX SECTION · T9</div><div class=\"chart-sub\">%1</div><div class=\"chart-empty\">%2")
            .arg(en("sco_chart_section_sub"), en("sco_chart_no_landmarks")))
        << "two points: the empty block, no chart";

    // Three points, no brace: the dashed scan outline alone, fitted 214 wide and centred.
    data->apexSection = {{-50.0, 0.0}, {50.0, 0.0}, {0.0, 40.0}};
    // The drawing area is 214 by 164 around the middle 125/100. The outline is 100 by 40, so the
    // scale is the smaller of 2.14 and 4.1, and x runs from 125 - 107 = 18 to 232. The height
    // becomes 85.6, and since y points down in SVG, y = 0 lands at 142.8 and y = 40 at 57.2.
    QString card = sectionCard(data);
    EXPECT_TRUE(
        card.contains(QStringLiteral("<path d=\"M18.0 142.8 L232.0 142.8 L125.0 57.2\" fill=\"none\" "
                                     "stroke=\"#94a3b8\" stroke-width=\"1.6\" stroke-dasharray=\"4 3\"/>")))
        << card.toStdString();
    // This is the stroke colour of the brace outline, so its absence means that no second path was
    // drawn for the empty outline.
    EXPECT_FALSE(card.contains(QStringLiteral("#2563eb")));

    // One x for all points: the width counts as 1 mm, the outline sits on the middle.
    data->apexSection = {{5.0, -10.0}, {5.0, 0.0}, {5.0, 10.0}};
    // The height decides here: 20 mm into 164 gives a scale of 8.2, so the points lie 82 above and
    // below the middle. Without the minimum width of 1 the scale would divide by zero.
    card = sectionCard(data);
    EXPECT_TRUE(card.contains(QStringLiteral("<path d=\"M125.0 182.0 L125.0 100.0 L125.0 18.0\"")))
        << card.toStdString();

    // The brace outline widens the bounds both share.
    data->apexSection = {{-50.0, 0.0}, {50.0, 0.0}, {0.0, 40.0}};
    data->rectifiedApexSection = {{-100.0, 0.0}, {100.0, 0.0}, {0.0, 40.0}};
    // The common width is now 200, which halves the scale to 1.07. The scan's -50 therefore moves
    // from 18.0 to 125 - 53.5 = 71.5, although the scan outline itself is unchanged.
    card = sectionCard(data);
    EXPECT_TRUE(card.contains(QStringLiteral("<path d=\"M71.5 121.4 L178.5 121.4 L125.0 78.6\"")))
        << card.toStdString();
    EXPECT_TRUE(card.contains(QStringLiteral("stroke=\"#2563eb\" stroke-width=\"2\"/>")));
}

// Decodes the trunk map embedded in the page so that its pixels can be compared exactly, which
// works because PNG is lossless. Returns a null picture when the report has no map.
QImage mapPicture(const QString& html)
{
    const QString prefix = QStringLiteral("<img class=\"map-img\" src=\"data:image/png;base64,");
    const qsizetype start = html.indexOf(prefix);
    if (start < 0)
        return {};
    const qsizetype end = html.indexOf(QLatin1Char('"'), start + prefix.size());
    return QImage::fromData(
        QByteArray::fromBase64(html.mid(start + prefix.size(), end - start - prefix.size()).toLatin1()),
        "PNG");
}

TEST(ScoliosisReportDocument, TrunkMapRunsFromTheFrontRoundTheBackWithTheTopLevelFirst)
{
    auto data = analysedRecord();
    // A reference into the record, so the changes to the map further down reach the next render
    // without being assigned back.
    SurfaceMap& map = data->pressureMap.deviation;
    map.columns = 4;
    map.rows = 2;
    // Lower row by column: full pressure, half pressure, no value, full relief; upper row: beyond the scale.
    map.values = {-15.0f, -7.5f, NAN, 15.0f, -40.0f, 0.0f, 0.0f, 30.0f};
    data->pressureMap.valid = true;

    const QImage picture = mapPicture(render(data));
    // Each map cell is drawn as a block of 4 by 4 pixels, so 4 columns and 2 rows give 16 by 8.
    // The test stops here on a different size because the pixel reads below would fall outside the
    // picture.
    ASSERT_EQ(picture.size(), QSize(16, 8));
    // The ends and the middle of the scale: red at -15 mm and beyond, blue at 15 mm and beyond,
    // grey at zero.
    const QRgb red = qRgb(0xd1, 0x36, 0x30), blue = qRgb(0x2e, 0x73, 0xe0), grey = qRgb(0xdb, 0xde, 0xe3);
    // Picture columns show map columns 3, 0, 1, 2 (centred on 135°, -135°, -45° and 45°).
    const QRgb lower[] = {blue, red, qRgb(214, 138, 138), qRgb(200, 200, 205)};
    const QRgb upper[] = {blue, red, grey, grey};
    for (int c = 0; c < 4; ++c) {
        // Row 6 of the picture lies in the lower map row and row 3 in the upper one, because the
        // picture counts from the top and the map from the bottom. Reading column 1 and column 3
        // of a block also shows that the cell has one flat colour.
        EXPECT_EQ(picture.pixel(c * 4 + 1, 6), lower[c]) << c;
        EXPECT_EQ(picture.pixel(c * 4 + 3, 3), upper[c]) << c;
    }

    data->pressureMap.valid = false;
    EXPECT_FALSE(render(data).contains(QStringLiteral("class=\"chart-card map-card\"")));
    data->pressureMap.valid = true;
    map.rows = 0;
    EXPECT_FALSE(render(data).contains(QStringLiteral("class=\"chart-card map-card\"")));
    map.rows = 3; // fewer values than cells: the missing ones are drawn as empty
    // Three rows of four need 12 values and there are 8, so the third map row has none. It is the
    // highest level and thus drawn first, at the top of the picture.
    EXPECT_EQ(mapPicture(render(data)).pixel(1, 1), qRgb(200, 200, 205));
}

} // namespace document_test
} // namespace

// ---- printed end to end ----------------------------------------------------------------

namespace {
namespace printed_test {

using document_test::en;
using document_test::meetSrsCriteriaButMenarche;
using namespace scoliosis;
using cranialreport::Lang;

using print_support::runTool;

/// A small rendered view: a torso silhouette on a light background.
QImage viewPicture(const QColor& tone)
{
    QImage image(160, 200, QImage::Format_RGB32);
    image.fill(QColor(0xf1, 0xf5, 0xf9));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(tone);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(45, 20, 70, 165), 30, 30);
    return image;
}

/// An outline of a trunk section as a scanner leaves it: an ellipse with
/// millimetre noise, an oblique flattening at the back and one stray point.
std::vector<std::array<double, 2>> trunkOutline(double halfWidth, double halfDepth, double seed)
{
    std::vector<std::array<double, 2>> points;
    // Points every 5 degrees. The noise stays within 0.8 + 0.4 = 1.2 mm and comes from sines, so
    // the outline is the same in each run; the seed shifts the phase so that two outlines do not
    // match wave for wave.
    for (int i = 0; i < 72; ++i) {
        const double a = i * 2.0 * M_PI / 72.0;
        const double noise = 0.8 * std::sin(a * 7.0 + seed) + 0.4 * std::cos(a * 13.0 - seed);
        double y = (halfDepth + noise) * std::sin(a);
        // Keeps 15 percent of whatever goes past 80 percent of the depth. For a half depth of 105
        // the limit is -84, and a point at -105 ends up at -84 + 0.15 * -21 = -87.15.
        if (y < -0.8 * halfDepth)
            y = -0.8 * halfDepth + 0.15 * (y + 0.8 * halfDepth);
        points.push_back({(halfWidth + noise) * std::cos(a), y});
    }
    // Inserted between the points at 95 and 100 degrees, which lie left of the middle, while this
    // one lies at 0.4 of the half width to the right and beyond the full depth. The outline
    // therefore jumps out and back.
    points.insert(points.begin() + 20, {halfWidth * 0.4, halfDepth * 1.08}); // a stray vertex
    return points;
}

/// A brace case as the workflow hands it over: a right thoracic curve with a
/// lumbar counter-curve measured on a slightly tilted scan, with views, a
/// noisy apex section and a deviation map.
std::shared_ptr<ScoliosisReportData> braceCase()
{
    auto data = std::make_shared<ScoliosisReportData>(defaultReportData());
    data->ready = true;
    data->analysisReady = true;
    data->aligned = true;
    data->pelvicObliquityDeg = 1.8;
    data->trunkTiltDeg = 0.7;
    CurveSummary& c = data->curves;
    c.mainThoracic = {32.4, 5, 11, 8, true, true, CurveRegion::MainThoracic, kCurveFromSurface, 32.4};
    // Levels are numbered through the thoracic and lumbar spine: 12, 16 and 14 print as T12, L4
    // and L2. The radiograph supplies 21.7 here, and the surface value 18.9 at the end is printed
    // beside it.
    c.thoracolumbar
        = {21.7, 12, 16, 14, false, false, CurveRegion::ThoracolumbarLumbar, kCurveFromRadiograph, 18.9};
    c.proximalThoracic
        = {11.2, 1, 5, 3, false, false, CurveRegion::ProximalThoracic, kCurveFromSurface, 11.2};
    c.kyphosis = 24.6;
    c.lordosis = 41.3;
    c.coronalOffset = 12.5;
    c.sagittalOffset = -18.2;
    c.atr = 8.3;
    c.ribHump = 11.6;
    c.lenkeType = 1;
    c.lumbarShiftGrade = 1;
    c.sagittalGrade = 1;
    c.rigoType = 0;
    c.radiographMerged = true;
    data->clinical.age = 12.7;
    data->clinical.risser = 1;
    data->clinical.sanders = 3;
    data->treatment.kind = kIndicationBracing;
    // Equal to the main thoracic angle, so the headline grade and the treatment advice describe
    // the same curve.
    data->treatment.decisiveCobb = 32.4;
    data->treatment.growthRemaining = true;
    meetSrsCriteriaButMenarche(data->treatment);
    data->scanName = "torso_2025-09-30_standing.ply";

    // Heights fall steadily from C7 at 1420 through the thoracic levels, 1380 to 1160, and the
    // lumbar ones, 1108 to 1020, down to S1 at 1000. Code that walks the levels from top to bottom
    // meets them in order.
    TorsoLandmarks& spine = data->analysisLandmarks;
    spine.c7 = {3.1, -80.0, 1420.0};
    spine.s1 = {-1.2, -60.0, 1000.0};
    for (int i = 0; i < 12; ++i) {
        // Runs from 1/13 to 12/13, so the sine bows out by up to 14 mm in mid-thorax and comes
        // back towards the middle at both ends. The lumbar levels use a negative sine for the
        // counter-curve.
        const double t = (i + 1) / 13.0;
        spine.thoracicLevels.push_back(
            {14.0 * std::sin(t * M_PI) + 0.6 * std::sin(i * 2.3), -85.0, 1400.0 - 260.0 * t});
    }
    for (int i = 0; i < 5; ++i)
        spine.lumbarLevels.push_back({-7.0 * std::sin((i + 1) / 6.0 * M_PI) + 0.4 * std::cos(i * 1.7), -70.0,
            1130.0 - 22.0 * (i + 1)});
    data->apexLevel = 8;
    data->apexSection = trunkOutline(150.0, 105.0, 0.3);
    // Slightly smaller than the scan and with another seed, so the two outlines are close together
    // yet clearly distinct in the section chart.
    data->rectifiedApexSection = trunkOutline(142.0, 104.0, 1.1);

    SurfaceMap& map = data->pressureMap.deviation;
    map.columns = 36;
    map.rows = 24;
    // Values are appended row by row from the lowest row, the layout in which the map is read, so
    // the row loop has to stay outside the column loop.
    for (int r = 0; r < map.rows; ++r)
        for (int col = 0; col < map.columns; ++col) {
            // Centre of a 10 degree column, from -175 to 175. The pad presses at most 12 mm around
            // -60 degrees near row 14 and the relief reaches at most 9 mm around 60 degrees near
            // row 10, both inside the 15 mm scale.
            const double angle = -180.0 + (col + 0.5) * 10.0;
            const double pad
                = -12.0 * std::exp(-std::pow((angle + 60.0) / 25.0, 2) - std::pow((r - 14) / 3.0, 2));
            const double room
                = 9.0 * std::exp(-std::pow((angle - 60.0) / 30.0, 2) - std::pow((r - 10) / 4.0, 2));
            // Every fifth cell of the lowest row has no value, so the printed map also contains
            // empty cells.
            map.values.push_back(r == 0 && col % 5 == 0 ? NAN : static_cast<float>(pad + room));
        }
    data->pressureMap.valid = true;

    // Covers all six view slots, so the printed views page must not show a placeholder. The titles
    // are left empty below, which makes the report use its own labels.
    const std::pair<const char*, QColor> views[]
        = {{"front", QColor(0xcb, 0xd5, 0xe1)}, {"back", QColor(0xcb, 0xd5, 0xe1)},
            {"right", QColor(0xa5, 0xb4, 0xc6)}, {"left", QColor(0xa5, 0xb4, 0xc6)},
            {"pressure_back", QColor(0xd1, 0x36, 0x30)}, {"pressure_front", QColor(0x2e, 0x73, 0xe0)}};
    for (const auto& [id, tone] : views)
        data->views.push_back({id, "", viewPicture(tone)});
    return data;
}

TEST(ScoliosisReportDocumentPrint, ABraceCasePrintsItsPagesAndValues)
{
    if (!print_support::popplerToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    print_support::preparePrinter();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("brace_case.pdf"));
    CranialPatientDemographics patient;
    // The angle brackets have to appear as typed in the PDF: escaped in the HTML, they are turned
    // back into characters when the page is laid out.
    patient.fullName = QStringLiteral("Elif <Demir>");
    patient.doctorName = QStringLiteral("Dr. Kaya");
    patient.birthDate = QDate(2012, 12, 20);
    patient.evalDate = QDate(2025, 9, 30);
    patient.clinicName = QStringLiteral("Ortez Merkezi");
    QString error;
    // Stops the test on failure, since everything after it reads the PDF.
    ASSERT_TRUE(writeClinicalReportPdf({braceCase(), patient, Lang::En}, pdf, &error)) << error.toStdString();
    // ORTIVEX_KEEP_TEST_REPORTS names a folder that receives a copy of the PDF, for a look at the pages.
    const QString keepIn = qEnvironmentVariable("ORTIVEX_KEEP_TEST_REPORTS");
    if (!keepIn.isEmpty())
        QFile::copy(pdf, QDir(keepIn).filePath(QStringLiteral("brace_case.pdf")));

    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_GE(pages.captured(1).toInt(), 2) << "the views page starts a page of its own";

    // Extracts the text of a single page to standard output. Line breaks and runs of spaces are
    // reduced to one space, so a phrase that wraps in the layout can still be found as a whole.
    const auto pageText = [&](int page) {
        return runTool(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                QStringLiteral("-")})
            .simplified();
    };
    const QString first = pageText(1);
    // The age 12.7 comes from the clinical record; counting from the birth date to the evaluation
    // date would give about 12.8. The headline reads Moderate because 32.4, the largest angle,
    // lies between 25 and 40.
    for (const QString& printed : {QStringLiteral("Elif <Demir>"), QStringLiteral("30/09/2025"),
             QStringLiteral("20/12/2012 (age 12.7)"), QStringLiteral("Sanders 3"),
             QStringLiteral("Moderate (25–40°) · Lenke 1"), QStringLiteral("32.4°"),
             QStringLiteral("21.7° (T12–L4, apex L2, left convex)"), QStringLiteral("surface 18.9°"),
             QStringLiteral("8.3°"), QStringLiteral("rib hump 11.6 mm"), QStringLiteral("SVA -18.2 mm"),
             QStringLiteral("Lenke 1 (Main Thoracic)"),
             QStringLiteral("10.0 mm toward concavity / 6.0° derotation"), QStringLiteral("Ortez Merkezi")})
        EXPECT_TRUE(first.contains(printed)) << printed.toStdString() << "\n" << first.toStdString();
    // The scan file name wraps inside its field rather than being cut off.
    EXPECT_TRUE(
        QString(first).remove(QLatin1Char(' ')).contains(QStringLiteral("torso_2025-09-30_standing.ply")));
    // The views page is expected directly after the first page, so first-page content that grows
    // past one sheet makes these checks fail.
    const QString views = pageText(2);
    for (const QString& printed : {en("sco_views_title").toUpper(), QStringLiteral("APEX SECTION · T8"),
             QStringLiteral("UNROLLED TRUNK MAP"), QStringLiteral("±15 mm scale")})
        EXPECT_TRUE(views.contains(printed, Qt::CaseInsensitive)) << printed.toStdString() << "\n"
                                                                  << views.toStdString();
    EXPECT_FALSE(views.contains(en("sco_view_unavailable")));

    // Every page renders; ORTIVEX_KEEP_TEST_REPORTS also keeps the pictures.
    runTool(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf,
            dir.filePath(QStringLiteral("page"))});
    const QStringList pictures
        = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    // One picture per page, compared with the page count from pdfinfo, so a page that fails to
    // render is noticed even if the others load.
    EXPECT_EQ(pictures.size(), pages.captured(1).toInt());
    for (const QString& name : pictures) {
        EXPECT_FALSE(QImage(dir.filePath(name)).isNull()) << name.toStdString();
        if (!keepIn.isEmpty())
            QFile::copy(dir.filePath(name), QDir(keepIn).filePath(name));
    }
}

} // namespace printed_test
} // namespace
