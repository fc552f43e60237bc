// Every page piece of the clinician report, filled from an A/B model of two
// synthetic heads, printed to PDF in the three report languages: the pieces
// must make a valid printable document with the language's words and decimal
// separator. With ORTIVEX_REPORT_PREVIEW_DIR set, the pages are also left
// there as PNG files to look at.

#include "reports/common/HtmlToPdf.h"
#include "reports/common/ReportBranding.h"
#include "reports/cranial/AgeCharts.h"
#include "reports/cranial/ChartCards.h"
#include "reports/cranial/ComparisonNotes.h"
#include "reports/cranial/ContourFigure.h"
#include "reports/cranial/MetricGlossary.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportLegends.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ReportStyleSheets.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SeverityScale.h"
#include "reports/cranial/SliceTablePieces.h"
#include "reports/cranial/VerdictViewPieces.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/MetricDelta.h"
#include "scene/MeasurementUnits.h"
#include "support/MeshFactory.h"

#include "ReportModelFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

using namespace cranialreport;

namespace {

// Makes a 400 x 300 picture with a white circle in the middle, so that a view has something
// visible without rendering a head.
QImage swatch(const QColor& colour)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(100, 50, 200, 200));
    return image;
}

// Builds the model that the whole test prints. Both scans have slice rows for levels 30 and 40;
// without a common level they could not share a summary level, which the test asserts before it
// prints.
ScanReportModel abModel()
{
    CranialPatientDemographics patient;
    // The angle brackets, like the ampersand in the doctor's name, have to go through escaping;
    // the test later looks for this name unchanged in the PDF text.
    patient.fullName = QStringLiteral("Deniz <Test>");
    patient.birthDate = QDate(2025, 1, 10);
    patient.gender = QStringLiteral("Erkek");
    patient.doctorName = QStringLiteral("Dr. A & B");
    patient.diagnosis = QStringLiteral("Plagiocephaly");
    patient.notes = QStringLiteral("Sleeps on the right side.");

    ScanReportInput previous;
    previous.label = QStringLiteral("T1");
    previous.scanDate = QDate(2025, 5, 2);
    previous.mesh = testsupport::MeshFactory::ellipsoidHead({.radiusX = 66.0,
        .radiusY = 80.0,
        .radiusZ = 100.0,
        .targetTriangles = 20000,
        .noiseMm = 0.2,
        .seed = 3});
    previous.metrics = {reportfixtures::slicerRow(30, 455.0, 148.0, 139.0, 44000.0),
        reportfixtures::slicerRow(40, 450.0, 146.0, 138.0, 45000.0)};
    previous.presetImages.insert(QStringLiteral("top"), swatch(QColor(QStringLiteral("#94a3b8"))));
    previous.manualImages.insert(QStringLiteral("left"), swatch(QColor(QStringLiteral("#fde68a"))));

    ScanReportInput current;
    current.label = QStringLiteral("T2");
    current.scanDate = QDate(2025, 8, 20);
    current.mesh = testsupport::MeshFactory::ellipsoidHead({.radiusX = 70.0,
        .radiusY = 83.0,
        .radiusZ = 105.0,
        .targetTriangles = 20000,
        .noiseMm = 0.2,
        .seed = 4});
    current.metrics = {reportfixtures::slicerRow(30, 470.0, 147.0, 142.0, 48000.0),
        reportfixtures::slicerRow(40, 466.0, 146.0, 141.0, 48500.0)};
    for (const char* view : {"top", "front", "right"})
        current.presetImages.insert(QLatin1String(view), swatch(QColor(QStringLiteral("#0f766e"))));
    current.manualImages.insert(QStringLiteral("vertex"), swatch(QColor(QStringLiteral("#bbf7d0"))));

    // The later scan is passed first, 20 August before 2 May, so the function has to sort by date
    // for T1 to end up as the earlier one. Swapped scans would turn each change into its opposite.
    const auto [earlier, later] = orderScanInputsByDate(current, previous);
    return assembleComparisonModel(patient, earlier, later);
}

