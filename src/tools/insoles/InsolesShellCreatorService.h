#pragma once

#include "tools/insoles/IInsolesShellCreatorService.h"

/// Builds the sides and bottom of a solid insole under the cropped plantar
/// surface of a foot scan: from every open edge of the surface a vertical
/// wall runs straight down (-z) to a flat base `baseThicknessMm` below the
/// surface's lowest z, and
/// with `closeBase` the base itself is capped (each further open edge, such
/// as a hole in the sole, becomes a hole in the cap). The surface stays the
/// top of the insole; the result holds walls and base only, triangulated,
/// linearly subdivided `subdivisionLevels` times (clamped to 0..3).
///
/// Null when the surface is null or empty, empty after cleaning, or has no
/// open edge of at least three points (a closed scan), and when
/// insoles::shellSourceRefusal refuses it. Stateless and re-entrant; the
/// surface is only read.
class InsolesShellCreatorService : public IInsolesShellCreatorService {
public:
    vtkSmartPointer<vtkPolyData> createShell(
        vtkPolyData* source, const InsolesShellParameters& parameters) const override;
};

namespace insoles {

/// Why a cut plantar surface cannot carry a shell, or null when it can: a
/// point that is not finite, beyond geom::kMaxCoordinateMm or a box wider
/// than geom::kMaxExtentMm (geom::pointsUsable), or a stray point far from
/// the sole (geom::withoutFarPoints), which would stretch walls and base to
/// it. Null for a null or empty surface (nothing to refuse). Any thread.
const char* shellSourceRefusal(vtkPolyData* source);

} // namespace insoles
