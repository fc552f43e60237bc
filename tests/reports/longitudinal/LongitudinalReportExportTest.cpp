/*
 * Checks the longitudinal report from the outside: the HTML it returns, the JSON payload filled
 * through the last argument, and the PDF on disk. Scans and patient come from shared test support,
 * so the cases differ in scan count, language, settings and session state. Settings, the training
 * session flag and the environment belong to the whole process, so the fixture puts them back
 * after a test. The two cases that look into a printed document call Poppler's command line tools
 * and are skipped when those are not installed.
 */
#include "reports/longitudinal/LongitudinalReportExport.h"

#include "core/session/TrainingSession.h"
#include "reports/scoliosis/ReportPrintTestSupport.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"
#include "support/FollowUpHeadSeries.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

using namespace cranialreport;

namespace {

QmlSettingsService* reportSettings()
{
    return SettingsStore::instance()->settingsService();
}

class LongitudinalReportExportTest : public testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share whatever printer state it
    // leaves.
    static void SetUpTestSuite() { scoliosis::print_support::preparePrinter(); }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT or a skip, so a case that stops halfway does
        // not leave its session, settings or clinic name to the next one.
        core::session::TrainingSession::setActive(false);
        reportSettings()->setAnonymisePatient(false);
        reportSettings()->setClinicName(QString());
        qunsetenv("ORTIVEX_REPORT_CLINIC_NAME");
    }
    // GoogleTest builds a new fixture object per test, so the directory starts empty and goes away
    // with its files when the object is destroyed.
    QTemporaryDir dir_;
};

} // namespace

TEST_F(LongitudinalReportExportTest, FewerThanTwoScansWriteNothing)
{
    // A single scan gives no pair to compare, so the writer must return false, say why and leave
    // no file behind.
    const CranialLongitudinalReportSnapshot one
        = testsupport::followUpHeadSeries({.scans = 1, .trianglesPerHead = 2000});
    const QString pdf = dir_.filePath("one.pdf");
    QString error;
    EXPECT_FALSE(
        writeLongitudinalReportPdf(testsupport::followUpPatient(), one, pdf, &error, Lang::En, true));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, "cmp_followup_min2_chrono"); // a translated text, not the key
    EXPECT_FALSE(QFile::exists(pdf));
    // A default snapshot is refused as well; the null pointer shows that a caller may do without
    // the message even when the call fails.
    EXPECT_FALSE(
        writeLongitudinalReportPdf(testsupport::followUpPatient(), {}, pdf, nullptr, Lang::En, true));
    EXPECT_FALSE(QFile::exists(pdf));

    // The builder refuses by returning an empty string and must leave the caller's payload alone:
    // the marker key has to come back by itself.
    QJsonObject payload {{"untouched", true}};
    EXPECT_EQ(buildLongitudinalReportHtml(testsupport::followUpPatient(), one, Lang::En, true, &payload), "");
    EXPECT_EQ(payload, QJsonObject({{"untouched", true}}));
}

TEST_F(LongitudinalReportExportTest, ReportLanguageSetsTheDecimalSeparator)
{
    const CranialLongitudinalReportSnapshot series
        = testsupport::followUpHeadSeries({.scans = 2, .withViews = false});
    // Finds the scale by position, as the third comparability row, so a row inserted before it in
    // the report breaks this lookup. The false argument turns the automatic summary off and must
    // show up in the payload.
    const auto scaleRow = [&series](Lang language) {
        QJsonObject payload;
        EXPECT_FALSE(
            buildLongitudinalReportHtml(testsupport::followUpPatient(), series, language, false, &payload)
                .isEmpty());
        EXPECT_EQ(payload["includeAutoSummary"], false);
        return payload["comparability"].toObject()["rows"].toArray()[2].toObject()["value"].toString();
    };
    // The anchors make each pattern cover the complete cell: one digit, three decimals and a
    // signed percentage, such as 1.012 (+1.2%) in English, 1,012 (+1,2%) in Italian and 1,012
    // (%+1,2) in Turkish.
    const QRegularExpression english("^\\d\\.\\d{3} \\([+-]\\d+\\.\\d%\\)$");
    const QRegularExpression italian("^\\d,\\d{3} \\([+-]\\d+,\\d%\\)$");
    const QRegularExpression turkish("^\\d,\\d{3} \\(%[+-]\\d+,\\d\\)$"); // the percent sign first
    EXPECT_TRUE(english.match(scaleRow(Lang::En)).hasMatch()) << scaleRow(Lang::En).toStdString();
    EXPECT_TRUE(turkish.match(scaleRow(Lang::Tr)).hasMatch()) << scaleRow(Lang::Tr).toStdString();
    EXPECT_TRUE(italian.match(scaleRow(Lang::It)).hasMatch());
}

