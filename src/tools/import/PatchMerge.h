#pragma once

#include <vtkSmartPointer.h>

#include <span>

class vtkPolyData;

/// Merges a hole patch into its scan in one pass over the scan, giving what
/// appending, cleaning (tolerance 1e-6 of the bounding-box diagonal),
/// triangulating and orienting consistently with point normals gives for such
/// inputs, whose rim points lie on (or within the tolerance of) scan points and
/// whose other points lie well inside their holes (patch points off the scan
/// merge only where exactly equal): the scan's used points in order of first
/// use (unused ones dropped), then the patch points that copy no scan point, in
/// order of first use; the scan's triangles over that numbering, then the
/// patch's, each patch piece turned to agree with the scan across its rim;
/// point normals "Normals"; no other arrays. The scan's points are renumbered
/// through one id map, never looked up in a locator.
///
/// Null (the caller then runs the general pipeline) unless the inputs have
/// that simple form: both triangles only with valid, distinct corner ids; the
/// patch without data arrays; no two used scan points at exactly the same
/// place; no patch triangle collapsing in the merge; and the merged surface
/// manifold along its edges and consistently oriented. The inputs are only read.
///
/// `usedPointsDistinct` says `scan` is what cleanTriangleView gave (the view,
/// or the mesh itself when clean): triangles only with valid, distinct ids,
/// every point used and met in id order, no two at exactly the same place.
/// None of that is checked again and the scan's triangles are read in place.
/// A scan not known so must not be passed so.
///
/// `viewOf`, when set, is the mesh `scan` is the clean view of
/// (cleanTriangleView(viewOf) gave `scan`): the result is then that of
/// merging the patch into `viewOf` (its bounds, unused points included, set
/// the tolerance), without renumbering it again.
///
/// `scanNormals`, when known with `usedPointsDistinct`, says whether `scan`
/// is consistently oriented (geom::isOrientedManifold) and, when it is, holds
/// per scan point the sums geom::orientedManifoldNormalSums gives of it: the
/// merged point normals start from them, and the scan's triangles are not
/// read again for them. A scan known not to be oriented gives null (as it
/// would once its triangles were read). Sums of another size are not used.
struct ScanNormalSums {
    bool known = false;
    bool oriented = false;
    std::span<const double> sums;
};
vtkSmartPointer<vtkPolyData> mergePatchIntoScan(vtkPolyData* scan, vtkPolyData* patch,
    bool usedPointsDistinct = false, vtkPolyData* viewOf = nullptr, ScanNormalSums scanNormals = {});

/// What cleaning `mesh` (exactly coincident points merged, unused points and
/// collapsed cells removed, points renumbered by first use) and triangulating
/// it gives, when that needs no merging: triangles only, each with distinct
/// valid ids, float or double points, no two used points at exactly the same
/// place. The mesh itself when it is already clean (every point used and met
/// in id order); otherwise a new polydata holding the renumbered points and
/// triangles only (no data arrays). Null when a real cleaning pass is needed.
/// Reads only.
vtkSmartPointer<vtkPolyData> cleanTriangleView(vtkPolyData* mesh);

/// True when cleaning and triangulating `mesh` would give it back unchanged
/// (cleanTriangleView gives the mesh itself). Reads only.
bool isCleanTriangleMesh(vtkPolyData* mesh);
