/*
 * Pins the exact output of the small helpers for escaping, numbers, dates, series colours and
 * embedded images, then checks that both style sheets are ASCII and contain certain layout rules
 * word for word.
 */
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ReportStyleSheets.h"

#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

using namespace cranialreport;

namespace {

TEST(ReportPrimitivesTest, EscapeXmlEscapesMarkupButNotApostrophes)
{
    EXPECT_EQ(internal::escapeXml(R"(a<b & "c" 'd')"), "a&lt;b &amp; &quot;c&quot; 'd'");
    // Text that is already escaped is escaped again, so a caller must pass a string through just
    // once.
    EXPECT_EQ(internal::escapeXml("&amp;"), "&amp;amp;");
}

TEST(ReportPrimitivesTest, NumbersUseTheSeparatorInForce)
{
    {
        // The braces end this scope before the comma scope starts, so the two separators never
        // overlap.
        ortivex::measure::DecimalSeparatorScope point(".");
        EXPECT_EQ(internal::formatNumber(2.0), "2.0");
    }
    ortivex::measure::DecimalSeparatorScope comma(",");
    EXPECT_EQ(internal::formatNumber(2.0), "2,0");
    EXPECT_EQ(internal::formatNumber(-3.46), "-3,5");
}

TEST(ReportPrimitivesTest, IsoDatesAreRewrittenInTheReportFormat)
{
    EXPECT_EQ(formatIsoDate("2025-03-07", Lang::Tr), "07.03.2025");
    EXPECT_EQ(formatIsoDate("2025-03-07", Lang::En), "07/03/2025");
    EXPECT_EQ(formatIsoDate("2025-03-07", Lang::It), "07/03/2025");
    // 30 February is no calendar date and "2025-3-7" lacks the leading zeros; input that is not a
    // full ISO date comes back as it was.
    for (const char* unchanged : {"07.03.2025", "", "2025-02-30", "2025-3-7"})
        EXPECT_EQ(formatIsoDate(unchanged, Lang::En), unchanged) << unchanged;
}

TEST(ReportPrimitivesTest, ScanSeriesBlendsFromGreyToTeal)
{
    struct Case {
        int index;
        int count;
        const char* colour;
    };
    // Indices outside the series are clamped to its ends, and a lone scan gets the teal end. For
    // index 1 of 4 the red part is 148 - 133 / 3 = 103.67, rounded to 104, which is hex 68.
    const Case cases[] = {
        {0, 1, "#0f766e"},
        {4, 5, "#0f766e"},
        {7, 5, "#0f766e"},
        {0, 5, "#94a3b8"},
        {-1, 5, "#94a3b8"},
        {1, 3, "#518c93"},
        {1, 4, "#68949f"},
        {2, 4, "#3b8587"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(internal::scanSeriesColor(c.index, c.count), c.colour) << c.index << " of " << c.count;
}

TEST(ReportPrimitivesTest, PngDataUriOfANullImageIsTheBarePrefix)
{
    EXPECT_EQ(internal::pngDataUri(QImage()), "data:image/png;base64,");
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The prefix alone has 22 characters, so a size above 30 proves that image data follows it.
    EXPECT_GT(internal::pngDataUri(image).size(), 30);
    EXPECT_TRUE(internal::logoDataUri().startsWith("data:image/png;base64,"));
}

TEST(ReportPrimitivesTest, StyleSheetsAreAsciiAndCarryThePageRules)
{
    for (const char* css : {clinicianReportCss(), longitudinalReportCss()}) {
        const QByteArray bytes(css);
        // Where plain char is signed, bytes from 128 up are negative and would pass the comparison
        // without the cast.
        EXPECT_TRUE(std::all_of(
            bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
        EXPECT_TRUE(bytes.contains("@page { size: A4 portrait; margin: 0; }"));
    }
    const QByteArray clinician(clinicianReportCss());
    EXPECT_TRUE(clinician.contains("width: 190mm; height: 274mm;"));
    EXPECT_TRUE(clinician.contains("overflow: hidden; page-break-after: always;"));
    EXPECT_TRUE(clinician.contains(".kpi.ok, .kpi.neg { border-top-color: #16a34a; }"));
    EXPECT_TRUE(clinician.contains(".kpi.bad, .kpi.pos { border-top-color: #dc2626; }"));
    EXPECT_TRUE(clinician.contains(".blabs .bl { display: none; }"));
    EXPECT_TRUE(QByteArray(longitudinalReportCss())
                    .contains(".clinic-logo-stamp { position: fixed; right: 7mm; bottom: 5mm;"));
}

} // namespace
