#pragma once

#include <array>
#include <unordered_map>
#include <vector>

#include <vtkType.h>

class vtkPolyData;

/// One point moved by an inflation stamp.
struct LocalInflateUpdate {
    vtkIdType pointId = -1;
    std::array<double, 3> position {0.0, 0.0, 0.0};
};

/// The kernel of the local inflation brush. Each point reached by a stamp gets,
/// at its first reach, a base position and a direction (its normal, else the
/// stamp's common direction); its height along that direction approaches
/// w x amount by the approach rate per stamp (w the smootherstep falloff of its
/// base distance from the centre), never moving away from the target; one
/// Jacobi pass then relaxes the heights of the stamp's inner points halfway
/// towards their cell neighbours' mean. Positions are rebuilt from the base
/// positions, so repeated stamps never compound. The maps persist until
/// `clear` (the tool clears them whenever the scene mesh is replaced).
///
/// `computeStamp` only reads the polydata (points, normals, cell arrays): the
/// point-to-cell neighbourhood it needs is its own, cached per polydata, point
/// count and cell count, so a worker never builds anything inside the polydata
/// that the viewport may be drawing. Not synchronised: one caller at a time.
class LocalInflateEngine {
public:
    static constexpr const char* kHeightArray = "localInflateHeight";

    /// The moves of one stamp of radius `radius` mm around `centre` over the
    /// points `ids` (ids outside the mesh are skipped), `amount` mm along
    /// their directions, `approachRate` the share of the remaining height
    /// closed per stamp. Empty (refused) for an approach rate that is not
    /// above 0 or not finite, an amount of 0, not finite or beyond
    /// geom::kMaxExtentMm, a radius or centre sculptDabUsable refuses, or a
    /// point under the stamp that is not finite or beyond geom::kMaxCoordinateMm.
    std::vector<LocalInflateUpdate> computeStamp(vtkPolyData* polyData, const std::vector<vtkIdType>& ids,
        const std::array<double, 3>& centre, double radius, double amount, double approachRate);
    void clear();
    /// The point's height, or 0 when no stamp reached it.
    double heightOf(vtkIdType pointId) const;
    bool empty() const { return heights.empty(); }

private:
    /// For each point, every other point of every cell that holds it (once per
    /// such cell), as offsets into `cellMates`.
    void buildCellMates(vtkPolyData* polyData, vtkIdType pointCount);

    vtkPolyData* matesDataSet = nullptr;
    vtkIdType matesPointCount = 0;
    vtkIdType matesCellCount = 0;
    std::vector<vtkIdType> matesStart;
    std::vector<vtkIdType> cellMates;
    std::unordered_map<vtkIdType, std::array<double, 3>> basePositions;
    std::unordered_map<vtkIdType, std::array<double, 3>> directions;
    std::unordered_map<vtkIdType, double> heights;
};
