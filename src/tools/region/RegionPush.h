#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkPolyData;

/// The region push deformation: points of a selected region move along the
/// line of their normals, by the full depth on a push line and fading to zero
/// at the region's loop. Millimetres; main thread (pure functions).

using RegionPushPoint = std::array<double, 3>;

/// A copy of `base` whose region points (the points of `regionCells`; ids
/// outside the mesh are skipped) moved by regionPushOffset, with normals that
/// point away from the centre of the bounding box of the points without the
/// far ones (geom::withoutFarPoints; a positive depth moves a point toward
/// it, inward). The copy is returned unchanged when the line or
/// loop is empty, depth is 0, no cell is listed, the mesh has no points or
/// no normals can be computed. Null (refused) for a null base, for parameters
/// regionPushParametersUsable refuses, a depth beyond geom::kMaxExtentMm, a
/// base whose points are not finite or out of scale (geom::pointsUsable) and
/// loop or line points that are not finite or beyond geom::kMaxCoordinateMm;
/// the base is not modified.
/// `loopPoints`: the region loop, closed (last joins first); `linePoints`: the
/// push line, open; `profile`: exponent of the falloff (1 = smoothstep).
/// True for a finite depth and a finite profile above 0: a push with a
/// depth or falloff that is not a number would move the region to NaN.
bool regionPushParametersUsable(double depth, double profile);

vtkSmartPointer<vtkPolyData> pushRegionAlongNormals(vtkPolyData* base,
    const std::vector<vtkIdType>& regionCells, const std::vector<RegionPushPoint>& loopPoints,
    const std::vector<RegionPushPoint>& linePoints, double depth, double profile);

/// Offset of one point with unit normal `normal`: -depth x w x normal, where w
/// is the smoothstep of s = dLoop / (dLine + dLoop) raised to `profile`
/// (full weight on the line, none on the loop; w = 1 when both distances
/// vanish).
RegionPushPoint regionPushOffset(const RegionPushPoint& point, const RegionPushPoint& normal,
    const std::vector<RegionPushPoint>& linePoints, const std::vector<RegionPushPoint>& loopPoints,
    double depth, double profile);
