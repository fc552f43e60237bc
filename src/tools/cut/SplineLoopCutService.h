#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <functional>
#include <vector>

class vtkAlgorithmOutput;
class vtkCellArray;
class vtkImplicitPolyDataDistance;
class vtkPolyData;

/// Cuts a mesh along a curve drawn on it. No state; static operations that
/// run on the caller's thread (in practice a worker) and only read the mesh
/// and the curve, which nobody may modify meanwhile. Nothing throws for bad
/// input: failures give a null polydata or an empty partition.
///
/// Process-wide state: the counters of the debug dumps (atomic) and the SMP
/// scope of CutBandService::buildBand.
class SplineLoopCutService {
public:
    using Progress = std::function<void(int)>;

    /// Cells on the two sides of a closed loop, ascending ids; cells under
    /// the loop are in neither list.
    struct Partition {
        std::vector<vtkIdType> seedSide;
        std::vector<vtkIdType> otherSide;
    };

    /// Closed loop: the whole mesh with the cells under the loop clipped
    /// exactly along it and the two sides assembled separately, so that no
    /// point is shared across the cut (a connectivity filter then separates
    /// the pieces). Open line: a kerf of half-width `width` / 2 (0: a hair-line
    /// of 1e-3 x the diagonal) is cut out along the line, its ends pushed past
    /// a nearby mesh border.
    /// `curve`'s points in order are the loop or line (more than 2 needed).
    /// Progress (may be empty) receives 2, 8, 18, 25, 32, 45, then 62, 76, 85
    /// for a loop, and 92 on success only. Null for a mesh or curve with a
    /// non-finite point or out of scale (geom::pointsUsable) or a non-finite width.
    /// With CRACK_DUMP_IN set (a directory) every call first writes
    /// "crop_in_mesh.vtp" and "crop_in_spline.vtp" there; with CRACK_DUMP_OPEN
    /// set an open cut writes "<k>_band.vtp". Writer failures are ignored.
    static vtkSmartPointer<vtkPolyData> cut(
        vtkPolyData* mesh, vtkPolyData* curve, const Progress& progress, double width);

    /// The cells on the side of `seed` (mm) and on the other side of the loop.
    static Partition partitionBySeed(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3]);
    /// `seedSide` of partitionBySeed.
    static std::vector<vtkIdType> seedSideCells(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3]);

    /// Clips the band cells at the ribbon (their distances are `distances`,
    /// the values of `distanceFunction` at the mesh points) and appends each
    /// side's clipped part to its whole cells, merged per side but not across.
    /// Null when nothing is left.
    static vtkSmartPointer<vtkPolyData> splitClosedBand(vtkPolyData* mesh, const std::vector<double>& distances,
        const std::vector<char>& mask, vtkPolyData* bandPiece, vtkImplicitPolyDataDistance* distanceFunction,
        double tolerance, const Progress& progress);
    /// Points closer than `tolerance` (absolute, mm) merged into one.
    static vtkSmartPointer<vtkPolyData> mergeCoincidentPoints(vtkAlgorithmOutput* input, double tolerance);
    /// The mesh without the band cells, welded to the parts of them that lie
    /// farther than `halfWidth` from the line. The points of removed cells
    /// stay in the point list.
    static vtkSmartPointer<vtkPolyData> kerfCut(vtkPolyData* mesh, const std::vector<char>& mask,
        vtkPolyData* bandPiece, const std::vector<double>& distances, double halfWidth, double tolerance);
};
