#pragma once

#include <array>
#include <vector>

/// 2D geometry of the insole outline: footprint of a foot scan, toe shaping,
/// closed outline, length trim, allowance and corner-keeping resampling.
/// Coordinates in millimetres in the caller's foot frame: x heel to toe, y
/// across (+y the first metatarsal's side), z up from the sole. Outlines are
/// closed implicitly (the first point is not repeated). Pure functions; none
/// throws: an unusable input (a coordinate or parameter that is not finite
/// or beyond the shared bounds of scene/GeometryInputChecks.h, a count over
/// its budget below, memory running out) gives an empty footprint or
/// outline, or the input unchanged, as stated per function.
namespace soleoutline {

/// Budgets: bins of a footprint (20 m at 2 mm), passes of the smoothing and
/// points of a resampled outline.
inline constexpr double kMaxFootprintBins = 1e4;
inline constexpr int kMaxOutlineIterations = 1000;
inline constexpr int kMaxOutlinePoints = 100000;

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};
using Outline = std::vector<Point2>;

/// Lateral extent of the lowest band of a foot, per bin along x. A bin is
/// filled when maxY >= minY. Empty vectors when it could not be built.
struct SoleFootprint {
    double x0 = 0.0; ///< x of the start of bin 0
    double binWidth = 0.0;
    double groundZ = 0.0; ///< 1st-percentile z of the input points
    std::vector<double> minY;
    std::vector<double> maxY;
};

/// Shape of the toe region (the insole strategy's values are the defaults).
struct ToeShapeParams {
    double searchBack = 15.0; ///< landmark search window starts this far behind (ends 2 mm ahead)
    double tipWindow = 6.0; ///< bins within this of the toe tip define its centre line
    double tipMinFraction = 0.2; ///< tip centre at least this fraction of the forefoot width inside +y
    double tipMaxFraction = 0.4; ///< and at most this fraction
    double medialLengthFactor = 1.6;
    double lateralLengthFactor = 1.0;
    double medialExponentMin = 2.2;
    double lateralExponentMin = 1.8;
    double exponentMax = 2.6;
    double tolerance = 1.0; ///< mm a bin may stick out of the toe curve
};

struct OutlineLine {
    Point2 origin;
    Point2 normal; ///< unit, facing the toes
    bool valid = false;
};

/// The insole outline settings; the geometry reads lengthMode, setback and
/// sulcusForward (trim), the strategy passes the others along.
struct OutlineParams {
    int lengthMode = 2; ///< 0 three-quarter, 1 sulcus, 2 full length
    double allowance = -2.0; ///< mm, positive enlarges
    double setback = 5.0; ///< three-quarter: mm behind the metatarsal line
    double sulcusForward = 15.0; ///< sulcus: mm ahead of the metatarsal line
    double footprintHeight = 30.0; ///< mm
    int controlPoints = 24;
    bool shapeToes = true;
};

/// Bins the points lying at most max(bandHeight, 1) above the 1st-percentile
/// z; bridges empty bins linearly, copies the nearest filled bin at the ends
/// and smooths twice. Empty for binWidth <= 0, fewer than 3 points, a point,
/// width or height that is not finite (or beyond kMaxCoordinateMm), a band no
/// longer than 3 bins or longer than kMaxFootprintBins, fewer than 3 filled
/// bins or when memory runs out.
SoleFootprint buildFootprint(
    const std::vector<std::array<double, 3>>& points, double bandHeight, double binWidth);

/// Caps the forefoot at the edges found around the two metatarsal heads,
/// fills the gaps between the toes with their convex hull and rounds the toe
/// region with two fitted superellipse curves. False (footprint untouched)
/// for a forefoot no wider than 10 mm, a footprint, head position or
/// parameter that is not finite, or when memory runs out; false with the caps
/// and hull already applied when no toe tip is found.
bool shapeToes(SoleFootprint& footprint, const ToeShapeParams& params, double xPlus, double xMinus);

/// Counter-clockwise outline of the longest run of filled bins; empty for a
/// run of 2 bins or fewer.
Outline footprintOutline(const SoleFootprint& footprint);

/// Drops points within 1e-7 of the previous kept point and a closing repeat.
Outline cleanClosedOutline(const Outline& outline);

/// `iterations` passes of (0.25, 0.5, 0.25) neighbour averaging; the input for
/// fewer than 3 points, no iterations or more than kMaxOutlineIterations, or a
/// point that is not finite.
Outline smoothClosedOutline(const Outline& outline, int iterations);

/// The part where (p - origin)·normal <= 0; empty for fewer than 3 points or
/// a point, origin or normal that is not finite.
Outline clipOutlineByLine(const Outline& outline, const Point2& origin, const Point2& normal);

/// The line through A and B with its unit normal facing +x; invalid when the
/// points are closer than 1e-6.
OutlineLine lineThroughPoints(const Point2& a, const Point2& b);

/// Cuts the outline to the length mode at `line` moved back by the setback
/// (mode 0) or forward by the sulcus advance (mode 1), keeping the heel side.
/// Mode 2 or fewer than 3 points: a copy. An invalid line is replaced by the
/// line across the outline at 68 % of its x extent, and `estimated` is set.
Outline trimOutlineToLength(
    const Outline& outline, const OutlineParams& params, const OutlineLine& line, bool* estimated = nullptr);

/// The outline moved outward by `distance` (inward when negative), with the
/// miter limited to twice the distance and edges that flip collapsed; the
/// input's orientation is kept. The cleaned input for a distance that is not
/// finite or beyond ±kMaxExtentMm, or a point that is not finite.
Outline offsetClosedOutline(const Outline& outline, double distance);

/// `count` points starting at the leftmost vertex, keeping the vertices that
/// turn by more than `cornerDeg` (at most count/2 - 1 of the sharpest) and
/// spreading the rest by arc length. The cleaned input for count < 3 or over
/// kMaxOutlinePoints, fewer than 3 points or a point that is not finite.
Outline resampleOutlineWithCorners(const Outline& outline, int count, double cornerDeg);

} // namespace soleoutline
