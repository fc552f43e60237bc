#pragma once

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkDataArray;
class vtkPolyData;

/// Offsets of the helmet's two inner surfaces from the target, mm.
struct LinerOffsetOptions {
    double foamMm = 10.0;         ///< foam thickness between liner and shell inner surface
    double concaveFactor = 0.8;   ///< clearance at most concaveFactor / |k2| where k2 < 0
    double minClearanceMm = 1.0;  ///< no vertex gets less clearance
    double contactFloorMm = 0.5;  ///< the liner stays at least about this far outside the scan
};

struct LinerOffsetResult {
    vtkSmartPointer<vtkPolyData> liner;      ///< foam contact surface; null on failure
    vtkSmartPointer<vtkPolyData> shellInner; ///< shell inner surface; null on failure
    int concaveClampedCount = 0;  ///< vertices whose clearance the concave clamp reduced
    int contactFloorCount = 0;    ///< vertices whose clearance the contact floor raised
    /// Vertices the rate limit of the field put further out than their
    /// safeguards asked, and the most it put one further (mm).
    int raisedCount = 0;
    double maxRaiseMm = 0.0;
    bool contactFloorApplied = false;
    bool ok = false;
    std::vector<std::string> warnings; ///< Turkish, in the order raised
};

/// The liner (target + clearance outward) and the shell inner surface
/// (+ foam), vertex for vertex, from the target's "helmetClearanceMm" and
/// "curvatureK2" float arrays. Each vertex asks, in order: its clearance, at
/// least the minimum, at most the concave cap of its own k2, at least the
/// minimum again, at least the contact floor above the scan (optional, null
/// skips it). The field is then raised where it would change by more than
/// half a millimetre per millimetre along the surface (never lowered: no
/// vertex comes nearer to the head than it asked; raisedCount and maxRaiseMm
/// say by how much it went further). Both surfaces move along the outward
/// point normals averaged over the farthest offset (foam included, 2 to 30 mm), so that
/// neighbouring directions do not cross before it, each move lengthened by
/// 1 / cosine (at most 1.25 times) where that direction leans from the
/// surface's normal, so that the asked distance is kept off the surface.
/// Deterministic. Inputs are not modified; both surfaces keep the target's
/// cells and point arrays. Not ok, with a warning, for a target
/// or scan with a non-finite point or out of scale (geom::pointsUsable) and
/// for a non-finite option or a negative foam, minimum clearance or floor.
LinerOffsetResult computeLinerOffset(const vtkPolyData* target, const LinerOffsetOptions& options,
    const vtkPolyData* scan);

/// A deep copy of `mesh` with point i moved by offsets[i] × normals[i]
/// (missing offsets count as 0). Null for a null mesh or normals with fewer
/// tuples than points.
vtkSmartPointer<vtkPolyData> offsetAlongNormals(const vtkPolyData* mesh, vtkDataArray* normals,
    const std::vector<double>& offsets);
