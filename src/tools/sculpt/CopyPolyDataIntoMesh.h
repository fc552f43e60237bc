#pragma once

class Mesh;
class vtkPolyData;

/// Replaces the geometry of `mesh` in place: deep-copies `source` into the
/// mesh's existing polydata (same vtkPolyData object afterwards) and marks it
/// modified; when the mesh has a mapper, re-sets the polydata as its input and
/// updates it. The actor is not touched, so a view showing it keeps showing it.
///
/// Does nothing when `mesh`, `source` or the mesh's polydata is null.
/// Main thread only.
void copyPolyDataIntoMesh(Mesh* mesh, vtkPolyData* source);
