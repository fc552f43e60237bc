/*
 * Draws a measured value on a coloured horizontal bar written as HTML, and turns a picture into a
 * JPEG data URI. Two builders supply band lists with rising upper bounds, and bandScaleHtml walks
 * such a list once, starting each band where the one before it ended. The caller chooses the ends
 * of the scale, since the lists do not carry a minimum. The picture encoder shares nothing with
 * the bar, and no state is kept between calls.
 */
#include "reports/cranial/SeverityScale.h"

#include "reports/cranial/ReportPrimitives.h"
#include "scene/MeasurementUnits.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace cranialreport::internal {

namespace {

ScaleBand makeBand(Lang language, double upper, const char* colour, const char* key)
{
    return {upper, QString::fromLatin1(colour), reportText(language, key)};
}

} // namespace

QList<ScaleBand> choaScaleBands(Lang language)
{
    return {makeBand(language, 3.5, "#16a34a", "crg_1_normal"),
        makeBand(language, 6.25, "#eab308", "crg_2_mild"),
        makeBand(language, 8.75, "#f97316", "crg_3_moderate"),
        makeBand(language, 11.0, "#dc2626", "crg_4_severe"),
        makeBand(language, 15.0, "#991b1b", "crg_5_v_severe")};
}

QList<ScaleBand> cephalicIndexScaleBands(Lang language)
{
    // Here the green band is the second one, so a value can be off on either side: 70 falls in
    // orange, 80 in green, 95 in red.
    return {makeBand(language, 75.0, "#f97316", "crg_scapho"),
        makeBand(language, 85.0, "#16a34a", "cpr_normal"),
        makeBand(language, 90.0, "#eab308", "crg_mild_brachy"),
        makeBand(language, 100.0, "#dc2626", "crg_brachy")};
}

QString bandScaleHtml(const QList<ScaleBand>& bands, bool hasCurrent, double minimum, double maximum,
    double current, double previous)
{
    const double range = std::max(maximum - minimum, 1e-9);
    // On a scale from 0 to 15, 3.5 gives 23.33 and 6.25 gives 41.67; the clamp keeps a value of 20
    // at 100.
    const auto position
        = [&](double value) { return std::clamp((value - minimum) / range * 100.0, 0.0, 100.0); };
    const auto percent = [](double value) { return QString::number(value, 'f', 2); };

    QString segments, markers, labels;
    double lower = minimum;
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const ScaleBand& b = bands[i];
        // Bounds must rise along the list, or right - left turns negative. With the numbers above,
        // the second band starts at 23.33, is 18.33 wide and has its label centred at 32.50.
        const double left = position(lower);
        const double right = position(b.upper);
        segments += QStringLiteral("<i style=\"left:%1%;width:%2%;background:%3\"></i>")
                        .arg(percent(left), percent(right - left), b.color);
        if (!b.label.isEmpty())
            labels += QStringLiteral("<span class=\"bl\" style=\"left:%1%\">%2</span>")
                          .arg(percent((left + right) / 2.0), escapeXml(b.label));
        // Ticks mark borders between two bands, so the last upper bound gets none.
        if (i + 1 < bands.size())
            labels += QStringLiteral("<span class=\"bt\" style=\"left:%1%\">%2</span>")
                          .arg(percent(right),
                              ortivex::measure::localizeDecimal(QString::number(b.upper, 'g', 4)));
        lower = b.upper;
    }
    // A NaN or infinite previous value is how a caller says there is none; the current value has
    // its own flag.
    if (std::isfinite(previous))
        markers
            += QStringLiteral("<b class=\"prev\" style=\"left:%1%\"></b>").arg(percent(position(previous)));
    if (hasCurrent)
        markers += QStringLiteral("<b style=\"left:%1%\"></b>").arg(percent(position(current)));
    // One arg call with all three strings fills the markers in a single pass, so percent signs
    // inside the pieces are not taken for placeholders.
    return QStringLiteral(
        "<div class=\"bscale\"><div class=\"btrack\">%1%2</div><div class=\"blabs\">%3</div></div>")
        .arg(segments, markers, labels);
}

QString jpegDataUri(const QImage& image, int quality)
{
    if (image.isNull())
        return QString();
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        // JPEG stores no transparency, so the picture is blended over white first. The painter
        // ends with this block, before the image is saved.
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!opaque.save(&buffer, "JPEG", quality))
        return QString();
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace cranialreport::internal
