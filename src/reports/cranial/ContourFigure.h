#pragma once

// The square SVG of horizontal head-slice contours seen from above (front up,
// the patient's right to the right) that the cranial reports embed inline:
// contours over a light grid with front/back/left/right labels, optionally a
// symmetric extent with a dashed midline, the measurement guides of one
// contour (centre, shortest and longest diameter, chords at 0, 60, 90 and
// 120 degrees) and a red marker. Coordinates are millimetres of the aligned
// head; every number in the SVG has one decimal and a full stop. Pure apart
// from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

namespace cranialreport::internal {

struct MirrorDifference;

/// A figure as its builder fills it in.
struct ContourFigure {
    struct Contour {
        std::vector<QPointF> points; ///< closed polygon, mm; the closing edge is implied
        QString color; ///< "#rrggbb"
        double width = 1.0; ///< stroke width at size 300, scaled by size / 300
        bool dashed = false;
        bool filled = false; ///< "#f8fafc" instead of no fill
    };
    QList<Contour> contours; ///< drawn in order, later ones on top
    int guideContour = -1; ///< contour that gets the measurement guides; -1 = none
    bool symmetricExtent = false; ///< horizontal extent symmetric about x = 0
    bool showMidline = false; ///< dashed line at x = 0
    bool hasMarker = false;
    QPointF marker; ///< mm
    int size = 300; ///< side of the square figure, SVG units
};

/// The figure as a complete inline SVG element. Contours of fewer than 3
/// points are not drawn but widen the extent; without any point the figure
/// says the slice is not available.
QString contourFigureSvg(const ContourFigure& figure, Lang language);

/// The one-scan figure: the contour (teal) over its left-right mirror (dashed
/// grey) on a symmetric extent with the midline, and the outermost crossing in
/// the direction of the largest mirror difference marked red when found.
QString scanContourFigureSvg(
    const std::vector<QPointF>& contour, const MirrorDifference& mirror, Lang language);

/// Farthest crossing of the ray from `origin` along `angleRad` with the closed
/// polygon (edges with |denominator| < 1e-12 ignored), or 0 when none.
double farthestRayCrossing(const std::vector<QPointF>& polygon, QPointF origin, double angleRad);

} // namespace cranialreport::internal
