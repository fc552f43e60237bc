#pragma once

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

class vtkPolyData;
class vtkStaticPointLocator;

/// The cut boundary of the palmar cut at a depth: the soft keep field around
/// the level of the distance field, its boundary as a graph of edge
/// crossings, the relaxation of that boundary into a smooth curve written
/// back as a keep offset, the removal of small keep islands, the loop points
/// for the handles and the feasibility of a depth. Pure; main thread (the
/// passes over the whole mesh run in parallel inside). A graph build reads
/// the mesh's cell arrays directly and turns only the cells with corners on
/// both sides into nodes; many depths against one field go faster through
/// PalmarDepthIndex.
///
/// Per-point fields hold one value per mesh point in point order; a field of
/// another size or with a value that is not finite, a level that is not
/// finite or beyond ±geom::kMaxExtentMm, and mesh points that are not finite
/// or out of scale (splint::pointsRefusal) make every function do nothing
/// (or return an invalid graph, no loop points, an infeasible depth).
/// `level` is the depth in model units; the soft band is 2 * halfWidth wide
/// with halfWidth = max(1e-9, 0.35 * level).
namespace splint {

using Point3 = std::array<double, 3>;

struct PalmarLoopNode {
    Point3 anchor {0.0, 0.0, 0.0}; ///< crossing point on the mesh edge
    Point3 direction {0.0, 0.0, 0.0}; ///< unit vector from the inside towards the outside end
    Point3 position {0.0, 0.0, 0.0}; ///< relaxed position, starts at the anchor
    std::array<int, 2> neighbours {-1, -1};
    int neighbourCount = 0;
};

struct PalmarLoopGraph {
    std::vector<PalmarLoopNode> nodes;
    std::vector<long long> candidatePointIds; ///< points within three half-widths of the level
    bool valid = false;
};

/// What findOrAddLoopNode needs while a graph is built.
struct PalmarLoopBuild {
    vtkPolyData* mesh = nullptr;
    const std::vector<double>* dist = nullptr;
    const std::vector<double>* keepOffset = nullptr;
    double level = 0.0;
    PalmarLoopGraph graph;
    std::unordered_map<unsigned long long, int> edgeNodes; ///< unordered edge -> node index
};

double palmarHalfWidth(double level);
/// k0 = clamp((level - d) / (2 halfWidth) + 0.5, 0, 1).
double palmarBaseKeep(double distance, double level);

PalmarLoopGraph buildPalmarLoopGraph(vtkPolyData* mesh, vtkStaticPointLocator* locator,
    const std::vector<double>& dist, const std::vector<double>& keepOffset, double level);

/// The graph of the cells in `crossedCells` (cell ids, any order, may hold
/// cells that are not crossed or not near the level: they are skipped), with
/// `keepOffset` null for no offset. Nodes come in the order a scan of the
/// candidate points in id order, each through its cells, meets the cells, so
/// any superset of the crossed cells gives the same graph as the full scan.
/// candidatePointIds is left empty. The mesh's cells and links are built.
PalmarLoopGraph assemblePalmarLoopGraph(vtkPolyData* mesh, const std::vector<double>& dist,
    const std::vector<double>* keepOffset, double level, std::vector<long long> crossedCells);

/// The node of the edge (a, b), created at the interpolated crossing on first use.
int findOrAddLoopNode(PalmarLoopBuild& build, long long a, long long b);

/// relaxPalmarLoop (2000 iterations, stiffness 0.0008), then removeSmallKeepIslands.
void relaxPalmarLevelSet(vtkPolyData* mesh, vtkStaticPointLocator* locator, const std::vector<double>& dist,
    std::vector<double>& keepOffset, double level);

/// Largest iteration count relaxPalmarLoop runs (more are clamped to it).
inline constexpr int kMaxRelaxIterations = 100000;

/// `iterations` (0 … kMaxRelaxIterations) of relaxation of the level's
/// graph written back into `keepOffset`; nothing for a stiffness not within 0 … 1.
void relaxPalmarLoop(vtkPolyData* mesh, vtkStaticPointLocator* locator, const std::vector<double>& dist,
    std::vector<double>& keepOffset, int iterations, double stiffness, double level);

void writeLoopToKeepOffset(vtkPolyData* mesh, const std::vector<double>& dist,
    std::vector<double>& keepOffset, const PalmarLoopGraph& graph, double level);

/// Pushes inside components below 1 % of the largest inside component out
/// (offset -1) and outside ones below 1 % of the largest outside one in
/// (offset +1); a class whose largest component has fewer than 100 points is
/// left alone.
void removeSmallKeepIslands(
    vtkPolyData* mesh, const std::vector<double>& dist, std::vector<double>& keepOffset, double level);

/// The best chain of the graph (closed before open, then longer), resampled by
/// arc length into 12 to 40 points spaced about 5 % of `diagonal`; empty when
/// no chain of at least 4 nodes with positive length exists or a point would
/// not be finite.
std::vector<Point3> extractPalmarLoopPoints(const PalmarLoopGraph& graph, double diagonal);

/// Whether the level has a usable boundary (zero offset).
bool isPalmarDepthFeasible(vtkPolyData* mesh, vtkStaticPointLocator* locator, const std::vector<double>& dist,
    double level, double diagonal);

/// Whole millimetres 1 … 40 other than `requestedMm`, nearest first, the
/// larger first at equal distance.
std::vector<int> palmarSnapCandidates(double requestedMm);

/// The first of palmarSnapCandidates that `feasible` accepts, or 0.
double snapPalmarDepth(double requestedMm, const std::function<bool(double)>& feasible);

} // namespace splint
