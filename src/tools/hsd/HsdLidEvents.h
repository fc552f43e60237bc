#pragma once

#include "tools/hsd/HsdLidRequests.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <vector>

/// A preview task (seam, locks and pins) started.
struct HsdLidPreviewStartedEvent { };

/// A preview ended: shown (`ok` true) or failed, with the key that says why.
struct HsdLidSeamReadyEvent {
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
};

/// The lid cut started on its worker.
struct HsdLidSeamCutStartedEvent { };

/// Progress of the running lid cut.
struct HsdLidSeamCutProgressEvent {
    int percent = 0; ///< 0 .. 100
};

/// Apply was asked for while another mesh operation holds the gate; the cut
/// starts by itself when that operation ends.
struct HsdLidSeamCutBlockedEvent {
    std::string runningOperation; ///< the holder's operation name, e.g. "hsd_op_hinge"
};

/// The lid tool's seam-cut Apply ended, also when it was refused. `ok` is
/// true only when the seam was cut into the mesh.
struct HsdLidSeamCutFinishedEvent {
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
};

/// Axes of one lid lock on the shell (world millimetres). A point given in
/// lock coordinates (u along the seam, s across it, h above the plate base)
/// lies at origin + u·along + s·across + h·normal.
struct LidLockFrame {
    std::array<double, 3> origin{0.0, 0.0, 0.0}; ///< the lock's anchor moved 5 mm along `across`
    std::array<double, 3> normal{0.0, 0.0, 1.0}; ///< unit outward surface normal, the lock's height axis
    std::array<double, 3> across{1.0, 0.0, 0.0}; ///< unit, in the surface, perpendicular to the seam
    std::array<double, 3> along{0.0, 1.0, 0.0};  ///< unit, along the seam (across × normal)
};

/// Where one lid lock sits on the seam.
struct LidLockSeat {
    bool rightSide = false;
    std::array<double, 3> anchor{0.0, 0.0, 0.0};     ///< point on the seam where the lock sits
    std::array<double, 3> seamNormal{0.0, 0.0, 1.0}; ///< unit normal of the seam plane
    double cutWidthMm = 0.0;
    LidLockFrame frame;
};

/// One announced lock: its seat and the merged mesh of its parts.
struct LidSeatEntry {
    LidLockSeat seat;
    vtkSmartPointer<vtkPolyData> lockMesh;
};

/// `seats` as a worker may hold them: without their lock meshes, which are
/// the lid tool's preview and drawn on the main thread. A reference to one let
/// go on a worker would run VTK's reference walk over it beside the drawing.
inline std::vector<LidSeatEntry> seatsWithoutLockMeshes(std::vector<LidSeatEntry> seats)
{
    for (LidSeatEntry& entry : seats)
        entry.lockMesh = nullptr;
    return seats;
}

/// The lid tool's seats. Published with `defined` true when its cut is
/// applied, and with `defined` false and both lists empty whenever its preview
/// is cleared. Seats come right first, then left.
struct HsdLidSeatDefinedEvent {
    bool defined = false;
    std::vector<LidSeatEntry> seats;
    std::vector<std::vector<std::array<double, 3>>> seamPolylines; ///< the lid's seam on the shell
};
