#pragma once

#include "tools/hsd/HsdLidEvents.h"

#include <vtkSmartPointer.h>

#include <array>
#include <string>

class vtkAbstractCellLocator;
class vtkPolyData;

/// One lid lock fitted onto the shell across the seam: the frame (with its
/// plate) on one side, the keeper on the other, the key standing at the pivot
/// between them, and two pads that fill the space between the curved shell
/// and the flat underside of the plate and of the keeper.
///
/// Lock coordinates (mm): u along the seam, s across it, h above the plate
/// base, placed by a `LidLockFrame`. The seam passes through s = −5; the frame
/// lies on s > −5, the keeper on s < −5.
struct LidLockPlacement {
    bool ok = false;
    std::string statusKey; ///< translation key of the failure; empty when ok
    vtkSmartPointer<vtkPolyData> frameMesh;
    vtkSmartPointer<vtkPolyData> keyMesh;
    vtkSmartPointer<vtkPolyData> keeperMesh; ///< tilted by keeperAngleDeg
    vtkSmartPointer<vtkPolyData> framePadMesh; ///< may be null on success
    vtkSmartPointer<vtkPolyData> keeperPadMesh; ///< may be null on success
    double plateHeight = 0.0; ///< t: plate base above the frame plane, mm
    double keeperAngleDeg = 0.0; ///< θ: tilt of the keeper, 0 … 30 degrees
    double fillUnderPlate = 0.0; ///< largest gap between the lock's underside and the shell, mm
};

/// Fits one lock at `frame` onto `mesh` (a surface in the scan's frame; the
/// cell locator is built over it by the caller and only queried, one query at
/// a time). The shell's height under the lock is sampled on a 199 × 75 map
/// (0.3 mm) by rays along −normal; `heightOffsetMm` is added to every height
/// (3 for the preview, 0 on the composed shell). The plate rises until it
/// clears the shell (1 mm under the key's pivot zone, 0.05 mm elsewhere), the
/// keeper tilts down about the pivot, up to 30°, until it comes within
/// 0.05 mm of the shell.
///
/// Fails with "hsd_lid_status_no_model" when a lock model could not be
/// loaded (for the rest of the process), "hsd_lid_status_auto_failed" for a
/// null mesh or locator, "hsd_lid_status_lock_off_edge" when fewer than 90 %
/// of the plate's or the keeper's footprint lies over the shell and
/// "hsd_lid_status_lock_too_curved" when the fill under the lock exceeds 4 mm
/// (plate height, angle and fill are then set). A failed placement has no
/// part meshes. Loads the models on its first call; otherwise reads only.
LidLockPlacement placeLidLock(
    const LidLockFrame& frame, vtkPolyData* mesh, vtkAbstractCellLocator* locator, double heightOffsetMm);

/// The frame of a lock anchored on the seam at `anchor`, with `seamNormal`
/// the unit normal of the seam plane: its height axis is the shell's averaged
/// normal 16 mm from the seam on the frame's side (the side of −seamNormal),
/// `across` is −seamNormal in the tangent plane, along = across × normal,
/// origin = anchor + 5·across.
LidLockFrame computeLidLockFrame(vtkPolyData* mesh, vtkAbstractCellLocator* locator,
    const std::array<double, 3>& anchor, const std::array<double, 3>& seamNormal);

/// The shell's unit normal averaged over a 12 mm square of 5 × 5 samples
/// about `point` across `hint` (each closest cell's normal turned towards
/// `hint`); `hint` itself when the samples do not agree well enough.
std::array<double, 3> averagedSurfaceNormal(vtkPolyData* mesh, vtkAbstractCellLocator* locator,
    const std::array<double, 3>& point, const std::array<double, 3>& hint);

/// The parts of a placement that have cells, appended into one new mesh in
/// the order frame, key, keeper, frame pad, keeper pad; null when none has.
vtkSmartPointer<vtkPolyData> mergeLidLockParts(const LidLockPlacement& placement);

/// The merged locks of one helmet composition, by side (null: none on that side).
struct LidLockPair {
    vtkSmartPointer<vtkPolyData> right;
    vtkSmartPointer<vtkPolyData> left;
};

/// Process-wide store of the merged right and left locks of the shell the
/// open workspace shows, read by the lock export. Filled only when the volume
/// apply that made the shell is accepted (ApplyVolumePolyDataCommand), put
/// back as it was when that apply is undone, emptied when the workspace
/// closes; a composition never writes it. Thread-safe.
void setLidLockMesh(bool right, vtkSmartPointer<vtkPolyData> mesh);
/// The stored mesh of that side, or null.
vtkSmartPointer<vtkPolyData> lidLockMesh(bool right);
/// Both sides at once.
void setLidLockMeshes(const LidLockPair& locks);
LidLockPair lidLockMeshes();
/// Empties both sides.
void clearLidLockMeshes();
