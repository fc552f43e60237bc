#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>

class vtkPolyData;

/// Foam gap bands of the helmet zones, mm. The first five come from the user.
struct HelmetZoneParams {
    double activeMinMm = 1.5;   ///< smallest gap of the holding band, 0.5 … 5
    double activeMaxMm = 2.5;   ///< largest gap of the holding band, activeMinMm … 6
    double passiveMinMm = 6.0;  ///< total gap (growth plus foam) wanted on growth areas, activeMaxMm … 15
    double passiveMaxMm = 8.0;  ///< largest gap anywhere, and outside the helmet, passiveMinMm … 20
    double smoothSigmaMm = 8.0; ///< smoothing width of the clearance field, 2 … 20
    double growthLowMm = 1.0;   ///< planned growth up to which a vertex is fully holding
    double growthHighMm = 4.0;  ///< planned growth from which a vertex is fully growth room
    bool withinLimits = true;   ///< set by clampHelmetZoneParams: false when a value was changed
};

/// One state of a mesh's points: modification time of its point array and
/// point count (0 and -1 when unknown).
struct MeshStateKey {
    std::uint64_t pointsMTime = 0;
    std::int64_t pointCount = -1;
    /// Equal counters with a known point count.
    bool matches(const MeshStateKey& other) const
    {
        return pointCount >= 0 && pointsMTime == other.pointsMTime && pointCount == other.pointCount;
    }
};

/// The head frame of the zone map: origin and unit axes of the aligned head.
struct HelmetHeadFrame {
    std::array<double, 3> origin {0.0, 0.0, 0.0};
    std::array<double, 3> lateralAxis {1.0, 0.0, 0.0};
    std::array<double, 3> forwardAxis {0.0, 1.0, 0.0};
    std::array<double, 3> upAxis {0.0, 0.0, 1.0};
    vtkSmartPointer<vtkPolyData> headMesh; ///< deep copy of the patient scan
    MeshStateKey headMeshFingerprint;      ///< the scan's state when the frame was built
};

/// Angular sectors of the zone map, degrees, and the lower band as a fraction of the top height.
struct ZoneSectorParams {
    double frontHalfAngleDeg = 60.0;
    double backHalfAngleDeg = 50.0;
    double lowerBandFraction = 0.35;
};

/// Zone ids: 0 front, 1/2 upper side (lateral ≤ 0 / > 0), 3 back, 4/5 lower
/// side, 255 outside the helmet. Zone types: 0 holding, 1 growth room, 2
/// transition, 255 outside.
inline constexpr unsigned char kHelmetOutsideZone = 255;

/// A copy with each gap clamped against the already clamped previous one (in
/// field order) and `withinLimits` false when anything changed (NaN counts as
/// changed). An inverted range never occurs in the bounds used.
HelmetZoneParams clampHelmetZoneParams(const HelmetZoneParams& params);

/// Writes "helmetZoneId" (unsigned char) from the frame height and azimuth of
/// each vertex. False, writing nothing, for a null or empty mesh, a
/// non-finite point, frame or sector value.
bool classifyHelmetZones(vtkPolyData* target, const HelmetHeadFrame& frame, const ZoneSectorParams& sectors,
    const HelmetZoneParams& params);

/// Writes "helmetGrowthMm" (float): signed distance of each target vertex to
/// the scan, positive outside. False, writing nothing, when either mesh is null or empty.
bool computeHelmetGrowthField(vtkPolyData* target, vtkPolyData* scan);

/// Writes "helmetClearanceMm" (float) and "helmetZoneType" (unsigned char)
/// from "helmetZoneId" and "helmetGrowthMm", with the gaps of
/// clampHelmetZoneParams. False when either array is missing or of another
/// type, or has the wrong length, or a growth bound is not finite.
bool writeHelmetZoneArrays(vtkPolyData* target, const HelmetZoneParams& params);

/// Smooths "helmetClearanceMm" over the mesh (radius smoothSigmaMm) and bounds
/// it to activeMinMm … passiveMaxMm (gaps clamped by clampHelmetZoneParams).
/// No-op without a non-empty float array or on a mesh that is not usable.
void smoothHelmetClearanceField(vtkPolyData* target, const HelmetZoneParams& params);
