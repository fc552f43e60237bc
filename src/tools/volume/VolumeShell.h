#pragma once

#include "scene/ProductMeshCheck.h"
#include "tools/common/UserReason.h"
#include "tools/volume/VolumeBuilder.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class vtkPolyData;

/// The volume tool's wall settings (lengths in millimetres), used as given;
/// a length that is not a number, infinite or beyond geom::kMaxExtentMm is
/// refused by the functions below.
struct VolumeShellSettings {
    double wallThickness = 3.0;
    bool gradientEnabled = false; ///< wall from gradientMin at open edges to gradientMax inside
    double gradientMin = 4.0;
    double gradientMax = 10.0;
    double gradientTransition = 30.0; ///< blend distance from the open edges
    double rimBulge = 0.55;
    int rimResolution = 32;
    int taperEdges = 0; ///< non-zero: taper mode of the rim closing (helmet design)
    double taperMinWallMm = 0.0; ///< taper mode: the wall is never thinned below this
    bool finishChain = false; ///< remesh, measurement-preserving smoothing and normals afterwards
};

/// Thickens `surface` into a closed shell: outside taper mode the notches of
/// its rims narrower than the wall at the rims closed first
/// (volume::pipeline::rimNotchesClosed; the gradient's gradientMin with it
/// on) and the sharp turns of its rims rounded (volume::pipeline::rimsSmoothed,
/// RimPoints::AtSharpTurns: only rim points where the rim turns by more than
/// 90 degrees from one edge to the next move, along the surface, by less
/// than their longer rim edge), the volume builder's wall
/// (uniform or graded, open-edge points for which `exclude` answers true keep
/// the interior wall), its rim closing, then, with the finish chain and unless
/// `cancel` is set, an isotropic remesh (2 iterations, automatic length), the
/// cranial measurement-preserving smoothing and consistent point normals.
/// A finishing step whose result is empty is skipped. Null for a null or
/// point-less surface, for settings or a surface that runVolumeJob refuses
/// (far points are not looked for here), when the wall could not be built and
/// when `cancel` was set (checked between the phases and inside them; never
/// a partial shell). `exclude` may be empty and is called from several
/// threads; `cancel` may be null. The input is only read. Never throws. Runs
/// on the volume worker.
vtkSmartPointer<vtkPolyData> buildVolumeShell(vtkSmartPointer<vtkPolyData> surface,
    const VolumeShellSettings& settings, const std::function<bool(const double*)>& exclude,
    const std::atomic<bool>* cancel);

/// What a wall built with `settings` allows off the asked thickness in the
/// product check (mm): the chords of a curved wall's faces and its file's
/// rounding, as the helmet's gate allows 2.9 mm for its 3.0 mm.
inline constexpr double kStatedWallAllowanceMm = 0.1;

/// The thinnest wall a shell built with `settings` in rim mode states to its
/// export's product check (mm): the asked wall (with the gradient on, the
/// thinner of its two ends) less kStatedWallAllowanceMm; 0 (nothing stated)
/// in taper mode, whose rims thin by design (the helmet states its own), and
/// for settings that ask for no wall.
double statedMinimumWallMm(const VolumeShellSettings& settings);

/// Edges of `shell` that only one polygon uses: where a shell is not closed.
/// 0 for a null mesh.
long long countOpenShellEdges(vtkPolyData* shell);

/// How the volume job judges a shell whose rim closing left faults
/// (VolumeJobOutcome::shellCheck): as a device's export does, without its
/// part count and its wall, crossing faces refused.
mesh::ProductMeshCheckParams volumeShellCheckParams();

