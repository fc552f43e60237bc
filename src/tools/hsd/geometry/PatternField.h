#pragma once

#include "tools/hsd/geometry/PatternCuttingService.h"

#include <array>
#include <cstddef>
#include <vector>

namespace hsd_detail {

/// One opening of a pattern cut, ready for field evaluation.
struct PatternOpening {
    std::array<double, 3> center {};
    double boundRadius = 0.0; ///< sqrt(2) x halfHeight: a sphere holding the whole prism
    std::size_t firstPlane = 0; ///< range in the shared plane arrays (polytope openings)
    std::size_t planeCount = 0;
    bool isRegular = false; ///< analytic regular polygon, else a polytope of planes
    int sides = 0;
    std::array<double, 3> axis {};
    std::array<double, 3> axisU {};
    std::array<double, 3> axisV {};
    double apothem = 0.0;
    double halfHeight = 0.0;
    double cosHalfSector = 1.0;
};

/// Side count of an outline: the shape's value when >= 3; for
/// AdaptiveCircle the count that keeps the polygon within 0.15 mm of a circle
/// of radius `halfHeight` (32 … 128); else 128.
int patternSideCount(PatternShape shape, double halfHeight);

/// The union of the openings as one signed field: negative strictly inside an
/// opening's prism, zero on its boundary, positive outside, and never above
/// the index cell size. Built once, then read-only: `value` may be called from
/// many threads at once. A point with a non-finite position, normal or
/// radius (or non-finite default radii) adds no opening.
class PatternField {
public:
    PatternField(const std::vector<PatternPoint>& points, double radiusU, double radiusV, PatternShape shape);

    double value(const double* q) const;

    const std::vector<PatternOpening>& openings() const { return openings_; }
    double cellSize() const { return cellSize_; }

private:
    void addOpening(const PatternPoint& point, double radiusU, double radiusV, PatternShape shape);
    void buildIndex();
    double openingValue(const PatternOpening& o, const double* q, double current) const;

    std::vector<PatternOpening> openings_;
    std::vector<std::array<double, 3>> planePoints_;
    std::vector<std::array<double, 3>> planeNormals_;
    // Uniform grid over the opening centres, compressed-row layout.
    std::array<double, 3> origin_ {};
    double cellSize_ = 1e-6;
    int dims_[3] = {1, 1, 1};
    std::vector<int> cellStarts_;
    std::vector<int> cellOpenings_;
};

} // namespace hsd_detail
