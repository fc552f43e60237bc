#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkActor;
class vtkPolyData;

/// Parameters of a flexure hinge (millimetres).
struct HingeParams {
    int cutCount = 5; ///< cut positions along the line; <= 0 gives no pattern
    double midCutLengthMm = 30.0; ///< length of each slot that crosses the line
    double offsetMm = 10.0; ///< distance from the line where the side slots start; negative counts as 0
    double holeRadiusMm = 2.5; ///< radius of the relief holes at the slot ends
};

/// A relief hole at a slot end.
struct HingeHole {
    std::array<double, 3> center {0.0, 0.0, 0.0}; ///< on the surface
    std::array<double, 3> normal {0.0, 0.0, 1.0}; ///< unit, away from the mesh's bounding-box centre
};

/// The slot polylines (on the surface) and relief holes of a hinge.
struct HingePattern {
    std::vector<std::vector<std::array<double, 3>>> slotLines;
    std::vector<HingeHole> holes;
};

/// Lays out, previews and cuts the flexure pattern of a hinge line.
///
/// Along the line p0 → p1 the pattern alternates, starting at p0: at even
/// positions a pair of side slots that start `offsetMm` either side of the
/// line and walk over the surface, across the line, out to the shell's rim
/// (boundary edges); at odd positions one slot of `midCutLengthMm` centred on
/// the line and crossing it. Every slot of at least two points ends in relief
/// holes (the side slots at their inner ends). With 5 positions that is side
/// pairs at p0, the middle and p1 and crossing slots at one and three
/// quarters: 8 slots, 10 holes.
///
/// Walks step 1.5 mm along the surface (direction projected onto each
/// triangle's plane, snapped to the closest surface point). A walk to the rim
/// also stops when it leaves the surface (a snap farther than 1.8 mm from
/// the step, or a jump over 3 mm) or after 1000 mm; within 3.75 mm of the rim
/// it adds one point on the rim (1 mm beyond it for a cut), so a cut slot
/// opens through the rim. Normals point away from the bounding-box centre.
///
/// Stateless; every call builds its own locators and reads the mesh only.
class HingePatternService {
public:
    /// The pattern of the line p0 → p1 on `mesh` (not modified). Empty for a
    /// null or empty mesh, cutCount <= 0, non-finite or coinciding ends, or a
    /// line that runs along the surface normal at its middle. `extendAtRim`
    /// pushes the rim point of side slots 1 mm beyond the rim (for cutting).
    /// Main thread or a worker; bounded to about floor(length / 1.5) walk
    /// steps per crossing slot and 1000 mm per side slot.
    HingePattern buildPattern(const std::array<double, 3>& p0, const std::array<double, 3>& p1,
        vtkPolyData* mesh, const HingeParams& params, bool extendAtRim) const;

    /// Green outline actors: one polyline (width 3) per slot of at least two
    /// points, then one 28-sided circle of holeRadiusMm (width 2) per hole.
    /// Not added to any renderer. Main thread.
    std::vector<vtkSmartPointer<vtkActor>> buildPreviewActors(
        const HingePattern& pattern, const HingeParams& params) const;

    /// Cuts the pattern (built with extendAtRim) through `mesh` with the
    /// pattern cutting service: slots 1.5 mm wide sampled every 0.45 mm,
    /// then circular relief holes of holeRadiusMm. `progress` (may be empty)
    /// gets 0..70 for the slots, 70..100 for the holes and 100 last;
    /// `cancel` (may be null) is polled by the cutting service. Returns the
    /// cut surface, or null for a null mesh, an empty pattern, a failed or
    /// cancelled slot pass (a failed hole pass keeps the slot result; a
    /// cancelled one gives null). Meant for a worker with its own copy of the
    /// mesh; `mesh` itself is not modified.
    vtkSmartPointer<vtkPolyData> cutMesh(const std::array<double, 3>& p0, const std::array<double, 3>& p1,
        vtkSmartPointer<vtkPolyData> mesh, const HingeParams& params, std::function<void(int)> progress,
        const std::atomic<bool>* cancel) const;
};
