#pragma once

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace testsupport {

/// A closed block foot with known measurements, built on a grid in its own
/// frame (millimetres): x forward from the back of the heel (x = 0) to the
/// toe tip (x = kLength), y medial (a right foot: the first metatarsal head at
/// +y), z up. The footprint is the rectangle [0, kLength] x [-kWidth / 2,
/// kWidth / 2]; the plantar surface is z = soleHeight(x, y); the walls are
/// vertical and the top is flat at z = kTop.
///
/// The sole touches the plantar plane z = 0 only at the heel and the two
/// metatarsal heads (shallow bowls around them, 6 mm deep at most), and rises
/// by a 12 mm medial arch dome around the navicular. So the closed forms are:
/// - foot length (back of the heel to toe tip along forward): kLength;
/// - metatarsal width (first to fifth head in the plantar plane): kMetWidth;
/// - heel width: kWidth (the walls bound the heel section);
/// - medial arch height at the navicular: archHeight().
/// Landmark points lie on grid vertices, so picks there find the exact height.
///
/// `scanPose` turns the foot as a scanner might hand it over: a quarter turn
/// about x (the sole faces +y) and a shift, so that the program's default
/// view (from +y) looks at the sole.
struct MeasuredFoot {
    static constexpr double kLength = 240.0;
    static constexpr double kWidth = 90.0;
    static constexpr double kTop = 50.0;
    static constexpr double kMetWidth = 40.0;
    static constexpr double kCell = 2.0;
    static constexpr std::array<double, 2> kHeel {40.0, 0.0};
    static constexpr std::array<double, 2> kFirstMet {164.0, 20.0};
    static constexpr std::array<double, 2> kFifthMet {164.0, -20.0};
    static constexpr std::array<double, 2> kNavicular {104.0, 24.0};
    static constexpr double kArchDomeMm = 12.0;
    static constexpr std::array<double, 3> kScanShift {15.0, 20.0, -30.0};

    /// Plantar height at (x, y), millimetres above the plantar plane.
    static double soleHeight(double x, double y)
    {
        double d2 = 1e300;
        for (const auto& p : {kHeel, kFirstMet, kFifthMet})
            d2 = std::min(d2, (x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]));
        const double bowl = 6.0 * (1.0 - std::exp(-d2 / 1250.0));
        const double dx = x - kNavicular[0], dy = y - kNavicular[1];
        return bowl + kArchDomeMm * std::exp(-(dx * dx / 900.0 + dy * dy / 144.0));
    }
    static double archHeight() { return soleHeight(kNavicular[0], kNavicular[1]); }

    /// Foot frame -> scan frame: (x, y, z) -> (x, -z, y) + shift.
    static std::array<double, 3> scanPose(double x, double y, double z)
    {
        return {x + kScanShift[0], -z + kScanShift[1], y + kScanShift[2]};
    }
    /// The inverse of scanPose.
    static std::array<double, 3> footFrame(const double* p)
    {
        return {p[0] - kScanShift[0], p[2] - kScanShift[2], -(p[1] - kScanShift[1])};
    }

    /// The closed block in the scan pose (or in the foot frame when `posed`
    /// is false), about 2 * 2 * 120 * 45 triangles plus the walls. With
    /// `flatSole` the plantar surface is the plane z = 0 itself (no bowls,
    /// no arch): a foot that stands flat.
    static vtkSmartPointer<vtkPolyData> build(bool posed = true, bool flatSole = false)
    {
        const int nx = static_cast<int>(kLength / kCell), ny = static_cast<int>(kWidth / kCell);
        vtkNew<vtkPoints> points;
        points->SetDataTypeToDouble();
        vtkNew<vtkCellArray> polys;
        const auto put = [&](double x, double y, double z) {
            const auto p = posed ? scanPose(x, y, z) : std::array<double, 3> {x, y, z};
            return points->InsertNextPoint(p.data());
        };
        const auto grid = [&](bool sole) {
            const vtkIdType base = points->GetNumberOfPoints();
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i) {
                    const double x = i * kCell, y = -kWidth / 2 + j * kCell;
                    put(x, y, sole ? (flatSole ? 0.0 : soleHeight(x, y)) : kTop);
                }
            return base;
        };
        const vtkIdType sole = grid(true), top = grid(false);
        const auto at = [&](vtkIdType base, int i, int j) { return base + j * (nx + 1) + i; };
        const auto quad = [&](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType d) {
            const vtkIdType t1[3] = {a, b, c}, t2[3] = {a, c, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        };
        // Outward normals: the sole faces -z, the top +z.
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                quad(at(sole, i, j), at(sole, i, j + 1), at(sole, i + 1, j + 1), at(sole, i + 1, j));
                quad(at(top, i, j), at(top, i + 1, j), at(top, i + 1, j + 1), at(top, i, j + 1));
            }
        // The walls join the rims of the two grids, going round the footprint
        // counter-clockwise seen from above.
        std::vector<std::array<int, 2>> rim;
        for (int i = 0; i < nx; ++i)
            rim.push_back({i, 0});
        for (int j = 0; j < ny; ++j)
            rim.push_back({nx, j});
        for (int i = nx; i > 0; --i)
            rim.push_back({i, ny});
        for (int j = ny; j > 0; --j)
            rim.push_back({0, j});
        for (std::size_t k = 0; k < rim.size(); ++k) {
            const auto& a = rim[k];
            const auto& b = rim[(k + 1) % rim.size()];
            quad(at(sole, a[0], a[1]), at(sole, b[0], b[1]), at(top, b[0], b[1]), at(top, a[0], a[1]));
        }
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->SetPoints(points);
        out->SetPolys(polys);
        return out;
    }
};

} // namespace testsupport
