/*
 * Turns plain values into the text that report pages and charts embed: dates, numbers, escaped
 * strings, pictures as data URIs and series colours. No function keeps state here, and the logo
 * and file pictures are fetched through the shared branding code.
 */
#include "reports/cranial/ReportPrimitives.h"

#include "reports/common/ReportBranding.h"
#include "scene/MeasurementUnits.h"

#include <QBuffer>
#include <QColor>
#include <QDate>
#include <QImage>

#include <cmath>

namespace cranialreport {

QString formatIsoDate(const QString& isoDate, Lang language)
{
    const QDate date = QDate::fromString(isoDate, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.toString(dateFormat(language)) : isoDate;
}

namespace internal {

QString escapeXml(const QString& text)
{
    QString escaped = text;
    // The ampersand goes first because the later steps insert ampersands themselves: done last,
    // "<" would end up as "&amp;lt;".
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return escaped;
}

QString formatNumber(double value)
{
    return ortivex::measure::number(value, 1);
}

QString pngDataUri(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString logoDataUri()
{
    return brandLogoDataUri();
}

QString fileDataUri(const QString& path)
{
    return imageFileDataUri(path);
}

QString scanSeriesColor(int index, int count)
{
    const QColor first(kReportPalette[0]);
    const QColor last(kReportPalette[1]);
    // Tested before the first-scan case, so a single scan at index 0 gets the last colour, and
    // count - 1 below is never zero.
    if (count <= 1 || index >= count - 1)
        return last.name(QColor::HexRgb);
    if (index <= 0)
        return first.name(QColor::HexRgb);
    // With 3 scans, index 1 gives t = 0.5: red runs from 148 to 15 and becomes 148 - 67 = 81.
    const double t = static_cast<double>(index) / (count - 1);
    const auto blend
        = [t](int from, int to) { return from + static_cast<int>(std::lround((to - from) * t)); };
    return QColor(
        blend(first.red(), last.red()), blend(first.green(), last.green()), blend(first.blue(), last.blue()))
        .name(QColor::HexRgb);
}

} // namespace internal

} // namespace cranialreport
