#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

/// The one judgement of a mesh that leaves the program for manufacturing:
/// whether it is a closed, edge-manifold, consistently oriented solid without
/// duplicate or zero-area triangles or non-finite points, that encloses a
/// volume, whose faces do not cross each other, whose wall is nowhere thinner
/// than the device states, in the number of parts its workflow makes. Exports run it on the mesh read back from the
/// bytes they are about to write; the validate page and the reports print its
/// figures.
namespace mesh {

/// The rule a product failed, the first in this order.
enum class ProductRule {
    None, ///< every rule holds
    Empty, ///< no triangle at all
    NonFinitePoint, ///< a coordinate is NaN or infinite
    Open, ///< an edge with one triangle (a hole, a crack)
    NonManifold, ///< an edge shared by more than two triangles
    Misoriented, ///< two triangles run through their shared edge the same way
    DuplicateFaces, ///< two triangles on the same three corners
    ZeroArea, ///< a triangle without area
    NoVolume, ///< flat or turned inside out: no positive enclosed volume
    SelfIntersecting, ///< two faces cross (or touch) beyond the corners they share
    TooThin, ///< the wall is thinner than the device's stated minimum somewhere
    PartCount, ///< another number of parts than the workflow makes
};

/// A box around a feature whose wall is thin by design (a lid lock's seat,
/// its pocket and pins): mm, the mesh's frame; `axisU`, `axisV`, `axisW` are
/// unit and at right angles. Holds the points within the half extents across
/// U and V of `center` and from `minW` to `maxW` along W.
struct ThinByDesignBox {
    std::array<double, 3> center {0.0, 0.0, 0.0};
    std::array<double, 3> axisU {1.0, 0.0, 0.0};
    std::array<double, 3> axisV {0.0, 1.0, 0.0};
    std::array<double, 3> axisW {0.0, 0.0, 1.0};
    double halfExtentU = 0.0;
    double halfExtentV = 0.0;
    double minW = 0.0;
    double maxW = 0.0;

    bool contains(const double p[3]) const;
};

/// Where a device's wall eases by design to a thinner edge (a brace's wall
/// towards its trim lines): the faces whose centre lies within `withinMm` of
/// one of `rimPoints` (mm, the mesh's frame) are judged against this band's
/// own minimum instead of the device's. Empty `rimPoints` or a `withinMm` of
/// 0 or less: no band.
struct ThinnerTowardsRims {
    std::vector<std::array<double, 3>> rimPoints;
    double withinMm = 0.0;
    /// The thinnest wall in the band, mm; 0 or less: the band is not judged.
    double minThicknessMm = 0.0;
    /// The rim's own closing (its rounded edge, not its wall): faces within
    /// this of a rim point are not judged by the thickness rule, mm; 0: none.
    double rimClosingMm = 0.0;
};

struct ProductMeshCheckParams {
    /// Parts (connected shells) the workflow makes; 0 accepts any number.
    int expectedParts = 1;
    /// A shell smaller than this fraction of the whole surface area is counted
    /// in `smallParts`, not in `parts` (0..1; 0 counts every shell as a part).
    /// The helmet counts its two pieces this way, its lid locks being small.
    /// A small part is a body added onto another (a lock, embossed text): it
    /// may sink into the shell it sits on without counting as crossing faces.
    double minPartAreaFraction = 0.0;
    /// The thinnest wall the device may have, mm, measured at the wall's
    /// scale (findThinWall): inward from each face to the far side of the
    /// wall, along the normal averaged over half of it, and thin only where
    /// the faces reading thinner cover at least a disc of this diameter, so
    /// that a scan's noise is not read as a thin wall. 0 (the default) or
    /// less: not checked.
    double minThicknessMm = 0.0;
    /// Where the device is thin by design: a face whose centre lies in one
    /// of these boxes is not judged by the thickness rule (it still bounds
    /// the wall of the faces around it, which are).
    std::vector<ThinByDesignBox> thinByDesign;
    /// Where the wall eases to a thinner edge by design (judged against the
    /// band's minimum there, against `minThicknessMm` everywhere else).
    ThinnerTowardsRims thinnerTowardsRims {};
    /// Whether only faces that look roughly towards or away from the centre
    /// of the mesh's bounds (|d·n| of at least 0.6 |d|, d from the centre to
    /// the face's centre) are judged by the thickness rule: the wall of a
    /// dome-like shell (a helmet), whose rims, seam, vents and the bridges
    /// between its vents look sideways and are its edges, not its wall. They
    /// still bound the wall of the faces judged.
    bool judgeFacesAcrossTheDomeOnly = false;
    /// Whether the walls of the small parts (minPartAreaFraction), and the
    /// device's faces under them (within the minimum of their bounds), are
    /// judged by the thickness rule: a body added onto the device by design
    /// (an embossed letter sunk into its wall) may be thinner than the
    /// device's wall, and the wall under it is the two together.
    bool judgeSmallPartWalls = true;
    /// Whether faces crossing each other fail the check. They are counted
    /// (`crossingPairs`, and named in `detail`) either way; a device whose
    /// build still leaves crossing faces beside its rims and cut-outs is
    /// checked without refusing them, so that it can still be made.
    bool refuseCrossingFaces = false;
    /// Whether crossing faces are searched for when they are not refused:
    /// the search is most of the check's time, and a caller that needs only
    /// the closed-solid verdict (isProductSolid) may skip it; `crossingPairs`
    /// is then 0. Refused crossings are always searched for.
    bool countCrossingFaces = true;
};

struct ProductMeshCheckResult {
    bool passed = false;
    ProductRule failedRule = ProductRule::Empty;
    std::string messageKey; ///< translation key of the failed rule; empty when passed
    std::string detail; ///< all figures in one line, for the log; empty only on a result never checked

