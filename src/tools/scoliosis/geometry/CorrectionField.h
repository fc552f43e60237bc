#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

/// The correction field of a brace design: a displacement of the torso that
/// depends on height alone (a lateral shift, a sagittal shift and a rotation
/// about the torso axis at that height). The thoracic correction acts around
/// the main thoracic apex, the lumbar one around the thoracolumbar/lumbar
/// apex, the pelvis shift at and below the pelvis; smoothstep ramps join them.
///
/// Millimetres in the aligned torso frame (+X the patient's right, +Y
/// anterior, +Z up); design angles in degrees, returned angles in radians.
/// Spine levels: 0 = C7, 1-12 = T1-T12, 13-17 = L1-L5, 18 = S1.
namespace scoliosis {

struct CurveSummary;

/// Height of spine level `level` in `landmarks`: 1-12 the thoracic list, 13-17
/// the lumbar list (an index past a list's end takes its last entry), C7 at
/// or below 0 and for an empty thoracic list, S1 above 17 and for an empty
/// lumbar list.
double spineLevelHeight(const TorsoLandmarks& landmarks, int level);
/// Height of the main thoracic apex (its level clamped to T1-T12).
double thoracicApexHeight(const TorsoLandmarks& landmarks, const CurveSummary& curves);
/// Height of the thoracolumbar/lumbar apex (its level clamped to T12-L5).
double lumbarApexHeight(const TorsoLandmarks& landmarks, const CurveSummary& curves);

/// The design's correction with the signs of the patient's curve sides: the
/// shifts point from the convexity of their curve towards its concavity, the
/// pelvis shift towards the main thoracic convexity, a positive sagittal
/// value moves the thorax backwards (-Y), a derotation turns the convex back
/// forwards (rotation about +Z turns +X towards +Y).
struct SignedCorrection {
    double thoracicShift = 0.0; ///< mm along X
    double sagittalShift = 0.0; ///< mm along Y
    double thoracicDerotation = 0.0; ///< degrees about +Z
    double lumbarShift = 0.0; ///< mm along X
    double lumbarDerotation = 0.0; ///< degrees about +Z
    double pelvisShift = 0.0; ///< mm along X
};

/// Immutable after construction: safe to use from several threads at once.
class CorrectionField {
public:
    /// The signed values; reads only `convexRight` of the main thoracic and
    /// thoracolumbar curves. Pure.
    static SignedCorrection signedParameters(const CurveSummary& curves, const BraceCorrection& correction);

    /// Copies `axis`; reads `landmarks` (C7, ASIS, the level lists, S1) for the
    /// five reference heights. Whenever C7 lies at least 16 mm above the ASIS
    /// mean, pelvis < lumbar apex < transition < thoracic apex.
    CorrectionField(const TorsoProfile& axis, const TorsoLandmarks& landmarks, const CurveSummary& curves,
        const BraceCorrection& correction);

    /// Displacement at height `z`: shifts `dx`, `dy` (mm), rotation `angle`
    /// (radians, about +Z) and the axis centre (`cx`, `cy`) it turns about.
    void displacementAt(double z, double& dx, double& dy, double& angle, double& cx, double& cy) const;

    /// A deep copy of `mesh` (cells and arrays too) with every point moved;
    /// z never changes. Null for a null mesh or one without points, and when
    /// a correction value or a moved point is not finite. One pass, no
    /// allocation per point.
    vtkSmartPointer<vtkPolyData> apply(vtkPolyData* mesh) const;

    /// The axis profile with each centre shifted by (dx, dy) at its height.
    TorsoProfile correctedAxis() const;

    /// A copy of `landmarks` with every point moved (`ready` and `error` copied).
    TorsoLandmarks applyToAnalysis(const TorsoLandmarks& landmarks) const;

    const SignedCorrection& signedCorrection() const { return signed_; }
    bool isIdentity() const { return identity_; }
    double topHeight() const { return c_; } ///< C, mm
    double thoracicApex() const { return t_; } ///< T, mm
    double transitionHeight() const { return m_; } ///< M, mm
    double lumbarApex() const { return l_; } ///< L, mm
    double pelvisHeight() const { return p_; } ///< P, mm

    /// Weights at height `z` of the thoracic, lumbar and pelvis parts, each 0..1.
    void weightsAt(double z, double& thoracic, double& lumbar, double& pelvis) const;

private:
    void movePoint(double& x, double& y, double z) const;

    SignedCorrection signed_;
    TorsoProfile axis_;
    double c_ = 0.0, t_ = 0.0, m_ = 0.0, l_ = 0.0, p_ = 0.0;
    bool identity_ = true;
    bool lockPelvis_ = true;
};

} // namespace scoliosis
