#pragma once

#include <array>
#include <utility>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class vtkPoints;

/// Horizontal cross-sections of a head surface (mm, the mesh's own frame) and
/// their measurement. Stateless free functions: re-entrant, safe on worker
/// threads as long as nobody modifies the mesh during the call; nothing throws.
namespace headanalysis {

/// A point of a slice contour in the slice plane (mm, the mesh's X and Y).
struct ContourPoint2 {
    double x = 0.0;
    double y = 0.0;
};

/// A closed loop: the last point joins the first and is never repeated.
using ContourLoop = std::vector<ContourPoint2>;

/// The main loop of one horizontal plane. An invalid record keeps `z` and
/// leaves everything else zero or empty.
struct SliceContour {
    bool valid = false; ///< a main loop was found
    double z = 0.0; ///< height of the cutting plane, mm
    double perimeterMm = 0.0; ///< closed length of the loop resampled every 1 mm
    double areaMm2 = 0.0; ///< absolute shoelace area of the loop
    ContourLoop points; ///< the loop as cut (not resampled)
};

/// Cuts every polygon and strip triangle of `mesh` with the plane (origin,
/// normal of any length) and welds the pieces on a 0.01 mm grid into
/// polylines of any length, one line cell each (mesh::chainSegments); a closed
/// cut ends on its first point's coordinates again. A vertex lying in the
/// plane counts as above it: a cut through vertices and along edges gives each
/// crossing once, and where the surface only touches the plane (at a vertex or
/// along an edge) it gives no polyline. Points are never merged between
/// polylines. Never null; empty for a null mesh, one of 2 points or fewer, a
/// normal shorter than 1e-12, a non-finite plane or point, or coordinates
/// beyond the weld grid (1e7 mm).
vtkSmartPointer<vtkPolyData> slicePolyDataByPlane(
    const vtkSmartPointer<vtkPolyData>& mesh, const double origin[3], const double normal[3]);

/// The loop of largest enclosed area of the plane z (open cuts count as
/// closed). Invalid for a null mesh, one of 2 points or fewer, or a plane
/// that meets no loop of at least 100 mm².
SliceContour extractSliceContour(vtkPolyData* mesh, double z);

/// The (x, y) of the polyline's points in order, without a last point that
/// repeats the first (within 1e-4 mm).
ContourLoop loopFromPolyline(vtkPoints* points, const vtkIdType* ids, vtkIdType count);

/// The loop of largest area (at least 100 mm²; the first one wins ties) with
/// its perimeter measured on its 1 mm resampling; invalid (with `z`) when none.
SliceContour pickMainContourLoop(std::vector<ContourLoop>&& loops, double z);

/// The closed loop smoothed by a centripetal Catmull-Rom curve and resampled
/// at even arc lengths about `spacingMm` apart (at least 3 points). Returns
/// the input unchanged for spacing <= 0, fewer than 4 points or zero length.
ContourLoop resampleClosedContour(const ContourLoop& loop, double spacingMm);

/// One record per height (same order, each with its `z`), all cut in one
/// pass; a record is invalid where that level has no main loop or its height
/// is not finite, all are when a point is not finite.
std::vector<SliceContour> extractSliceContours(vtkPolyData* mesh, const std::vector<double>& heights);

/// extractSliceContour at each height (same order), to the bit, with one pass
/// over the triangles: each plane meets only those its heights span. A
/// record is invalid where extractSliceContour's is, and all are for a
/// non-finite point.
std::vector<SliceContour> extractSliceContoursExactly(vtkPolyData* mesh, const std::vector<double>& heights);
/// Most levels `maxPerimeterContourAcrossLevels` cuts.
inline constexpr int kMaxContourLevels = 4096;

/// The largest-perimeter main loop among `levelCount` (clamped to 2 …
/// kMaxContourLevels) levels spread evenly from 5 % to 95 % of the z extent
/// of the head alone (geom::measuredHead: debris shells and a stray vertex
/// far from the head do not count); the lower level wins ties. Invalid and zero when no level has
/// a loop, the mesh is flat or it has a non-finite point.
SliceContour maxPerimeterContourAcrossLevels(vtkPolyData* mesh, int levelCount);

using ChordEnd = std::array<double, 3>;

/// The chord of the contour's line cells along the line through `centre` at
/// `angleRad` (from +X towards +Y): the farthest crossing behind the centre
/// first, then the farthest ahead. An end without a crossing is `centre`.
std::pair<ChordEnd, ChordEnd> chordThroughPoint(
    const vtkSmartPointer<vtkPolyData>& contour, const double centre[3], double angleRad);

} // namespace headanalysis
