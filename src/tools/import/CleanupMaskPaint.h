#pragma once

#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>
#include <vtkType.h>

#include <array>
#include <optional>

class vtkAbstractPointLocator;
class vtkFloatArray;
class vtkIdList;
class vtkPolyData;

/// Name of the per-point cleanup mask: a vtkFloatArray with one component;
/// 0 keep, 1 remove, values between from smoothing. The cleanup cuts where the
/// value is at least 0.5.
inline constexpr const char* kCleanupMaskArrayName = "cleanupMask";

/// The mesh's float mask when it has one value per point, else null.
vtkFloatArray* cleanupMaskOf(vtkPolyData* polyData);

/// Makes sure the mesh carries a float mask with one value per point: an
/// existing one of the right size stays; otherwise a new all-zero array
/// replaces any array of that name and the polydata is marked modified.
/// Returns the mask, or null for a null mesh or one without points.
vtkFloatArray* ensureCleanupMask(vtkPolyData* polyData);

/// A point locator for painting: built over a dataset that shares the mesh's
/// points object and nothing else, so that marking the mask (which modifies
/// the mesh) does not make the locator rebuild on its next query; it rebuilds
/// only when the points change. Null for a null mesh, one without points, or
/// one whose points are not usable (geom::pointsUsable: NaN, infinite, beyond
/// 10 km, a box over 10 m).
vtkSmartPointer<vtkStaticPointLocator> buildCleanupLocator(vtkPolyData* polyData);

/// One dab of the cleanup brush.
struct CleanupBrushDab {
    std::array<double, 3> centre {0.0, 0.0, 0.0}; ///< world point under the brush, mm
    double radius = 8.0; ///< mm
    bool erase = false; ///< marks go back to 0
    bool smooth = false; ///< soften the mask instead of marking (ignored when erasing)
    /// When set and the mesh has point normals, only points facing this
    /// position are marked; back-facing points under the brush stay as they are.
    std::optional<std::array<double, 3>> cameraPosition;
};

/// One paint step of the cleanup brush: the points within the radius of the
/// centre (one locator query), then the mask over them. Erase sets them to 0;
/// smooth runs four Taubin passes (0.6, -0.63, 0.6, -0.63) of the mask over
/// them, each from the values at the start of the pass, with the neighbours
/// of a point taken from every cell using it (repeats counted), without
/// clamping; otherwise they become 1 (front-facing ones only, see
/// cameraPosition). Only ids below the mask size change. Marks the mask and
/// the polydata modified.
///
/// Preconditions: `locator` is built over `polyData`'s points
/// (buildCleanupLocator); for smooth, the
/// polydata's links are built (vtkPolyData::BuildLinks). Returns the number of
/// points under the brush; 0 and nothing changed when the mesh has no mask,
/// the locator is null, or the dab is not usable (sculptDabUsable: a radius
/// finite, above 0 and at most 10 m, a centre within 10 km; and a camera
/// position, when set, within 10 km). `scratch` (may be null) is reused for the ids.
/// Main thread when the mesh is on screen; otherwise any thread.
vtkIdType paintCleanupMask(vtkPolyData* polyData, vtkAbstractPointLocator* locator,
    const CleanupBrushDab& dab, vtkIdList* scratch = nullptr);
