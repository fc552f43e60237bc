#pragma once

#include <vtkSmartPointer.h>

#include <atomic>
#include <string>

class vtkPolyData;

/// Joins an applied anchor extension (the blocks and connection shells the
/// anchor tool merged into a limb model, cells tagged 1 in
/// "AnchorExtensionPart") to the thickened socket wall as one closed solid.
///
/// Each connection shell is an open loft from the limb contour down to a
/// block's top outline. It becomes a plug: its lowest ring is drawn 0.5 mm
/// into the block (inward and down, so that the plug crosses the block's
/// surface instead of running along its top edges) and both rims are capped.
/// Plugs and blocks are united, the socket cavity is cut out of them (the
/// limb's distal part below the plugs, offset outward by 0.35 of the wall so
/// the cut runs inside the wall material and never along one of its faces),
/// and the rest is united with the wall by exact Booleans (composeSolids,
/// which also removes the round-off slivers of the union).
/// Millimetres in the model frame: long axis z, distal end at the lowest z.
namespace volume {

struct AnchorFusionParams {
    /// The limb surface the wall was thickened from (tag-0 cells); read only.
    vtkPolyData* limb = nullptr;
    /// Optional; checked between the phases and inside the Booleans (see
    /// composeSolids). A cancelled fusion gives no solid.
    const std::atomic<bool>* cancel = nullptr;
};

struct AnchorFusionResult {
    vtkSmartPointer<vtkPolyData> solid; ///< null unless the fusion succeeded
    bool cancelled = false;
    std::string failure; ///< developer detail of why there is no solid; empty on success or cancel
};

/// The wall united with the extension's parts. Refused (no solid, with
/// `failure`): a wall that is not closed or not usable (geom::pointsUsable),
/// an empty or unusable extension or limb, a connection shell whose rim is
/// not two closed loops, a limb whose part below the plugs does not end in
/// one or two closed loops, any Boolean that fails (self-intersecting parts
/// among others; the constructions round, so shallow crossings can fail) and
/// a result that the product check (scene/ProductMeshCheck.h, one part)
/// refuses, slivers of round-off included. Inputs are only read. Never throws. Any thread;
/// several seconds on a wall of a million triangles.
AnchorFusionResult fuseAnchorExtension(
    vtkPolyData* wall, vtkPolyData* extension, const AnchorFusionParams& params);

} // namespace volume
