/*
 * Builds the helmet and leg trim loops and chooses the strategy for a kind. The helmet strategy
 * reads its landmarks from the scene's head markers at each generation, while the leg strategy
 * starts from the first picked reference. Both leave the geometry to a service and turn its
 * outcome into a TrimLineResult whose ok flag is set only after the checks have passed. Parameters
 * stay in the strategy between generations.
 */
#include "tools/trimline/TrimLineStrategy.h"

#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/IMeshModule.h"
#include "tools/geom/SurfaceCurves.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <optional>

namespace {

constexpr int kHelmetLoopPoints = 26;
constexpr double kCrownPlaneFraction = 0.65;

std::optional<std::array<double, 3>> markerOfType(HeadMarkerHandler* markers, int type)
{
    return markers ? scene::headMarkerWorldPosition(markers->firstMarkerOfType(type)) : std::nullopt;
}

// A marker that is not found leaves its flag and position untouched, so callers must test the flag
// before using the position.
TrimLandmarks headLandmarks(IMeshModule* scene)
{
    TrimLandmarks lm;
    HeadMarkerHandler* markers = scene ? scene->getHeadMarkerHandler() : nullptr;
    if (auto p = markerOfType(markers, 3)) {
        lm.hasLeftEar = true;
        lm.leftEar = *p;
    }
    if (auto p = markerOfType(markers, 4)) {
        lm.hasRightEar = true;
        lm.rightEar = *p;
    }
    std::optional<std::array<double, 3>> front = markerOfType(markers, 5);
    if (!front)
        front = markerOfType(markers, 1);
    if (!front)
        front = markerOfType(markers, 0);
    if (front) {
        lm.hasFront = true;
        lm.front = *front;
    }
    if (auto p = markerOfType(markers, 2)) {
        lm.hasBack = true;
        lm.back = *p;
    }
    return lm;
}

} // namespace

// The keys are filled by position, in the field order of TrimLineStatusKeys. No reference is
// needed, so the prompt and the reference-set state share the ready text.
HelmetTrimLineStrategy::HelmetTrimLineStrategy(IMeshModule* scene)
    : scene_(scene)
    , keys_ {"hsd_lines_status_cleared", "hsd_lines_status_off", "hsd_lines_status_failed",
          "hsd_lines_status_ready", "hsd_lines_status_ready"}
{
}

// Values are read by index, so their order must match the panel. The clamps run even when a value
// is absent, which keeps the stored setting in range: {70, 10} gives a rise of 60 and a half width
// of 18 and leaves the other values as they were, if already in range.
void HelmetTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    const auto at = [&values](std::size_t i, double& field) {
        if (i < values.size())
            field = values[i];
    };
    at(0, params_.earArchRiseMm);
    params_.earArchRiseMm = std::clamp(params_.earArchRiseMm, 26.0, 60.0);
    at(1, params_.earArchHalfWidthDeg);
    params_.earArchHalfWidthDeg = std::clamp(params_.earArchHalfWidthDeg, 18.0, 40.0);
    at(2, params_.earArchFlankDeg);
    at(3, params_.foreheadRiseMm);
    params_.foreheadRiseMm = std::clamp(params_.foreheadRiseMm, 12.0, 45.0);
    at(4, params_.frontPlateauHalfDeg);
    at(5, params_.napeRiseMm);
    params_.napeRiseMm = std::clamp(params_.napeRiseMm, -20.0, 35.0);
    if (values.size() > 6)
        params_.relaxIterations = static_cast<int>(values[6]);
    at(7, params_.relaxBlend);
    at(8, params_.earSlotDepthMm);
    at(9, params_.earSlotWidth);
    params_.relax = true;
}

TrimLineResult HelmetTrimLineStrategy::generate(vtkPolyData* mesh, const std::vector<std::array<double, 3>>&)
{
    TrimLineResult result;
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        result.statusKey = "hsd_lines_status_no_mesh";
        return result;
    }
    const TrimLandmarks landmarks = headLandmarks(scene_);
    if (!landmarks.hasLeftEar || !landmarks.hasRightEar) {
        result.statusKey = "hsd_lines_status_need_ears";
        return result;
    }
    const HelmetLinesResult line = HelmetLinesService::generateFromLandmarks(mesh, landmarks, params_);
    // Set ahead of the remaining checks, so each early return below reports a failure; only the
    // end of the method replaces it.
    result.statusKey = "hsd_lines_status_failed";
    if (!line.ok)
        return result;
    result.points = geom::resampleClosedPolyline(line.points, kHelmetLoopPoints);
    if (result.points.size() <= 2) {
        result.points.clear();
        return result;
    }
    // The circle is optional: when no valid plane is found, the loop is still returned as a
    // success, without a circle.
    const LoopPlane crown = HelmetLinesService::fitLoopPlane(mesh, result.points, kCrownPlaneFraction);
    if (crown.valid) {
        result.hasCircle = true;
        result.circleCentre = crown.point;
        result.circleNormal = crown.normal;
    }
    result.ok = true;
    // keepOwnStatus stays false here, so TrimLineHandler shows the text of the mesh layer instead
    // of this key.
    result.statusKey = "hsd_lines_status_ready_ears";
    return result;
}

LegTrimLineStrategy::LegTrimLineStrategy()
    : keys_ {"leg_lines_status_cleared", "leg_lines_status_off", "leg_lines_status_need_ref",
        "leg_lines_status_pick_ref", "leg_lines_status_ref_set"}
{
}

void LegTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    applyLegTrimValues(params_, values);
}

TrimLineResult LegTrimLineStrategy::generate(
    vtkPolyData* mesh, const std::vector<std::array<double, 3>>& references)
{
    TrimLineResult result;
    // Makes TrimLineHandler show the leg's own ready text on success instead of the layer's, which
    // is worded for the helmet lines.
    result.keepOwnStatus = true;
    if (!mesh) {
        result.statusKey = "leg_lines_status_no_mesh";
        return result;
    }
    if (references.empty()) {
        result.statusKey = "leg_lines_status_need_ref";
        return result;
    }
    LegTrimLineResult line = LegTrimLineService::generate(mesh, references.front(), params_);
    if (!line.ok || line.points.size() < 3) {
        result.statusKey = "leg_lines_status_failed";
        return result;
    }
    result.points = std::move(line.points);
    result.ok = true;
    result.statusKey = "leg_lines_status_ready";
    return result;
}

// The helmet strategy keeps the scene as a raw pointer, so the scene must outlive it. Callers must
// expect null: kind 0, for example, yields no strategy.
std::unique_ptr<ITrimLineStrategy> createTrimLineStrategy(
    int kind, IMeshModule* scene, const insoles::IFootFrameSource* footFrames)
{
    switch (kind) {
    case 1:
        return std::make_unique<HelmetTrimLineStrategy>(scene);
    case 2:
        return std::make_unique<LegTrimLineStrategy>();
    case 3:
        return std::make_unique<InsoleTrimLineStrategy>(footFrames);
    default:
        return nullptr;
    }
}
