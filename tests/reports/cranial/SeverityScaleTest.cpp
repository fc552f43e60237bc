/*
 * Checks the HTML builders that place a measurement on a coloured band scale, embed images as data
 * URIs and lay out legends and photos. Expected strings are mostly literal markup, so a changed
 * class name, attribute order or number format has to be matched here. Photos go from the scans'
 * image maps through appendScanPhotos into one list, which photoGridHtml turns into figures.
 */
#include "reports/cranial/SeverityScale.h"

#include "reports/cranial/ReportLegends.h"
#include "reports/cranial/ScanReportModel.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cmath>

using namespace cranialreport;
using namespace cranialreport::internal;

TEST(SeverityScaleTest, ChoaBandsAndMarkers)
{
    // The scale runs from 0 to 15, so the bound 3.5 lands at 3.5 / 15 = 23.33% and the band up to
    // 6.25 is 2.75 / 15 = 18.33% wide. NaN as the last argument means no previous value.
    const QString bar = bandScaleHtml(choaScaleBands(Lang::En), true, 0.0, 15.0, 0.0, std::nan(""));
    for (const char* segment :
        {"left:0.00%;width:23.33%;background:#16a34a", "left:23.33%;width:18.33%", "left:41.67%;width:16.67%",
            "left:58.33%;width:15.00%", "left:73.33%;width:26.67%;background:#991b1b"})
        EXPECT_TRUE(bar.contains(QLatin1String(segment))) << segment;
    for (const char* tick :
        {"left:23.33%\">3.5<", "left:41.67%\">6.25<", "left:58.33%\">8.75<", "left:73.33%\">11<"})
        EXPECT_TRUE(bar.contains(QLatin1String(tick))) << tick;
    EXPECT_EQ(bar.count(QStringLiteral("class=\"bt\"")), 4);
    EXPECT_EQ(bar.count(QStringLiteral("<b ")), 1);
    EXPECT_TRUE(bar.contains(QStringLiteral("<b style=\"left:0.00%\"></b>")));
    EXPECT_FALSE(bar.contains(QStringLiteral("class=\"prev\"")));

    // Values beyond the scale stick to its ends: 18 goes to 100% and, below, -3 to 0%. The
    // previous marker, at 4 / 15 = 26.67%, precedes the current one.
    EXPECT_TRUE(bandScaleHtml(choaScaleBands(Lang::En), true, 0, 15, 18, 4.0)
                    .contains(QStringLiteral(
                        "<b class=\"prev\" style=\"left:26.67%\"></b><b style=\"left:100.00%\"></b>")));
    EXPECT_TRUE(bandScaleHtml(choaScaleBands(Lang::En), true, 0, 15, -3, std::nan(""))
                    .contains(QStringLiteral("<b style=\"left:0.00%\">")));
    EXPECT_FALSE(bandScaleHtml(choaScaleBands(Lang::En), false, 0, 15, 5, std::nan(""))
                     .contains(QStringLiteral("<b ")));
    EXPECT_TRUE(bandScaleHtml(cephalicIndexScaleBands(Lang::En), true, 65, 100, 80, std::nan(""))
                    .contains(QStringLiteral("left:0.00%;width:28.57%")));
    // Equal ends: no division by zero.
    const QString flat = bandScaleHtml(choaScaleBands(Lang::En), true, 5, 5, 5, std::nan(""));
    EXPECT_FALSE(flat.contains(QStringLiteral("nan")));
    // Without bands the wrappers remain and the markers are still placed, at 2 / 10 and 5 / 10.
    EXPECT_EQ(bandScaleHtml({}, true, 0, 10, 5, 2),
        QStringLiteral(
            "<div class=\"bscale\"><div class=\"btrack\"><b class=\"prev\" style=\"left:20.00%\"></b>"
            "<b style=\"left:50.00%\"></b></div><div class=\"blabs\"></div></div>"));

    // Created after the checks above because they expect a decimal point in labels such as 3.5.
    ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
    EXPECT_TRUE(bandScaleHtml(choaScaleBands(Lang::Tr), true, 0, 15, 2, std::nan(""))
                    .contains(QStringLiteral(">3,5<")));
}

TEST(SeverityScaleTest, JpegFlattensTransparencyOnWhite)
{
    EXPECT_TRUE(jpegDataUri(QImage(), 85).isEmpty());
    QImage clear(20, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QString uri = jpegDataUri(clear, 85);
    ASSERT_TRUE(uri.startsWith(QStringLiteral("data:image/jpeg;base64,")));
    // The prefix is 23 characters long, so mid(23) leaves the base64 payload.
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(uri.mid(23).toLatin1()), "JPEG");
    ASSERT_EQ(decoded.size(), QSize(20, 10));
    // JPEG has no alpha channel, so clear pixels must be blended with white first. The limit of
    // 245 instead of 255 leaves room for lossy coding.
    EXPECT_GT(qGray(decoded.pixel(10, 5)), 245);
}

TEST(SeverityScaleTest, LegendsAndPhotoGrid)
{
    EXPECT_EQ(previousCurrentLegendHtml(Lang::En),
        QStringLiteral("<div class=\"lg\"><span><i class=\"dash\"></i>Previous</span>"
                       "<span><i style=\"background:#0f766e\"></i>Current</span></div>"));
    const QString lines = measurementLineLegendHtml(Lang::En);
    EXPECT_LT(lines.indexOf(QStringLiteral("#00b400\"></i>AP (front-back)")),
        lines.indexOf(QStringLiteral("#d400c8\"></i>Rmax")));
    EXPECT_EQ(lines.count(QStringLiteral("<span>")), 6);

    ScanReportScan previous, current;
    previous.manualImages.insert(QStringLiteral("b"), QImage(4, 4, QImage::Format_RGB32));
    // Inserted after "b" but expected first, since photos of one scan are listed in key order. The
    // null image keeps its place with an empty src.
    previous.manualImages.insert(QStringLiteral("a<&"), QImage());
    current.manualImages.insert(QStringLiteral("c"), QImage(4, 4, QImage::Format_RGB32));
    QList<ReportPhoto> photos;
    appendScanPhotos(photos, previous, QStringLiteral("P & "));
    appendScanPhotos(photos, current, QString());
    ASSERT_EQ(photos.size(), 3);
    // Captions stay raw in the list; photoGridHtml does the escaping.
    EXPECT_EQ(photos[0].caption, QStringLiteral("P & a<&"));
    EXPECT_EQ(photos[1].caption, QStringLiteral("P & b"));
    EXPECT_EQ(photos[2].caption, QStringLiteral("c"));
    const QString grid = photoGridHtml(photos);
    EXPECT_TRUE(
        grid.contains(QStringLiteral("<img src=\"\" alt=\"\"><figcaption>P &amp; a&lt;&amp;</figcaption>")));
    EXPECT_EQ(grid.count(QStringLiteral("data:image/jpeg;base64,")), 2);
    EXPECT_EQ(photoGridHtml({}), QStringLiteral("<div class=\"photos\"></div>"));
}
