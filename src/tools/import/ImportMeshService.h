#pragma once

#include "scene/MeshLoadService.h"
#include "tools/density/MeshDensityService.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/SurfaceNormals.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <functional>
#include <memory>
#include <string>

class vtkPolyData;

/// A scan found fit for the direct merge (usable points, triangles only with
/// valid distinct ids, no two used points at the same place), named with its
/// modification time then: while the mesh stays unmodified, the merge need
/// not check that again.
struct CleanScanMark {
    const vtkPolyData* mesh = nullptr; ///< compared, never dereferenced
    vtkMTimeType mtime = 0;
    /// The mesh as cleaning it gives it (cleanTriangleView: used points
    /// renumbered by first use) when that is not the mesh itself; null
    /// otherwise. The merge starts from it instead of renumbering the mesh
    /// again. Holds its own points and cells.
    vtkSmartPointer<vtkPolyData> view;
    /// What the build found of the point normals of the view (or of the mesh
    /// itself when there is no view) before they are normalised
    /// (geom::orientedManifoldNormalSums), when it measured them: the merge's
    /// point normals start from the sums and redo only the points the patch
    /// touches. Null otherwise.
    std::shared_ptr<const geom::OrientedNormalSums> normalSums;
};

/// The patch that closes a scan's holes, or why none could be built.
struct HolePatchResult {
    vtkSmartPointer<vtkPolyData> patch; ///< may be empty (nothing to close)
    std::string error;                  ///< empty on success; "null input", "points not usable" or "empty mesh"
    CleanScanMark cleanScan;            ///< set when the scan given was found so
};

/// Mesh operations of the import step: component and hole counts for the
/// statistics overlay, the patch closing a scan's holes and its merge into the
/// scan, and thin passes to the mesh load service (shell analysis and repair,
/// self-intersections, voxel remesh) and the density service.
///
/// A hole is a closed boundary loop of the scan. With a positive open-end
/// threshold (mm; 150 in the limb workspaces) a loop longer than the threshold
/// is the open end of a limb scan: it is counted apart and never filled. With
/// a threshold <= 0 every loop is a hole.
///
/// No state and no operation modifies its input mesh; every call builds its
/// own pipeline and load service, so calls may run on any thread at once, each
/// on its own meshes.
class ImportMeshService {
public:
    /// Connected components; 0 for a null mesh or one without cells.
    int countComponents(vtkPolyData* mesh) const;

    /// Holes of the mesh. With threshold > 0: closed boundary loops (>= 3 ids)
    /// no longer than the threshold; longer ones go to *openEnds. With
    /// threshold <= 0: connected runs of boundary edges (open runs included),
    /// and *openEnds = 0. `openEnds` may be null.
    int countHoles(vtkPolyData* mesh, int* openEnds, double threshold) const;

    /// One patch closing every hole of the cleaned, triangulated mesh (open
    /// ends skipped as in countHoles): a relaxed lattice patch per loop. When
    /// no loop could be patched and not every loop is an open end, VTK's hole
    /// filler closes the holes up to `holeSize` (bounding-sphere radius, mm)
    /// instead; its polygons over open-end points are left out, so an open end
    /// is never capped. An empty patch without error means nothing to close.
    /// The "hole_fill_interior" array is removed from the patch. Refused
    /// ("points not usable") when the points are not usable (geom::pointsUsable:
    /// a NaN or infinite coordinate, one beyond 10 km, a box over 10 m).
    HolePatchResult buildHolePatch(vtkPolyData* mesh, double holeSize, double threshold) const;

    /// Mesh and patch appended, coincident points merged (tolerance 1e-6 of
    /// the bounding-box diagonal), triangulated, consistently oriented. Null
    /// when either input is null or its points are not usable (geom::pointsUsable).
    vtkSmartPointer<vtkPolyData> appendPatch(vtkPolyData* mesh, vtkPolyData* patch) const;
    /// appendPatch of `built.patch`; when `built.cleanScan` names `mesh` at
    /// its current modification time, the checks buildHolePatch already made
    /// of the scan are not made again. The same result either way.
    vtkSmartPointer<vtkPolyData> appendPatch(vtkPolyData* mesh, const HolePatchResult& built) const;

    mesh::ShellAnalysis analyzeShells(vtkPolyData* mesh) const;
    /// `progress` (percent) may be called from worker threads, last with 100.
    mesh::SelfIntersectionReport detectSelfIntersections(vtkPolyData* mesh, std::function<void(int)> progress) const;
    /// Repaired copy; when empty, `error` receives the service's translated message.
    vtkSmartPointer<vtkPolyData> fixDuplicateShells(vtkPolyData* mesh, mesh::ShellFixStrategy strategy,
                                                    std::string& error) const;
    /// Voxel remesh; when empty, `error` receives the service's translated message.
    vtkSmartPointer<vtkPolyData> repairSelfIntersections(vtkPolyData* mesh, std::string& error) const;

    /// MeshDensityService::measure with the default settings (zeros and level Fine for null).
    MeshDensityStats measureDensity(vtkPolyData* mesh) const;
};
