#pragma once

#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/CastingMould.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"
#include "tools/scoliosis/BraceEmboss.h"
#include "tools/scoliosis/BraceFeatureCutter.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class vtkPolyData;

/// The two background jobs of the scoliosis workflow as plain functions of
/// their snapshots: the mould job (rectified torso, feature layout, pad and
/// strap heights, colour maps and mould numbers after every design change)
/// and the shell job (features cut, wall offset, rim closed, text embossed).
/// The handler takes the snapshots on the main thread and runs these on a
/// worker; they touch no handler, bus or widget, never modify their input and
/// never throw. Millimetres and degrees in the aligned torso frame.
namespace scoliosis {

struct BraceMapData;

/// What one mould run hands back to the main thread.
struct MouldJobResult {
    RectifiedTorso rectified;
    BraceFeatureLayout layout; ///< empty unless the rectified torso is usable
    double rectifiedArea = 0.0; ///< mm², surface of the rectified (trimmed) torso
    std::vector<double> padHeights; ///< mm, one per pad of the design
    std::vector<double> strapLevels; ///< mm, lowest first
    /// The colour maps; null unless the rectified torso is usable. Never
    /// written after the run: the main thread publishes it read-only.
    std::shared_ptr<BraceMapData> mapData;
    MouldResult mould; ///< the plan numbers (no solid)
    int requestId = 0; ///< the generation of the input the run started from
};

/// Rectifies `input` (its `cancel` is honoured) and, when that gives a
/// usable torso (set, no error), plans the features, measures the area,
/// places pads and straps, fills the map data and computes the mould plan.
/// Otherwise only `rectified` is filled (with its error). O(vertices x pads)
/// plus the layout's rays and the mould's clips.
MouldJobResult runMouldJob(const RectifyInput& input, int requestId);

/// What one shell build works on; a snapshot owned by the job.
struct ShellJobInput {
    vtkSmartPointer<vtkPolyData> surface; ///< deep copy of the rectified (trimmed) torso
    BraceFeatureLayout layout;
    BraceDesign design; ///< the design the shell is built from
    TorsoProfile profile; ///< the corrected torso axis
    std::vector<Polygon2D> outlines; ///< emboss text; empty when no text is embossed
    double embossZ = 0.0; ///< mm, height of the text's centre
    double embossAngle = 0.0; ///< degrees around the axis, out of the opening
    ShellParams params;
};

/// The snapshot of a shell build from the installed mould results: a deep
/// copy of the rectified torso, the text placed at the mean corrected ASIS
/// height plus the emboss offset and turned out of the brace opening, the
/// wall from the design's shell block with the densification to 900,000
/// triangles. `outlines` come from embossTextOutlines on the main thread
/// (empty when the text is disabled or empty).
ShellJobInput makeShellJobInput(const RectifiedTorso& rectified, const BraceFeatureLayout& layout,
    const BraceDesign& design, std::vector<Polygon2D> outlines);

/// What one shell build hands back.
struct ShellJobOutcome {
    ShellResult result; ///< error "iptal" when cancelled
    BraceDesign design; ///< the input's design, compared with the current one on completion
    bool embossFailed = false; ///< text was asked for but did not fit; the shell has none
};

/// Cuts the layout's features (skipped without features), runs the shell
/// pipeline and embosses the text. `progress` (may be empty; called on this
/// thread) hears 5 for the features, 15 + 75 p / 100 for the pipeline's p
/// and 95 for the text, each with its stage key. `cancel` (may be null) is
/// read between and inside the phases.
ShellJobOutcome runShellJob(
    const ShellJobInput& input, const ShellProgress& progress, const std::atomic<bool>* cancel);

/// A progress report of the shell job packed into the one integer a job
/// runner carries to the main thread: the percent (0-100) and the index of
/// its stage key among the job's known stages. An unknown key comes back empty.
int packShellProgress(int percent, const std::string& stageKey);
std::pair<int, std::string> unpackShellProgress(int packed);

/// Density of a shell material, g/cm³: PP 0.90, PE 0.95, PA12 1.01,
/// PA11 1.03, PETG 1.27; any other value 0.95.
double shellMaterialDensity(ShellMaterial material);

} // namespace scoliosis
