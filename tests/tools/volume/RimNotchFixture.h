#pragma once

// A strip joined to a sheet's rim whose side edge leaves that rim at a
// narrow angle: the notch between them is narrower than a 3 mm wall for its
// first few millimetres, as where a bridge between two fingers ends on a
// finger's rim.

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testsupport {

/// A sheet standing in the plane x = 0 (y from 0 to 15 mm, z from -20 to 20,
/// its normal -x) and a strip lying in the plane y = 0 on its normal side (x
/// from -15 to 0, its normal +y), joined along the sheet's lower rim for z
/// from 0 to 20. The strip's side edge leaves the sheet's rim at the origin
/// at `angleDeg` to it and runs down to z = -6, then square to the sheet:
/// the notch between the two is a wall wide (3 mm) about 3 / tan(angle) mm
/// from its tip. Triangles with legs of about `cellMm`, oriented alike.
inline vtkSmartPointer<vtkPolyData> stripLeavingARimAtANarrowAngle(double angleDeg, double cellMm)
{
    const int along = static_cast<int>(std::lround(20.0 / cellMm));
    const int up = static_cast<int>(std::lround(15.0 / cellMm));
    const int across = static_cast<int>(std::lround(15.0 / cellMm));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    const auto sheet = [&](int k, int m) { return static_cast<vtkIdType>(m * (2 * along + 1) + k); };
    for (int m = 0; m <= up; ++m)
        for (int k = 0; k <= 2 * along; ++k)
            points->InsertNextPoint(0.0, m * cellMm, -20.0 + k * cellMm);
    const vtkIdType firstOfStrip = points->GetNumberOfPoints();
    // The strip's first column is the sheet's rim from z = 0 on.
    const auto strip = [&](int i, int j) {
        return i == 0 ? sheet(along + j, 0)
                      : firstOfStrip + static_cast<vtkIdType>((i - 1) * (along + 1) + j);
    };
    const double slope = 1.0 / std::tan(angleDeg * std::numbers::pi / 180.0);
    for (int i = 1; i <= across; ++i) {
        const double x = -15.0 * i / across;
        const double edge = std::max(x * slope, -6.0);
        for (int j = 0; j <= along; ++j)
            points->InsertNextPoint(x, 0.0, edge + (20.0 - edge) * j / along);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto quad = [&](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType d) {
        const vtkIdType first[3] = {a, b, c}, second[3] = {b, d, c};
        polys->InsertNextCell(3, first);
        polys->InsertNextCell(3, second);
    };
    for (int m = 0; m < up; ++m)
        for (int k = 0; k < 2 * along; ++k)
            quad(sheet(k, m), sheet(k + 1, m), sheet(k, m + 1), sheet(k + 1, m + 1));
    for (int i = 0; i < across; ++i)
        for (int j = 0; j < along; ++j)
            quad(strip(i, j), strip(i + 1, j), strip(i, j + 1), strip(i + 1, j + 1));
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(polys);
    return surface;
}

} // namespace testsupport
