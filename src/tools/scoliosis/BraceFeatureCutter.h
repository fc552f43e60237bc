#pragma once

#include "tools/geom/scoliosis/BraceDesign.h"
#include "tools/geom/scoliosis/TorsoFrame.h"
#include "tools/geom/scoliosis/TorsoProfile.h"

#include <cstdint>
#include <vector>

class vtkAbstractCellLocator;
class vtkPolyData;

/// The through-features of a brace shell: strap slots beside the opening
/// and the ventilation holes (a honeycomb of hexagons or vertical slots),
/// planned once per mould job on the rectified torso (the inner surface of
/// the brace), kept off the trim lines, the opening, the pads, the embossed
/// text and the strap slots.
///
/// Millimetres in the aligned torso frame (+X the patient's right, +Y
/// anterior, +Z up); angles in degrees around the torso axis (0 right, 90
/// front, 180 left, -90 back). Static operations without state; any thread,
/// as long as the mesh is not modified meanwhile.
namespace scoliosis {

struct CurveSummary;
struct RectifiedTorso;

/// The outline of a feature in its tangent plane.
enum class FeatureShape : std::uint8_t {
    Circle = 0, ///< cut and drawn, never planned
    Hexagon = 1, ///< a ventilation hole of the honeycomb, a corner pointing up
    Stadium = 2 ///< a vertical slot or a strap slot, its straight part along `up`
};

/// One feature. Its outline lies in the plane spanned by `up` (local x) and
/// `normal` x `up` (local y) through `center`.
struct BraceFeature {
    FeatureShape kind = FeatureShape::Circle;
    Vec3 center {0.0, 0.0, 0.0}; ///< on the surface
    Vec3 normal {0.0, 0.0, 1.0}; ///< unit outward facet normal there
    /// Unit tangent up the surface: +Z less its part along `normal`; (1, 0, 0)
    /// on a horizontal surface.
    Vec3 up {1.0, 0.0, 0.0};
    double halfLength = 0.0; ///< mm along `up` (the radius for circles and hexagons)
    double radius = 0.0; ///< mm: circle radius, hexagon circumradius, stadium half-width
    bool strapSlot = false; ///< a strap slot, else a ventilation hole
};

/// Most ventilation holes one layout holds.
inline constexpr int kMaxVentilationHoles = 1500;

/// A planned layout; an empty one leaves the shell uncut.
struct BraceFeatureLayout {
    std::vector<BraceFeature> features; ///< strap slots first, then holes
    int holeCount = 0; ///< at most kMaxVentilationHoles
    int strapSlotCount = 0;
    /// mm^2, the holes only: 3 sqrt(3) / 2 r^2 per hexagon, pi r^2 + 4 r (halfLength - r) per slot.
    double openAreaMm2 = 0.0;
};

/// The surface point at `angle` and height `z`: the hit nearest to the axis
/// of the horizontal segment from the axis centre out to three profile radii
/// (`locator` built over `mesh`, tolerance 1e-4), and the hit cell's
/// outward normal from its first three points. False (outputs unchanged)
/// when nothing or a cell of fewer than three points is hit.
bool surfacePointAt(vtkAbstractCellLocator* locator, vtkPolyData* mesh, const TorsoProfile& profile,
    double angle, double z, Vec3& point, Vec3& normal);

class BraceFeatureCutter {
public:
    /// The strap slots at the strap levels on both sides of the opening and the
    /// ventilation pattern of `design` on `mesh` (the rectified torso's
    /// `torso`), from the corrected landmarks, profile and trim heights of
    /// `rectified`. Never fails: a null mesh, one without cells or with
    /// unusable points, or an empty profile gives the empty layout; a feature
    /// that misses the surface is left out. One cell locator and at most one
    /// ray per candidate, after the cheap tests.
    static BraceFeatureLayout planLayout(vtkPolyData* mesh, const RectifiedTorso& rectified,
        const CurveSummary& curves, const BraceDesign& design);
};

} // namespace scoliosis
