#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testsupport {

/// A helmet cropped to a band: an open sheet on an ellipsoid (half axes rx
/// lateral, ry front-back, rz up, centred at the origin) between a bottom rim
/// that rises into an arch over each ear (azimuth 0 = +x right, 180 = -x
/// left; the arch peaks at y = 0) and a top rim at `topLatDeg`. Two rims
/// of `segments` points each.
struct HingeBandParams {
    double rx = 75.0, ry = 90.0, rz = 80.0;
    double bottomLatDeg = -10.0; ///< latitude of the bottom rim away from the ears
    double archLatDeg = 15.0; ///< latitude of the bottom rim at the top of each ear arch
    double archWidthDeg = 25.0; ///< azimuth half width of an arch (Gaussian sigma)
    double topLatDeg = 50.0;
    int segments = 120;
    int rings = 40;
    bool closedTop = false; ///< fan the top rim to a pole point: one rim only (an uncropped helmet)
};

inline vtkSmartPointer<vtkPolyData> hingeBand(const HingeBandParams& p = {})
{
    constexpr double kDeg = std::numbers::pi / 180.0;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j <= p.rings; ++j)
        for (int i = 0; i < p.segments; ++i) {
            const double azDeg = 360.0 * i / p.segments;
            const double fromEar = std::min({azDeg, std::fabs(azDeg - 180.0), 360.0 - azDeg});
            const double arch = std::exp(-(fromEar * fromEar) / (p.archWidthDeg * p.archWidthDeg));
            const double low = p.bottomLatDeg + (p.archLatDeg - p.bottomLatDeg) * arch;
            const double lat = (low + (p.topLatDeg - low) * j / p.rings) * kDeg;
            const double az = azDeg * kDeg;
            points->InsertNextPoint(p.rx * std::cos(lat) * std::cos(az), p.ry * std::cos(lat) * std::sin(az),
                p.rz * std::sin(lat));
        }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    auto id = [&](int i, int j) { return static_cast<vtkIdType>(j * p.segments + i % p.segments); };
    for (int j = 0; j < p.rings; ++j)
        for (int i = 0; i < p.segments; ++i) {
            const vtkIdType t0[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
            const vtkIdType t1[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
            cells->InsertNextCell(3, t0);
            cells->InsertNextCell(3, t1);
        }
    if (p.closedTop) {
        const vtkIdType pole = points->InsertNextPoint(0.0, 0.0, p.rz);
        for (int i = 0; i < p.segments; ++i) {
            const vtkIdType fan[3] = {id(i, p.rings), id(i + 1, p.rings), pole};
            cells->InsertNextCell(3, fan);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

} // namespace testsupport
