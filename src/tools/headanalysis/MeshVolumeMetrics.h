#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// Volume and surface area of a head in the aligned head frame (mm, +Z up
/// with z = 0 at the ear plane, +Y front), whole and split front and back by
/// a plane across the front-back axis. Stateless; any thread; reads the mesh
/// only and never throws.
namespace headanalysis {

struct MeshVolumeMetrics {
    double totalVolumeCm3 = 0.0; ///< the whole mesh
    double frontVolumeCm3 = 0.0; ///< the part with y >= split
    double backVolumeCm3 = 0.0; ///< the part with y <= split
    double frontBackVolumeRatio = 0.0; ///< front / back; 0 when the back is not above 1e-9
    double surfaceAreaCm2 = 0.0;
    double frontAreaCm2 = 0.0; ///< cut faces not included
    double backAreaCm2 = 0.0;
    double frontBackAreaRatio = 0.0; ///< front / back; 0 when the back is not above 1e-9
    bool valid = false; ///< some volume or area was measured
};

/// Cleans and triangulates a copy of `mesh`, then measures it and its two
/// parts split at y = ymin + fraction x (ymax - ymin) (fraction clamped to
/// 0..1). All zero and invalid for a null mesh or fewer than 4 points after
/// cleaning.
MeshVolumeMetrics computeMeshVolumeMetrics(vtkPolyData* mesh, double splitFraction);

/// |sum over the triangles of projected signed area x mean height| (mm³):
/// the enclosed volume of a closed surface, or the volume between an open
/// surface and the plane z = 0. Cells other than triangles are skipped.
double signedPrismVolume(vtkPolyData* mesh);

/// Surface area (mm²); 0 for a null polydata or one without cells.
double surfaceArea(vtkPolyData* mesh);

/// The triangulated part of `mesh` with y >= splitY (`keepFront`) or y <= splitY,
/// not capped.
vtkSmartPointer<vtkPolyData> clipHalfAtY(vtkPolyData* mesh, double splitY, bool keepFront);

} // namespace headanalysis
