#pragma once

#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <utility>
#include <vector>

class vtkPolyData;

/// What the edge curl tool reads from the scan when its step is entered: the
/// rest surface and its arrays, the open rims, the adjacency, the close vertex
/// pairs the quality check watches, the area, and for each rim its leg frame,
/// the other rims' vertices near it and its band field (the surface distance
/// the strip is measured with, per vertex: the costly part of a band).
///
/// `adjacency.view` points into `points` and `triangles`: moving the entry
/// keeps it valid, copying does not.
struct LegEdgeEntry {
    vtkSmartPointer<vtkPolyData> rest; ///< the surface as it was entered (not modified afterwards)
    std::vector<double> points;        ///< x, y, z per vertex
    std::vector<int> triangles;        ///< three ids per triangle (polygons fanned)
    std::vector<legedge::RimLoop> rims;
    legedge::VertexTriangles adjacency;
    std::vector<std::pair<int, int>> closePairs;
    std::vector<legedge::LegFrame> frames; ///< one per rim
    std::vector<std::vector<int>> nearbyBoundaryIds; ///< one per rim
    std::vector<legedge::CurlField> fields;          ///< one per rim, up to the band asked for
    double area = 0.0;                               ///< mm²
    /// Whether the surface has an open rim to curl (false also when cancelled).
    bool usable() const { return !rims.empty() && adjacency.valid; }
};

/// The radius within which another rim's vertices move with a rim, mm: four
/// mean edge lengths, at least 1 mm.
double legEdgeNearbyRadius(const legedge::VertexTriangles& adjacency);

/// Reads `rest` into an entry, with band fields up to `bandMm` (the widest
/// strip of the curl about to be shown; 0: none, each band builds its own).
/// `rest` is only read, and kept in the result. Runs on any thread; stops
/// early (an unusable entry) when `cancel` is set. An entry without rims when
/// the surface has no triangles, no open rim or unusable points (non-finite
/// or far out of range).
LegEdgeEntry prepareLegEdgeEntry(
    vtkSmartPointer<vtkPolyData> rest, double bandMm = 0.0, const std::atomic<bool>* cancel = nullptr);