    std::int64_t triangles = 0; ///< faces, polygons counted by their fan triangles
    std::int64_t points = 0; ///< distinct point positions
    std::int64_t nonFinitePoints = 0; ///< when non-zero nothing else was counted
    int parts = 0; ///< shells of at least minPartAreaFraction of the area
    int smallParts = 0; ///< the other shells
    std::int64_t openEdges = 0; ///< edges with one triangle
    std::int64_t nonManifoldEdges = 0; ///< edges with three or more triangles
    std::int64_t misorientedEdges = 0; ///< two-triangle edges both triangles run the same way
    std::int64_t duplicateFaces = 0; ///< triangles repeating the corners of an earlier one
    std::int64_t zeroAreaFaces = 0; ///< triangles with repeated corners or no area
    double volumeMm3 = 0.0; ///< signed enclosed volume (negative: turned inward)
    double areaMm2 = 0.0; ///< surface area
    std::int64_t crossingPairs = 0; ///< pairs of faces meeting beyond their shared corners
    std::int64_t thinFaces = 0; ///< faces in a patch of wall thinner than minThicknessMm
    double thinnestMm = -1.0; ///< thinnest patch's median wall below its minimum; -1 when none
    /// The minimum the thinnest patch is below: minThicknessMm, or the
    /// band's beside the rims (thinnerTowardsRims); 0 when none is.
    double thinnestBelowMm = 0.0;
    /// Where the failed rule was seen (mm, the mesh's frame): an edge's
    /// midpoint or a face's centre; unset for Empty, NoVolume, PartCount.
    bool hasPlace = false;
    std::array<double, 3> place {0.0, 0.0, 0.0};

    bool closed() const { return triangles > 0 && openEdges == 0; }
    bool manifold() const { return nonManifoldEdges == 0; }
};

/// Judges the polygons (and triangle strips) of `input`; vertices and lines
/// are ignored. Points are told apart by their coordinates alone, as a slicer
/// reading an STL does: two point ids at the same position are one corner, so
/// the figures do not depend on the file format. A triangle is zero-area when
/// two of its corners coincide or its height is below 1e-9 of its longest
/// edge (mm, any scale). Duplicates are counted whatever their winding.
/// A closed mesh encloses no volume when its mean wall, twice the volume
/// over the area, is below a micron. Crossing faces are found by the exact
/// pair test of the self-intersection search (meetingTrianglePairs).
/// Never throws; the input is read only; any thread. Parallel (oneTBB): two
/// sorts, the pair search over a box tree and, with a minimum thickness, one
/// short segment per face against a second tree (more only where it finds a
/// thin place); about a second for 1M triangles.
/// Failure: `passed` false, `failedRule` and `messageKey` name the first rule
/// broken ("product_check_fail_<rule>"), the figures say by how much.
ProductMeshCheckResult checkProductMesh(vtkPolyData* input, const ProductMeshCheckParams& params = {});

/// Records with `product` (its field data) the places where its builder made
/// it thin by design (register pins, lock parts), replacing an earlier
/// record; an empty list removes it.
void stateThinByDesign(vtkPolyData* product, const std::vector<ThinByDesignBox>& boxes);

/// The places recorded with `product` by stateThinByDesign; empty when none
/// (or for null).
std::vector<ThinByDesignBox> statedThinByDesign(vtkPolyData* product);

/// Records with `product` (its field data) where its builder eased its wall
/// to a thinner edge, replacing an earlier record; no rim points removes it.
void stateThinnerTowardsRims(vtkPolyData* product, const ThinnerTowardsRims& band);

/// The band recorded with `product` by stateThinnerTowardsRims; no rim
/// points when none (or for null).
ThinnerTowardsRims statedThinnerTowardsRims(vtkPolyData* product);

/// Records with `product` (its field data) the thinnest wall the device
/// states (mm): the minimumMm its export's product check holds it to. A
/// value that is not positive and finite removes the record.
void stateMinimumWall(vtkPolyData* product, double minimumMm);

/// The minimum recorded with `product` by stateMinimumWall; 0 when none
/// (or for null).
double statedMinimumWall(vtkPolyData* product);

/// Whether the mesh is a clean closed solid: every rule but the wall and the
/// part count holds (a helmet's pieces and its wall are judged apart from
/// this, a thin wall is no open shell).
inline bool isProductSolid(const ProductMeshCheckResult& check)
{
    return check.failedRule == ProductRule::None || check.failedRule == ProductRule::PartCount
        || check.failedRule == ProductRule::TooThin;
}

/// The figure that broke the failed rule (open edges for Open, parts for
/// PartCount, ...); 0 when the check passed or for Empty.
std::int64_t failedRuleFigure(const ProductMeshCheckResult& check);

/// The translation key of `rule` ("product_check_fail_open", ...); empty for None.
std::string productRuleKey(ProductRule rule);

} // namespace mesh
