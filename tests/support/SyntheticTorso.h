#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace testsupport {

/// A standing torso in the aligned torso frame, millimetres: +x to the
/// patient's right, +y anterior, +z up, the ASIS midpoint height at z = 0.
/// An open tube of rings from z = -200 (upper thighs) to 500 (neck), each
/// ring an ellipse x = a(z) cos t, y = b(z) sin t whose half axes follow the
/// knots of `halfAxes` (hips widest at the trochanters, waist, chest,
/// shoulders, neck). On the back (y < 0) two known features are carved:
/// - the spine groove: a Gaussian dent of kGrooveDepth (sigma 12 mm) centred
///   on the lateral curve spineX(z), a C curve to the right of amplitude
///   spineAmplitude between S1 (z = kS1Z) and C7 (z = kC7Z), fading out
///   just below S1 and just below C7;
/// - the rib hump: the right back raised posteriorly by up to humpHeight
///   (Gaussian, centred at x = 55 and z = kHumpZ), so the right side of the
///   back is the more posterior one there.
/// Landmarks lie on the surface at known places (landmark()).
struct SyntheticTorso {
    using Point = std::array<double, 3>;

    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kC7Z = 450.0;
    static constexpr double kS1Z = 10.0;
    static constexpr double kGrooveDepth = 6.0;
    static constexpr double kHumpZ = 260.0;
    static constexpr double kAsisX = 95.0;
    static constexpr double kPubisZ = -70.0;
    static constexpr double kCrestZ = 55.0;
    static constexpr double kTrochanterZ = -90.0;
    static constexpr double kAxillaZ = 360.0;
    static constexpr double kBottomZ = -200.0;
    static constexpr double kTopZ = 500.0;

    double spineAmplitude = 15.0; ///< mm, lateral reach of the C curve (to the right when positive)
    double humpHeight = 10.0; ///< mm, posterior raise of the right back at the hump

    /// Half axes (a lateral, b antero-posterior) at height z, linear between knots.
    static std::array<double, 2> halfAxes(double z);

    /// The lateral position of the spinous processes at height z (0 outside S1 .. C7):
    /// a half sine, spineAmplitude * sin(pi (z - S1) / (C7 - S1)).
    double spineX(double z) const;

    /// The spinous line at height z: on the back surface at x = spineX(z),
    /// so the bottom of the groove (0 outside S1 .. C7 laterally).
    Point spinousPoint(double z) const;

    /// Depth of the spine groove at height z, mm (kGrooveDepth between the fades).
    static double grooveDepth(double z);

    /// How far the rib hump raises the back posteriorly at (x, z), mm.
    double hump(double x, double z) const;

    /// y of the surface at (x, z) on the front (front = true) or the back;
    /// x must lie within the half axis a(z).
    double surfaceY(double x, double z, bool front) const;

    /// The surface point of ring angle t (atan2 convention) at height z.
    Point surfacePoint(double t, double z) const;

    /// The landmark of index 0-9 (C7, ASIS-L, ASIS-R, pubis, axilla L/R,
    /// crest L/R, trochanter L/R) where a clinician would click it.
    Point landmark(int index) const;

    /// The tube with `segments` points per ring and rings every `ringStepMm`;
    /// triangles face outward. The defaults give about 85,000 points.
    vtkSmartPointer<vtkPolyData> build(int segments = 240, double ringStepMm = 2.0) const;
    /// The open tube through `points`, stored ring by ring (`segments` per
    /// ring, ring angle increasing counter-clockwise seen from above, rings
    /// going up): two triangles per quad, facing outward.
    static vtkSmartPointer<vtkPolyData> ringTube(vtkPoints* points, int segments);

    /// The angle of trunk rotation of a section whose back, measured at two
    /// points d mm either side of the spine, is turned by theta degrees about
    /// it: the angle is theta and one side stands 2 d sin(theta) mm more
    /// posterior than the other (the hump height).
    struct Atr {
        double angleDeg = 0.0;
        double humpMm = 0.0;
    };
    static Atr sectionAtr(double thetaDeg, double dMm);

    /// The Cobb-like angle of a half-sine lateral curve of amplitude A over a
    /// span W, degrees: its end tilts are +-atan(pi A / W), so 2 atan(pi A / W).
    /// spineX is such a curve with A = spineAmplitude and W = C7 - S1.
    static double cobbLikeAngle(double amplitudeMm, double spanMm);
    /// cobbLikeAngle of this torso's own spine line.
    double spineCobbAngle() const;
};

} // namespace testsupport
