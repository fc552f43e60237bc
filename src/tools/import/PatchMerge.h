#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

/// Merges a hole patch into its scan in one pass over the scan, giving what
/// appending, cleaning (tolerance 1e-6 of the bounding-box diagonal),
/// triangulating and orienting consistently with point normals gives for such
/// inputs, whose rim points lie on (or within the tolerance of) scan points and
/// whose other points lie well inside their holes (patch points off the scan
/// merge only where exactly equal): the scan's points in their order, then the patch points that copy
/// no scan point, in order of first use; the scan's triangles, then the
/// patch's, each patch piece turned to agree with the scan across its rim;
/// point normals "Normals"; no other arrays.
///
/// Null (the caller then runs the general pipeline) unless the inputs have
/// that simple form: both triangles only with valid, distinct corner ids; the
/// patch without data arrays; every scan point used, in order of first use;
/// no patch triangle collapsing in the merge; and the merged surface manifold
/// along its edges and consistently oriented. The inputs are only read.
vtkSmartPointer<vtkPolyData> mergePatchIntoScan(vtkPolyData* scan, vtkPolyData* patch);

/// True when cleaning `mesh` (exactly coincident points merged, unused points
/// and collapsed cells removed, points renumbered by first use) and
/// triangulating it would give the mesh back unchanged: triangles only, each
/// with distinct valid ids, every point used and met in id order, no two
/// points at exactly the same place. Reads only.
bool isCleanTriangleMesh(vtkPolyData* mesh);
