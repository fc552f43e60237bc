/*
 * Runs a fixed sequence of small checks over one design and gathers their findings in a shared
 * collector, which is emptied once at the end. Each check compares raw values in millimetres,
 * degrees or ratios with the limits below, and turns them into text only when it adds an item.
 * Checks whose inputs come from a mould job stay silent until a rectified torso exists. The export
 * flags are then derived from the severities and ids of the finished list, so changing either here
 * also changes what may be exported.
 */
#include "tools/scoliosis/geometry/DesignValidation.h"

#include "scene/MeasurementUnits.h"

#include <algorithm>

namespace scoliosis {

namespace {

constexpr double kCompressionLimitMm = 20.0;
constexpr double kCompressionWarnMm = 15.0;
constexpr double kAxillaMinimumMm = 10.0;
constexpr double kAxillaComfortMm = 20.0;
constexpr double kPubisMinimumMm = 10.0;
constexpr double kShortestSpanMm = 150.0;
constexpr double kOpenAreaLimit = 0.3;
constexpr double kPadSideMinimumCobb = 10.0;

// Takes millimetres and converts to the display unit, so the result is for message arguments only
// and comparisons must use the unconverted value.
std::string length(double mm)
{
    return ortivex::measure::lengthValue(mm, 1).toStdString();
}

// QString::number ignores the user's locale, which keeps the decimal point a "." everywhere.
std::string cobbText(double degrees)
{
    return QString::number(degrees, 'f', 1).toStdString();
}

// Keeps findings in the order they are added, which becomes the order of the result. take() moves
// the list out, so it has to be the last call on the collector.
class Findings {
public:
    void add(const char* id, std::uint8_t severity, const char* key, std::vector<std::string> args = {})
    {
        items_.push_back({id, severity, key, std::move(args)});
    }
    std::vector<ValidationItem> take() { return std::move(items_); }

private:
    std::vector<ValidationItem> items_;
};

void checkDirection(const BraceCorrection& c, Findings& out)
{
    // One negative value among the four is enough; zero counts as no correction and passes.
    const bool reverses = c.thoracicShift < 0.0 || c.thoracicDerotation < 0.0 || c.lumbarShift < 0.0
        || c.lumbarDerotation < 0.0;
    if (reverses)
        out.add("direction", kValidationError, "scv_correction_reverses");
    else
        out.add("direction", kValidationOk, "scv_correction_direction_ok");
}

bool isActivePressure(const BracePad& pad, PadGroup group)
{
    return pad.enabled && pad.kind == PadKind::Pressure && pad.group == group;
}

// A pressure pad belongs on the convex side: right (cos > 0) for a curve
// convex to the right. Small or missing curves have no side to judge.
void checkPadSides(const BraceDesign& design, const CurveSummary& curves, Findings& out)
{
    for (const BracePad& pad : design.pads) {
        if (!pad.enabled || pad.kind != PadKind::Pressure)
            continue;
        // Pads of other groups have no curve to compare with and get null, which the next test
        // must catch before it dereferences the pointer.
        const Curve* curve = pad.group == PadGroup::Thoracic ? &curves.mainThoracic
            : pad.group == PadGroup::Lumbar                  ? &curves.thoracolumbar
                                                             : nullptr;
        if (!curve || curve->source == kCurveNotFound || curve->cobb < kPadSideMinimumCobb)
            continue;
        if (padOnRight(pad) != curve->convexRight)
            out.add("pad_side", kValidationError, "scv_pad_wrong_side", {pad.name});
    }
}

void checkExpansion(const BraceDesign& design, PadGroup group, const char* id, const char* key, Findings& out)
{
    // Expansion room is only demanded under this paradigm; other designs get no item at all, not
    // an ok one.
    if (design.paradigm != BraceParadigm::RigoCheneau)
        return;
    const auto& pads = design.pads;
    const bool pressure = std::any_of(
        pads.begin(), pads.end(), [&](const BracePad& p) { return isActivePressure(p, group); });
    const bool expansion = std::any_of(pads.begin(), pads.end(), [&](const BracePad& p) {
        // An enabled expansion pad of zero depth does not count as room for the pressure pad.
        return p.enabled && p.kind == PadKind::Expansion && p.group == group && p.depth > 0.0;
    });
    if (pressure && !expansion)
        out.add(id, kValidationWarning, key);
}

void checkCompression(const ValidationInput& in, Findings& out)
{
    if (!in.rectified)
        return;
    const double deepest = in.deepestPressureMm;
    // Both limits are exclusive: 20.0 mm still gives the warning and 15.0 mm is still ok. The
    // larger limit has to be tested first, or 22 mm would end as a warning.
    if (deepest > kCompressionLimitMm)
        out.add("compression", kValidationError, "scv_compression_error",
            {length(deepest), length(kCompressionLimitMm)});
    else if (deepest > kCompressionWarnMm)
        out.add("compression", kValidationWarning, "scv_compression_warn",
            {length(deepest), length(kCompressionWarnMm)});
    else
        out.add("compression", kValidationOk, "scv_compression_ok", {length(deepest)});
}

void checkTrim(const ValidationInput& in, Findings& out)
{
    const BraceTrim& trim = in.design->trim;
    // The lower side decides, so axillae of 25 and 8 mm give the error with 8 mm as its value.
    const double axilla = std::min(trim.axillaRight, trim.axillaLeft);
    if (axilla < kAxillaMinimumMm)
        out.add("axilla", kValidationError, "scv_axilla_error", {length(axilla)});
    else if (axilla < kAxillaComfortMm)
        out.add("axilla", kValidationWarning, "scv_axilla_warn", {length(axilla)});
    if (trim.pubis < kPubisMinimumMm)
        out.add("sitting", kValidationWarning, "scv_sitting_warn", {length(trim.pubis)});
    if (in.rectified && in.shortestRegionMm < kShortestSpanMm)
        out.add("span", kValidationWarning, "scv_span_short", {length(in.shortestRegionMm)});
}

void checkWall(const BraceShell& shell, Findings& out)
{
    const WallRange range = wallRangeFor(shell.material);
    if (shell.wall < range.minimum || shell.wall > range.maximum)
        out.add("wall", kValidationWarning, "scv_wall_range",
            {length(shell.wall), length(range.minimum), length(range.maximum)});
    // The small tolerance keeps rounding noise between two equal thicknesses from raising the
    // warning.
    if (shell.edgeWall > shell.wall + 1e-6)
        out.add("edge_wall", kValidationWarning, "scv_edge_wall_thicker");
}

void checkIndication(const ValidationInput& in, Findings& out)
{
    struct Grade {
        std::uint8_t severity;
        const char* key;
    };
    static constexpr Grade grades[] = {
        {kValidationInfo, "scv_indication_observation"},
        {kValidationInfo, "scv_indication_consider"},
        {kValidationOk, "scv_indication_brace"},
        {kValidationWarning, "scv_indication_borderline"},
        {kValidationWarning, "scv_indication_surgical"},
    };
    // Guards the table index below: 0 and out-of-range kinds add nothing, while 3 reads grades[2],
    // the only ok entry.
    if (in.indication < 1 || in.indication > 5)
        return;
    const Grade& grade = grades[in.indication - 1];
    out.add("indication", grade.severity, grade.key, {cobbText(in.indicationCobb)});
}

void checkOpenings(const ValidationInput& in, Findings& out)
{
    if (in.openAreaRatio > kOpenAreaLimit)
        out.add("open_area", kValidationWarning, "scv_open_area_high",
            {QString::number(in.openAreaRatio * 100.0, 'f', 0).toStdString()});
    const BraceDesign& d = *in.design;
    // Without an opening the strap checks do not apply. The open area test stands above this
    // return because it holds for every opening type.
    if (d.opening.type == OpeningType::None)
        return;
    const int straps = d.straps.count;
    if (straps <= 1)
        out.add("straps", kValidationWarning, "scv_straps_few", {std::to_string(straps)});
    // Two slots are expected per strap: with 3 straps and 5 slots placed the arguments are 5 and
    // 6. A single strap can raise this item as well as the one above; zero straps raise only that
    // one.
    if (straps >= 1 && in.rectified && in.strapSlotsPlaced < 2 * straps)
        out.add("strap_slots", kValidationInfo, "scv_strap_slots_partial",
            {std::to_string(in.strapSlotsPlaced), std::to_string(2 * straps)});
}

// Reports only the first state that applies, since currency and watertightness mean nothing before
// a shell is built. A shell not yet built is mere information, so it does not count as an error by
// itself.
void checkShell(const ValidationInput& in, Findings& out)
{
    if (!in.shellBuilt)
        out.add("shell", kValidationInfo, "scv_shell_not_built");
    else if (!in.shellCurrent)
        out.add("shell", kValidationError, "scv_shell_stale");
    else if (!in.shellWatertight)
        out.add("shell", kValidationError, "scv_shell_open");
    else
        out.add("shell", kValidationOk, "scv_shell_ok");
}

} // namespace

WallRange wallRangeFor(ShellMaterial material)
{
    if (material == ShellMaterial::PA12 || material == ShellMaterial::PA11)
        return {2.5, 4.5};
    return {3.0, 5.0};
}

std::vector<ValidationItem> validateDesign(const ValidationInput& input)
{
    if (!input.design || !input.curves)
        return {};
    Findings out;
    const BraceDesign& design = *input.design;
    // Returns before the other checks, so this list has no "shell" item.
    if (!design.valid) {
        out.add("design", kValidationError, "scv_design_missing");
        return out.take();
    }
    checkDirection(design.correction, out);
    checkPadSides(design, *input.curves, out);
    checkExpansion(design, PadGroup::Thoracic, "expansion_th", "scv_no_expansion_thoracic", out);
    checkExpansion(design, PadGroup::Lumbar, "expansion_lu", "scv_no_expansion_lumbar", out);
    checkCompression(input, out);
    checkTrim(input, out);
    checkWall(design.shell, out);
    if (!input.curves->radiographMerged)
        out.add("radiograph", kValidationWarning, "scv_no_radiograph");
    checkIndication(input, out);
    checkOpenings(input, out);
    checkShell(input, out);
    return out.take();
}

bool hasValidationErrors(const std::vector<ValidationItem>& items)
{
    return std::any_of(
        items.begin(), items.end(), [](const ValidationItem& i) { return i.severity == kValidationError; });
}

ExportBlockFlags exportBlockFlags(
    const std::vector<ValidationItem>& items, bool shellCurrent, bool mouldReady)
{
    // A stale or open shell must not hold back the mould, so its item is skipped by id; this
    // string has to match the one used in checkShell.
    const bool otherError = std::any_of(items.begin(), items.end(),
        [](const ValidationItem& i) { return i.severity == kValidationError && i.id != "shell"; });
    // With no errors, no shell built and a mould ready, the result is {true, false}: the missing
    // shell blocks the brace through shellCurrent, and the mould can still be exported.
    return {hasValidationErrors(items) || !shellCurrent, otherError || !mouldReady};
}

} // namespace scoliosis
