#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/geometry/TrimHeights.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

class vtkFloatArray;
class vtkPolyData;

/// The rectified torso: the aligned scan deformed by the design's correction
/// field (CorrectionField.h), pushed in under pressure pads and out under
/// expansion rooms, and, when asked, cut along the trim lines and the opening
/// and flared at its edge. Beside it the small rules other steps share: the
/// outward vertex normals, the opening's centre angle and arc distance, the
/// heights of pads and straps, and the pad clearance at a surface point.
///
/// Millimetres and degrees in the aligned torso frame (+X the patient's
/// right, +Y anterior, +Z up). The angle of a point is its angle around the
/// torso profile's axis at its height (profileAngleAt): 0 right, 90 front,
/// 180 left, -90 back. Reentrant functions of their arguments; inputs are
/// never modified; nothing throws.
namespace scoliosis {

/// Point arrays of the rectified torso, one component, one tuple per vertex.
/// Pad clearance (float, mm, [-20, 35]): negative presses in, positive leaves room.
inline constexpr const char* kClearanceArray = "scoliosisClearanceMm";
/// Distance of the rectified vertex from its scan vertex along the scan's
/// outward normal (float, mm, negative inwards); the active scalars.
inline constexpr const char* kDeviationArray = "scoliosisDeviationMm";
/// Index in the design's pads of the pad acting most on the vertex, -1 for none (short).
inline constexpr const char* kPadIndexArray = "scoliosisPadIndex";
/// Keep distance of the trimming (float, mm); exists only while trimming.
inline constexpr const char* kKeepArray = "scoliosisKeepMm";

/// Error keys of rectifyTorso.
inline constexpr const char* kMeshNotFound = "scs_mesh_not_found";
inline constexpr const char* kDesignNeedsAnalysis = "scs_design_needs_analysis";
inline constexpr const char* kDerotationFailed = "scs_derotation_failed";
inline constexpr const char* kTrimEmpty = "scs_trim_empty";
/// A long model operation that saw its cancel flag set; not a text to show.
inline constexpr const char* kCancelled = "iptal";

/// What one rectification works on; owned by the job that runs it.
struct RectifyInput {
    vtkSmartPointer<vtkPolyData> scan; ///< the aligned torso scan (polygons); read only
    TorsoLandmarks landmarks; ///< the landmark analysis of the scan
    CurveSummary curves;
    BraceDesign design;
    TorsoProfile profile; ///< the scan's torso profile; built (10 mm step) when empty
    /// Outward unit normals of `scan`, one per vertex (outwardVertexNormals
    /// with `profile`); not owned, may be null. A list of another length is ignored.
    const std::vector<Vec3>* referenceNormals = nullptr;
    bool trim = false; ///< cut along the trim lines and the opening, and flare the edge
    /// Optional, not owned; read between the phases and inside the clip.
    const std::atomic<bool>* cancel = nullptr;
};

/// The result of rectifyTorso. A default value has null meshes, empty lists,
/// zero numbers and an empty error. Move it to its consumers.
struct RectifiedTorso {
    /// The final surface: trimmed and flared when asked, otherwise the same
    /// object as fullTorso; null after any error.
    vtkSmartPointer<vtkPolyData> torso;
    /// The rectified torso before trimming, with the three point arrays
    /// (kClearanceArray, kDeviationArray active, kPadIndexArray) and nothing else.
    vtkSmartPointer<vtkPolyData> fullTorso;
    TorsoLandmarks landmarks; ///< the input landmarks with the correction applied
    TorsoProfile profile; ///< the corrected torso axis
    TrimHeights trimHeights; ///< sectorTrimHeights of the corrected landmarks and the design's trim
    double maxPressureMm = 0.0; ///< deepest inward deviation of torso, >= 0
    double maxReliefMm = 0.0; ///< widest outward deviation of torso, >= 0
    /// Empty on success, else kMeshNotFound, kScanNotUsable or
    /// kLandmarkNotUsable (nothing else filled), kDesignNeedsAnalysis,
    /// kDerotationFailed (nothing else filled), kTrimEmpty (landmarks,
    /// profile, trimHeights and fullTorso filled, torso null), or kCancelled
    /// (nothing filled).
    std::string error;
};

/// Deforms, pads, and optionally trims and flares the scan of `input`; see
/// RectifiedTorso for what a failure leaves. O(vertices x pads) plus one clip.
RectifiedTorso rectifyTorso(const RectifyInput& input);

/// Outward unit normals, one per vertex: the area-weighted sum of the fanned
/// polygons' normals, turned globally so that they point away from `axis`,
/// and per vertex where a mostly horizontal one points at it. A vertex
/// without polygons gets the horizontal direction away from the axis (+Z on
/// the axis). Empty for a null mesh or one without points.
std::vector<Vec3> outwardVertexNormals(vtkPolyData* mesh, const TorsoProfile& axis);

/// Centre angle of the opening in degrees, (-180, 180]: 90 + angleOffset
/// (anterior, and type None), -90 - angleOffset (posterior).
double openingCenterAngle(const BraceOpening& opening);

/// Arc length in mm at radius `radius` (at least 1) from a point at
/// `angleDeg` to the edge of the opening; negative inside the gap, 1e6 for
/// an opening of type None.
double openingDistance(const BraceOpening& opening, double angleDeg, double radius);

/// Heights of the straps, lowest first before the offsets: the first
/// `count` (at most 5) of ASIS + 10, thoracic apex, lumbar apex,
/// min(axillae - 50, thoracic apex + 70), axillae - 40, sorted and spread
/// at least 45 mm apart, then `offsets[i]` added to entry i. Empty for count <= 0.
std::vector<double> strapLevels(
    const TorsoLandmarks& landmarks, const CurveSummary& curves, const BraceStraps& straps);

/// Height of the pad's centre: the height of its anchor plus offsetZ (0 for an unknown anchor).
double padLevelZ(const BracePad& pad, const TorsoLandmarks& landmarks, const CurveSummary& curves);

/// padLevelZ of every pad, in order, disabled pads included.
std::vector<double> padHeights(
    const std::vector<BracePad>& pads, const TorsoLandmarks& landmarks, const CurveSummary& curves);

/// Normalised distance of the point (angleDeg, z) at radius `radius` from the
/// pad centred at (pad.angle, padZ): the arc length and the height offset,
/// rotated by the pad's tilt, over its half width and half height (each at
/// least 1 mm). Below 1 inside the outline.
double padEllipseDistance(const BracePad& pad, double padZ, double angleDeg, double z, double radius);

/// The pads' clearance at one surface point: each enabled pad with a depth
/// weighs its depth by a raised cosine from its plateau to its rim; the
/// strongest pressure and the strongest relief add, clamped to [-20, 35].
/// `first` is the index of the pad of largest |weighted depth| (-1 for none).
std::pair<int, double> padInfluenceAt(const std::vector<BracePad>& pads, const std::vector<double>& heights,
    double angleDeg, double z, double radius);

/// padInfluenceAt at every vertex of `mesh` (its angle, height and distance
/// from `axis`): `clearance` and `padIndex` are cleared, then get one entry
/// per vertex (0 and -1 where no pad acts).
void padClearanceField(vtkPolyData* mesh, const TorsoProfile& axis, const std::vector<BracePad>& pads,
    const TorsoLandmarks& landmarks, const CurveSummary& curves, std::vector<float>& clearance,
    std::vector<short>& padIndex);

/// A one-component float array named `name` with `count` tuples (values unset).
vtkSmartPointer<vtkFloatArray> namedFloatArray(const char* name, vtkIdType count);

} // namespace scoliosis
