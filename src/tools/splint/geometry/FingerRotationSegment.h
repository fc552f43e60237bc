#pragma once

#include <array>
#include <vector>

#include <vtkType.h>

class vtkDataArray;
class vtkFloatArray;
class vtkPoints;
class vtkPolyData;

/// A mesh vertex just outside a rotated region that follows the rotation
/// partly, so the surface bends smoothly across the joint.
struct BandVertex {
    vtkIdType vertexId = -1;
    std::array<double, 3> restPoint {0.0, 0.0, 0.0};
    double weight = 0.0; ///< in (0, 0.5]
};

/// The rotation state of one selected region (scan units, radians). Copied
/// as a whole value for undo.
struct FingerRotationSegment {
    std::array<double, 3> pivot {0.0, 0.0, 0.0};
    std::array<std::array<double, 3>, 3> axes {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    std::vector<vtkIdType> regionVertexIds;
    std::vector<std::array<double, 3>> regionRestPoints;
    std::array<double, 3> angles {0.0, 0.0, 0.0}; ///< relative to the rest state
    std::array<double, 3> displayAngles {0.0, 0.0, 0.0}; ///< running totals shown to the user
    std::vector<BandVertex> bandVertices;
    std::vector<double> regionWeights; ///< per region vertex; past the end counts as 1
    std::vector<vtkIdType> previewVertexIds;
    std::vector<std::array<double, 3>> previewRestPoints;
    std::vector<std::array<double, 3>> previewRestNormals; ///< one per preview vertex, or empty
    std::vector<double> previewWeights;
};

/// Geometry of the segment rotation. Pure functions on VTK data; main thread.
namespace splint {

/// R_w(v): rotations about axes 0, 1, 2 in turn by w·angle (Rodrigues).
std::array<double, 3> rotateWeighted(
    const FingerRotationSegment& segment, double w, const std::array<double, 3>& v);

/// A new segment for `ids` on `mesh`: scan axes, zero angles, pivot from
/// `segmentPivot`, rest points (invalid ids (0,0,0)), and the smoothstep
/// blend 2b wide centred on the region's boundary (b = 0.14 × the region's
/// box diagonal, at least 1e-6), from a Dijkstra search bounded by b that
/// spreads into and out of the region: region weights s(min(1, 0.5 + d/2b)),
/// band weights s(0.5 − d/2b) for outside vertices nearer than b. Builds the
/// mesh's links. No preview lists. Vertices whose point is not finite take
/// no part in the search (their weights stay 1 in the region, and they are
/// never band vertices), so no weight is NaN.
FingerRotationSegment buildFingerRotationSegment(vtkPolyData* mesh, const std::vector<vtkIdType>& ids);

/// Moves the segment's region and band vertices in `points` from their rest
/// positions by the current angles; nothing for a non-finite angle, pivot or
/// axis, and a vertex whose rotated point would not be finite keeps its place.
void applySegmentRotation(const FingerRotationSegment& segment, vtkPoints* points);

/// Gives `polyData` float point normals "Normals" (splitting off,
/// consistency on) unless it has float normals with one tuple per point.
void ensureFloatNormals(vtkPolyData* polyData);

/// Area-weighted normals of the listed vertices and their 1-ring, written
/// into `normals` (a vertex with a zero sum keeps its normal). The caller
/// has built the polydata's point-to-cell links (BuildLinks) for its
/// current cells; only the points may have moved since.
void recomputeNormalsAround(vtkPolyData* polyData, vtkFloatArray* normals, const std::vector<vtkIdType>& ids);

} // namespace splint
