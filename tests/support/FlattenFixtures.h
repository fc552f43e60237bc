#pragma once

// Surfaces for the helmet flattening tests and benchmarks: polar sheets (flat
// discs, spherical caps, with holes) and closed two-skin hemispherical shells.

#include "support/HelmetShellFixtures.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <functional>

namespace testsupport {

using SheetPoint = std::array<double, 3>;

/// A disc-like sheet: a centre point and `rings` rings of `segments` points;
/// `at(t, az)` places the point at radial fraction t (0 centre, 1 rim) and
/// azimuth az (radians). Triangles run counter-clockwise as seen with
/// increasing az on the left of the radius. Triangles whose centroid
/// `drop` accepts are left out (their points stay, unused).
inline vtkSmartPointer<vtkPolyData> polarSheet(int segments, int rings,
    const std::function<SheetPoint(double t, double az)>& at,
    const std::function<bool(const SheetPoint&)>& drop = {})
{
    constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->InsertNextPoint(at(0.0, 0.0).data());
    for (int r = 1; r <= rings; ++r)
        for (int i = 0; i < segments; ++i)
            points->InsertNextPoint(at(static_cast<double>(r) / rings, kTwoPi * i / segments).data());
    const auto id = [&](int r, int i) -> vtkIdType {
        return r == 0 ? 0 : 1 + static_cast<vtkIdType>(r - 1) * segments + (i % segments);
    };
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const auto add = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        if (drop) {
            SheetPoint centroid {0.0, 0.0, 0.0};
            for (vtkIdType v : {a, b, c}) {
                const double* p = points->GetPoint(v);
                for (int k = 0; k < 3; ++k)
                    centroid[k] += p[k] / 3.0;
            }
            if (drop(centroid))
                return;
        }
        const vtkIdType ids[3] = {a, b, c};
        cells->InsertNextCell(3, ids);
    };
    for (int i = 0; i < segments; ++i)
        add(id(0, 0), id(1, i), id(1, i + 1));
    for (int r = 1; r < rings; ++r)
        for (int i = 0; i < segments; ++i) {
            add(id(r, i), id(r + 1, i), id(r + 1, i + 1));
            add(id(r, i), id(r + 1, i + 1), id(r, i + 1));
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

/// A flat disc of `radius` mm in the z = 0 plane, facing +z.
inline vtkSmartPointer<vtkPolyData> flatDisc(
    double radius, int segments, int rings, const std::function<bool(const SheetPoint&)>& drop = {})
{
    return polarSheet(
        segments, rings,
        [radius](double t, double az) {
            return SheetPoint {radius * t * std::cos(az), radius * t * std::sin(az), 0.0};
        },
        drop);
}

/// A spherical cap of `radius` mm about +z reaching `capDeg` degrees from
/// the pole, facing outward, with two round holes of `holeRadiusMm` (chord)
/// centred halfway down the cap at azimuths 0 and 180 degrees (none when the
/// radius is 0).
inline vtkSmartPointer<vtkPolyData> capWithTwoHoles(
    double radius, double capDeg, int segments, int rings, double holeRadiusMm)
{
    const double capRad = capDeg * 3.14159265358979323846 / 180.0;
    const double holePolar = 0.5 * capRad;
    const SheetPoint holeA {radius * std::sin(holePolar), 0.0, radius * std::cos(holePolar)};
    const SheetPoint holeB {-holeA[0], 0.0, holeA[2]};
    const auto within = [holeRadiusMm](const SheetPoint& p, const SheetPoint& c) {
        return std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]) < holeRadiusMm;
    };
    return polarSheet(
        segments, rings,
        [radius, capRad](double t, double az) {
            const double polar = t * capRad;
            return SheetPoint {radius * std::sin(polar) * std::cos(az),
                radius * std::sin(polar) * std::sin(az), radius * std::cos(polar)};
        },
        [&](const SheetPoint& p) { return holeRadiusMm > 0.0 && (within(p, holeA) || within(p, holeB)); });
}

/// A closed, volumised hemispherical helmet shell: outer and inner skins of
/// the given radii about the origin, joined by a flat ring at the rim
/// (z = 0), every triangle facing out of the solid. With `openingDeg` > 0 the
/// crown has a round opening of that half angle (walled like the rim);
/// otherwise both skins close at the pole.
inline vtkSmartPointer<vtkPolyData> hemisphericalShell(
    double outerRadius, double innerRadius, int segments, int rings, double openingDeg = 0.0)
{
    if (openingDeg > 0.0) {
        DomeParams p;
        p.rx = p.ry = p.rz = innerRadius;
        p.wallMm = outerRadius - innerRadius;
        p.latMinDeg = 0.0;
        p.latMaxDeg = 90.0 - openingDeg;
        p.segments = segments;
        p.rings = rings;
        return thickDome(p);
    }
    // Each skin: a polar sheet from the pole (t = 0) down to the rim (t = 1).
    constexpr double kHalfPi = 0.5 * 3.14159265358979323846;
    const auto skin = [&](double r) {
        return polarSheet(segments, rings, [r, kHalfPi](double t, double az) {
            const double polar = t * kHalfPi;
            return SheetPoint {
                r * std::sin(polar) * std::cos(az), r * std::sin(polar) * std::sin(az), r * std::cos(polar)};
        });
    };
    auto outer = skin(outerRadius); // faces outward
    auto inner = skin(innerRadius);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    const vtkIdType skinPoints = outer->GetNumberOfPoints();
    for (vtkPolyData* part : {outer.Get(), inner.Get()})
        for (vtkIdType i = 0; i < skinPoints; ++i)
            points->InsertNextPoint(part->GetPoint(i));
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const auto copyCells = [&](vtkPolyData* part, vtkIdType offset, bool flip) {
        auto it = vtk::TakeSmartPointer(part->GetPolys()->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(n, ids);
            const vtkIdType t[3]
                = {ids[0] + offset, (flip ? ids[2] : ids[1]) + offset, (flip ? ids[1] : ids[2]) + offset};
            cells->InsertNextCell(3, t);
        }
    };
    copyCells(outer, 0, false);
    copyCells(inner, skinPoints, true); // the inner skin faces the cavity
    const auto rim = [&](int skinIndex, int i) {
        return skinIndex * skinPoints + 1 + static_cast<vtkIdType>(rings - 1) * segments + (i % segments);
    };
    for (int i = 0; i < segments; ++i) { // the rim ring faces down
        const vtkIdType a[3] = {rim(0, i + 1), rim(0, i), rim(1, i)};
        const vtkIdType b[3] = {rim(0, i + 1), rim(1, i), rim(1, i + 1)};
        cells->InsertNextCell(3, a);
        cells->InsertNextCell(3, b);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

} // namespace testsupport
