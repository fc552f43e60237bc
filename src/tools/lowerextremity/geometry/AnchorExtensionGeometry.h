#pragma once

#include <array>
#include <vector>

#include <vtkSmartPointer.h>

class vtkPolyData;

// Geometry of the anchor extension: the model's contour near its distal
// end, the rings lofted between it and the block's top outline, and the
// connection shell. Millimetres in the model frame (long axis z, distal end
// at the lowest z). Pure; main thread (the shell's distance queries are
// sequential). Each step refuses (empty or null, never an exception) a
// model with a point that is not finite or outside the shared bounds
// (scene/GeometryInputChecks.h) and heights, centres, half sizes or ring
// points that are not finite numbers within those bounds.

using AnchorPoint = std::array<double, 3>;

/// The model contour resampled at N equal angles about the block centre and,
/// per angle, the point of the block's top outline in that direction. The
/// three vectors have the same length N (96..512) or are all empty.
struct AnchorLoftRings {
    std::vector<AnchorPoint> limbRing;
    std::vector<AnchorPoint> blockRing;
    std::vector<double> angles; ///< radians, the k-th is 2 pi k / N
};

struct AnchorContourFinder {
    /// Points of the model's open rim within max(0.6 |blockTop - cutHeight|, 8)
    /// of the cut height (at least 3), else the plane section at the cut height
    /// (more than 2 points), else none. Not in loop order. None for an unusable
    /// model or a height that is not finite.
    std::vector<AnchorPoint> findCutContour(vtkPolyData* model, double cutHeight, double blockTop) const;
};

struct AnchorRingBuilder {
    /// Orders `points` by angle about (centreX, centreY), drops XY duplicates
    /// (1e-3 mm) and resamples them at about one point per 1.5 mm (96..512,
    /// at least three per point); pairs each sample with the block outline
    /// (half sizes halfX, halfY) at height blockTop. Empty for fewer than 3 points,
    /// a point, centre or height that is not finite, or a half size outside 0..kMaxExtentMm.
    AnchorLoftRings buildLoftRings(std::vector<AnchorPoint> points, double centreX, double centreY,
        double halfX, double halfY, double blockTop) const;
};

struct AnchorShellBuilder {
    /// The open loft from the limb ring (layer 0, exactly on the contour) to
    /// the block ring in 8..20 layers, bulged outward half-way and pushed out
    /// of the model to a small clearance. Null without a model with faces, for
    /// rings of unequal sizes or with a point that is not finite, an unusable
    /// model, a centre that is not finite or a half size outside 0..kMaxExtentMm.
    vtkSmartPointer<vtkPolyData> buildConnectionShell(vtkPolyData* model, const AnchorLoftRings& rings,
        double centreX, double centreY, double halfX, double halfY) const;
};
