#pragma once

#include "tools/hsd/geometry/LidVectorMath.h"

#include <vtkSmartPointer.h>

#include <array>
#include <functional>

class vtkPolyData;

namespace lidmath {

/// A regular sampling grid of an implicit solid in its local frame (mm).
struct FieldGrid {
    Vec3 origin {0.0, 0.0, 0.0}; ///< local position of sample (0, 0, 0)
    double spacing = 0.25;
    std::array<int, 3> samples {1, 1, 1}; ///< along local x, y, z
};

/// Local axes placed in the world: local (x, y, z) lies at
/// origin + x·ex + y·ey + z·ez.
struct LocalFrame {
    Vec3 origin {0.0, 0.0, 0.0};
    Vec3 ex {1.0, 0.0, 0.0};
    Vec3 ey {0.0, 1.0, 0.0};
    Vec3 ez {0.0, 0.0, 1.0};
};

/// The zero level of `value` (negative inside) sampled on `grid`, contoured
/// (flying edges), moved into the world by `frame` and oriented outward
/// consistently, without normals. Null when the contour has fewer than
/// `minimumCells` cells. The field must be positive on the grid's border for
/// the result to be closed.
vtkSmartPointer<vtkPolyData> contourImplicitSolid(const FieldGrid& grid,
    const std::function<double(double x, double y, double z)>& value, const LocalFrame& frame,
    int minimumCells);

} // namespace lidmath
