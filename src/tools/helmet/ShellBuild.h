#pragma once

#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/geometry/SolidHelmetBuilder.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class HeadMarkerHandler;
class vtkPolyData;

namespace helmet::shell {
struct HelmetAssemblyResult;
}
namespace helmet::validation {
struct DonningReport;
}

/// What the shell build worker made of one job. Lengths mm.
struct ShellBuildOutcome {
    vtkSmartPointer<vtkPolyData> shell; ///< the built shell, null when none
    std::int32_t vents = 0;             ///< vents opened
    double openAreaFraction = 0.0;      ///< vent hole area over the vent cap area; 0 without openings
    double minClearanceMm = 0.0;        ///< smallest clearance of the contact surface over the head
    bool noCompression = true;
    bool watertight = true;
    bool built = false;
    std::vector<std::string> warnings; ///< Turkish lines in the order raised
};

/// The pure steps of the shell build: everything between the copied inputs
/// and the outcome, without the bus, the scene or the session. Any thread.
namespace helmet::shellbuild {

using shell::HelmetAssemblyResult;
using shell::SolidHelmetParams;
using shell::SolidHelmetResult;

/// Crown wall used when the job carries none, mm.
inline constexpr double kDefaultWallMm = 4.0;
/// Height of the strap-slot seeds above the ear markers: the strap sits 32 mm
/// above the ear, the slot centre a further 15 mm.
inline constexpr double kStrapAboveEarMm = 32.0;
inline constexpr double kSlotAboveStrapMm = 15.0;
/// No-compression tolerance (mm) and donning allowance (mm).
inline constexpr double kCompressionToleranceMm = 0.2;
inline constexpr double kDonningAllowanceMm = 3.0;

/// The solid shell options of a job: `wallMm` at the crown when > 0, else
/// 4 mm; the fixed rim, flare and volume-gate values; no head circumference.
SolidHelmetParams solidOptions(double wallMm);

/// The head circumference (cm) for the growth allowance: the assessed
/// circumference (mm) ÷ 10 when the assessment is valid and the
/// circumference exceeds 100 mm, else 0.
double headCircumferenceCm(bool assessmentValid, double circumferenceMm);

/// Strap-slot seeds: 47 mm above the left ear marker (type 3), then the
/// right ear marker (type 4). Empty unless both exist with a position;
/// null handler: empty. Main thread (reads marker actors).
std::vector<std::array<double, 3>> strapSlotSeeds(HeadMarkerHandler* markers);

/// Takes the shell from the assembly when it is valid and holds a mesh with
/// points, else falls back to the plain solid (with the vents warning when
/// an assembly was tried). Fills shell, built, watertight, vents and open
/// area, appends the warnings, and returns the solid result the checks read
/// (the assembly's own or `plain`).
const SolidHelmetResult& takeShell(
    ShellBuildOutcome& outcome, const SolidHelmetResult& plain, const HelmetAssemblyResult* assembly);

/// Wall figures of the solid: the thinner of the builder's minimum and the
/// finished rim's minimum (when measured); the rim must reach the target less
/// 0.1 mm. Adds the wall warning for a built shell that fails.
void checkWall(const SolidHelmetResult& solid, double minWallTargetMm, ShellBuildOutcome& outcome,
    HelmetShellCheck& check);

/// Donning figures of a built shell, and the undercut warning.
void recordDonning(const helmet::validation::DonningReport& report, ShellBuildOutcome& outcome,
    HelmetShellCheck& check);

/// Volume gate figures of the solid, and its warning for a built shell.
void checkVolume(const SolidHelmetResult& solid, ShellBuildOutcome& outcome, HelmetShellCheck& check);

/// Steps 2–11 of the worker on the job's own copies: solid options, the
/// cranial assessment, the plain solid, the assembly with its fallback, the
/// wall, compression, donning and volume checks. Never throws: an exception
/// resets the outcome to its initial values with one warning line and
/// leaves the check all 0/false. `scan` and `liner` may be changed (the
/// compression check writes fit arrays on the scan copy).
void buildShell(vtkPolyData* innerSurface, vtkPolyData* liner, vtkPolyData* scan, double wallMm,
    bool withOpenings, const std::vector<std::array<double, 3>>& strapSlotSeeds, ShellBuildOutcome& outcome,
    HelmetShellCheck& check);

/// The answer to a built shell: the figures of the check, the undercut as
/// 0 when a donning opening was verified, no error, the warnings.
ShellBuildFinishedEvent builtShellEvent(const ShellBuildOutcome& outcome, const HelmetShellCheck& check);

} // namespace helmet::shellbuild
