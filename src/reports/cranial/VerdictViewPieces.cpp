/*
 * Turns metric classes, slice rows and captured images into HTML and SVG strings for a caller to
 * place in a page. A MetricClass decides the look of boxes and chips: level 0 stands for no data
 * and gives a grey box or an empty chip, other levels use the class colour. Contours and age
 * charts are drawn by the internal figure functions, while the code here picks the rows, colours
 * and line styles. The functions keep no state between calls apart from one constant key list, so
 * they need no particular order.
 */
#include "reports/cranial/VerdictViewPieces.h"

#include "reports/cranial/AgeCharts.h"
#include "reports/cranial/ContourFigure.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SeverityScale.h"
#include "reports/longitudinal/CranialMetricClasses.h"

namespace cranialreport {

namespace {

constexpr int kViewJpegQuality = 85;

QString classColour(const MetricClass& cls)
{
    return cls.colour.name(QColor::HexRgb).toLower();
}

// Each limit belongs to the class above it: 3.49 gives cpr_normal, 3.5 gives cpr_mild, and 11
// already gives cri_very_severe. A negative value means there is no measurement.
const char* choaWordKey(double cvai)
{
    if (cvai < 0)
        return "cri_no_data";
    if (cvai < 3.5)
        return "cpr_normal";
    if (cvai < 6.25)
        return "cpr_mild";
    if (cvai < 8.75)
        return "cpr_moderate";
    if (cvai < 11)
        return "cri_severe";
    return "cri_very_severe";
}

} // namespace

QString verdictBoxHtml(
    const QStringList& notes, const QString& heading, const QString& subLine, const MetricClass& cls)
{
    QString items;
    for (const QString& note : notes)
        items += QStringLiteral("<li>") + note + QStringLiteral("</li>");
    const QString colour = cls.level != 0 ? classColour(cls) : QStringLiteral("#94a3b8");
    // The tone selects the style sheet class and is independent of the inline colour. Every tone
    // of 2 or more is "bad", and anything below 1 falls back to "ok".
    const QString tone = cls.tone >= 2 ? QStringLiteral("bad")
        : cls.tone == 1                ? QStringLiteral("warn")
                                       : QStringLiteral("ok");
    // All five values go into one arg call, which replaces the markers in a single pass, so a text
    // such as "%2" inside a note is kept as written.
    return QStringLiteral(
        "<div class=\"verdict %1\" style=\"border-left-color:%2\"><div class=\"vd-h\" style=\"color:%2\">"
        "%3</div><div class=\"vd-s\">%4</div><ul class=\"vd-n\">%5</ul></div>")
        .arg(tone, colour, heading, subLine, items);
}

QString choaChipHtml(Lang language, double cvai)
{
    const MetricClass cls = classifyCvai(language, cvai);
    if (cls.level == 0)
        return QString();
    // The number comes from classifyCvai and the word from choaWordKey, so the limits of both must
    // change together or a chip would pair a level with the wrong word.
    return QStringLiteral("<span class=\"chip\" style=\"background:%1\">CHOA %2 \u00b7 %3</span>")
        .arg(classColour(cls), QString::number(cls.level),
            internal::escapeXml(reportText(language, choaWordKey(cvai))));
}

QString classChipHtml(const MetricClass& cls)
{
    if (cls.level == 0)
        return QString();
    return QStringLiteral("<span class=\"chip\" style=\"background:%1\">%2</span>")
        .arg(classColour(cls), internal::escapeXml(cls.text));
}

QString contourPairFigureSvg(
    const ScanReportSliceRow* previous, const ScanReportSliceRow* current, Lang language, int size)
{
    internal::ContourFigure figure;
    figure.size = size;
    // The fourth value of a contour makes the line dashed and the fifth fills it. A null row is
    // skipped, so the figure may hold two, one or no contours.
    if (previous)
        figure.contours.append({previous->contour, QStringLiteral("#94a3b8"), 1.8, true, false});
    if (current)
        figure.contours.append({current->contour, QStringLiteral("#0f766e"), 2.4, false, false});
    return internal::contourFigureSvg(figure, language);
}

QString contourFigureSingleSvg(const std::vector<QPointF>& contour, Lang language, int size)
{
    internal::ContourFigure figure;
    figure.size = size;
    // Index of the contour that gets the measurement guides, here the only one appended below.
    figure.guideContour = 0;
    figure.contours.append({contour, QStringLiteral("#1e293b"), 2.2, false, true});
    return internal::contourFigureSvg(figure, language);
}

QString viewImageHtml(const QMap<QString, QImage>& images, const QString& key, Lang language)
{
    const auto it = images.constFind(key);
    // The end check must come before the iterator is read. An unknown key and a stored null image
    // both lead to the placeholder.
    if (it != images.cend() && !it->isNull())
        return QStringLiteral("<img src=\"%1\" alt=\"%2\">")
            .arg(internal::jpegDataUri(*it, kViewJpegQuality), internal::escapeXml(key));
    return QStringLiteral("<div class=\"ph-empty\">%1</div>").arg(reportText(language, "csr_no_view"));
}

QString viewLabel(const QString& key, Lang language)
{
    if (key == QLatin1String("top"))
        return reportText(language, "csr_top_vertex");
    if (key == QLatin1String("front"))
        return reportText(language, "csr_front");
    if (key == QLatin1String("back"))
        return reportText(language, "csr_back");
    if (key == QLatin1String("left"))
        return reportText(language, "csr_left_side");
    if (key == QLatin1String("right"))
        return reportText(language, "csr_right_side");
    return key;
}

const QStringList& reportViewKeys()
{
    // Built once on first use, so the returned reference stays valid for later calls.
    static const QStringList keys {QStringLiteral("top"), QStringLiteral("front"), QStringLiteral("back"),
        QStringLiteral("right"), QStringLiteral("left")};
    return keys;
}

QString ageContextCardHtml(const ScanReportModel& model, Lang language)
{
    const ScanReportSliceRow* current = findSliceRow(model.current, model.currentSummaryLevel);
    const double age = model.current.ageMonths;
    // A negative age means unknown, while 0 is a valid age. The row check also protects the reads
    // of current->cvai further down.
    if (age < 0 || !current)
        return QStringLiteral(
            "<div class=\"card\"><div class=\"card-t\">%1</div><div class=\"muted\">%2</div>%3</div>")
            .arg(reportText(language, "csr_age_context"),
                reportText(language, "csr_no_age_context_the_date_of"),
                internal::ageTimelineBarSvg({}, language, QString()));

    const bool withPreviousAge = model.isComparison && model.previous.ageMonths >= 0;
    // The previous row can be missing although the previous age is known. The chart then shows
    // only the current point, but the timeline still gets both ages.
    const ScanReportSliceRow* previous
        = withPreviousAge ? findSliceRow(model.previous, model.previousSummaryLevel) : nullptr;
    const QString chart = previous
        ? internal::ageCvaiTrajectorySvg(
            {QPointF(model.previous.ageMonths, previous->cvai), QPointF(age, current->cvai)}, language)
        : internal::ageCvaiChartSvg(age, current->cvai, language);
    QList<double> ages;
    if (withPreviousAge)
        ages << model.previous.ageMonths;
    ages << age;
    const QString timeline = internal::ageTimelineBarSvg(
        ages, language, reportText(language, model.isComparison ? "csr_current_2" : "csr_patient"));
    // The unrounded age is tested, so exactly 18.0 months adds no note and 18.1 does.
    const QString rangeNote = age > 18.0
        ? QStringLiteral("<div class=\"muted\">%1</div>")
              .arg(reportText(language, "csr_the_chart_covers_018_months_the"))
        : QString();
    return QStringLiteral("<div class=\"card\"><div class=\"card-t\">%1</div><div class=\"agechart\">%2</div>"
                          "<div class=\"card-st\">%3</div>%4<div class=\"muted\">%5</div>%6</div>")
        .arg(reportText(language, "csr_age_context_cvai"), chart,
            reportText(language, "csr_helmet_assessment_window"), timeline, helmetWindowText(language),
            rangeNote);
}

} // namespace cranialreport
