#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkPolyData;

namespace testsupport {

/// A synthetic head scan with known dimensions, for end-to-end tests of the
/// head analysis: an ellipsoidal skull (optionally skewed as a plagiocephalic
/// head is), a neck below it, and two holes as a scanner leaves them (the open
/// bottom of the neck and a round gap on the crown).
///
/// Head frame, millimetres: origin at the midpoint of the ear landmarks, +X
/// towards the patient's right ear, +Y towards the face, +Z up; the ear and
/// orbitale landmarks lie in the plane z = 0, so a landmark alignment puts the
/// head into this frame. The skull's widest section lies `centreHeightMm`
/// above that plane, as a real vault rises higher above the ears than it
/// reaches below them; no ring of vertices lies at that height (it falls
/// half-way between two rings), so a cut there never meets a vertex.
///
/// The skull is the ellipsoid (x/a)² + (y/b)² + ((z - h)/c)² = 1 mapped by
/// the shear y → y + skew·x (skew 0: a plain ellipsoid). Every horizontal
/// section of the skull is an ellipse, hence the closed forms below; they
/// hold for heights between the neck and the crown gap.
struct SyntheticHeadParams {
    double halfWidthMm = 75.0; ///< a: half the width of the widest section (ML / 2)
    double halfLengthMm = 90.0; ///< b: half the length of the widest section (AP / 2)
    double halfHeightMm = 72.0; ///< c: crown height above the widest section
    double centreHeightMm = 20.0; ///< h: height of the widest section above the ear plane
    double skew = 0.0; ///< shear of y by x; 0.1 skews the diagonals by ~7 %
    double neckStartRad = 2.35; ///< polar angle where the skull meets the neck (z ≈ h - 0.7 c)
    double neckLengthMm = 40.0;
    double crownGapRad = 0.16; ///< polar angle of the crown gap's rim (radius ≈ 0.16 c)
    int targetTriangles = 300000;
};

class SyntheticHead {
public:
    explicit SyntheticHead(const SyntheticHeadParams& params = {});

    /// Wide and short: cephalic index ≈ 97 %, symmetric diagonals.
    static SyntheticHeadParams brachycephalic();
    /// Long, with one diagonal ≈ 12 mm longer than the other (CVAI ≈ 7 %).
    static SyntheticHeadParams plagiocephalic();

    const SyntheticHeadParams& params() const { return params_; }
    /// The mesh in the head frame (mm), outward-facing triangles, two boundary loops.
    vtkPolyData* mesh() const { return mesh_; }

    /// The landmarks on the surface, head frame (mm).
    std::array<double, 3> leftEar() const;
    std::array<double, 3> rightEar() const;
    std::array<double, 3> orbitale() const;
    /// The outward unit normal of the skull at a surface point of the skull (head frame).
    std::array<double, 3> skullNormal(const std::array<double, 3>& p) const;

    // Closed forms of the horizontal section at height z (mm), measured as the
    // head slicer measures: chords through the point (0, 0) of the plane,
    // widths of the section along a direction, the section's perimeter.
    /// Chord along +Y through (0, 0).
    double apMm(double z) const;
    /// Chord along +X through (0, 0).
    double mlMm(double z) const;
    /// Width of the section along the direction `degrees` from +X towards +Y
    /// (the slicer's D1 is 60°, D2 120°).
    double widthMm(double z, double degrees) const;
    /// Perimeter of the section: the arc-length integral of the ellipse by the
    /// trapezoid rule, which converges geometrically for a smooth periodic
    /// integrand (4096 nodes: error far below 1e-9 mm for these sections).
    double perimeterMm(double z) const;

    /// The scan as a scanner would write it: the head turned and moved into an
    /// arbitrary scanner pose (`toScan`), its coordinates multiplied by
    /// `unitPerMm` (0.001 writes metres).
    vtkSmartPointer<vtkPolyData> scan(double unitPerMm) const;
    /// A head-frame point in the scanner pose, millimetres.
    std::array<double, 3> toScan(const std::array<double, 3>& p) const;

private:
    /// Scale of the section at height z relative to the widest section.
    double sectionScale(double z) const;
    void build();

    SyntheticHeadParams params_;
    vtkSmartPointer<vtkPolyData> mesh_;
};

} // namespace testsupport
