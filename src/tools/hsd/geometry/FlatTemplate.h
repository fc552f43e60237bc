#pragma once

#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

/// How renderFlatTemplate draws a page.
struct FlatTemplateOptions {
    double dpi = 300.0; ///< print resolution, dots per inch
    double marginMm = 10.0; ///< white margin around the drawing, mm
    double lineWidthMm = 0.4; ///< contour line width, mm (drawn at least 1 pixel wide)
    QString caption; ///< drawn right of the scale bar; may be empty
    bool imperial = false; ///< a 1 in scale bar instead of 50 mm
};

/// A rendered template page.
struct FlatTemplateImage {
    QImage image; ///< RGB32, dots per metre set from the dpi; null on failure
    double pageWidthMm = 0.0; ///< 0 when the contours were rejected before sizing
    double pageHeightMm = 0.0; ///< same rule
    QString error; ///< empty, "empty", "degenerate", "too_large" or "alloc"
};

/// Removes the stair-stepping of mesh edges from closed contours (template
/// mm): 8 passes of the (1/4, 1/2, 1/4) neighbour average, each point kept
/// within `maxDisplacementMm` of its input position. Contours of 7 points or
/// fewer, and every contour when the limit is not positive, are copied as
/// they are. One output contour per input contour, same order.
QList<QPolygonF> smoothContours(const QList<QPolygonF>& contours, double maxDisplacementMm);

/// The union of the bounding rectangles of the non-empty contours (a single
/// point counts too); an empty rectangle at the origin when there is none.
QRectF flatContourBounds(const QList<QPolygonF>& contours);

/// Paints closed contours (template mm, x right, y up; the first is the
/// outline, the others holes) 1:1 onto a page: the outline tinted with holes
/// left white (odd-even fill), every contour stroked, and under the drawing a
/// 22 mm strip with a scale bar (50 mm in 10 mm steps, or 1 in in quarters),
/// the label "50 mm  |  300 DPI  |  1:1" and the caption. The page is the
/// contours' bounding rectangle plus the margin on every side plus the strip;
/// a page side above 20,000 pixels fails with "too_large". Never throws for
/// bad input. Safe on any thread (paints into its own image; needs a
/// QGuiApplication for text).
FlatTemplateImage renderFlatTemplate(const QList<QPolygonF>& contours, const FlatTemplateOptions& options);