// Joins the page pieces into one HTML document with three page blocks. The rows prev and cur
// belong to the two summary levels and may be null; the calls below either pass the null on or put
// a substitute value in its place.
QString pageOf(const ScanReportModel& model, Lang lang)
{
    // Numbers are formatted while the pieces are built, so this object has to live until the body
    // is complete. It makes the same measurement read 448,7 in Turkish and Italian and 448.7 in
    // English.
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(lang).decimalPoint());
    const ScanReportSliceRow* prev = findSliceRow(model.previous, model.previousSummaryLevel);
    const ScanReportSliceRow* cur = findSliceRow(model.current, model.currentSummaryLevel);
    ReportPageContext context;
    context.model = &model;
    context.lang = lang;
    context.clinicName = QStringLiteral("Clinic");
    QString body = patientBlockHtml(context);
    // The arg() overload with several strings replaces all markers in one pass. Chained calls
    // would also replace a marker that happens to stand in text inserted earlier.
    body += QStringLiteral("<div class=\"ab\">%1%2</div>")
                .arg(scanStripCell(model, lang, model.previous, reportText(lang, "csr_previous_scan"),
                         QStringLiteral("prev")),
                    scanStripCell(model, lang, model.current, reportText(lang, "csr_current_scan"),
                        QStringLiteral("curr")));
    // Note texts are plain text and are escaped here, while the result of a function such as
    // kpiCardHtml() is markup and goes in as it is.
    for (const ComparisonNote& note : comparisonNotes(model, lang))
        body += QStringLiteral("<div class=\"warnbox\">%1</div>").arg(internal::escapeXml(note.text));

    // The number 0 goes with cvai and 3 with circumference, here and in the table cells further
    // down; the pairs must stay together. The flags after the values say whether the row exists,
    // so the 0 of a missing row is not taken for a measurement.
    const MetricDelta cvai = classifyMetricDelta(
        0, prev ? prev->cvai : 0, prev != nullptr, cur ? cur->cvai : 0, cur != nullptr, true, true);
    const MetricDelta circ = classifyMetricDelta(3, prev ? prev->circumference : 0, prev != nullptr,
        cur ? cur->circumference : 0, cur != nullptr, true, true);
    const bool sameDay = model.intervalDays == 0;
    const bool scale = model.plausibility.suppressStable;
    QString cards;
    // The first card gives its scale both values, the second passes NAN in place of the previous
    // one, and the third has a head circumference piece instead of a scale. A missing cvai reaches
    // the chip as -1, since 0 is a real value for a symmetric head.
    cards += kpiCardHtml({QStringLiteral("CVAI"), reportText(lang, "csr_cranial_vault_asymmetry_index"),
        percentPairText(prev, cur, &ScanReportSliceRow::cvai, lang), QString(),
        choaChipHtml(lang, cur ? cur->cvai : -1),
        kpiDeltaHtml(cvai, QStringLiteral("%"), sameDay, scale, lang, false),
        internal::bandScaleHtml(internal::choaScaleBands(lang), cur != nullptr, 0, 15, cur ? cur->cvai : 0,
            prev ? prev->cvai : NAN),
        cvaiPercentText(lang, cur), QStringLiteral("warn")});
    cards += kpiCardHtml({QStringLiteral("CI"), reportText(lang, "cri_cephalic_index"),
        percentPairText(prev, cur, &ScanReportSliceRow::cephalicIndex, lang), QString(),
        classChipHtml(classifyCephalicIndex(lang, cur ? cur->cephalicIndex : 0)), {},
        internal::bandScaleHtml(internal::cephalicIndexScaleBands(lang), cur != nullptr, 65, 100,
            cur ? cur->cephalicIndex : 0, NAN),
        {}, QStringLiteral("ok")});
    cards += kpiCardHtml({reportText(lang, "cri_circumf"), {},
        valuePairText(prev, cur, &ScanReportSliceRow::circumference, true), ortivex::measure::unitSuffix(),
        {}, kpiDeltaHtml(circ, ortivex::measure::unitSuffix(), sameDay, scale, lang, true),
        whoHeadCircumferenceHtml(model.sex, lang, model.current.maxCircumferenceCm, model.current.ageMonths),
        {}, QStringLiteral("neg")});
    body += QStringLiteral("<div class=\"kpis\">%1</div>").arg(cards);

    body += verdictBoxHtml(assessmentNotes(cur != nullptr, model.currentSummaryLevel,
                               sliceLevelName(model.currentSummaryLevel, lang, model.current.headHeightMm),
                               lang, cur ? cur->cephalicIndex : 0, cur ? cur->cvai : -1, cur ? cur->cva : -1,
                               cur ? cur->circumference : 0),
        sliceLevelLabel(model.currentSummaryLevel, lang, model.current.headHeightMm),
        fromToText(QStringLiteral("a"), {}), classifyCvai(lang, cur ? cur->cvai : -1));
    // The empty vector is spelled out because both branches of the conditional need one type; the
    // condition keeps contour from being read through a null row.
    body += QStringLiteral("<div class=\"figs\"><div class=\"fig\">%1%2</div><div class=\"fig\">%3%4</div>"
                           "<div class=\"fig\">%5</div></div>")
                .arg(contourPairFigureSvg(prev, cur, lang, 240), previousCurrentLegendHtml(lang),
                    contourFigureSingleSvg(cur ? cur->contour : std::vector<QPointF> {}, lang, 240),
                    measurementLineLegendHtml(lang),
                    internal::scanContourFigureSvg(
                        cur ? cur->contour : std::vector<QPointF> {}, model.current.mirror, lang));
    body += ageContextCardHtml(model, lang);
    // Ends the first page block and starts the second. The outer block is opened and closed in the
    // final template, so a break in the body must close one div and open one.
    body += QStringLiteral("</div><div class=\"page\">");

    QStringList rows;
    // Either scan may lack a row for a level, so the lookups can return null. The value cells take
    // the pointers as they are; the slab range needs a real row and is guarded for that.
    for (int level : model.levels)
        rows << QStringLiteral("<tr>%1%2%3<td>%4</td></tr>")
                    .arg(levelCellHtml(model, level, lang),
                        comparisonValueCells(findSliceRow(model.previous, level),
                            findSliceRow(model.current, level), sameDay, scale, 0, &ScanReportSliceRow::cvai,
                            false),
                        comparisonValueCells(findSliceRow(model.previous, level),
                            findSliceRow(model.current, level), sameDay, scale, 3,
                            &ScanReportSliceRow::circumference, true),
                        findSliceRow(model.current, level)
                            ? slabRangeText(*findSliceRow(model.current, level))
                            : QString());
    if (cur)
        keyValueRow(
            rows, reportText(lang, "cri_volume"), volumePairText(prev, cur, &ScanReportSliceRow::slabVolume));
    body += QStringLiteral("<table class=\"cmp\">%1</table>").arg(rows.join(QString()));
    if (cur) {
        // The floor of 1e-9 keeps the total above zero when all four quadrants are 0, so that it
        // can serve as a divisor.
        const double total = std::max(cur->q1 + cur->q2 + cur->q3 + cur->q4, 1e-9);
        // The cells run front left, front right, back left, back right, which is q2, q1, q3, q4
        // and not the numeric order.
        body += QStringLiteral("<div class=\"qmap\">%1%2%3%4</div>")
                    .arg(quadrantCellHtml(lang, "q2", reportText(lang, "csr_front_l"), total, cur->q2),
                        quadrantCellHtml(lang, "q1", reportText(lang, "csr_front_r"), total, cur->q1),
                        quadrantCellHtml(lang, "q3", reportText(lang, "csr_back_l"), total, cur->q3),
                        quadrantCellHtml(lang, "q4", reportText(lang, "csr_back_r"), total, cur->q4));
        const QuadrantInterpretation q = interpretQuadrants(lang, cur->q1, cur->q2, cur->q3, cur->q4);
        body += QStringLiteral("<div class=\"qtxt\"><b>%1</b><br>%2</div>").arg(q.pattern, q.patternText);
    }
    QList<double> xs;
    for (int level : model.levels)
        xs << ortivex::measure::lengthFromMm(level);
    // Zero and NAN at the end of the line chart call switch the noise band off, and the minimum
    // span of 5 keeps small differences from filling the whole chart. The quadrant volumes are
    // divided by 1000 to go from cubic millimetres to cubic centimetres, so 44000 would be drawn
    // as 44; a missing row gives NAN, which draws no bar.
    body += QStringLiteral("<div class=\"charts\">%1%2</div>")
                .arg(internal::lineChartCard(QStringLiteral("CVAI"), {}, QStringLiteral("%"),
                         reportText(lang, "clr_age_months"), xs,
                         levelSeries(model, lang, &ScanReportSliceRow::cvai, false), lang,
                         QStringLiteral("0,3.5"), reportText(lang, "csr_summary"), true, 0.1,
                         model.currentSummaryLevel, 5, 0, NAN),
                    internal::barChartCard(reportText(lang, "cri_volume"), {},
                        reportText(lang, "csr_quadrant_volumes_cm3"),
                        {QStringLiteral("Q1"), QStringLiteral("Q2\nfront"), QStringLiteral("Q3"),
                            QStringLiteral("Q4")},
                        {{reportText(lang, "csr_current"), QStringLiteral("#0f766e"),
                            {cur ? cur->q1 / 1000 : NAN, cur ? cur->q2 / 1000 : NAN,
                                cur ? cur->q3 / 1000 : NAN, cur ? cur->q4 / 1000 : NAN}}},
                        lang));
    QString glossary;
    for (const MetricGlossaryEntry& e : metricGlossary(lang))
        glossary += QStringLiteral("<tr><td><b>%1</b><br>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                        .arg(e.abbreviation, e.name, e.definition, e.reference, e.clinicalMeaning);
    body += QStringLiteral("<table class=\"kv\">%1</table>").arg(glossary);

    QList<ReportPhoto> photos;
    appendScanPhotos(photos, model.previous, reportText(lang, "csr_previous_3"));
    appendScanPhotos(photos, model.current, reportText(lang, "csr_current_3"));
    QString views;
    for (const QString& key : reportViewKeys())
        views += QStringLiteral("<figure>%1<figcaption>%2</figcaption></figure>")
                     .arg(viewImageHtml(model.current.presetImages, key, lang), viewLabel(key, lang));
    body += QStringLiteral("</div><div class=\"page\"><div class=\"views\">%1</div>%2")
                .arg(views, photoGridHtml(photos));

    // The base sheet comes first, so a clinician rule of equal specificity wins. Style sheets
    // often contain percent signs, which makes the one-pass arg() matter here too.
    return QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><style>%1%2</style></head><body>"
        "<div class=\"page\">%3</div></body></html>")
        .arg(reportBaseCss(), QString::fromLatin1(clinicianReportCss()), body);
}

