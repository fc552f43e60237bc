#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkPolyData;

/// One strap slot of a splint or AFO shell: where a strap is fastened. A cut
/// slot opens a stadium-shaped hole through the wall; an add slot attaches a
/// small loop part (two posts joined by a bar) onto the outer surface.
/// Millimetres and degrees in the scan frame; copied by value.
struct StrapSlot {
    std::array<double, 3> position {0.0, 0.0, 0.0}; ///< the picked point on the surface
    std::array<double, 3> normal {0.0, 0.0, 1.0}; ///< outward surface normal there (unit, or +Z)
    /// Reference long direction before rotation: a unit vector perpendicular to `normal`.
    std::array<double, 3> direction {1.0, 0.0, 0.0};
    double lengthMm = 25.0; ///< along the long direction
    double widthMm = 4.0; ///< across
    /// Cut slot: depth of the cutting prism, centred on the surface point.
    /// Add slot: height of the loop part.
    double extrusionMm = 15.0;
    double rotationDeg = 0.0; ///< about `normal`
    bool addMode = false; ///< false cut slot, true add slot
};

/// The frame of a slot: n the unit normal, u the rotated long direction, v = n × u.
struct StrapSlotFrame {
    std::array<double, 3> n {0.0, 0.0, 1.0};
    std::array<double, 3> u {1.0, 0.0, 0.0};
    std::array<double, 3> v {0.0, 1.0, 0.0};
};

/// n = `normal` normalised (as given when not longer than 1e-12); with d the
/// normalised `direction` and t the rotation in radians, u = d cos t +
/// (n × d) sin t (direction is kept perpendicular to the normal, so the
/// Rodrigues term along n is left out), normalised; v = n × u, normalised.
StrapSlotFrame strapSlotFrame(const StrapSlot& slot);

/// The rotated long direction before normalisation, as the cut hands it to
/// its prism: d cos t + (n × d) sin t with `direction` and `normal` as stored.
std::array<double, 3> strapSlotRotatedAxis(const StrapSlot& slot);

namespace splint {

/// Percentages of a kernel; may be empty.
using SlotProgress = std::function<void(int)>;

/// Cuts every slot of `slotList` (their addMode is not looked at) through the
/// shell: the mesh is subdivided until its mean edge comes down to about a
/// quarter of the smallest slot dimension (at most four passes), clipped by
/// the union of one vtkStadiumPrism per slot (shrunk by 1 % of the smallest
/// half width), triangulated and cleaned. Reports 5, 30, 45, 75, 88, 95.
/// Returns `mesh` itself when it is null or `slotList` is empty, null when
/// `cancel` was seen set between steps or when no triangle would be left;
/// otherwise a new polydata of the triangles (lines and vertices of `mesh`
/// are dropped). `mesh` is not modified. Any thread.
vtkSmartPointer<vtkPolyData> cutStrapSlots(vtkSmartPointer<vtkPolyData> mesh,
    const std::vector<StrapSlot>& slotList, const SlotProgress& progress = {},
    const std::atomic<bool>* cancel = nullptr);

/// Attaches one loop part per slot (placeStrapSlotTemplate): appended as a
/// separate shell when the mesh has open borders, united with it when it is
/// closed (falling back to appending when the union fails or adds no cells).
/// Reports 5, then (i + 1) × 90 / n + 5 after each placed part, then 95.
/// Returns `mesh` itself when it is null or `slotList` is empty, null when
/// cancelled or when the template cannot be loaded. `mesh` is not modified.
/// Any thread.
vtkSmartPointer<vtkPolyData> addStrapSlots(vtkSmartPointer<vtkPolyData> mesh,
    const std::vector<StrapSlot>& slotList, const SlotProgress& progress = {},
    const std::atomic<bool>* cancel = nullptr);

/// The loop template (the resource ":/src/resources/splint_slot_add.stl"),
/// decoded once per process and shared; no caller may modify it. Null when
/// the resource cannot be read or decoded; a failed load is retried by the
/// next call. Thread-safe: concurrent first calls load it once.
vtkSmartPointer<vtkPolyData> loadStrapSlotTemplate();

/// A new polydata: `templ` centred in x and y, standing on z = 0, scaled to
/// the slot's length, width and height (extrusion), turned into the slot
/// frame (x to u, y to v, z to n) and moved to position − n, so that its base
/// lies 1 mm inside the wall. Triangulated and cleaned. Null for a null template.
vtkSmartPointer<vtkPolyData> placeStrapSlotTemplate(vtkPolyData* templ, const StrapSlot& slot);

/// loadStrapSlotTemplate placed on `slot`; null without a template.
vtkSmartPointer<vtkPolyData> makeStrapSlotPart(const StrapSlot& slot);

/// vtkTriangleFilter then vtkCleanPolyData (default settings), deep-copied
/// into a new polydata; null for a null input.
vtkSmartPointer<vtkPolyData> triangulateAndClean(vtkPolyData* mesh);
/// vtkAppendPolyData of both, then triangulateAndClean.
vtkSmartPointer<vtkPolyData> appendAndClean(vtkPolyData* a, vtkPolyData* b);
/// Point and cell normals, consistent, no splitting; deep-copied.
vtkSmartPointer<vtkPolyData> withNormals(vtkPolyData* mesh);

} // namespace splint
