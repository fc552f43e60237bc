#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"

#include <cstdint>
#include <string>
#include <vector>

/// The design check: a brace design reviewed against the curves, the
/// treatment indication, the last mould job and the built shell, as an
/// ordered list of findings. Each finding carries a translation key (prefix
/// scv_) and the values for its %1..%3; the check formats no sentence.
/// Lengths in the arguments are in the display unit
/// (ortivex::measure::lengthValue, one decimal), Cobb angles with one decimal
/// and ".", percentages without decimals. Pure functions; never fail.
namespace scoliosis {

inline constexpr std::uint8_t kValidationOk = 0;
inline constexpr std::uint8_t kValidationInfo = 1;
inline constexpr std::uint8_t kValidationWarning = 2;
inline constexpr std::uint8_t kValidationError = 3;

struct ValidationItem {
    std::string id; ///< the check: "design", "direction", "pad_side", ..., "shell"
    std::uint8_t severity = kValidationOk; ///< 0 ok, 1 information, 2 warning, 3 error
    std::string key; ///< translation key of the message
    std::vector<std::string> args; ///< values for %1, %2, %3
};

/// What the check reads. The design and the curves are borrowed.
struct ValidationInput {
    const BraceDesign* design = nullptr;
    const CurveSummary* curves = nullptr;
    std::uint8_t indication = 0; ///< TreatmentIndication kind: 0 not assessed ... 5 surgical
    double indicationCobb = 0.0; ///< degrees, its decisive Cobb angle
    bool rectified = false; ///< the last mould job left a rectified torso without an error
    double deepestPressureMm = 0.0; ///< mm, deepest inward displacement of that torso
    double shortestRegionMm = 0.0; ///< mm, smallest upper-lower trim span over the eight sectors
    double openAreaRatio = 0.0; ///< open area of the feature layout / surface area, 0 when unknown
    int strapSlotsPlaced = 0; ///< strap slots of the last feature layout
    bool shellBuilt = false; ///< a solid shell is the working mesh
    bool shellCurrent = false; ///< that shell was built from the current design
    bool shellWatertight = false; ///< that shell has no open edges
};

/// Findings in the fixed order of the checks: empty for a null design or
/// curve summary, the single error "design" for a design that is not valid;
/// otherwise one item per check that fires ("pad_side" once per offending
/// pad) and always one "shell" item last.
std::vector<ValidationItem> validateDesign(const ValidationInput& input);

/// Whether any item is an error; the brace export is refused then.
bool hasValidationErrors(const std::vector<ValidationItem>& items);

struct ExportBlockFlags {
    bool brace = false; ///< any error, or the shell is not current
    bool mould = false; ///< an error other than "shell", or no mould is ready
};

/// Which exports the findings block. `shellCurrent`: the built shell is the
/// working mesh and was built from the current design; `mouldReady`: the
/// last mould job left a rectified torso without an error.
ExportBlockFlags exportBlockFlags(
    const std::vector<ValidationItem>& items, bool shellCurrent, bool mouldReady);

/// Recommended wall range of `material`, mm: {minimum, maximum}.
struct WallRange {
    double minimum = 3.0;
    double maximum = 5.0;
};
WallRange wallRangeFor(ShellMaterial material);

} // namespace scoliosis