// Returns what the tool prints, waiting at most 60 seconds. A tool that fails to start gives an
// empty text, so the caller's searches fail.
QString run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(ClinicianPagePiecesPrintTest, AbModelPiecesPrintInThreeLanguages)
{
    for (const char* tool : {"pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << "poppler-utils is not installed";
    const ScanReportModel model = abModel();
    ASSERT_TRUE(model.summaryLevelShared);
    ASSERT_GT(model.currentSummaryLevel, 0);
    // The birth date of 10 January and the scan of 20 August 2025 lie a little over seven months
    // apart, hence the bound of 7.0.
    ASSERT_GT(model.current.ageMonths, 7.0);

    QTemporaryDir dir;
    const QString preview = qEnvironmentVariable("ORTIVEX_REPORT_PREVIEW_DIR");
    struct Expectation {
        Lang lang;
        const char* word;
    };
    for (const Expectation& e : {Expectation {Lang::Tr, "Ad soyad"}, Expectation {Lang::En, "Full name"},
             Expectation {Lang::It, "Nome e cognome"}}) {
        const QString html = pageOf(model, e.lang);
        // An unknown text key comes back as its own name, so one of these prefixes in the page
        // means that a text is missing from the tables.
        EXPECT_FALSE(html.contains(QStringLiteral("csr_"))) << langCode(e.lang).toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("cri_"))) << langCode(e.lang).toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("crg_"))) << langCode(e.lang).toStdString();
        const QString pdf = dir.filePath(langCode(e.lang) + QStringLiteral(".pdf"));
        QString error;
        ASSERT_TRUE(renderHtmlToPdf(html, pdf, &error)) << error.toStdString();
        // The dash sends the text to standard output, where run() collects it.
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QLatin1String(e.word), Qt::CaseInsensitive))
            << langCode(e.lang).toStdString();
        {
            // The current circumference as the language writes it (448,7 or 448.7).
            ortivex::measure::DecimalSeparatorScope separator(reportLocale(e.lang).decimalPoint());
            // The separator set in pageOf() ended with that call, so the expected value needs the
            // one above to match the printed page.
            const QString circumference
                = metricValueOrDash(findSliceRow(model.current, model.currentSummaryLevel),
                    &ScanReportSliceRow::circumference, true);
            EXPECT_TRUE(text.contains(circumference)) << circumference.toStdString();
        }
        // Text escaped twice would show entities here, and text left unescaped would lose the
        // bracketed part as an unknown tag.
        EXPECT_TRUE(text.contains(QStringLiteral("Deniz <Test>")));
        EXPECT_TRUE(text.contains(QStringLiteral("CHOA")));
        // The last argument is a file name prefix to which pdftoppm adds the page number and
        // suffix. Its exit code is not looked at, so a failed preview does not fail the test.
        if (!preview.isEmpty())
            QProcess::execute(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf,
                    QDir(preview).filePath(langCode(e.lang))});
    }
}
