/*
 * Carries out the two long computations behind the brace: the mould numbers and map data from a
 * rectified torso, and the printable shell with its text. runMouldJob has to come first, because
 * makeShellJobInput copies its torso and layout into the input that runShellJob works on. The
 * shell then passes through feature cutting, the wall pipeline and embossing, and a failure ends
 * the run early with what was reached so far. Progress leaves as a percent with a stage key, which
 * the pack and unpack pair squeezes into one integer and back.
 */
#include "tools/scoliosis/ScoliosisJobBodies.h"

#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/BraceShellPipeline.h"

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

namespace scoliosis {

namespace {

// A torso can come with an error text, so the pointer alone does not decide.
bool usable(const RectifiedTorso& r)
{
    return r.torso && r.error.empty();
}

} // namespace

MouldJobResult runMouldJob(const RectifyInput& input, int requestId)
{
    MouldJobResult out;
    out.requestId = requestId;
    out.rectified = rectifyTorso(input);
    // A reference into `out`, so the later steps read the same torso that is handed back.
    const RectifiedTorso& r = out.rectified;
    if (!usable(r))
        return out;
    out.layout = BraceFeatureCutter::planLayout(r.torso, r, input.curves, input.design);
    // The fan sum of the polygons is the area of their triangulation.
    out.rectifiedArea = polygonSurfaceArea(r.torso);
    out.padHeights = padHeights(input.design.pads, r.landmarks, input.curves);
    out.strapLevels = strapLevels(r.landmarks, input.curves, input.design.straps);
    TorsoProfile scanProfile = input.profile;
    if (scanProfile.empty() && input.scan) // what the rectification itself builds then
        scanProfile = buildTorsoProfile(input.scan, input.landmarks, 10.0);
    out.mapData = std::make_shared<BraceMapData>(
        braceMapData(r, input.scan, scanProfile, input.design.trim, input.curves));
    out.mould = buildMould(r, input.design, false);
    return out;
}

ShellJobInput makeShellJobInput(const RectifiedTorso& rectified, const BraceFeatureLayout& layout,
    const BraceDesign& design, std::vector<Polygon2D> outlines)
{
    ShellJobInput in;
    // Without a torso `surface` stays null. The deep copy keeps the job's points apart from the
    // mesh the caller still holds.
    if (rectified.torso) {
        in.surface = vtkSmartPointer<vtkPolyData>::New();
        in.surface->DeepCopy(rectified.torso);
    }
    in.layout = layout;
    in.design = design;
    in.profile = rectified.profile;
    in.outlines = std::move(outlines);
    const BraceEmboss& emboss = design.emboss;
    // ASIS heights of 100 and 110 mm with an offset of 20 mm give 105 + 20 = 125 mm.
    in.embossZ = 0.5 * (rectified.landmarks.asisLeft[2] + rectified.landmarks.asisRight[2]) + emboss.offsetZ;
    in.embossAngle = emboss.angle;
    // The turn depends on the text's half width and the torso radius at embossZ, so the height
    // must be set before this. Without outlines the design's angle stands.
    if (!in.outlines.empty())
        in.embossAngle = avoidOpeningAngle(design.opening, emboss.angle, outlineMaxAbsX(in.outlines),
            profileRadiusAt(rectified.profile, in.embossZ));
    in.params.wall = design.shell.wall;
    in.params.edgeWall = design.shell.edgeWall;
    in.params.edgeFalloff = design.shell.edgeFalloff;
    in.params.minEdgeLength = 1.8;
    in.params.targetTriangles = 900000;
    in.params.rimRounding = 0.55;
    in.params.rimRows = 12;
    return in;
}

ShellJobOutcome runShellJob(
    const ShellJobInput& input, const ShellProgress& progress, const std::atomic<bool>* cancel)
{
    // Relaxed order is enough: the flag is only polled and no other data is read on the strength
    // of it. A null `cancel` means the job is never cancelled.
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    ShellJobOutcome out;
    out.design = input.design;
    vtkSmartPointer<vtkPolyData> work = input.surface;
    if (!input.layout.features.empty()) {
        reportShellProgress(progress, 5, "scs_shell_stage_features");
        vtkSmartPointer<vtkPolyData> cut = BraceFeatureCutter::cut(input.surface, input.layout, cancel);
        // A null mesh stands for both a cancel and a failed cut; the flag tells them apart.
        if (!cut) {
            out.result.error = cancelled() ? kShellCancelled : "scs_shell_err_features";
            return out;
        }
        work = cut;
    }
    const ShellProgress pipelineProgress = [&progress](int p, const std::string& key) {
        // Maps 0-100 to 15-90, between the 5 of the features and the 95 of the text. The product
        // comes before the integer division: p = 50 gives 15 + 37 = 52.
        reportShellProgress(progress, 15 + (p * 75) / 100, key);
    };
    out.result = runShellPipeline(work, input.params, pipelineProgress, cancel);
    // Text goes only onto a finished shell; otherwise the pipeline's result is returned as it
    // stands.
    if (!out.result.shell || !out.result.error.empty() || input.outlines.empty() || cancelled())
        return out;

    reportShellProgress(progress, 95, "scs_shell_stage_emboss");
    const vtkSmartPointer<vtkPolyData> text = buildEmbossMesh(input.outlines, out.result.shell, input.profile,
        nullptr, input.embossAngle, input.embossZ, input.design.emboss.relief);
    // Missing text does not fail the job: the plain shell stays in the result and only the flag
    // tells.
    if (!text || text->GetNumberOfCells() == 0) {
        out.embossFailed = true;
        return out;
    }
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(out.result.shell);
    append->AddInputData(text);
    append->Update();
    auto joined = vtkSmartPointer<vtkPolyData>::New();
    joined->ShallowCopy(append->GetOutput());
    // The statement is read from the shell without text, so this has to run before
    // `out.result.shell` is replaced.
    mesh::stateThinnerTowardsRims(joined, mesh::statedThinnerTowardsRims(out.result.shell));
    out.result.shell = joined;
    out.result.shellTriangles = joined->GetNumberOfCells();
    // The text is a second closed body on the wall: the shell's own
    // watertightness stands as the pipeline measured it.
    return out;
}

namespace {

/// Stages of the shell job in a fixed order; index 0 is "no stage".
constexpr std::array<const char*, 8> kShellStages {"", "scs_shell_stage_features", "scs_shell_stage_cleanup",
    "scs_shell_stage_densify", "scs_shell_stage_offset", "scs_shell_stage_rim", "scs_shell_stage_validate",
    "scs_shell_stage_emboss"};
// Larger than the highest percent, so the two parts never overlap: "scs_shell_stage_offset" (index
// 4) at 60 packs to 4060.
constexpr int kStageFactor = 1000;

} // namespace

int packShellProgress(int percent, const std::string& stageKey)
{
    int stage = 0;
    for (std::size_t i = 1; i < kShellStages.size(); ++i)
        if (stageKey == kShellStages[i])
            stage = int(i);
    return stage * kStageFactor + std::clamp(percent, 0, 100);
}

std::pair<int, std::string> unpackShellProgress(int packed)
{
    const int stage = packed / kStageFactor;
    const int percent = packed % kStageFactor;
    // A stage outside the table keeps its percent but gets no key: 8050 gives 50 and an empty
    // string.
    if (stage < 0 || stage >= int(kShellStages.size()))
        return {std::clamp(percent, 0, 100), std::string()};
    return {percent, kShellStages[std::size_t(stage)]};
}

double shellMaterialDensity(ShellMaterial material)
{
    switch (material) {
    case ShellMaterial::PP:
        return 0.90;
    case ShellMaterial::PE:
        return 0.95;
    case ShellMaterial::PA12:
        return 1.01;
    case ShellMaterial::PA11:
        return 1.03;
    case ShellMaterial::PETG:
        return 1.27;
    }
    return 0.95;
}

} // namespace scoliosis
