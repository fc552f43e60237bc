// The first page of the scoliosis clinical report: the patient box and the
// overall result box of the top row, the four measure cards, the three-plane
// measurement table, and the classification beside the correction
// prescription.
//
// Gradings compare the stored millimetre and degree values; only the printed
// thresholds follow the display unit.
#include "reports/common/ReportBranding.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "reports/scoliosis/ScoliosisReportSections.h"
#include "scene/MeasurementUnits.h"
#include "tools/scoliosis/geometry/VertebraLabel.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <utility>

namespace scoliosis {

namespace {
namespace first_page {

// Builds the first page as HTML text: five functions at the end of the file each append a balanced
// run of markup to the caller's string, reading the report context without changing it. Small
// helpers below turn one stored value into display text or into a grade made of a text, a colour
// and a style class. The append helpers for fields, cards and rows insert what they are given as
// it stands, so escaping is the job of the function that makes the text. The page functions share
// no state, and the order in which they are called is the order on the page.
constexpr char kGreen[] = "#16a34a";
constexpr char kAmber[] = "#d97706";
constexpr char kRed[] = "#dc2626";
// Stands for a value that is missing, withheld or outside its list. It holds no character that
// HTML treats specially, so it reads the same whether or not it passes through escaping.
const QString kDash = QStringLiteral("—");

/// A text of the patient record as a field value: trimmed, "—" when empty, escaped.
QString fieldText(const QString& text)
{
    // Trimming comes before the empty test, so a field holding only spaces prints as "—" and not
    // as a blank.
    const QString trimmed = text.trimmed();
    return cranialreport::htmlEscape(trimmed.isEmpty() ? kDash : trimmed);
}

// Both label and value go in as HTML, so free text has to pass through fieldText or htmlEscape
// first. With breakAll set, a long word may be broken at any character to fit the column.
void appendField(QString& out, const QString& label, const QString& value, bool breakAll = false)
{
    // The three values are passed in one arg call, which fills the places in a single pass. With
    // chained calls, a patient text that itself contains "%3" would be taken for a place and
    // filled by the next value.
    out += QStringLiteral(
        "<div class=\"pf\"><div class=\"pf-lbl\">%1</div><div class=\"pf-val\"%2>%3</div></div>")
               .arg(label, breakAll ? QStringLiteral(" style=\"word-break:break-all\"") : QString(), value);
}

/// The Risser stage's text (stages above 5 read as 5), "—" when not graded.
QString risserText(const ReportContext& ctx)
{
    // A negative stage means not graded; 0 is a real stage with its own text.
    const int risser = ctx.data.clinical.risser;
    if (risser < 0)
        return kDash;
    // The key is put together at run time: stage 3 gives "sco_risser_3", and stage 7 is capped and
    // gives "sco_risser_5". The byte array needs its own variable because constData points into it
    // and must stay valid during the lookup.
    const QByteArray key = "sco_risser_" + QByteArray::number(std::min(risser, 5));
    return ctx.text(key.constData());
}

// Date and age are handled apart. An invalid date or an anonymised patient turns the date into
// "—", yet an age above zero is still added behind it, so the field can read as a dash followed by
// the age.
QString birthDateText(const ReportContext& ctx)
{
    const QDate birth = ctx.patient.birthDate;
    QString value = birth.isValid() && !ctx.patient.anonymised
        ? cranialreport::htmlEscape(birth.toString(cranialreport::dateFormat(ctx.language)))
        : kDash;
    if (ctx.data.clinical.age > 0.0)
        value += ctx.text("sco_pf_age_suffix").arg(decimalText(ctx.data.clinical.age));
    return value;
}

// risserText returns unescaped text, so the joined string is escaped once at the end. A Sanders
// stage of zero or less is left out; with no Risser grade and Sanders 3 the field reads "— ·
// Sanders 3".
QString maturityText(const ReportContext& ctx)
{
    QString value = risserText(ctx);
    if (ctx.data.clinical.sanders > 0)
        value += QStringLiteral(" · Sanders %1").arg(ctx.data.clinical.sanders);
    return cranialreport::htmlEscape(value);
}

// An anonymised report withholds the scan name as well as the birth date; otherwise it is treated
// like any other text of the record.
QString scanModelText(const ReportContext& ctx)
{
    if (ctx.patient.anonymised)
        return kDash;
    return fieldText(QString::fromStdString(ctx.data.scanName));
}

/// The Cobb angle that decides the severity: the proximal thoracic one only
/// when it is larger than both others, the thoracolumbar one when it is
/// larger than the main thoracic one, else the main thoracic one.
double governingCobb(const CurveSummary& curves)
{
    // The result is the largest of the three angles: 32, 28 and 30 give 32, while 20, 28 and 30
    // give 30. On a tie either branch returns the same number. The result drives the headline
    // grade only; the advice text reads decisiveCobb from the treatment data, so a change here
    // does not move it.
    const double pt = curves.proximalThoracic.cobb;
    const double mt = curves.mainThoracic.cobb;
    const double tl = curves.thoracolumbar.cobb;
    if (pt > mt && pt > tl)
        return pt;
    return tl > mt ? tl : mt;
}

// The kind counts from 1, so kind 3 reads kKeys[2], "sco_ind_brace". Zero or any other number
// outside 1 to 5 gives "—". The upper bound is written out and does not follow the list, so a
// further key needs a new bound too.
QString suggestionText(const ReportContext& ctx)
{
    static constexpr const char* kKeys[] = {
        "sco_ind_observation", "sco_ind_consider", "sco_ind_brace", "sco_ind_borderline", "sco_ind_surgical"};
    const int kind = ctx.data.treatment.kind;
    return kind >= 1 && kind <= 5 ? ctx.text(kKeys[kind - 1]) : kDash;
}

/// The advice of the overall result: by the decisive Cobb angle (below 20,
/// 20 to below 25, 25 to 45 inclusive, above 45) and growth, with the marked
/// rotation sentence from an ATR of 7 degrees.
QString adviceText(const ReportContext& ctx)
{
    // Without a finished analysis the function leaves here, before any angle or growth flag is
    // read.
    if (!ctx.data.analysisReady)
        return ctx.text("sco_spine_analysis_not_run");
    const TreatmentIndication& indication = ctx.data.treatment;
    const double cobb = indication.decisiveCobb;
    // This text is only for printing. The bands below compare the unrounded angle, so a value just
    // under 25 may print as 25 and still get the advice of the lower band.
    const QString c = decimalText(cobb);
    const bool growing = indication.growthRemaining;
    QString advice;
    // Each test relies on the ones before it having failed, so the order must stay ascending. An
    // angle of 25.0 falls into the third band and 45.0 is still in it; anything above goes to the
    // surgical text. Only the two middle bands depend on growth and name the Risser stage.
    if (cobb < 20.0)
        advice = ctx.text("sco_advice_below_threshold").arg(c);
    else if (cobb < 25.0)
        advice = ctx.text(growing ? "sco_advice_20_25_growing" : "sco_advice_20_25_mature")
                     .arg(c, risserText(ctx));
    else if (cobb <= 45.0)
        advice = ctx.text(growing ? "sco_advice_25_45_growing" : "sco_advice_25_45_mature")
                     .arg(c, risserText(ctx));
    else
        advice = ctx.text("sco_advice_surgical").arg(c);
    // The rotation sentence is added whichever band was chosen. Its limit is the one at which
    // atrGrade turns red, so the two have to be changed together.
    if (ctx.data.curves.atr >= 7.0)
        advice += ctx.text("sco_advice_atr_marked").arg(decimalText(ctx.data.curves.atr));
    return advice;
}

// The label is inserted as HTML and the degree sign is part of the markup, so this suits angles
// only.
void appendResultValue(QString& out, double angle, const QString& label)
{
    out += QStringLiteral("<span class=\"rs-val\"><b>%1°</b>%2</span>").arg(decimalText(angle), label);
}

/// Trunk rotation: normal below 5 degrees, borderline below 7, else significant.
ClinicalGrade atrGrade(const ReportContext& ctx, double atr)
{
    // Each limit belongs to the worse grade: 4.9 is green, 5.0 is amber, 7.0 is red.
    if (atr < 5.0)
        return {ctx.text("sco_grade_atr_normal"), QLatin1String(kGreen), QStringLiteral("ok")};
    if (atr < 7.0)
        return {ctx.text("sco_grade_atr_borderline"), QLatin1String(kAmber), QStringLiteral("warn")};
    return {ctx.text("sco_grade_atr_significant"), QLatin1String(kRed), QStringLiteral("bad")};
}

/// A value graded normal inside [low, high] (both ends included), amber outside.
ClinicalGrade rangeGrade(const ReportContext& ctx, double value, double low, double high, const char* lowKey,
    const char* normalKey, const char* highKey)
{
    // Both sides give the same amber and differ only in their text; this helper has no red grade.
    // For kyphosis, called with 10 and 40, a value of 9.9 takes lowKey, 10 and 40 take normalKey,
    // and 40.1 takes highKey.
    if (value < low)
        return {ctx.text(lowKey), QLatin1String(kAmber), QStringLiteral("warn")};
    if (value > high)
        return {ctx.text(highKey), QLatin1String(kAmber), QStringLiteral("warn")};
    return {ctx.text(normalKey), QLatin1String(kGreen), QStringLiteral("ok")};
}

/// A threshold given in mm as the display unit prints it: "20", "0.79".
QString threshold(double mm)
{
    return lengthNumber(mm, 0);
}

// The sign is dropped, so an offset to either side is graded alike: -35 mm is normal and -41 mm is
// an imbalance. The limit itself counts as normal. The comparison stays in millimetres, and only
// the number put into the text goes through threshold.
ClinicalGrade svaGrade(const ReportContext& ctx, double svaMm)
{
    if (std::abs(svaMm) <= 40.0)
        return {ctx.text("sco_grade_sva_normal").arg(threshold(40.0)), QLatin1String(kGreen),
            QStringLiteral("ok")};
    return {ctx.text("sco_grade_sva_imbalance").arg(threshold(40.0)), QLatin1String(kAmber),
        QStringLiteral("warn")};
}

// The limits belong to the higher grade: 9.9 mm is mild, 10 mm moderate, 20 mm marked. The value
// is compared with its sign, unlike in svaGrade, so this expects a difference given as a positive
// size. The moderate text takes both limits, the other two only the one they border on.
ClinicalGrade ribHumpGrade(const ReportContext& ctx, double humpMm)
{
    if (humpMm < 10.0)
        return {ctx.text("sco_grade_hump_mild").arg(threshold(10.0)), QLatin1String(kGreen),
            QStringLiteral("ok")};
    if (humpMm < 20.0)
        return {ctx.text("sco_grade_hump_moderate").arg(threshold(10.0), threshold(20.0)),
            QLatin1String(kAmber), QStringLiteral("warn")};
    return {
        ctx.text("sco_grade_hump_marked").arg(threshold(20.0)), QLatin1String(kRed), QStringLiteral("bad")};
}

// The class is the cssClass of a grade and is the only part of it that reaches a card; the grade's
// text and colour are not used here.
void appendCard(QString& out, const QString& cssClass, const QString& title, const QString& value,
    const QString& unit, const QString& note)
{
    out += QStringLiteral(
        "<div class=\"mcard %1\"><div class=\"mcard-title\">%2</div><div class=\"mcard-body\">"
        "<span class=\"mv\">%3</span><span class=\"munit\">%4</span><span "
        "class=\"mnote\">%5</span></div></div>")
               .arg(cssClass, title, value, unit, note);
}

// The translated note takes the vertebra label first and the side of the convexity second, so a
// translation may put them in either order through its numbered places.
QString apexNote(const ReportContext& ctx, const Curve& curve)
{
    return ctx.text("sco_note_apex")
        .arg(vertebraLabelText(curve.apexLevel),
            ctx.text(curve.convexRight ? "sco_side_convex_right" : "sco_side_convex_left"));
}

// The value is not escaped here because some callers pass ready markup, such as the criterion
// chips. Callers with plain text escape it themselves.
void appendKeyValueRow(QString& out, const QString& label, const QString& value)
{
    out += QStringLiteral("<tr><td class=\"metric-name\">%1</td><td>%2</td></tr>").arg(label, value);
}

/// The text of `keys[index]`, "—" outside the list; escaped.
template <std::size_t N> QString listedText(const ReportContext& ctx, const char* const (&keys)[N], int index)
{
    // The list length is taken from the array type, so the bound follows when a key is added. It
    // is cast to int to keep the comparison signed, and a negative index, tested first, never
    // reaches the array.
    return cranialreport::htmlEscape(
        index >= 0 && index < static_cast<int>(N) ? ctx.text(keys[index]) : kDash);
}

// Lenke types count from 1, so type 3 reads kKeys[2]. There are three ways out besides a listed
// type: "—" before an analysis, a text of its own when no curve was found, and the unknown text
// for a number outside 1 to 6.
QString lenkeText(const ReportContext& ctx)
{
    if (!ctx.data.analysisReady)
        return kDash;
    static constexpr const char* kKeys[] = {"sco_lenke_1", "sco_lenke_2", "sco_lenke_3", "sco_lenke_4",
        "sco_lenke_5", "sco_lenke_6"};
    const int type = ctx.data.curves.lenkeType;
    // Tested ahead of the range check, which would otherwise be free to treat the marker for no
    // curve as a type or as unknown.
    if (type == kLenkeNoCurve)
        return cranialreport::htmlEscape(ctx.text("sco_no_curve"));
    return cranialreport::htmlEscape(
        ctx.text(type >= 1 && type <= static_cast<int>(std::size(kKeys)) ? kKeys[type - 1] : "sco_lenke_unknown"));
}

// Unlike the Lenke type, the Rigo type is an index from 0: 3 reads "sco_rigo_b1". The type shown
// is read from the curve summary even when a clinician has set one; the override itself adds only
// the remark at the end.
QString rigoText(const ReportContext& ctx)
{
    if (!ctx.data.analysisReady)
        return kDash;
    static constexpr const char* kKeys[] = {"sco_rigo_a1", "sco_rigo_a2", "sco_rigo_a3", "sco_rigo_b1",
        "sco_rigo_b2", "sco_rigo_c1", "sco_rigo_c2", "sco_rigo_e1", "sco_rigo_e2"};
    // The text for no curve is held back when a clinician has chosen a type, so that the row goes
    // on to the type and the remark below.
    if (ctx.data.curves.rigoType == kRigoNoCurve && ctx.data.clinical.rigoOverride < 0)
        return cranialreport::htmlEscape(ctx.text("sco_no_curve"));
    QString value = listedText(ctx, kKeys, ctx.data.curves.rigoType);
    if (ctx.data.curves.proximalStructural)
        value += ctx.text("sco_d_modifier_suffix");
    // An override of 0 is a choice like any other, since types count from 0; only a negative
    // number means there is none.
    if (ctx.data.clinical.rigoOverride >= 0)
        value += QLatin1Char(' ') + ctx.text("sco_rigo_by_clinician");
    return value;
}

/// Met when age, Risser, Cobb and prior treatment are met and menarche is not "not met".
QString overallCriteriaChip(const ReportContext& ctx)
{
    // Menarche is tested the other way round from the other four: a state that is neither met nor
    // not met does not block the result there, while for age, Risser, Cobb or prior treatment it
    // does.
    const TreatmentIndication& t = ctx.data.treatment;
    const bool met = t.ageCriterion == kCriterionMet && t.risserCriterion == kCriterionMet
        && t.cobbCriterion == kCriterionMet && t.treatmentCriterion == kCriterionMet
        && t.menarcheCriterion != kCriterionNotMet;
    return met ? chipHtml(QLatin1String(kGreen), ctx.text("sco_crit_met"))
               : chipHtml(QLatin1String(kAmber), ctx.text("sco_crit_not_met_all"));
}

void appendClassificationBox(QString& out, const ReportContext& ctx)
{
    const CurveSummary& curves = ctx.data.curves;
    const TreatmentIndication& t = ctx.data.treatment;
    static constexpr const char* kLumbar[] = {"sco_lmod_a", "sco_lmod_b", "sco_lmod_c"};
    static constexpr const char* kSagittal[] = {"sco_smod_hypo", "sco_smod_normal", "sco_smod_hyper"};
    out += QStringLiteral(
        "<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
               .arg(ctx.text("sco_th_classification"));
    appendKeyValueRow(out, ctx.text("sco_kv_lenke_type"), lenkeText(ctx));
    // The two modifier grades are indexes from 0: a lumbar grade of 1 reads "sco_lmod_b". A number
    // outside 0 to 2 prints "—".
    appendKeyValueRow(
        out, ctx.text("sco_kv_lumbar_modifier"), listedText(ctx, kLumbar, curves.lumbarShiftGrade));
    appendKeyValueRow(
        out, ctx.text("sco_kv_sagittal_modifier"), listedText(ctx, kSagittal, curves.sagittalGrade));
    appendKeyValueRow(out, ctx.text("sco_kv_rigo_type"), rigoText(ctx));
    // The order here is the order of the rows. The overall row below does not read this list:
    // overallCriteriaChip tests the same fields itself, so a criterion added here is shown but
    // does not count until it is added there as well.
    const std::pair<const char*, std::uint8_t> criteria[] = {
        {"sco_crit_age", t.ageCriterion},
        {"sco_crit_risser", t.risserCriterion},
        {"sco_crit_cobb", t.cobbCriterion},
        {"sco_crit_prior", t.treatmentCriterion},
        {"sco_crit_menarche", t.menarcheCriterion},
    };
    for (const auto& [key, state] : criteria)
        appendKeyValueRow(out, ctx.text(key), criterionChip(state, ctx.language));
    appendKeyValueRow(out, ctx.text("sco_crit_overall"), overallCriteriaChip(ctx));
    out += QLatin1String("</table></div>");
}

// The shift is stored in millimetres and converted for display with one decimal; the derotation is
// an angle and is not affected by the length unit.
QString shiftDerotationText(const ReportContext& ctx, double shiftMm, double derotationDeg)
{
    return ctx.text("sco_val_shift_derot").arg(lengthNumber(shiftMm, 1), decimalText(derotationDeg));
}

void appendPrescriptionBox(QString& out, const ReportContext& ctx)
{
    const BraceDesign& design = ctx.data.design;
    const BraceCorrection& c = design.correction;
    // Rigo is the fallback, so a paradigm added to the enumeration prints as Rigo until it gets a
    // branch here. The wear mode below works the same way, with full-time as its fallback.
    const char* paradigmKey = design.paradigm == BraceParadigm::Boston ? "sco_paradigm_boston"
        : design.paradigm == BraceParadigm::Custom                     ? "sco_paradigm_custom"
                                                                       : "sco_paradigm_rigo";
    out += QStringLiteral(
        "<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
               .arg(ctx.text("sco_th_correction_prescription"));
    appendKeyValueRow(
        out, ctx.text("sco_kv_brace_paradigm"), cranialreport::htmlEscape(ctx.text(paradigmKey)));
    appendKeyValueRow(out, ctx.text("sco_kv_wear_mode"),
        ctx.text(design.wearMode == WearMode::NightTime ? "sco_wear_night" : "sco_wear_full"));
    appendKeyValueRow(out, ctx.text("sco_kv_thoracic_shift_derot"),
        shiftDerotationText(ctx, c.thoracicShift, c.thoracicDerotation));
    appendKeyValueRow(out, ctx.text("sco_kv_lumbar_shift_derot"),
        shiftDerotationText(ctx, c.lumbarShift, c.lumbarDerotation));
    appendKeyValueRow(out, ctx.text("sco_kv_sagittal_guidance"), lengthText(c.sagittalThoracic));
    // The lock changes the wording only; the stored pelvic shift is printed in both cases.
    appendKeyValueRow(out, ctx.text("sco_kv_pelvic_shift"),
        ctx.text(c.lockPelvis ? "sco_val_pelvic_shift_locked" : "sco_val_pelvic_shift_free")
            .arg(lengthNumber(c.pelvisShift, 1)));
    // These two depths come from the report data itself, not from the correction values of the
    // brace design used by the rows above.
    appendKeyValueRow(out, ctx.text("sco_kv_max_pressure_relief"),
        ctx.text("sco_val_pressure_relief")
            .arg(lengthNumber(ctx.data.maxPressureMm, 1), lengthNumber(ctx.data.maxReliefMm, 1)));
    out += QStringLiteral("</table><div class=\"clin-note\">%1</div></div>")
               .arg(ctx.text("sco_correction_note"));
}

} // namespace first_page
} // namespace

// Opens the box and its grid and closes both at the end. The fields appear in the order of the
// calls, and an empty text keeps its place with "—", so the grid has the same number of fields for
// each patient.
void appendPatientBox(QString& out, const ReportContext& ctx)
{
    using namespace first_page;
    const CranialPatientDemographics& p = ctx.patient;
    out += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div><div class=\"pat-grid\">")
               .arg(ctx.text("sco_box_patient_info"));
    appendField(out, ctx.text("sco_pf_full_name"), fieldText(p.fullName));
    appendField(out, ctx.text("sco_pf_evaluation_date"),
        cranialreport::htmlEscape(ctx.reportDate.toString(cranialreport::dateFormat(ctx.language))));
    appendField(out, ctx.text("sco_pf_doctor"), fieldText(p.doctorName));
    // The patient dialog stores its own (Turkish) words for the sex; the
    // report prints them in the report language, other text as it stands.
    appendField(out, ctx.text("sco_pf_gender"), fieldText(cranialreport::sexText(p.gender, ctx.language)));
    appendField(out, ctx.text("sco_pf_birth_date_age"), birthDateText(ctx));
    appendField(out, ctx.text("sco_pf_skeletal_maturity"), maturityText(ctx));
    appendField(out, ctx.text("sco_pf_diagnosis_note"), fieldText(p.diagnosis));
    // A scan name can be one long word without spaces, which would not wrap by itself; this is the
    // one field that asks for breaking inside a word.
    appendField(out, ctx.text("sco_pf_scan_model"), scanModelText(ctx), true);
    appendField(out, ctx.text("sco_pf_notes"), fieldText(p.notes));
    out += QLatin1String("</div></div>");
}

void appendOverallResultBox(QString& out, const ReportContext& ctx)
{
    using namespace first_page;
    const CurveSummary& curves = ctx.data.curves;
    // One grade sets the border of the panel as well as the colour and words of the headline, so
    // the two cannot disagree.
    const ClinicalGrade grade = cobbGrade(ctx.language, governingCobb(curves));
    out += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div>")
               .arg(ctx.text("sco_box_overall_result"));
    out += QStringLiteral("<div class=\"rs-panel\" style=\"border-top-color:%1\">").arg(grade.colour);
    // Readiness is tested first, so the Lenke type is read only after an analysis. The headline
    // gives the bare number, as in "Lenke 3", where the classification table prints the translated
    // name of the type.
    const QString lenke = !ctx.data.analysisReady ? ctx.text("sco_not_classified")
        : curves.lenkeType == kLenkeNoCurve
        ? cranialreport::htmlEscape(ctx.text("sco_no_curve"))
        : cranialreport::htmlEscape(QStringLiteral("Lenke %1").arg(curves.lenkeType));
    out += QStringLiteral("<div class=\"rs-klass\" style=\"color:%1\">%2 · %3</div>")
               .arg(grade.colour, cranialreport::htmlEscape(grade.text), lenke);
    out += QLatin1String("<div class=\"rs-vals\">");
    // The proximal thoracic angle is not among these values although it may decide the grade
    // above. With angles of 50, 30 and 20 the headline is graded on 50, while this line shows 30
    // and 20; the 50 appears in the three-plane table.
    appendResultValue(out, curves.mainThoracic.cobb, ctx.text("sco_lbl_main_thoracic_cobb"));
    appendResultValue(out, curves.thoracolumbar.cobb, QStringLiteral("TL/L Cobb"));
    appendResultValue(out, curves.atr, ctx.text("sco_rs_max_atr"));
    appendResultValue(out, curves.kyphosis, ctx.text("sco_rs_kyphosis_t5_t12"));
    out += QLatin1String("</div>");
    out += QStringLiteral("<div class=\"rs-narr\"><b>%1</b><br/>%2</div>")
               .arg(suggestionText(ctx), adviceText(ctx));
    out += QLatin1String("<div class=\"rs-src\">");
    out += ctx.text(curves.radiographMerged ? "sco_source_radiograph" : "sco_source_surface_topography");
    // The two angles are the obliquity and tilt handed to the alignment sentence; they are left
    // out when the scan was not aligned, whatever the fields hold.
    if (ctx.data.aligned)
        out += ctx.text("sco_source_alignment_corrected")
                   .arg(decimalText(ctx.data.pelvicObliquityDeg), decimalText(ctx.data.trunkTiltDeg));
    out += QLatin1String("</div></div></div>");
}

// Four cards, each coloured by its main value alone. The notes of the last two carry a second
// measure, rib hump and SVA, which has no influence on the colour; those are graded in their own
// rows of the three-plane table.
void appendMeasureCards(QString& out, const ReportContext& ctx)
{
    using namespace first_page;
    const CurveSummary& curves = ctx.data.curves;
    const QString degree = QStringLiteral("°");
    out += QLatin1String("<div class=\"mcard-row\">");
    appendCard(out, cobbGrade(ctx.language, curves.mainThoracic.cobb).cssClass,
        ctx.text("sco_lbl_main_thoracic_cobb"), decimalText(curves.mainThoracic.cobb), degree,
        apexNote(ctx, curves.mainThoracic));
    appendCard(out, cobbGrade(ctx.language, curves.thoracolumbar.cobb).cssClass, ctx.text("sco_lbl_tll_cobb"),
        decimalText(curves.thoracolumbar.cobb), degree, apexNote(ctx, curves.thoracolumbar));
    appendCard(out, atrGrade(ctx, curves.atr).cssClass, ctx.text("sco_lbl_max_trunk_rotation"),
        decimalText(curves.atr), degree,
        ctx.text("sco_note_rib_hump_mm").arg(lengthNumber(curves.ribHump, 1)));
    // The card styles number and unit separately, hence the bare number with its suffix. The table
    // prints the same offset through lengthText.
    appendCard(out, balanceGrade(ctx.language, curves.coronalOffset).cssClass,
        ctx.text("sco_lbl_coronal_balance"), lengthNumber(curves.coronalOffset, 1),
        ortivex::measure::unitSuffix(), QStringLiteral("SVA %1").arg(lengthText(curves.sagittalOffset)));
    out += QLatin1String("</div>");
}

// Each row carries a value, a printed reference and a grade, and these are supplied separately.
// Nothing ties the reference text to the limits used for grading, so a changed limit has to be
// carried into both.
void appendThreePlaneTable(QString& out, const ReportContext& ctx)
{
    using namespace first_page;
    const CurveSummary& curves = ctx.data.curves;
    const cranialreport::Lang lang = ctx.language;
    const QString degree = QStringLiteral("°");
    out += QStringLiteral("<div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"clin-box\">")
               .arg(ctx.text("sco_sec_3plane"));
    out += QStringLiteral("<table class=\"clin-tbl\"><tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th></tr>")
               .arg(ctx.text("sco_th_measurement"), ctx.text("sco_th_value"), ctx.text("sco_th_reference"),
                   ctx.text("sco_th_assessment"));
    out += metricRow(ctx.text("sco_lbl_pt_cobb"), curveValueHtml(curves.proximalThoracic, lang),
        ctx.text("sco_ref_pt_cobb"), cobbGrade(lang, curves.proximalThoracic.cobb));
    out += metricRow(ctx.text("sco_lbl_main_thoracic_cobb"), curveValueHtml(curves.mainThoracic, lang),
        ctx.text("sco_ref_cobb_brace_surgery"), cobbGrade(lang, curves.mainThoracic.cobb));
    out += metricRow(ctx.text("sco_lbl_tll_cobb"), curveValueHtml(curves.thoracolumbar, lang),
        ctx.text("sco_ref_cobb_brace_surgery"), cobbGrade(lang, curves.thoracolumbar.cobb));
    // The limits 10 and 40 are used for grading only. The reference text gets no number from here,
    // and the same holds for the lordosis row with 30 and 60.
    out += metricRow(ctx.text("sco_lbl_thoracic_kyphosis"), decimalText(curves.kyphosis) + degree,
        ctx.text("sco_ref_kyphosis"),
        rangeGrade(ctx, curves.kyphosis, 10.0, 40.0, "sco_grade_kyph_hypo", "sco_grade_kyph_normal",
            "sco_grade_kyph_hyper"));
    out += metricRow(ctx.text("sco_lbl_lumbar_lordosis"), decimalText(curves.lordosis) + degree,
        ctx.text("sco_ref_lordosis"),
        rangeGrade(ctx, curves.lordosis, 30.0, 60.0, "sco_grade_lord_reduced", "sco_grade_lord_normal",
            "sco_grade_lord_increased"));
    // The 20 mm here is only printed; balanceGrade is given the offset and no limit.
    out += metricRow(ctx.text("sco_lbl_coronal_balance"), lengthText(curves.coronalOffset),
        ctx.text("sco_ref_coronal_balance").arg(threshold(20.0)), balanceGrade(lang, curves.coronalOffset));
    out += metricRow(ctx.text("sco_lbl_sagittal_balance"), lengthText(curves.sagittalOffset),
        ctx.text("sco_ref_sva").arg(threshold(40.0)), svaGrade(ctx, curves.sagittalOffset));
    out += metricRow(ctx.text("sco_lbl_max_trunk_rotation"), decimalText(curves.atr) + degree,
        ctx.text("sco_ref_atr"), atrGrade(ctx, curves.atr));
    out += metricRow(ctx.text("sco_lbl_rib_hump_diff"), lengthText(curves.ribHump),
        ctx.text("sco_ref_rib_hump").arg(threshold(10.0)), ribHumpGrade(ctx, curves.ribHump));
    out += QStringLiteral("</table><div class=\"clin-note\">%1</div></div></div>")
               .arg(ctx.text("sco_method_note"));
}

// Places both boxes in one two-column container, the classification first. Each box closes its own
// markup, so only the container and the section remain to be closed here.
void appendClassificationSection(QString& out, const ReportContext& ctx)
{
    using namespace first_page;
    out += QStringLiteral("<div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"two-col\">")
               .arg(ctx.text("sco_sec_classification"));
    appendClassificationBox(out, ctx);
    appendPrescriptionBox(out, ctx);
    out += QLatin1String("</div></div>");
}

} // namespace scoliosis
