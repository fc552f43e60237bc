#pragma once

#include "tools/helmet/geometry/AssemblyOptions.h"
#include "tools/helmet/geometry/SolidHelmetBuilder.h"
#include "tools/helmet/geometry/VentPlanning.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

namespace helmet::shell {

/// The finished helmet with openings and how it was made. Lengths mm, areas
/// mm², volumes cm³. Copying shares the meshes.
struct HelmetAssemblyResult {
    vtkSmartPointer<vtkPolyData> punchedLiner; ///< prepared liner after the cut (largest piece)
    vtkSmartPointer<vtkPolyData> shell;        ///< the solid with openings; null unless one with points was built
    StrapSlotPlan strapSlotPlan;               ///< after the cut only slots with a hole of their own
    bool strapSlotsAutoPlaced = false;         ///< the slot requests came from the ear points or the box
    VentPlan ventPlan;                         ///< after the cut only vents with a hole of their own
    std::int32_t keptStrapSlots = 0;
    std::int32_t ventCount = 0;
    std::int32_t inputBoundaryCount = 0;       ///< open boundaries of the prepared liner
    std::int32_t newBoundaryCount = 0;         ///< boundaries after the cut minus inputBoundaryCount
    std::int32_t linerNonManifoldEdges = -1;
    std::int32_t linerPinchVertices = -1;
    double linerAreaMm2 = 0.0;
    double removedAreaMm2 = 0.0;
    double slotHoleAreaMm2 = 0.0;
    double ventHoleAreaMm2 = 0.0;
    double openAreaFraction = 0.0;             ///< ventHoleAreaMm2 / the vent cap's area
    SolidHelmetResult solidResult;
    std::int32_t shellBoundaryEdges = -1;
    std::int32_t shellNonManifoldEdges = -1;
    std::int32_t shellPinchVertices = -1;
    double shellVolumeCc = 0.0;
    double scaledVolume = 0.0;                 ///< max(volumeScale, 0) × shellVolumeCc
    bool watertight = false;
    bool manifold = false;                     ///< of the shell, or of the punched liner without a solid
    bool valid = false;
    std::vector<std::string> messages;         ///< Turkish lines in the order raised
};

/// Plans strap slots and vents on the inner liner, cuts them out as holes,
/// keeps the largest piece, keeps only the openings that made a hole of their
/// own, builds the solid around the punched liner (`options.buildSolid`) and
/// checks its topology. `head` only goes to the solid builder (may be null).
/// Never throws for bad geometry and never changes its inputs; runs on the
/// calling thread.
HelmetAssemblyResult assembleHelmetShell(vtkPolyData* innerLiner, const AssemblyOptions& options, vtkPolyData* head);

} // namespace helmet::shell
