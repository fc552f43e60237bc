#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

struct Brush;
class vtkDataArray;
class vtkIdList;
class vtkPolyData;
class vtkStaticPointLocator;
class vtkUnsignedCharArray;

/// The change list of one density-brush stamp, applied to the live polydata
/// by `LocalRemeshEngine::applyStampResult`. New point indices follow the live
/// point count before the stamp; dead triangles become degenerate cells
/// (a, a, a). `source` is the polydata the engine's working copy was built
/// from: a result is only ever applied to that polydata.
struct LocalRemeshStampResult {
    using Point = std::array<double, 3>;
    using Triangle = std::array<vtkIdType, 3>;
    using Colour = std::array<std::uint8_t, 4>;

    std::vector<Point> newPoints;
    std::vector<Point> newNormals;
    std::vector<std::pair<vtkIdType, Point>> movedPoints;
    std::vector<std::pair<vtkIdType, Triangle>> replacedCells;
    std::vector<Triangle> newCells;
    std::vector<std::pair<vtkIdType, float>> coverageDeltas;
    int colourComponents = 0;
    std::vector<Colour> newColours;
    std::vector<std::pair<vtkIdType, Colour>> colourUpdates;
    vtkSmartPointer<vtkPolyData> source;

    bool empty() const
    {
        return newPoints.empty() && movedPoints.empty() && replacedCells.empty() && newCells.empty()
            && coverageDeltas.empty();
    }
};

/// The kernel of the density brush. During a stroke it keeps a working copy
/// of the triangle mesh (positions, triangles, per-vertex triangle lists,
/// coverage and colours). Each stamp re-tessellates the triangles under the
/// brush towards a target edge length: the user's length L at the centre,
/// blending by the brush's parametric falloff into the patch's mean edge
/// length at the rim. Edges longer than 4/3 of their target are split at the
/// midpoint, edges shorter than 0.8 of it collapsed to the midpoint (link
/// condition and no flipped or degenerate triangle), at most 800 operations
/// per stamp, each vertex in at most one. The patch border and the mesh's open
/// border never move. Working-copy indices equal the live polydata's for the
/// whole stroke (dead triangles stay as degenerate cells, unreferenced
/// vertices stay); `buildOutputMesh` compacts once at the end.
///
/// A mesh with any cell that is not a triangle (or with cells other than
/// polygons), or whose points are not finite or out of scale
/// (geom::pointsUsable), is unsupported: every stamp of the stroke does
/// nothing. A stamp whose brush size or centre sculptDabUsable refuses, or
/// whose target length is not finite, not above 0 or beyond
/// geom::kMaxExtentMm, does nothing either.
/// Not synchronised: one caller at a time.
class LocalRemeshEngine {
public:
    static constexpr const char* kCoverageArray = "localRemeshCoverage";
    static constexpr int kMaxOperations = 800;

    LocalRemeshEngine();
    ~LocalRemeshEngine();
    LocalRemeshEngine(const LocalRemeshEngine&) = delete;
    LocalRemeshEngine& operator=(const LocalRemeshEngine&) = delete;

    /// Starts a stroke: empties the working copy (rebuilt at the first stamp).
    void bindBrush(const Brush* brush);
    /// Ends a stroke and gives the working copy's memory back; keeps maxCoverage.
    void releaseBrush(const Brush* brush);
    /// One stamp on the working copy of `polyData` (reads the live polydata
    /// only when it builds the copy). `targetEdgeLength` in mm.
    LocalRemeshStampResult computeStamp(vtkPolyData* polyData, const Brush* brush, double targetEdgeLength,
        const std::array<double, 3>& centre);
    /// The compacted mesh of the stroke with recomputed point normals, the
    /// coverage array and the vertex colours; null unless the stroke changed
    /// the topology of a supported mesh.
    vtkSmartPointer<vtkPolyData> buildOutputMesh() const;
    /// The compacted copy of a live polydata that stamps' change lists were
    /// applied to, as buildOutputMesh makes it (dead triangles and unused
    /// points dropped, point normals recomputed, colours kept; the coverage is
    /// zero): for a stroke whose working copy is not at hand. Null for a null
    /// or unsupported mesh.
    static vtkSmartPointer<vtkPolyData> compactApplied(vtkPolyData* polyData);

