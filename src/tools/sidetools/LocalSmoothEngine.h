#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

struct Brush;
class Mesh;
class vtkFloatArray;
class vtkIdList;
class vtkPolyData;
class vtkStaticPointLocator;

/// One point moved by a smoothing stamp: its new position and the distance it
/// moved (added to the stroke's displacement array).
struct LocalSmoothUpdate {
    vtkIdType pointId = -1;
    std::array<double, 3> position {0.0, 0.0, 0.0};
    float moved = 0.0f;
};

/// The stroke kernel of the local smoothing brush. A stamp relaxes the points
/// within the brush radius of a surface point towards the mean of their mesh
/// neighbours over a few Jacobi iterations (neighbours outside the brush stay
/// fixed; points on a boundary edge relax only along the boundary), then
/// blends the result with the positions from before the stamp by the brush's
/// parametric falloff. Per point it accumulates the distance moved during the
/// stroke in the point-data array "localSmoothDisplacement".
///
/// `computeStamp` only reads the polydata and returns the moves; `applyUpdates`
/// writes them (the tool does that on the main thread, so the viewport never
/// draws half-written coordinates). `applyStamp` does both.
///
/// Limits: strength s gives round(2 s) iterations (halves away from zero),
/// at most 16; stamps closer than 0.12 x radius to the previous one are
/// skipped; the stamp locator is reused for up to 8 further stamps.
/// Not synchronised: one caller at a time.
class LocalSmoothEngine {
public:
    static constexpr const char* kDisplacementArray = "localSmoothDisplacement";
    static constexpr int kMaxIterations = 16;

    LocalSmoothEngine();
    ~LocalSmoothEngine();
    LocalSmoothEngine(const LocalSmoothEngine&) = delete;
    LocalSmoothEngine& operator=(const LocalSmoothEngine&) = delete;

    /// Jacobi iterations for a brush strength: 0 for a non-finite strength.
    static int iterationsFor(double strength);

    void bindBrush(const Brush* brush);
    void releaseBrush(const Brush* brush);
    /// Adds the zeroed array "localSmoothDisplacement" to the mesh's polydata
    /// (replacing one of that name) and keeps it for the stroke.
    void beginStroke(Mesh* mesh);
    /// Removes the array from the mesh and forgets it.
    void clearDisplacement(Mesh* mesh);
    /// Rebuilds the neighbour and boundary lists when the polydata, its point
    /// count or its cell count differ from the cached ones.
    void buildTopology(vtkPolyData* polyData, vtkIdType pointCount);

    /// One stamp's moves around `centre` (reads the polydata only). Empty for
    /// bad input (a brush size or centre sculptDabUsable refuses, a mesh
    /// buildPointLocator refuses: points not finite or out of scale), a
    /// skipped stamp or nothing in reach.
    std::vector<LocalSmoothUpdate> computeStamp(
        vtkPolyData* polyData, const Brush* brush, const std::array<double, 3>& centre);
    /// Writes the moves into the polydata and adds their distances to the
    /// stroke's displacement array when it belongs to this polydata.
    void applyUpdates(vtkPolyData* polyData, const std::vector<LocalSmoothUpdate>& updates);
    /// computeStamp and applyUpdates on the mesh's polydata.
    void applyStamp(Mesh* mesh, const Brush* brush, const std::array<double, 3>& centre);

    const std::vector<std::vector<vtkIdType>>& neighbourLists() const { return neighbours; }
    const std::vector<std::uint8_t>& boundaryFlags() const { return isBoundary; }

private:
    vtkSmartPointer<vtkStaticPointLocator> locator;
    vtkSmartPointer<vtkIdList> idList;
    vtkPolyData* locatorDataSet = nullptr;
    vtkIdType locatorPointCount = 0;
    int locatorReuseCount = 0;
    vtkPolyData* topologyDataSet = nullptr;
    vtkIdType topologyPointCount = 0;
    vtkIdType topologyCellCount = 0;
    std::vector<std::vector<vtkIdType>> neighbours;
    std::vector<std::uint8_t> isBoundary;
    std::vector<std::vector<vtkIdType>> boundaryNeighbours;
    const Brush* boundBrush = nullptr;
    std::array<double, 3> lastStampCentre {0.0, 0.0, 0.0};
    bool hasLastStamp = false;
    vtkSmartPointer<vtkFloatArray> displacement;
    vtkPolyData* displacementDataSet = nullptr;
};