/// What the volume tool's worker hands back.
struct VolumeJobOutcome {
    vtkSmartPointer<vtkPolyData> shell; ///< null when the wall could not be built or closed
    bool composed = false; ///< `composer` already made the final surface
    /// Open edges of a shell that was built but could not be closed (then
    /// `shell` is null and nothing is composed); 0 otherwise.
    long long openEdges = 0;
    bool cancelled = false; ///< the cancel flag stopped the job: no shell, nothing composed
    /// Why there is no shell, for the user, when the input or the settings
    /// were refused or the wall could not be built: a "volume_failure_..."
    /// key with its figures, and for the log what the wall's builder said;
    /// empty otherwise (and for open edges and a cancel, which have their
    /// own fields).
    UserReason failure;
    /// Far scan points left out of the base, with the cells that use them.
    long long droppedFarPoints = 0;
    /// Triangles of the base on the same three corners as an earlier one,
    /// left out.
    long long droppedRepeatedFaces = 0;
    /// Pairs of the shell's faces the rim closing left crossing or folded
    /// onto each other (outer-face triangles turned over from the designed
    /// surface among them), and where: what the closing judged, which the
    /// shell kept need not show.
    volume::pipeline::ShellFaultsLeft faultsLeft;
    /// The kept shell judged as a product (volumeShellCheckParams) when the
    /// rim closing left faults (`faultsLeft`) and faces of the shell do
    /// cross; unset otherwise. What the user is told of the shell is this.
    std::optional<mesh::ProductMeshCheckResult> shellCheck;
};

/// The longest edge the volume tool densifies its surface to before the
/// wall: the surface's own median edge by area (the mean side of its
/// triangles, below which half of its area lies), never below `finestMm`.
/// Triangles longer than the scan's detail (a fan closing a sole, the rows
/// of a strip) are split to it and the wall keeps the scan's detail and no
/// more: a fixed fine length made a leg's wall of 6M triangles from a 31k
/// scan, with faces of the outer wall folded through each other where the
/// fan's needles were cut small. By area, the fine rims of holes and slots
/// cut into the surface (many small triangles over little of it) do not set
/// the length for the whole surface. Any thread; `base` is only read;
/// `finestMm` for a null base.
double wallDetailEdgeLengthMm(vtkPolyData* base, double finestMm);

/// The edge length the volume tool densifies `base` to before it thickens
/// it: the scan's own detail (wallDetailEdgeLengthMm), never finer than
/// `finestMm`; `finestMm` itself for a tapered rim (the helmet liner's rim
/// and lid seats are laid out on the fine densification). Any thread;
/// `base` is only read.
double volumeJobEdgeLengthMm(vtkPolyData* base, const VolumeShellSettings& settings, double finestMm);

/// The volume tool's worker: checks its input, densifies `base` to edges of
/// at most `maxEdgeLengthMm` (at most 5,000,000 triangles and 16 passes; the
/// base itself when that gives nothing; no densification for a length <= 0),
/// builds the shell with buildVolumeShell and, when `composer` is set and
/// nothing was cancelled, composes it with `extra` there. A shell left with
/// open edges is refused (a printed wall must be closed): the outcome then
/// holds no shell and counts the edges.
///
/// Refused with `failure`: a null or cell-less base, a base with a point that
/// is not a number or infinite or out of scale (geom::withoutFarPoints), a
/// setting or edge length that is not a number or infinite (or beyond
/// geom::kMaxExtentMm), a wall (the thickest of the gradient's with it on)
/// more than half as thick as the surface's cells reach along their box's
/// longest side (a scan whose units were misread: the reason says so), and
/// a wall that cannot be built. Far points (a stray
/// scanner vertex joined to the scan by a sliver) are dropped with the cells
/// that use them before the densification, so that the shell is not built
/// around a sliver a metre long; `droppedFarPoints` says how many. When the
/// rim closing leaves faults, the kept shell (composed, when `composer` is
/// set) is searched for crossing faces, and judged by the product check
/// where it has some (`shellCheck`).
///
/// `cancel` (may be null) is checked between the phases, before every
/// densification pass and inside the long filters and loops: a cancelled job
/// returns `cancelled` with no shell; the composer is handed the flag and
/// its result is dropped once the flag is set. Inputs are only
/// read; `exclude` and `composer` may be empty. Never throws (a composer that
/// throws, or memory that runs out, is a `failure`).
VolumeJobOutcome runVolumeJob(vtkSmartPointer<vtkPolyData> base, vtkSmartPointer<vtkPolyData> extra,
    const VolumeShellSettings& settings, double maxEdgeLengthMm,
    const std::function<bool(const double*)>& exclude,
    const std::function<vtkSmartPointer<vtkPolyData>(
        vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>, const std::atomic<bool>*)>& composer,
    const std::atomic<bool>* cancel);
