#pragma once

#include "tools/helmet/geometry/RadialField.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkDataArray;
class vtkPolyData;

namespace geom {
struct PointRings;
}

/// The internal steps of computeGrowthShell, exposed for its tests.
namespace growthshell {

struct FlattenedBumps {
    vtkSmartPointer<vtkPolyData> flattened; ///< bumps pressed flat; null when no set applied
    vtkSmartPointer<vtkPolyData> softened;  ///< only the sharp part of each bump removed; null likewise
    std::vector<double> relief;             ///< per head vertex, the smoothed bump height
};

FlattenedBumps flattenBumpRegions(vtkPolyData* head, const std::vector<std::vector<vtkIdType>>& sets,
    double falloffMm, double maxSmoothRadiusMm);
/// Adds the growth allowance to every ray of `target`: none below a growth of
/// `startMm`, the full `offsetMm` from `fullMm`, smoothstep between; rays never
/// end below the head. Returns the largest growth afterwards (at least 0).
double addGrowthAllowance(const RadialField& head, RadialField& target, double startMm, double fullMm, double offsetMm);
void smoothTargetHarmonics(RadialField& field, int harmonics, double sigmaSlices, double startZ, double blendMm);
vtkSmartPointer<vtkPolyData> transferRadialDisplacement(vtkPolyData* mesh, const RadialField& head,
    const RadialField& target, double blendBottomZ, double blendHeight, std::vector<float>* relief);
/// `rings`, when given, are geom::buildPointRings of the shell's polygons.
void smoothShellCap(vtkPolyData* shell, int iterations, double startZ, double blendHeight, double passBand,
    const geom::PointRings* rings = nullptr);
int addBumpRelief(vtkPolyData* shell, vtkDataArray* normals, const std::vector<double>& heights, double extraMm);
void enforceNoPenetration(vtkPolyData* reference, vtkDataArray* normals, vtkPolyData* shell, double blendBottomZ,
    double blendHeight);
/// Point normals (consistent, unsplit) of the mesh facing outwards (ensureOutwardNormals); null for a null mesh.
vtkSmartPointer<vtkPolyData> pointNormalsOf(vtkPolyData* mesh);

} // namespace growthshell
