#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkImplicitPolyDataDistance;
class vtkPoints;
class vtkPolyData;

/// A user's curve draped on a mesh together with a narrow ribbon that stands
/// across the surface along it like a knife blade, and the signed distance of
/// every mesh point to that ribbon. Cells with points on both sides of the
/// blade are the cells the curve passes through; the sign tells the two sides
/// apart next to the curve. Built by CutBandService::buildBand.
///
/// Lengths are millimetres. Movable, not copyable; a default band is not
/// valid, and every consumer checks `valid` first.
struct CutBand {
    vtkSmartPointer<vtkPoints> curvePoints; ///< projected (possibly thinned and extended) curve, double
    std::vector<vtkIdType> curveCellIds;    ///< mesh cell under each curve point (-1: none)
    bool closed = false;                    ///< the projected curve is a closed loop
    double halfWidth = 0.0;      ///< ribbon half-width: max(2e-4 D, min(0.05 D, 2 E)), E the typical edge
    double diagonal = 0.0;       ///< D, diagonal of the mesh's bounding box
    double mergeTolerance = 0.0; ///< 1e-6 D: points closer than this are one point
    double kerfHalfWidth = 0.0;  ///< half the gap an open cut leaves (see CutBandService::kerfHalfWidth)
    vtkSmartPointer<vtkPolyData> mesh;   ///< shallow copy of the input mesh
    vtkSmartPointer<vtkPolyData> ribbon; ///< triangulated ribbon with point normals
    vtkSmartPointer<vtkImplicitPolyDataDistance> distanceFunction; ///< signed distance to `ribbon`
    /// One value per point of `mesh`: the signed ribbon distance; for an open
    /// kerf cut unsigned and capped beyond the ends (at least the distance to
    /// the nearer end point past it).
    std::vector<double> pointDistance;
    bool endsExtended = false; ///< an open end was pushed past the mesh border
    bool valid = false;        ///< the band was completed

    CutBand();
    ~CutBand();
    CutBand(CutBand&& other) noexcept;
    CutBand& operator=(CutBand&& other) noexcept;
    CutBand(const CutBand&) = delete;
    CutBand& operator=(const CutBand&) = delete;
};
