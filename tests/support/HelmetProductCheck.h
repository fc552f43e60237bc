#pragma once

#include "scene/ProductMeshCheck.h"

#include <vector>

class vtkPolyData;

namespace testsupport {

/// What a finished helmet is, measured from its surface alone against the
/// head it was made for (both in the same frame, mm): topology, through-holes,
/// the signed clearance of the head points it covers and its wall thickness.
struct HelmetProductCheck {
    /// The program's product check of the surface (any number of parts); the
    /// four figures below are its.
    mesh::ProductMeshCheckResult product;
    long long triangles = 0;
    long long openEdges = 0;
    long long nonManifoldEdges = 0;
    int parts = 0;
    /// Through-holes of the solid (genus summed over its parts): vents and slots.
    long long handles = 0;

    /// Head points whose ray out from the head's centre meets the helmet.
    long long coveredHeadPoints = 0;
    /// Signed distance of those points to the helmet (negative: in the
    /// material, judged by the parity of crossings along three rays): the
    /// smallest and the largest.
    double minClearanceMm = 0.0;
    double maxClearanceMm = 0.0;

    /// Wall thickness from faces of the outer surface straight through to the
    /// inner one, leaving out samples within `edgeMarginMm` of an opening (rim,
    /// vent or slot), where the wall ends on purpose: the thinnest and the median.
    long long wallSamples = 0;
    double thinnestWallMm = 0.0;
    double medianWallMm = 0.0;
};

/// Measures `helmet` (closed triangles, points merged) against `head`. Reads only.
HelmetProductCheck checkHelmetProduct(vtkPolyData* helmet, vtkPolyData* head, double edgeMarginMm = 1.0);

} // namespace testsupport
