#pragma once

#include "tools/hsd/geometry/PatternCuttingService.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <functional>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;

/// Lays out a pattern of openings before it is cut (PatternCuttingService)
/// and shows it as outline actors. Holds no state.
class PatternPlacementService {
public:
    /// Scatters openings over `mesh` (not modified) in a random but
    /// reproducible order (Fisher–Yates with MT19937 seeded 42): a candidate
    /// point is accepted unless its outline comes closer than `spacing` to an
    /// accepted outline or closer than `borderOffset` (> 0; else no test) to a
    /// boundary point, both measured with the outlines' support extents in
    /// each other's direction. Accepted normals are refitted to the local
    /// plane within max(shapeWidth, shapeHeight) (a turn of at most 60°).
    ///
    /// - candidateIds: points that may carry an opening; empty = every point.
    /// - progress: may be empty; 5, 15, rising values below 95, then 95.
    /// - cancel: may be null.
    /// - shapeWidth, shapeHeight: semi-axes along the frame's u and v (mm).
    /// - sizeAt: optional per-point size (both semi-axes; at least 0.001);
    ///   the result's radius is that size, or −1 without `sizeAt`.
    ///
    /// Empty for a null mesh, a mesh without points, or when cancelled. Runs
    /// on the calling thread (meant for a worker); only reads the mesh.
    std::vector<PatternPoint> generateSurfacePattern(vtkSmartPointer<vtkPolyData> mesh,
        const std::vector<vtkIdType>& candidateIds, std::function<void(int)> progress,
        const std::atomic<bool>* cancel, double spacing, double borderOffset, double shapeWidth,
        double shapeHeight, std::function<double(const double*)> sizeAt) const;

    /// One filled outline actor per opening, in input order, lifted 0.15 × the
    /// larger semi-axis along its normal: the same polygon the cut removes
    /// (`shape` is a PatternShape value). Not added to any renderer. Main thread.
    std::vector<vtkSmartPointer<vtkActor>> buildPreviewActors(
        const std::vector<PatternPoint>& openings, int shape, double radiusU, double radiusV) const;

    /// Removes the actors from `renderer`; nothing when it is null. Main thread.
    void removePreviewActors(
        const std::vector<vtkSmartPointer<vtkActor>>& actors, vtkSmartPointer<vtkRenderer> renderer) const;

    /// Ids of the points on boundary edges (edges of one polygon only).
    static std::vector<vtkIdType> collectBoundaryPoints(vtkPolyData* mesh);
    /// Replaces each opening's normal by the least-variance axis of the mesh
    /// points within `radius` (flipped to its side) when it turns by at most
    /// 60°; fewer than 3 points or a failed fit keep the normal.
    static void fitPatternNormals(vtkPolyData* mesh, std::vector<PatternPoint>& openings, double radius);
};
