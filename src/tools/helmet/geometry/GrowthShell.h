#pragma once

#include "tools/helmet/geometry/CranialVolumeProfile.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;

/// Settings of the growth shell target; the caller fills every field.
struct GrowthShellOptions {
    double sliceSpacingMm = 2.0;      ///< radial field spacing, used within 1.5 … 5
    int angularSamples = 192;         ///< at least 128 (64 when coarse)
    double targetCvaiPct = 3.5;       ///< CVAI to reach; negative: full symmetrisation
    double headCvaiPct = -1.0;        ///< head CVAI; negative: measured on the field
    double targetCiPct = 0.0;         ///< CI to reach; ≤ 0: no index correction
    double shellOffsetMm = 10.0;      ///< growth allowance where the head grows
    double allowanceStartMm = 1.0;    ///< growth below which a ray gets no allowance
    double allowanceFullMm = 4.0;     ///< growth from which a ray gets the full allowance
    double maxGrowthMm = 18.0;        ///< cap of symmetrisation and index growth per ray
    double blendStartZ = 0.0;         ///< height of full effect; NaN: the field's bottom
    double blendHeightMm = 25.0;      ///< transition below blendStartZ; ≤ 0: blendHeightFraction
    double zStartFraction = 0.12;
    double zEndFraction = 0.96;
    double blendHeightFraction = 0.18;
    bool coarseSampling = false;
    bool smoothTarget = true;
    int smoothHarmonics = 2;
    double smoothSigmaSlices = 2.0;
    double smoothStartZ = std::numeric_limits<double>::quiet_NaN(); ///< NaN: everywhere
    double smoothBlendMm = 15.0;
    int capSmoothIterations = 40;
    double capSmoothPassBand = 0.05;
    std::vector<std::vector<vtkIdType>> bumpVertexSets; ///< relief regions as head vertex ids
    double bumpFalloffMm = 6.0;
    double bumpMaxSmoothRadiusMm = 13.0;
    double bumpExtraReliefMm = 0.0;
};

struct GrowthShellResult {
    vtkSmartPointer<vtkPolyData> mesh; ///< target head, scan point ids, normals outward
    CranialVolumeProfile profile;
    double alpha = 0.0;                ///< symmetrisation strength used
    double headCiPct = 0.0;
    double targetCiPct = 0.0;
    double headCvaiPct = 0.0;
    double targetCvaiPct = 0.0;
    double maxLiftMm = 0.0;
    double shellOffsetMm = 0.0;
    std::vector<float> reliefPerPoint; ///< growth without allowance per vertex; NaN below blendStartZ
    double reliefPeakMm = 0.0;
    double confidence = 0.0;
    bool ok = false;
    bool headUnchanged = false; ///< nothing was asked to grow: `mesh` is a copy of the head
    std::vector<std::string> warnings;
};

/// The surface the head is expected to grow into: every ray of the head's
/// radial field may only grow (towards its mirror ray, by the index
/// correction, by the growth allowance), the target is smoothed harmonically
/// above the ear level and transferred back onto the scan's vertices; bump
/// regions are flattened first and added back as relief; the target never
/// cuts into the head. When no ray is asked to grow (no symmetrisation, no
/// index correction, no bump region) the target is an exact copy of the head:
/// the smoothing shapes a growth, it never reshapes a head nobody asked to
/// change. `head` is only read. Never throws.
GrowthShellResult computeGrowthShell(vtkPolyData* head, const GrowthShellOptions& options);

/// What the growth shell takes from the head alone, whatever CVAI and CI it is
/// asked for: the head with its bump regions flattened, its radial field and
/// volume profile, and the normals its penetration guard and bump relief use.
/// A caller that runs the shell again on one head with other CVAI and CI
/// inputs prepares it once. Made from the head, the sampling and the bump
/// settings of `options`; keeps the head alive and only reads it. Read only
/// once made. Never throws.
class GrowthShellHead {
public:
    GrowthShellHead(vtkPolyData* head, const GrowthShellOptions& options);
    struct Parts;
    const Parts& parts() const { return *parts_; }

private:
    std::shared_ptr<const Parts> parts_;
};

/// computeGrowthShell on a prepared head; `options` may differ from those it
/// was prepared with only in the CVAI and CI inputs and the allowance.
GrowthShellResult computeGrowthShell(const GrowthShellHead& head, const GrowthShellOptions& options);

/// computeGrowthShell without what only the kept run of a steered shell
/// needs: the mesh carries no normals (its cells those of the head) and
/// `reliefPerPoint` stays empty unless the target is the head. Followed by
/// finishGrowthShell with the same head and options it gives what
/// computeGrowthShell gives, to the bit.
GrowthShellResult computeGrowthShellShape(const GrowthShellHead& head, const GrowthShellOptions& options);

/// Adds the relief and the outward normals to a shell computeGrowthShellShape
/// made with `head` and `options`; nothing for a shell that is not ok, is the
/// head or is already finished.
void finishGrowthShell(const GrowthShellHead& head, const GrowthShellOptions& options, GrowthShellResult& shell);

/// The growth allowance (mm) the growth shell adds to a ray its rule grows by
/// `growthMm`: none below `startMm`, the full `offsetMm` (negative: 0) from
/// `fullMm`, the cubic smoothstep between. Pure.
double growthAllowanceMm(double growthMm, double startMm, double fullMm, double offsetMm);
