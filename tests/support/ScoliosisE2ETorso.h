#pragma once

#include "support/RealScanTraits.h"

#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

namespace testsupport {

/// A scoliotic torso with closed forms for the whole brace workflow, about
/// 300,000 triangles. Millimetres in the aligned torso frame (+x the
/// patient's right, +y anterior, +z up, the ASIS midpoint height at z = 0);
/// the scan itself stands in a scanner pose (scan(), toScan()).
///
/// The body is SyntheticTorso's (its half axes, an open tube from z = -200
/// to 500). The back is built around a known spinous line:
/// - the line shifts laterally by a raised-cosine bump
///   spineX(z) = A/2 (1 + cos(2 pi (z - zc) / W)) for |z - zc| < W/2, whose
///   steepest points (its tilt extremes, +-atan(pi A / W)) sit at the level
///   heights of `upperTiltLevel` and `lowerTiltLevel`; the apex is the level
///   between them;
/// - the back around the line is symmetric: the torso's ellipse taken about
///   the line (within 70 mm of it), a groove on the line and two sharp
///   paraspinal ridges `ridgeOffsetMm` either side of it;
/// - the back within 75 mm of the line is turned rigidly about the line by
///   rotationDeg(z) = theta0 times the same raised-cosine weight, fading to
///   no turn 110 mm from the line; positive theta0 turns the right side
///   backwards. Both ridge tips are mesh vertices, so a section at height z
///   measures a trunk rotation of exactly rotationDeg(z) between them, and
///   a hump of 2 d sin(theta).
/// A negative shift with a negative rotation gives the mirrored case.
struct ScoliosisE2ETorso {
    using Vec3 = scoliosis::Vec3;

    static constexpr double kC7Z = 450.0;
    /// Where the program finds S1: the groove at the ASIS midpoint height + 10 mm.
    static constexpr double kS1Z = 10.0;
    static constexpr double kAsisX = 95.0;

    double shiftMm = 20.0; ///< A: lateral reach of the spinous line at the apex, + to the right
    int upperTiltLevel = 5; ///< level (1-12 T1-T12) of the upper tilt extreme
    int lowerTiltLevel = 11; ///< level of the lower tilt extreme
    double rotationDeg0 = 8.0; ///< theta0: axial turn of the back at the apex
    double ridgeOffsetMm = 50.0; ///< d: lateral distance of each ridge tip from the line
    int segments = 428; ///< points per ring
    double ringStepMm = 2.0; ///< ring spacing
    /// The scanner pose: turned about the vertical and moved (the torso stands upright).
    realscan::ScannerPose pose {{0.0, 0.0, 1.0}, 30.0, {400.0, -250.0, 900.0}};

    /// Height of spine level 0-18 (C7, T1-T12, L1-L5, S1) for a C7 at `c7z`,
    /// with D = c7z - kS1Z: Tk at c7z - 0.62 D (k - 0.5) / 12, Lj at
    /// kS1Z + 0.38 D (5.5 - j) / 5.
    static double levelHeight(int level, double c7z = kC7Z);

    double bumpCentre() const; ///< zc, the apex height
    double bumpWidth() const; ///< W, twice the distance of the tilt extremes
    double spineX(double z) const;
    double rotationDeg(double z) const;

    /// Surface point of the aligned torso on the spinous line at height z.
    Vec3 spinousPoint(double z) const;
    /// C7 (0), ASIS-L (1) or ASIS-R (2) on the aligned surface.
    Vec3 landmark(int index) const;
    /// The three landmarks placed at landmark(), in scan coordinates when `inScan`.
    scoliosis::LandmarkSet clickedLandmarks(bool inScan) const;

    /// The torso in the aligned frame; triangles face outward.
    vtkSmartPointer<vtkPolyData> aligned() const;
    /// The torso as the scanner hands it over: aligned() in `pose`.
    vtkSmartPointer<vtkPolyData> scan() const;
    /// A point of the aligned frame in scan coordinates.
    Vec3 toScan(const Vec3& p) const;

    /// The exact spinous points at the 19 level heights for a C7 at `c7z`.
    std::vector<Vec3> exactSpineLine(double c7z = kC7Z) const;
    /// The curve analysis of exactSpineLine (the model's own smoothing, tilt
    /// and curve detection): the expected Cobb-like angle, apex and side.
    scoliosis::CurveSummary expectedCurves(double c7z = kC7Z) const;
    /// 2 atan(pi A / W), degrees: the bump's continuous tilt difference; the
    /// discrete method on the level points gives less.
    double continuousCobbDeg() const;
    /// Bound on |program Cobb - expected Cobb| in degrees for a C7 at `c7z`,
    /// from the spine path's 2.5 mm column step (derivation in the source).
    static double cobbBoundDeg(double c7z = kC7Z);

    /// Heights of the rotation sections for a C7 at `c7z`: from
    /// kS1Z + 0.12 D every 15 mm up to c7z - 0.12 D.
    static std::vector<double> sectionHeights(double c7z = kC7Z);
    struct Atr {
        double angleDeg = 0.0; ///< the largest rotationDeg among the section heights
        double humpMm = 0.0; ///< 2 d sin(angle)
        double z = 0.0; ///< the section height where it is reached
        bool rightProminent = true; ///< the right side is the one turned backwards
    };
    Atr expectedAtr(double c7z = kC7Z) const;

private:
    double backY(double x, double z) const;
    std::array<double, 2> backPoint(double x, double z) const;
};

} // namespace testsupport
