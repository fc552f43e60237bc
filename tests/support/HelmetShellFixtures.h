#pragma once

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <functional>

namespace testsupport {

/// A closed solid between two structured sheets of (nu + 1) × (nv + 1) points
/// of the same layout: `outer(i, j)` and `inner(i, j)`, joined by walls along
/// the sheet borders (along u only when `wrapU` is false; with `wrapU`, column
/// nu is column 0). The outer sheet's (u, v) order must face away from the
/// inner sheet; every triangle of the result then faces out of the solid.
inline vtkSmartPointer<vtkPolyData> solidBetweenSheets(int nu, int nv, bool wrapU,
    const std::function<std::array<double, 3>(int, int)>& outer,
    const std::function<std::array<double, 3>(int, int)>& inner)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const int columns = wrapU ? nu : nu + 1;
    const int rows = nv + 1;
    for (int sheet = 0; sheet < 2; ++sheet)
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i)
                points->InsertNextPoint((sheet == 0 ? outer(i, j) : inner(i, j)).data());
    auto id = [&](int sheet, int i, int j) -> vtkIdType {
        return static_cast<vtkIdType>(sheet * rows * columns + j * columns + (wrapU ? i % nu : i));
    };
    auto quad = [&](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType d) {
        const vtkIdType t0[3] = {a, b, c};
        const vtkIdType t1[3] = {a, c, d};
        cells->InsertNextCell(3, t0);
        cells->InsertNextCell(3, t1);
    };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            quad(id(0, i, j), id(0, i + 1, j), id(0, i + 1, j + 1), id(0, i, j + 1));
            quad(id(1, i, j), id(1, i, j + 1), id(1, i + 1, j + 1), id(1, i + 1, j));
        }
    for (int i = 0; i < nu; ++i) {
        quad(id(0, i + 1, 0), id(0, i, 0), id(1, i, 0), id(1, i + 1, 0));
        quad(id(0, i, nv), id(0, i + 1, nv), id(1, i + 1, nv), id(1, i, nv));
    }
    if (!wrapU)
        for (int j = 0; j < nv; ++j) {
            quad(id(0, 0, j), id(0, 0, j + 1), id(1, 0, j + 1), id(1, 0, j));
            quad(id(0, nu, j + 1), id(0, nu, j), id(1, nu, j), id(1, nu, j + 1));
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

/// A helmet-like wall: the part of an ellipsoid shell (inner half axes rx,
/// ry, rz, wall `wallMm` outside them) between two latitudes and two
/// azimuths (degrees; azimuth 0 is +x, 90 is +y). A full turn of azimuth
/// closes around; otherwise the cut ends are walled. The top stays open at
/// `latMaxDeg` (keep it below 90) and is walled like the rim.
struct DomeParams {
    double rx = 70.0, ry = 70.0, rz = 70.0;
    double wallMm = 4.0;
    double latMinDeg = 0.0, latMaxDeg = 85.0;
    double azFromDeg = 0.0, azToDeg = 360.0;
    int segments = 96; ///< along the azimuth
    int rings = 40;    ///< along the latitude
};

inline std::array<double, 3> domePoint(const DomeParams& p, int i, int j, double grow)
{
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    const double az = (p.azFromDeg + (p.azToDeg - p.azFromDeg) * i / p.segments) * kDeg;
    const double lat = (p.latMinDeg + (p.latMaxDeg - p.latMinDeg) * j / p.rings) * kDeg;
    return {(p.rx + grow) * std::cos(lat) * std::cos(az), (p.ry + grow) * std::cos(lat) * std::sin(az),
        (p.rz + grow) * std::sin(lat)};
}

inline vtkSmartPointer<vtkPolyData> thickDome(const DomeParams& p)
{
    const bool fullTurn = std::abs(p.azToDeg - p.azFromDeg - 360.0) < 1e-9;
    return solidBetweenSheets(p.segments, p.rings, fullTurn,
        [&](int i, int j) { return domePoint(p, i, j, p.wallMm); },
        [&](int i, int j) { return domePoint(p, i, j, 0.0); });
}

/// The inner surface of the same dome alone: an open sheet, one border loop
/// for a full turn.
inline vtkSmartPointer<vtkPolyData> openDome(const DomeParams& p)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const int columns = p.segments;
    for (int j = 0; j <= p.rings; ++j)
        for (int i = 0; i < columns; ++i)
            points->InsertNextPoint(domePoint(p, i, j, 0.0).data());
    auto id = [&](int i, int j) { return static_cast<vtkIdType>(j * columns + i % columns); };
    for (int j = 0; j < p.rings; ++j)
        for (int i = 0; i < p.segments; ++i) {
            const vtkIdType t0[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
            const vtkIdType t1[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
            cells->InsertNextCell(3, t0);
            cells->InsertNextCell(3, t1);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

/// A flat closed slab nx × ny cells of `spacing` mm, `thicknessMm` thick
/// (bottom at z = 0), with a slim closed spike 1000 mm below it that moves
/// the bounding-box centre far under the slab: seen from that centre every
/// top and bottom face of the slab looks straight out, and the spike's faces
/// give no wall sample. Each slab face then gives one wall sample of exactly
/// the thickness: 4·nx·ny samples.
inline vtkSmartPointer<vtkPolyData> slabWithAnchor(int nx, int ny, double spacing, double thicknessMm)
{
    auto slab = solidBetweenSheets(nx, ny, false,
        [&](int i, int j) { return std::array<double, 3> {i * spacing, j * spacing, thicknessMm}; },
        [&](int i, int j) { return std::array<double, 3> {i * spacing, j * spacing, 0.0}; });
    const double cx = 0.5 * nx * spacing, cy = 0.5 * ny * spacing;
    auto spike = solidBetweenSheets(3, 1, true,
        [&](int i, int j) {
            const double a = 2.0 * 3.14159265358979323846 * i / 3.0;
            const double r = j == 0 ? 0.5 : 0.05;
            return std::array<double, 3> {cx + r * std::cos(a), cy + r * std::sin(a), j == 0 ? -1000.0 : -900.0};
        },
        [&](int i, int j) {
            const double a = 2.0 * 3.14159265358979323846 * i / 3.0;
            const double r = j == 0 ? 0.25 : 0.025;
            return std::array<double, 3> {cx + r * std::cos(a), cy + r * std::sin(a), j == 0 ? -1000.0 : -900.0};
        });
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(slab);
    append->AddInputData(spike);
    append->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(append->GetOutput());
    return out;
}

/// Several meshes in one poly data (points not merged).
inline vtkSmartPointer<vtkPolyData> combined(std::initializer_list<vtkPolyData*> parts)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (vtkPolyData* part : parts)
        append->AddInputData(part);
    append->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(append->GetOutput());
    return out;
}

} // namespace testsupport