TEST_F(LongitudinalReportExportTest, AnonymisedRecordHidesNameAndFileNames)
{
    reportSettings()->setAnonymisePatient(true);
    qputenv("ORTIVEX_REPORT_CLINIC_NAME", "  Clinic From The Environment ");
    CranialPatientDemographics patient = testsupport::followUpPatient();
    // A name made of spaces counts as missing, so the clinic name falls through to the environment
    // variable, whose outer spaces are trimmed in the record.
    patient.clinicName = QStringLiteral("   ");
    QJsonObject payload;
    buildLongitudinalReportHtml(
        patient, testsupport::followUpHeadSeries({.scans = 2, .withViews = false}), Lang::En, true, &payload);
    const QJsonObject record = payload["patient"].toObject();
    EXPECT_TRUE(record["anonymised"].toBool());
    EXPECT_TRUE(record["fullName"].toString().startsWith("Patient #"))
        << record["fullName"].toString().toStdString();
    EXPECT_EQ(record["clinicName"], "Clinic From The Environment");
    for (const QJsonValue& scan : payload["scans"].toArray())
        EXPECT_EQ(scan.toObject()["fileName"], "");
}

TEST_F(LongitudinalReportExportTest, ThreeScanSeriesPrintsAWatermarkedA4Document)
{
    if (!scoliosis::print_support::popplerToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    core::session::TrainingSession::setActive(true);
    const QString pdf = dir_.filePath("followup.pdf");
    // A successful call must hand the caller's text back as it was; this marker would reveal a
    // write.
    QString error = "untouched";
    ASSERT_TRUE(writeLongitudinalReportPdf(
        testsupport::followUpPatient(), testsupport::followUpHeadSeries(), pdf, &error, Lang::En, true))
        << error.toStdString();
    EXPECT_EQ(error, "untouched");
    const QString info = scoliosis::print_support::runTool("pdfinfo", {pdf});
    const auto pageCount = QRegularExpression("Pages:\\s+(\\d+)\\n").match(info);
    ASSERT_TRUE(pageCount.hasMatch()) << info.toStdString();
    EXPECT_GE(pageCount.captured(1).toInt(), 2); // the first page and the pages after it
    const auto size = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // A4 in points of 1/72 inch: 210 / 25.4 * 72 = 595.28 and 297 / 25.4 * 72 = 841.89, with one
    // point of tolerance.
    EXPECT_NEAR(size.captured(1).toDouble(), 595.28, 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), 841.89, 1.0);

    // The watermark is drawn rotated; its faint red shows across the page middle.
    ASSERT_EQ(
        QProcess::execute("pdftoppm", {"-r", "24", "-png", "-f", "1", "-l", "1", pdf, dir_.filePath("page")}),
        0);
    // pdftoppm adds the page number to the given prefix, padded to suit the page count, so the
    // file is found by pattern instead of by a fixed name.
    const QStringList pages = QDir(dir_.path()).entryList({"page*.png"}, QDir::Files);
    ASSERT_EQ(pages.size(), 1);
    const QImage page(dir_.filePath(pages.first()));
    int reddish = 0;
    for (int y = page.height() / 4; y < page.height() * 3 / 4; ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Counts bright red with green and blue lower and nearly equal: (255, 235, 235)
            // passes, since 20 > 12 and 0 < 8, while white and grey fail on red minus green.
            reddish
                += c.red() > 235 && c.red() - c.green() > 12 && std::abs(c.green() - c.blue()) < 8 ? 1 : 0;
        }
    EXPECT_GT(reddish, 200);
}

TEST_F(LongitudinalReportExportTest, ThreeScanSeriesPrintsEverySectionInItsOrder)
{
    if (!scoliosis::print_support::popplerToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    const QString pdf = dir_.filePath("sections.pdf");
    QString error;
    ASSERT_TRUE(writeLongitudinalReportPdf(
        testsupport::followUpPatient(), testsupport::followUpHeadSeries(), pdf, &error, Lang::En, true))
        << error.toStdString();
    // The style sheet prints several headings in upper case.
    const QString text = scoliosis::print_support::runTool("pdftotext", {pdf, "-"}).toUpper();
    qsizetype from = 0;
    for (const char* heading : {"CRANIAL PROGRESS REPORT", "PATIENT INFORMATION", "FOLLOW-UP SUMMARY",
             "T1 \u00b7 04/05/2025", "CVAI (ASYMMETRY INDEX)", "HEAD CIRCUMFERENCE (3D OFC)",
             "SUMMARY VALUES ARE READ FROM", "REGIONAL PATTERN (QUADRANTS)", "HEAD HEIGHT (EAR",
             "COMPARABILITY", "CVAI TRAJECTORY", "CLINICAL ASSESSMENT", "AUTOMATIC TEXT IS NOT PROOF",
             "PROGRESS TRENDS", "CVAI OVER TIME", "SLICE CIRCUMFERENCE", "MODEL VIEWS", "SYMMETRY MIRROR",
             "SLICE ANALYSIS", "CONTOUR COLOURS", "MEASUREMENT GUIDE AND NOTES", "HOW TO READ THIS REPORT",
             "IMPORTANT NOTICE", "THIS REPORT WAS GENERATED AUTOMATICALLY"}) {
        // The search starts where the previous heading was found, so a heading that is printed too
        // early is reported as missing.
        const qsizetype at = text.indexOf(QString::fromUtf8(heading), from);
        EXPECT_GE(at, 0) << heading;
        // After a miss the position stays put, so one absent heading does not make the later ones
        // fail with it.
        if (at >= 0)
            from = at;
    }
    EXPECT_FALSE(text.contains("MANUAL PHOTO CAPTURES")); // the series has no photos
}