    /// Applies a stamp's change list to the live polydata (main thread). False,
    /// and nothing changes, when the result belongs to another polydata or the
    /// polydata lacks points or polygons.
    static bool applyStampResult(vtkPolyData* polyData, const LocalRemeshStampResult& result);
    /// The vertex-colour array: the active scalars when they are 3- or
    /// 4-component unsigned chars, else the first such point-data array.
    static vtkUnsignedCharArray* findColourArray(vtkPolyData* polyData, bool* isActiveScalars = nullptr);

    /// The two halves of `triangle` split at the midpoint vertex `n` of its
    /// edge {a, b}, both with the triangle's orientation: (u, n, w) and
    /// (n, v, w) for its directed edge u -> v; the triangle twice when it lacks
    /// the edge.
    static std::array<std::array<vtkIdType, 3>, 2> splitTriangleAtEdge(
        const std::array<vtkIdType, 3>& triangle, vtkIdType a, vtkIdType b, vtkIdType n);
    /// 1 (split), -1 (collapse) or 0 for an edge of `length` whose midpoint has
    /// the brush falloff `falloff`: its target is max(0.05, L) at full falloff,
    /// blending into the patch's mean candidate length where the falloff is 0;
    /// split above 4/3 of the target, collapse below 0.8 of it.
    static int classifyEdge(double length, double targetEdgeLength, double meanLength, double falloff);

    bool modified() const { return modified_; }
    double maxCoverage() const { return maxCoverage_; }
    bool prepared() const { return prepared_; }
    /// The polydata the working copy was built from (null before the first stamp).
    vtkPolyData* source() const { return sourcePolyData; }
    bool unsupported() const { return unsupported_; }
    /// Builds the working copy of `polyData` (also done by the first stamp).
    void buildFromMesh(vtkPolyData* polyData);
    /// Working-copy sizes, for checks.
    std::size_t vertexCount() const { return positions.size(); }
    std::size_t triangleCount() const { return triangles.size(); }

private:
    using Point = std::array<double, 3>;
    using Triangle = std::array<vtkIdType, 3>;

    struct StampWork;
    struct EdgeUse;
    struct Candidate;

    void resetStroke();
    /// Stamp phases: the vertices under the brush, their coverage, the
    /// triangles under the brush, the candidate edges of the patch, and one
    /// split or collapse of a candidate when its conditions hold.
    void gatherRegion(StampWork& work);
    void accumulateCoverage(const StampWork& work, LocalRemeshStampResult& result);
    void gatherPatch(StampWork& work);
    void findCandidates(StampWork& work);
    bool edgeSides(StampWork& work, vtkIdType a, vtkIdType b, std::int32_t& t0, std::int32_t& t1,
        vtkIdType& o0, vtkIdType& o1) const;
    void trySplit(StampWork& work, const Candidate& edge, LocalRemeshStampResult& result);
    void tryCollapse(StampWork& work, const Candidate& edge, LocalRemeshStampResult& result);
    Point vertexNormal(vtkIdType v) const;
    void appendTriangle(const Triangle& triangle);
    std::vector<vtkIdType> collectNeighbours(vtkIdType v) const;
    bool collapseKeepsOrientation(
        vtkIdType v, vtkIdType a, vtkIdType b, const Point& m, std::int32_t t0, std::int32_t t1) const;
    bool containsVertex(std::int32_t triangle, vtkIdType v) const;
    std::array<std::uint8_t, 4> colourOf(vtkIdType v) const;
    std::array<std::uint8_t, 4> meanColour(vtkIdType a, vtkIdType b) const;

    const Brush* boundBrush = nullptr;
    bool prepared_ = false;
    bool unsupported_ = false;
    bool modified_ = false;
    Point lastStampCentre {0.0, 0.0, 0.0};
    bool hasLastStamp = false;
    std::vector<Point> positions;
    std::vector<float> coverage;
    double maxCoverage_ = 0.0;
    std::vector<std::uint8_t> colours;
    int colourComponents = 0;
    int coloursAreScalars = 0;
    std::string colourArrayName;
    std::vector<Triangle> triangles;
    std::vector<std::uint8_t> alive;
    std::vector<std::vector<std::int32_t>> vertexTriangles;
    bool hadNormals = false;
    vtkSmartPointer<vtkPolyData> sourcePolyData;
    std::vector<std::int32_t> vertexStamp;
    std::int32_t vertexStampCounter = 0;
    std::vector<std::int32_t> triangleStamp;
    std::int32_t triangleStampCounter = 0;
    vtkSmartPointer<vtkStaticPointLocator> locator;
    vtkSmartPointer<vtkPolyData> locatorData;
    vtkSmartPointer<vtkIdList> idList;
    std::vector<vtkIdType> addedVertices;
};
