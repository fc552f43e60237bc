#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkAbstractCellLocator;
class vtkActor;
class vtkPolyData;

/// Geometry of the lid's seam: the narrow cut that splits a cropped helmet
/// shell along a plane, across the band between its bottom and top rims.
///
/// Free functions without state, millimetres in the scan's frame. They read
/// their inputs only and touch no scene object, so they run on any thread
/// (the actor factory builds VTK objects; the caller adds them to a renderer
/// on the main thread).

using SeamPoint = std::array<double, 3>;
using SeamPolyline = std::vector<SeamPoint>;
using SeamPolylines = std::vector<SeamPolyline>;
/// True for a point the seam must not pass through; may be empty.
using SeamStopPredicate = std::function<bool(const SeamPoint&)>;
/// xmin, xmax, ymin, ymax, zmin, zmax (the layout of VTK bounds), inclusive.
using SeamBox = std::array<double, 6>;

/// The open (boundary) edges of `mesh` as line cells of a new polydata
/// (vtkFeatureEdges with boundary edges only). Null for a null mesh or one
/// without points.
vtkSmartPointer<vtkPolyData> boundaryEdgePolyData(vtkPolyData* mesh);

/// Unit normal of the mesh cell closest to `point` (the plane of its first
/// three points), turned to point away from `referenceCentre`. (0, 0, 1) when
/// the locator finds no usable cell, (0, 0, 0) for a degenerate one.
/// `locator` is built over `mesh`; queries go through a private cell, so one
/// locator serves several threads.
SeamPoint seamSurfaceNormal(vtkPolyData* mesh, vtkAbstractCellLocator* locator,
    const SeamPoint& referenceCentre, const SeamPoint& point);

/// The section of `mesh` by the plane through `origin` with `normal`, joined
/// into polylines (no length limit); polylines whose ends lie within 0.75 mm
/// of each other are joined into one, the shared end stored once. Empty for a
/// null mesh or one without points.
SeamPolylines seamPlaneSections(vtkPolyData* mesh, const SeamPoint& origin, const SeamPoint& normal);

/// The pieces of the section polylines kept as seam: each polyline is split
/// where `stop` holds (those points dropped), and a piece is kept when it is
/// at least `minimumLengthMm` long, or at least 3 mm long with both ends
/// within 0.5 mm of the mesh's open edges (it crosses the band from rim to
/// rim). Order of sections and pieces is kept.
SeamPolylines traceSeamBand(
    vtkPolyData* mesh, const SeamPolylines& sections, const SeamStopPredicate& stop, double minimumLengthMm);

/// True when `mesh` already has an open cut along the seam plane near
/// `anchor`: its open-edge segments within 30 mm of the anchor (midpoint)
/// and within `toleranceMm` of the plane add up to more than
/// `minimumLengthMm` on each side of the plane (the two lips of a cut).
bool isSeamCutPresent(vtkPolyData* mesh, const SeamPoint& anchor, const SeamPoint& planeNormal,
    double toleranceMm, double minimumLengthMm);

/// True when `mesh` has an open-edge point inside none of `boxes` (with no
/// boxes: when it has any open edge). False for a null or empty mesh.
bool hasOpenEdgeOutsideBoxes(vtkPolyData* mesh, const std::vector<SeamBox>& boxes);

/// Cuts a seam of `cutWidthMm` along `polyline` into a copy of `mesh`: the
/// polyline is sampled every 0.6 half widths (half width at least 0.25 mm),
/// each sample snapped onto the mesh with its outward normal, and the samples
/// are cut as round openings by PatternCuttingService. `progress` (may be
/// empty) and `cancel` (may be null) pass on to the cut; `cancel` is also read
/// once after sampling. Null for a null mesh, a polyline of fewer than two
/// points, a cancelled or failed cut. `mesh` is never modified.
vtkSmartPointer<vtkPolyData> cutSeamPolyline(vtkPolyData* mesh, const SeamPolyline& polyline,
    std::function<void(int)> progress, const std::atomic<bool>* cancel, double cutWidthMm);

/// The preview of one seam polyline: one green translucent tube actor of the
/// cut's half width (at least 0.25 mm); empty for fewer than two points.
std::vector<vtkSmartPointer<vtkActor>> makeSeamTubeActors(const SeamPolyline& polyline, double cutWidthMm);
