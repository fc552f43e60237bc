// Before any Qt header: the vent plan has a member named like a Qt keyword macro.
#include "tools/helmet/geometry/HelmetAssembly.h"

#include "tools/helmet/ShellBuild.h"

#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "tools/helmet/geometry/AssemblyOptions.h"
#include "tools/helmet/CranialShapeAssessment.h"
#include "tools/helmet/geometry/DonningCheck.h"
#include "tools/helmet/geometry/NoCompressionCheck.h"

#include <vtkPolyData.h>

#include <exception>
#include <limits>
#include <sstream>

namespace helmet::shellbuild {

// A wall of zero, below zero or NaN falls back to kDefaultWallMm. The circumference set here is a
// starting value that runChecks replaces with the one measured on the scan.
SolidHelmetParams solidOptions(double wallMm)
{
    SolidHelmetParams params;
    params.wallMm = wallMm > 0.0 ? wallMm : kDefaultWallMm;
    params.rimWallMm = 3.0;
    params.thicknessTransitionMm = 25.0;
    params.minWallTargetMm = 3.0;
    params.flareAngleDeg = 15.0;
    params.flareLipMm = 8.0;
    params.flareBlendMm = 3.0;
    params.rimRounding = -1.0;
    params.rimRows = 16;
    params.rimMode = 0;
    params.threeWeekGrowthCc = -1.0;
    params.headCircumferenceCm = 0.0;
    params.referencePlaneOffsetMm = 2.0;
    params.checkSelfIntersections = false;
    return params;
}

// Millimetres to centimetres, with 0 for a failed assessment or a value of 100 mm or less: 430 mm
// gives 43, exactly 100 mm gives 0.
double headCircumferenceCm(bool assessmentValid, double circumferenceMm)
{
    return assessmentValid && circumferenceMm > 100.0 ? circumferenceMm / 10.0 : 0.0;
}

// Left ear first, then right, each raised along z by the two offsets. It is both or none: a single
// placed ear yields an empty list.
std::vector<std::array<double, 3>> strapSlotSeeds(HeadMarkerHandler* markers)
{
    std::vector<std::array<double, 3>> seeds;
    if (!markers)
        return seeds;
    for (int type : {static_cast<int>(HeadMarker::LeftEar), static_cast<int>(HeadMarker::RightEar)}) {
        if (auto position = scene::headMarkerWorldPosition(markers->firstMarkerOfType(type))) {
            std::array<double, 3> seed = *position;
            seed[2] += kStrapAboveEarMm;
            seed[2] += kSlotAboveStrapMm;
            seeds.push_back(seed);
        }
    }
    if (seeds.size() != 2)
        seeds.clear();
    return seeds;
}

// Fills outcome from the shell with openings when that is usable, else from the plain one, and
// returns the matching result so that the later checks judge the shell handed out. The reference
// points into plain or assembly, which have to outlive it.
const SolidHelmetResult& takeShell(
    ShellBuildOutcome& outcome, const SolidHelmetResult& plain, const HelmetAssemblyResult* assembly)
{
    if (assembly) {
        // Kept even when this shell is then turned down for the plain one.
        outcome.warnings.insert(outcome.warnings.end(), assembly->messages.begin(), assembly->messages.end());
        if (assembly->valid && assembly->shell && assembly->shell->GetNumberOfPoints() > 0) {
            outcome.shell = assembly->shell;
            outcome.built = true;
            outcome.watertight = assembly->watertight;
            outcome.vents = assembly->ventCount;
            outcome.openAreaFraction = assembly->openAreaFraction;
            return assembly->solidResult;
        }
        outcome.warnings.emplace_back("havalandırma delikleri açılamadı — deliksiz kabuk üretildi");
    }
    outcome.shell = plain.solid;
    outcome.built = plain.ok;
    outcome.watertight = plain.watertight;
    outcome.vents = 0;
    outcome.openAreaFraction = 0.0;
    outcome.warnings.insert(outcome.warnings.end(), plain.warnings.begin(), plain.warnings.end());
    if (!outcome.built)
        outcome.warnings.emplace_back("katı kabuk üretilemedi");
    return plain;
}

void checkWall(const SolidHelmetResult& solid, double minWallTargetMm, ShellBuildOutcome& outcome,
    HelmetShellCheck& check)
{
    const double builderMin = solid.minWallMm;
    const double rimMin = solid.finalTrimlineWallMinMm; // negative: not measured
    // The rim counts only if measured and thinner. With a builder minimum of 3.4, a rim of 2.95
    // and a target of 3.0 the reported minimum is 2.95; it passes if the builder's own verdict is
    // good, because the rim may fall 0.1 short. At 2.85 it fails. A rim of -1 leaves 3.4.
    check.minWallMm = rimMin >= 0.0 && rimMin < builderMin ? rimMin : builderMin;
    check.minWallOk = solid.minWallOk && (rimMin < 0.0 || rimMin >= minWallTargetMm - 0.1);
    if (outcome.built && !check.minWallOk) {
        std::ostringstream line;
        line << "duvar kalınlığı ihlali: min=" << check.minWallMm << " mm (eşik " << minWallTargetMm << " mm)";
        outcome.warnings.push_back(line.str());
    }
}

// The figures are stored in every case; a warning is added only for an assessed shell with an
// undercut above zero, and a verified opening changes its wording but does not suppress it.
void recordDonning(const helmet::validation::DonningReport& report, ShellBuildOutcome& outcome,
    HelmetShellCheck& check)
{
    check.donningUndercutMm = report.undercutMm;
    check.donningOpen = report.openingVerified;
    check.donningClosedRingLevels = report.closedRingLevels;
    check.donningAssessed = report.assessed;
    if (!report.assessed || report.undercutMm <= 0.0)
        return;
    std::ostringstream line;
    line << "takılabilirlik: alt kesim " << report.undercutMm << " mm (açıklık " << report.openingSizeXMm << "×"
         << report.openingSizeYMm << " / kafa " << report.headSizeXMm << "×" << report.headSizeYMm << " mm) — ";
    // The cast drops the fraction: a slit of 12.7 mm is shown as 12.
    if (report.openingVerified)
        line << "takma açıklığı doğrulandı (en dar yarık " << static_cast<long long>(report.narrowestSlitMm)
             << " mm)";
    else
        line << "kapalı halka " << report.closedRingLevels << " seviyede — menteşe/yan kesik gerekli";
    outcome.warnings.push_back(line.str());
}

// volumeOk is copied even when nothing was checked, so read it together with volumeChecked.
void checkVolume(const SolidHelmetResult& solid, ShellBuildOutcome& outcome, HelmetShellCheck& check)
{
    check.volumeChecked = solid.volumeChecked;
    check.volumeOk = solid.volumeOk;
    if (!outcome.built || !solid.volumeChecked || solid.volumeOk)
        return;
    std::ostringstream line;
    line << "hacim kapısı: kask içi " << solid.innerVolumeCc << " cc < kafa " << solid.headVolumeCc << " + büyüme "
         << solid.growthAllowanceCc << " cc";
    outcome.warnings.push_back(line.str());
}

// Sets ok without looking at outcome.built, so call it only for a shell that was built.
ShellBuildFinishedEvent builtShellEvent(const ShellBuildOutcome& outcome, const HelmetShellCheck& check)
{
    ShellBuildFinishedEvent answer;
    answer.ok = true;
    answer.vents = outcome.vents;
    answer.openAreaFraction = outcome.openAreaFraction;
    answer.watertight = check.watertight;
    answer.minWallOk = check.minWallOk;
    answer.minWallMm = check.minWallMm;
    answer.noCompression = check.noCompression;
    answer.minClearanceMm = check.minClearanceMm;
    // With a verified opening a 4 mm undercut is reported as 0, without one as 4. The check keeps
    // the measured figure.
    answer.donningUndercutMm = check.donningOpen ? 0.0 : check.donningUndercutMm;
    answer.warnings = outcome.warnings;
    return answer;
}

namespace {

// takeShell has to run before the checks: it settles outcome.built, which decides whether
// clearance and donning are measured and whether wall and volume can warn.
void runChecks(vtkPolyData* innerSurface, vtkPolyData* liner, vtkPolyData* scan, double wallMm, bool withOpenings,
    const std::vector<std::array<double, 3>>& seeds, ShellBuildOutcome& outcome, HelmetShellCheck& check)
{
    SolidHelmetParams options = solidOptions(wallMm);
    const CranialShapeAssessment assessment = assessCranialShape(
        scan, nullptr, 40.0, std::numeric_limits<double>::quiet_NaN(), 0.0);
    options.headCircumferenceCm = headCircumferenceCm(assessment.valid, assessment.circumferenceMm);

    // The plain solid is always built: it is the fallback when the openings fail.
    const SolidHelmetResult plain = helmet::shell::SolidHelmetBuilder::build(innerSurface, scan, options);
    helmet::shell::HelmetAssemblyResult assembly;
    if (withOpenings) {
        helmet::shell::AssemblyOptions assemblyOptions;
        assemblyOptions.earPoints = seeds;
        assemblyOptions.solid = options;
        if (seeds.empty())
            outcome.warnings.emplace_back("kulak işaretleri yok — kayış yuvaları yaklaşık (kutu oranı) yerleştirildi");
        assembly = helmet::shell::assembleHelmetShell(innerSurface, assemblyOptions, scan);
    }
    // Null when no openings were wanted; the empty assembly would read as a failed one and add its
    // warning.
    const SolidHelmetResult& solid = takeShell(outcome, plain, withOpenings ? &assembly : nullptr);

    checkWall(solid, options.minWallTargetMm, outcome, check);
    if (outcome.built) {
        // Measured on the foam contact surface, which is what touches the head.
        outcome.noCompression = helmet::validation::checkNoCompression(
            scan, liner, &outcome.minClearanceMm, kCompressionToleranceMm);
        if (!outcome.noCompression) {
            std::ostringstream line;
            line << "no-compression ihlali: minClearance=" << outcome.minClearanceMm << " mm";
            outcome.warnings.push_back(line.str());
        }
        recordDonning(helmet::validation::checkDonning(scan, liner, kDonningAllowanceMm), outcome, check);
    }
    checkVolume(solid, outcome, check);

    // Says that a shell with points exists, not that the checks passed; a thin wall or compression
    // shows in its own field and in the warnings.
    check.ok = outcome.built && outcome.shell && outcome.shell->GetNumberOfPoints() > 0;
    check.watertight = outcome.watertight;
    check.noCompression = outcome.noCompression;
    check.minClearanceMm = outcome.minClearanceMm;
}

} // namespace

// An exception from any step, the openings included, ends the whole build here; the plain fallback
// covers only an assembly that returns without a usable shell.
void buildShell(vtkPolyData* innerSurface, vtkPolyData* liner, vtkPolyData* scan, double wallMm,
    bool withOpenings, const std::vector<std::array<double, 3>>& strapSlotSeeds, ShellBuildOutcome& outcome,
    HelmetShellCheck& check)
{
    std::string failure;
    try {
        runChecks(innerSurface, liner, scan, wallMm, withOpenings, strapSlotSeeds, outcome, check);
        return;
    } catch (const std::exception& e) {
        failure = std::string("kabuk üretim istisnası: ") + e.what();
    } catch (...) {
        failure = "kabuk üretiminde bilinmeyen istisna";
    }
    // runChecks may have filled part of both before it threw, so both are reset and the failure
    // text becomes the only warning.
    outcome = ShellBuildOutcome {};
    outcome.warnings = {failure};
    check = HelmetShellCheck {};
}

} // namespace helmet::shellbuild
