/*
 * Builds the text and id of a ring's on-screen label and measures the closed loop the ring's
 * points form.
 */
#include "scene/RingLabelText.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <cmath>

namespace scene {

double closedLoopPerimeter(const std::vector<Ring::Point>& points)
{
    const std::size_t n = points.size();
    if (n < 2)
        return 0.0;
    double length = 0.0;
    // Running i up to n lets `i % n` wrap to 0: with 4 points the last pass joins points[3] to
    // points[0]. Two points give twice their distance, out and back.
    for (std::size_t i = 1; i <= n; ++i) {
        const Ring::Point& a = points[i - 1];
        const Ring::Point& b = points[i % n];
        length += std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1])
                            + (b[2] - a[2]) * (b[2] - a[2]));
    }
    return length;
}

std::string ringLabelText(int ringId, double perimeterMm, double percent)
{
    QString text = Lang::tr("ring_row_fmt").arg(ringId);
    // A zero, negative or NaN value fails this test and its line is left out.
    if (perimeterMm > 0.0)
        text += QLatin1Char('\n') + ortivex::measure::mm(perimeterMm); // as the ring table shows it
    if (percent > 0.0)
        text += QLatin1Char('\n') + Lang::tr("ring_label_constriction_fmt").arg(std::lround(percent));
    return text.toStdString();
}

std::string ringLabelId(int ringId)
{
    return "RingLabel_" + std::to_string(ringId);
}

} // namespace scene
