#pragma once

#include "tools/geom/StrapSlotGeometry.h"

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkProp;
class vtkRenderer;

/// Which part of a strap slot gizmo a pick hit. The interactor style treats
/// the outline as a move handle and every other part as a rotate handle.
enum class StrapSlotGizmoPart : int { Outline = 0, ArrowMinus = 1, ArrowPlus = 2, RotationRing = 3 };

/// The actors of one strap slot on screen. Copies share the actors.
struct StrapSlotGizmo {
    vtkSmartPointer<vtkActor> outline; ///< the footprint (flat stadium, or the loop part of an add slot)
    vtkSmartPointer<vtkActor> ring; ///< the rotation arc
    vtkSmartPointer<vtkActor> arrowMinus; ///< arrow head at the arc's end on the -u side
    vtkSmartPointer<vtkActor> arrowPlus; ///< arrow head at the arc's end on the +u side
    std::array<double, 3> position {0.0, 0.0, 0.0}; ///< the slot's position when last built
};

/// The gizmos of the strap slot tool: one entry per slot, in the order of the
/// tool's slot list, drawn in an overlay renderer (layer 1 of the main
/// renderer's window, sharing its camera) above the mesh. Every slot shows
/// its outline; the active slot also shows its rotation arc and arrows while
/// the set is visible (the tool's edit mode), and only that slot's actors are
/// pickable then. The interactor style picks in `overlayRenderer()` and asks
/// `hitTest` which slot and part it hit.
///
/// Geometry from the slot frame (StrapSlotFrame), millimetres. The set draws
/// only; it never changes a slot. Main thread only.
class StrapSlotGizmoSet {
public:
    StrapSlotGizmoSet() = default;
    ~StrapSlotGizmoSet();
    StrapSlotGizmoSet(const StrapSlotGizmoSet&) = delete;
    StrapSlotGizmoSet& operator=(const StrapSlotGizmoSet&) = delete;

    /// Appends an entry for `slot`. The first call with a renderer that has a
    /// window creates the overlay renderer; the actors go there, else into
    /// `renderer`, else nowhere.
    void addSlot(const StrapSlot& slot, vtkRenderer* renderer);
    /// Rebuilds the geometry of entry `index` (same actors: colours,
    /// visibility and pickability stay). Out of range: ignored.
    void updateSlot(int index, const StrapSlot& slot, vtkRenderer* renderer);
    /// Takes entry `index`'s actors out of the overlay (or `renderer` when
    /// there is none) and erases it; later entries move down. Out of range: ignored.
    void removeSlot(int index, vtkRenderer* renderer);
    /// The same for every entry; the overlay renderer stays.
    void clear(vtkRenderer* renderer);

    void setVisible(bool visible);
    void setActiveIndex(int index);
    /// Arc and arrows shown, and all four actors pickable, only for the
    /// active entry while visible; outlines always shown.
    void refreshStates();

    /// The entry and part of `prop`: index -1 and part 0 when it is none of them.
    void hitTest(const vtkProp* prop, int& index, int& part) const;
    /// The stored position of entry `index`; false (nothing written) out of range.
    bool slotPosition(int index, double xyz[3]) const;
    /// Pickability of the active entry's four actors (nothing without one):
    /// off while a drag runs, so that picks reach the mesh underneath.
    void setActiveGizmoInteractive(bool interactive);

    /// Where the gizmos are drawn and picked; null until the first addSlot with a window.
    vtkRenderer* overlayRenderer() const { return overlayRenderer_; }
    const std::vector<StrapSlotGizmo>& entries() const { return entries_; }
    bool visible() const { return visible_; }
    int activeIndex() const { return activeIndex_; }

    /// The flat footprint: a stadium of 22 rim points around a centre, lifted 0.5 mm along n.
    static vtkSmartPointer<vtkPolyData> buildSlotOutline(const StrapSlot& slot);
    /// Half an ellipse of 33 points on the -v side, semi-axes R1 = hs + R + 3
    /// along u and 0.8 R1 along v, lifted 1 mm (a polyline, before tubing).
    static vtkSmartPointer<vtkPolyData> buildRotationArc(const StrapSlot& slot);
    /// One flat triangle beyond the arc's +u (plusEnd) or -u end, pointing to +v.
    static vtkSmartPointer<vtkPolyData> buildArrowHead(const StrapSlot& slot, bool plusEnd);

private:
    void ensureOverlayRenderer(vtkRenderer* renderer);
    void setGeometry(StrapSlotGizmo& entry, const StrapSlot& slot) const;
    void removeActors(const StrapSlotGizmo& entry, vtkRenderer* renderer) const;

    std::vector<StrapSlotGizmo> entries_;
    bool visible_ = false;
    int activeIndex_ = -1;
    vtkSmartPointer<vtkRenderer> overlayRenderer_;
};
