#pragma once

#include <vtkSmartPointer.h>

class vtkDataArray;
class vtkDataSet;
class vtkFloatArray;
class vtkPolyData;

/// Settings of the discrete curvature of a head mesh. Every caller uses the defaults.
struct CurvatureParams {
    bool smoothFirst = true;        ///< Taubin-smooth a copy of the mesh before measuring
    int smoothIterations = 10;      ///< iterations of that smoothing
    double smoothPassBand = 0.1;    ///< pass band of that smoothing
    double cotangentClamp = 10000.0; ///< cotangent weights are clamped to ±this value
    double minArea = 1e-9;          ///< mm²: smaller triangles are ignored; least area divisor
    bool skipBoundary = true;       ///< boundary vertices keep 0 in the four curvature arrays
};

/// The five per-point float arrays added to the mesh (null unless `ok`).
struct CurvatureFields {
    vtkSmartPointer<vtkFloatArray> curvatureK;      ///< Gaussian curvature, 1/mm²
    vtkSmartPointer<vtkFloatArray> curvatureH;      ///< mean curvature, 1/mm, > 0 where convex
    vtkSmartPointer<vtkFloatArray> curvatureK1;     ///< larger principal curvature, 1/mm
    vtkSmartPointer<vtkFloatArray> curvatureK2;     ///< smaller principal curvature, 1/mm
    vtkSmartPointer<vtkFloatArray> curvatureAmixed; ///< mixed Voronoi area per vertex, mm²
    bool ok = false;
};

/// Discrete curvature (Meyer et al., "Discrete differential-geometry operators
/// for triangulated 2-manifolds", 2003): angle deficit over mixed area for K,
/// the cotangent Laplacian for H, signed by the outward normal. Adds (or
/// replaces) "curvatureK", "curvatureH", "curvatureK1", "curvatureK2" and
/// "curvatureAmixed" in the mesh's point data and marks it modified; points
/// and cells are never changed (smoothing and triangulation run on a copy).
/// A vertex on an open or non-manifold edge, or used by no accepted triangle,
/// is a boundary vertex. On failure (null or empty mesh, no polygons, a
/// triangulation that changed the point count, no normals) `ok` is false and
/// the mesh is untouched. Runs on the caller's thread; give it a mesh no
/// other thread uses.
CurvatureFields computeCurvatureFields(const CurvatureParams& params, vtkPolyData* mesh);

/// Unit point normals facing away from the mesh (3 components, one tuple per
/// point, (0, 0, 0) where a normal has no length); unnamed, not attached.
/// Null when no normals could be computed.
vtkSmartPointer<vtkFloatArray> outwardUnitPointNormals(vtkPolyData* mesh);

/// True when Σ (p_i − c)·n_i < 0 with c the bounding-box centre: the normals
/// face inwards on the whole. False for null inputs, no points or a tuple
/// count other than the point count.
bool normalsPointInward(vtkDataSet* dataSet, vtkDataArray* normals);

/// A copy of `mesh` (point ids unchanged) carrying point normals that face
/// outwards; its cells are reversed too when they were wound inwards. The
/// input is not modified; an empty mesh when there is nothing to compute from.
/// Where the answer of VTK's filters is known (one piece of consistently
/// wound triangles) it is made without them, to the bit.
vtkSmartPointer<vtkPolyData> ensureOutwardNormals(vtkPolyData* mesh);

/// ensureOutwardNormals through VTK's filters alone: consistent,
/// auto-oriented point normals (vtkPolyDataNormals), the whole reversed when
/// they face inwards on the whole (normalsPointInward).
vtkSmartPointer<vtkPolyData> outwardNormalsThroughTheFilters(vtkPolyData* mesh);
