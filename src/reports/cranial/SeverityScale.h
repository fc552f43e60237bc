#pragma once

// A measured value placed on a horizontal bar of coloured severity bands (the
// CVAI on the five CHOA levels, the cephalic index on its four bands, the WHO
// head-circumference z-score), and the JPEG data URI of the report pictures.
// Positions are percentages with two decimals; tick values use the decimal
// separator in force (the page build's ortivex::measure::DecimalSeparatorScope).
// Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QList>
#include <QString>

class QImage;

namespace cranialreport::internal {

/// One band: from the previous band's upper bound (the scale minimum for the
/// first) to `upper`.
struct ScaleBand {
    double upper = 0.0;
    QString color; ///< "#rrggbb"
    QString label; ///< translated band name; may be empty
};

/// CHOA levels of the CVAI: 3.5, 6.25, 8.75, 11, 15.
QList<ScaleBand> choaScaleBands(Lang language);

/// Cephalic-index bands: 75, 85, 90, 100.
QList<ScaleBand> cephalicIndexScaleBands(Lang language);

/// The bar: band segments, the previous marker (when `previous` is finite),
/// the current marker (when `hasCurrent`), then the band labels and the ticks
/// between bands. Values outside [min, max] sit at the ends; a range narrower
/// than 1e-9 is widened to it.
QString bandScaleHtml(const QList<ScaleBand>& bands, bool hasCurrent, double minimum, double maximum,
    double current, double previous);

/// "data:image/jpeg;base64,…" of `image` at `quality` (0-100), transparency
/// flattened onto white; empty for a null image or a failed encoding.
QString jpegDataUri(const QImage& image, int quality);

} // namespace cranialreport::internal
