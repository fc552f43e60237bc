/*
 * Checks the report from its data to a printed PDF: which inputs the writer refuses, that
 * rendering leaves the number format as it found it, and what the printed page looks like. The
 * refusal and locale tests need no external tools. The print test writes real PDFs and reads them
 * back through the poppler programs, once with training mode off and once with it on. The first
 * pass supplies the tint count that the second is measured against, so their order matters.
 */
#include "reports/scoliosis/ScoliosisClinicalReport.h"

#include "ReportPrintTestSupport.h"
#include "core/session/TrainingSession.h"
#include "reports/common/ReportText.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

using namespace scoliosis;
using cranialreport::Lang;

QString writerText(const char* key, Lang lang)
{
    return cranialreport::reportText(lang, key);
}

std::shared_ptr<ScoliosisReportData> readyData()
{
    // The defaults are one shared constant object, so they are copied before the ready flag is
    // set. Other tests rely on that object staying unready.
    auto data = std::make_shared<ScoliosisReportData>(defaultReportData());
    data->ready = true;
    return data;
}

TEST(ScoliosisClinicalReport, WriterRefusesUnreadyDataFirstThenAnEmptyPathAndWritesNothing)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // A default-constructed record is not ready, so it must be refused just like a null pointer.
    auto unready = std::make_shared<ScoliosisReportData>();
    struct Case {
        std::shared_ptr<ScoliosisReportData> data;
        QString path;
        const char* key;
    };
    // The second and fourth rows break both rules at once and fix the order of the checks: unready
    // data is reported before the empty path.
    const Case cases[] = {
        {nullptr, pdf, "sco_err_data_not_ready"},
        {nullptr, QString(), "sco_err_data_not_ready"},
        {unready, pdf, "sco_err_data_not_ready"},
        {unready, QString(), "sco_err_data_not_ready"},
        {readyData(), QString(), "sco_err_output_path_empty"},
    };
    for (Lang lang : {Lang::En, Lang::It}) {
        for (const Case& c : cases) {
            QString error;
            EXPECT_FALSE(writeClinicalReportPdf({c.data, {}, lang}, c.path, &error));
            EXPECT_EQ(error, writerText(c.key, lang));
            // The error pointer is optional, so a refusal must also work when the caller passes
            // null.
            EXPECT_FALSE(writeClinicalReportPdf({c.data, {}, lang}, c.path, nullptr));
        }
    }
    // The loop takes its expected text from the same lookup as the writer, so a wrong text would
    // match itself. This literal pins the actual English words.
    EXPECT_EQ(writerText("sco_err_data_not_ready", Lang::En),
        QStringLiteral("Report data is not ready (no trunk scan loaded)."));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(ScoliosisClinicalReport, NumberLocaleAndSeparatorComeBackAfterARenderingAndAfterAnException)
{
    const QString separatorBefore = ortivex::measure::decimalSeparator();
    ASSERT_EQ(reportNumberLocale(), QLocale::c());

    // Unlike the writer, the HTML builder accepts null data and still returns a titled page.
    const QString html = buildClinicalReportHtml({nullptr, {}, Lang::Tr});
    EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"tr\">")));
    EXPECT_TRUE(html.contains(writerText("sco_html_title", Lang::Tr)));
    EXPECT_EQ(reportNumberLocale(), QLocale::c());
    EXPECT_EQ(ortivex::measure::decimalSeparator(), separatorBefore);

    // The scope lives inside the try block, so unwinding destroys it before the checks that follow
    // the handler. Those checks would fail if restoring depended on reaching the end of a
    // rendering.
    try {
        const ReportLocaleScope scope(Lang::Tr);
        EXPECT_EQ(signedNumber(1.25 + 0.01), QStringLiteral("+1,3"));
        EXPECT_EQ(ortivex::measure::decimalSeparator(), QStringLiteral(","));
        throw std::runtime_error("rendering interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(reportNumberLocale(), QLocale::c());
    EXPECT_EQ(ortivex::measure::decimalSeparator(), separatorBefore);
}

// ---- printing ---------------------------------------------------------------------------

using print_support::runTool;

/// Pixels of a page picture tinted red, as the watermark is: red well above green and blue.
int reddishPixels(const QImage& page)
{
    // Adds one for each pixel whose red exceeds both green and blue by more than 20. A pale (255,
    // 200, 200) counts, a grey does not, and neither does the green #16a34a. The orange #d97706
    // does count, which is why the caller compares two pages instead of testing one against zero.
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            n += c.red() - c.green() > 20 && c.red() - c.blue() > 20;
        }
    return n;
}

TEST(ScoliosisClinicalReportPrint, ReadyDataPrintAsA4WithTheWatermarkOnlyInTraining)
{
    if (!print_support::popplerToolsInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    // The web engine reads these environment variables when it starts, so they must be set before
    // the first PDF is written.
    print_support::preparePrinter();
    QTemporaryDir dir;
    // ORTIVEX_KEEP_TEST_REPORTS names a folder that receives copies of the PDFs, for a look at the pages.
    const QString keepIn = qEnvironmentVariable("ORTIVEX_KEEP_TEST_REPORTS");

    int tintedWithout = 0;
    for (const bool training : {false, true}) {
        const QString name = training ? QStringLiteral("scoliosis_training") : QStringLiteral("scoliosis");
        const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
        QString error;
        core::session::TrainingSession::setActive(training);
        const bool written = writeClinicalReportPdf({readyData(), {}, Lang::En}, pdf, &error);
        // Switched off before the assertion: a failing ASSERT_TRUE returns at once and would leave
        // training mode on for later tests.
        core::session::TrainingSession::setActive(false);
        ASSERT_TRUE(written) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        if (!keepIn.isEmpty())
            QFile::copy(pdf, QDir(keepIn).filePath(name + QStringLiteral(".pdf")));

        EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("(A4)")));
        // The dash sends the text to standard output. simplified() turns line breaks and runs of
        // spaces into single spaces, so a title wrapped over two lines is still found.
        const QString page = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
        EXPECT_TRUE(page.contains(writerText("sco_hdr_title", Lang::En))) << page.toStdString();
        // The watermark is turned, so its letters come out of the text scattered: look at the page instead.
        const QString png = dir.filePath(name);
        // With -singlefile only the first page is drawn, and the tool appends .png to the given
        // stem without a page number.
        runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), pdf, png});
        const QImage picture(png + QStringLiteral(".png"));
        // runTool returns output but no exit status, so a failed conversion first shows here as a
        // null image.
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        // The page has warm chips of its own: the watermark adds to them.
        const int tinted = reddishPixels(picture);
        // At 30 dpi an A4 page has about 248 by 351 pixels, so the watermark must add more than
        // roughly 870 tinted ones.
        if (training)
            EXPECT_GT(tinted - tintedWithout, picture.width() * picture.height() / 100)
                << "watermark letters on the page";
        else
            tintedWithout = tinted;
    }
}

} // namespace
