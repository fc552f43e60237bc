#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <unordered_map>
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

    /// `surface` with every feature of `layout` cut out: the features form
    /// one field (featureFieldValue), the surface is refined around them where
    /// its mean edge exceeds 1.5 x a third of the smallest feature size (at
    /// least 0.4 mm; at most 6 passes and 8,000,000 triangles), and clipped
    /// just inside the outlines (field -0.01 x that size, vertex values kept
    /// 0.005 x that size off it so that no cut point falls on a vertex and
    /// every edge keeps two triangles). Triangles only, exactly coincident
    /// points merged, no point arrays; the largest connected body (slivers a
    /// hole cuts off at a ragged trim line are left out). A layout without features
    /// gives a deep copy of `surface` (arrays included), a null surface an
    /// empty polydata. Null when `cancel` (may be null; read between the
    /// phases and every 65,536 vertices) is set. The input is only read.
    static vtkSmartPointer<vtkPolyData> cut(
        vtkPolyData* surface, const BraceFeatureLayout& layout, const std::atomic<bool>* cancel);

    /// The outlines of the layout as flat polygons `lift` mm above the
    /// surface along each feature's normal: 20 points per circle, 6 per
    /// hexagon, 18 per stadium (two half circles of 8 segments). Empty for an
    /// empty layout.
    static vtkSmartPointer<vtkPolyData> previewPolyData(const BraceFeatureLayout& layout, double lift);
};

/// What the feature field reads: the layout and a spatial hash of the
/// features' centres in cubes of `cellSize` mm (twice the largest feature
/// reach), so a value looks at the features of 27 cubes only. Holds the
/// layout by reference: it must outlive the context.
struct FeatureFieldContext {
    explicit FeatureFieldContext(const BraceFeatureLayout& layout);

    const BraceFeatureLayout& layout;
    double cellSize = 0.001;
    std::unordered_map<std::int64_t, std::vector<int>> buckets; ///< cell key -> feature indices, layout order
};

/// The feature field at `p` (3 doubles, mm): negative inside the union of
/// the features' prisms (each outline extruded max(4, radius, halfLength) mm
/// to both sides along its normal), the signed in-plane or through-wall
/// distance near them, and the cell size far from every feature. Safe to call
/// concurrently.
double featureFieldValue(const FeatureFieldContext& context, const double* p);

} // namespace scoliosis
