#pragma once

// Head asymmetry judged on one axial slice contour: where and by how much the
// contour differs from its own left-right mirror, the flattened side as a
// short text, and slice outlines drawn as SVG. Coordinates of the aligned
// head: millimetres, origin at the mid-ear point, x to the patient's right,
// y to the front. A contour is a closed polygon (the last point joins the
// first). Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

namespace cranialreport::internal {

/// Largest difference between a contour and its left-right mirror.
struct MirrorDifference {
    bool found = false; ///< some direction and its mirror both met the contour
    double differenceMm = 0.0;
    double angleRad = 0.0; ///< direction of the shorter ray: the flattened region
    bool rightSide = false; ///< cos(angle) > 0
    bool frontSide = false; ///< sin(angle) > 0
};

/// One outline of sliceOutlineSvg.
struct OutlineContour {
    QList<QPointF> points; ///< closed outline, mm
    QString color; ///< stroke colour
    bool dashed = false; ///< dash pattern "6 5"
    bool emphasised = false; ///< 2.6 wide instead of 1.6
    QString label; ///< the caller's name for it; not drawn
};

/// Rays from (0, mean y) every 2 degrees and their mirrors about x = 0; the
/// largest distance difference wins (ties keep the earlier direction). Not
/// found for fewer than 8 points or when no ray pair meets the contour.
MirrorDifference maxMirrorDifference(const QList<QPointF>& contour);

/// "right-back", "left-front", ... in `language`; reads only the two side flags.
QString flattenedSideLabel(const MirrorDifference& difference, Lang language);

/// A 900 x 900 picture (premultiplied ARGB) of the contour (teal) over its
/// left-right mirror (dashed grey) with the symmetry axis, the flattest region
/// marked in red with its difference, and a caption. With fewer than 8 points
/// the picture says the contour could not be generated.
QImage contourMirrorImage(const QList<QPointF>& contour, const MirrorDifference& difference, Lang language);

/// A 460 x 460 SVG of the outlines (front up, right right) over a grid with
/// side labels; outlines of fewer than 3 points are left out, and with none
/// left the picture says the slice could not be generated.
QString sliceOutlineSvg(const QList<OutlineContour>& outlines, Lang language);

} // namespace cranialreport::internal
