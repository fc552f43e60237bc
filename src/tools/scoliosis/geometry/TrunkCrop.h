#pragma once

#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;

/// The scan cut to the patient's trunk, the part a brace covers: the legs
/// below a hip cut, the head and neck above a neck cut, and arms hanging
/// beside the trunk outside two lateral cuts; what is left in more than one
/// piece keeps its largest body. Millimetres in the aligned torso frame
/// (+X the patient's right, +Y anterior, +Z up). Pure; any thread; the input
/// is read, never modified.
namespace scoliosis {

struct TorsoLandmarks;

/// A lateral cut that cuts nothing.
inline constexpr double kNoLateralCut = 1.0e6;

/// The box the trunk is cut to.
struct TrunkCropParams {
    double bottomZ = 0.0; ///< the hip cut: below it the legs go
    double topZ = 0.0; ///< the neck cut: above it the head and neck go
    double leftX = -kNoLateralCut; ///< the left cut (negative x): beyond it the left arm goes
    double rightX = kNoLateralCut; ///< the right cut
};

/// The crop a new scan gets: the hip cut 20 mm below the lower trochanter
/// (below the brace's lowest trim line), the neck cut 15 mm above C7, and a
/// lateral cut on each side where the sections between the hip cut and a
/// quarter of the trunk height below C7 show an arm apart from the trunk (a
/// gap of kSectionPieceGapMm or more beside the trunk's own points): midway
/// between the trunk's widest point and the arm's innermost one, or at the
/// arm's innermost point when the two overlap. No lateral cut on a side
/// without an arm. `armsFound` counts the sides with one. `ready` false for a
/// null scan, one that is not usable, or landmarks that are not ready.
struct TrunkCropSuggestion {
    TrunkCropParams params;
    int armsFound = 0;
    bool ready = false;
};
TrunkCropSuggestion suggestTrunkCrop(vtkPolyData* aligned, const TorsoLandmarks& landmarks);

struct TrunkCropResult {
    /// kScanNotUsable for a scan that is not usable or parameters that are
    /// not finite or leave an empty box; kTrunkCropEmpty when nothing of the
    /// scan lies inside the box; else null.
    const char* error = nullptr;
    vtkSmartPointer<vtkPolyData> torso; ///< the trunk: triangles, the cut edges exact; null on error
    int droppedPieces = 0; ///< pieces inside the box but apart from the trunk (a cut arm, a stray part)
    vtkIdType removedCells = 0; ///< polygons of the scan not in `torso` (cut ones counted as removed)
};

/// Nothing of the scan lies inside the crop.
inline constexpr const char* kTrunkCropEmpty = "scs_trunk_crop_empty";

/// `aligned` clipped to the box of `params` (cells crossing a cut are cut
/// along it), then its largest connected body (largestBody). O(cells).
TrunkCropResult cropTrunk(vtkPolyData* aligned, const TrunkCropParams& params);

} // namespace scoliosis
