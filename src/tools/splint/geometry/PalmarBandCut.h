#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

/// The user's closed boundary curve turned into a per-point keep field, and
/// the final cut of the palm-side band. Pure; run on worker threads on
/// private copies of the mesh (the functions build the copy's links).
namespace splint {

/// Compressed point neighbour rows: the neighbours of point p are
/// neighbours[offsets[p] … offsets[p + 1]), sorted, without duplicates; two
/// points are neighbours when they follow each other in some polygon.
struct PointAdjacency {
    std::vector<long long> offsets;
    std::vector<long long> neighbours;
    bool empty() const { return offsets.size() < 2; }
};

PointAdjacency buildPointAdjacency(vtkPolyData* mesh);

/// Distance along the surface to the cut made by the shortest paths between
/// consecutive loop ids: positive on the kept side (the side nearer to the
/// palmar surface by mean `dist`), negative on the cut side, at most `cap` in
/// magnitude. A strip the paths leave between themselves and an open rim
/// (where the loop runs along the rim a row of points inside it) goes with
/// the side it borders along the longer stretch of the loop. Empty when the
/// loop does not split the surface into two sides, a path cannot be found or
/// the inputs do not fit, and for a point or a `dist` value that is not
/// finite, points out of scale (pointsRefusal) or a cap that is not finite
/// and positive.
std::vector<double> signedLoopDistance(vtkPolyData* mesh, const PointAdjacency& adjacency,
    const std::vector<long long>& loopIds, const std::vector<double>& dist, double cap);

/// Keep field in [0, 1] of the loop (1 keep, 0 cut, soft across the curve),
/// reduced to one kept and one cut component. Empty on failure, also when
/// every point or no point is kept; empty with `errorKey` set (when given)
/// for mesh points that are not finite or out of scale (pointsRefusal), a
/// `dist` value or a curve point that is not finite.
std::vector<double> computeLoopKeepField(vtkPolyData* mesh, const std::vector<double>& dist,
    const std::vector<long long>& loopIds, const std::vector<std::array<double, 3>>& curve,
    std::string* errorKey = nullptr);

/// The part of `mesh` where `clipField` is below `level`, cut along the
/// interpolated level; of several pieces those near `palmarSurface` (or the
/// largest when none is). Null when nothing remains or the field does not fit,
/// and for points out of scale (pointsRefusal), a field value or a level that
/// is not finite.
vtkSmartPointer<vtkPolyData> cutPalmarBand(
    vtkPolyData* mesh, const std::vector<double>& clipField, vtkPolyData* palmarSurface, double level);

/// Drops connected pieces below 1 % of the largest piece (in cells).
vtkSmartPointer<vtkPolyData> dropSmallFragments(vtkPolyData* band);

/// The palmar surface of a mesh for one direction and angle, and the distance
/// of every mesh point to it, as extractPalmarSurface and
/// computePalmarDistances give them (the field step computes both before any
/// cut).
struct PalmarCutField {
    vtkSmartPointer<vtkPolyData> patch;
    std::vector<double> distances;
};

/// The palm-side shell of `mesh` at `level` (model units): from the loop keep
/// field when it fits, else from the relaxed keep offset when it fits, else
/// from the plain distance field. Null when no palmar surface or no band;
/// null with `errorKey` set (when given) for a mesh the cut refuses
/// (faceConstructionRefusal), a level not within 0 … geom::kMaxExtentMm, or a
/// direction, angle, keep or offset value that is not finite. `field`, when
/// given with a patch and one distance per mesh point, must be the field of
/// this mesh, direction and angle: the cut then takes it instead of making
/// it again (the mesh is still checked).
vtkSmartPointer<vtkPolyData> computePalmarCut(vtkPolyData* mesh, const std::array<double, 3>& direction,
    const std::vector<double>& loopKeep, const std::vector<double>& keepOffset, double angleDegrees,
    double level, std::string* errorKey = nullptr, const PalmarCutField* field = nullptr);

} // namespace splint
