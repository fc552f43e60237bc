/*
 * Turns a helmet session snapshot into the translated list of items that still hold back the
 * export, with small helpers for the place names and pressed areas those items quote. The snapshot
 * is read from top to bottom: target, inner form, shell, fit, checklist, sutures and approval, and
 * each failing check appends one text, so the order of the checks is the order the user reads.
 * Which of the two design paths the session is on decides which missing steps are named. Nothing
 * is stored between calls, so language and unit are those in force at the call.
 */
#include "tools/helmet/HelmetExportBlockers.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QString>
#include <QStringList>

namespace {

void append(std::vector<std::string>& list, const QString& text)
{
    list.push_back(text.toStdString());
}

} // namespace

// Builds up to two words, front or back first, then right or left. Both comparisons are strict, so
// exactly 15 mm still counts as the middle. A point at (20, -30, 90) gives the back and right
// words, while (5, 10, 120) gives the crown word alone. The height is not read.
QString helmetPlaceName(const std::array<double, 3>& p)
{
    // Head frame: +X towards the patient's right ear, +Y towards the face.
    constexpr double kSideMm = 15.0;
    QStringList words;
    if (p[1] > kSideMm)
        words << Lang::tr("hel_place_front");
    else if (p[1] < -kSideMm)
        words << Lang::tr("hel_place_back");
    if (p[0] > kSideMm)
        words << Lang::tr("hel_place_right");
    else if (p[0] < -kSideMm)
        words << Lang::tr("hel_place_left");
    if (words.isEmpty())
        words << Lang::tr("hel_place_crown");
    return words.join(QLatin1Char(' '));
}

QString helmetCollisionAreaValue(double areaMm2)
{
    // 100 mm² make 1 cm². An area of 0.4 mm² becomes 0.004 cm², which in a cm² display reads as
    // zero with one and two decimals and is returned with three.
    const double cm2 = areaMm2 / 100.0;
    for (int decimals = 1; decimals <= 3; ++decimals) {
        const QString text = ortivex::measure::areaCm2Value(cm2, decimals);
        // The rounded text itself is parsed back, with a decimal comma turned into a point,
        // because what counts is whether the user would read zero. Zero, negative and NaN areas
        // leave at once with one decimal.
        if (!(cm2 > 0.0) || QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() > 0.0)
            return text;
    }
    return QStringLiteral("< ") + ortivex::measure::areaCm2Value(0.001, 3);
}

void appendBlocker(std::vector<std::string>& list, const char* key)
{
    append(list, Lang::tr(key));
}

std::vector<std::string> helmetExportBlockers(const HelmetSessionState& s)
{
    using ortivex::measure::lengthValue;

    std::vector<std::string> items;
    // Any one of the three applied steps moves the session to the zones path, even when the target
    // has been committed as well; the rail path needs a commit and none of them.
    const bool zonesPathStarted = s.zonesApplied || s.linerApplied || s.shellInnerApplied;
    const bool railPath = s.targetCommitted && !zonesPathStarted;

    if (!s.targetPresent)
        appendBlocker(items, "hel_blk_no_target");
    else if (s.targetConfidence <= 0.0)
        appendBlocker(items, "hel_blk_target_conf_zero");

    if (railPath) {
        if (!s.railMeasured)
            appendBlocker(items, "hel_blk_rail_not_measured");
    } else if (s.targetCommitted || s.zonesApplied || s.linerApplied) {
        if (!s.zonesApplied)
            appendBlocker(items, "hel_blk_zones_not_applied");
        // Liner and shell inner surface share one item, so having only one of them still lists it.
        if (!(s.linerApplied && s.shellInnerApplied))
            appendBlocker(items, "hel_blk_no_liner_inner");
    } else {
        appendBlocker(items, "hel_blk_rail_not_committed");
    }

    // The shell figures are read only when a shell exists. Without one, the zones path gets a
    // single item for it.
    if (s.shell.ok) {
        if (!s.shell.watertight)
            appendBlocker(items, "hel_blk_shell_open");
        // The finished product consists of two parts, so three or more are listed with their count
        // and fewer than two get their own text. The count is meaningful only after a rail
        // measurement.
        if (s.railMeasured && s.rail.partsCount > 2)
            append(items, Lang::tr("hel_blk_parts_count").arg(s.rail.partsCount));
        else if (s.railMeasured && s.rail.partsCount < 2)
            appendBlocker(items, "hel_blk_parts_single");
        if (!s.shell.noCompression)
            append(items, Lang::tr("hel_blk_shell_compress").arg(lengthValue(s.shell.minClearanceMm, 1)));
        // A volume check that did not run does not block; only one that ran and failed does.
        if (s.shell.volumeChecked && !s.shell.volumeOk)
            appendBlocker(items, "hel_blk_shell_volume");
        if (!s.shell.minWallOk) {
            // The first half gives the measured wall; the place, its height and the required 3.0
            // mm follow only when the place is known.
            QString thin = Lang::tr("hel_blk_shell_thin").arg(lengthValue(s.shell.minWallMm, 1));
            if (s.shell.minWallAtKnown)
                thin += QStringLiteral(" ")
                    + Lang::tr("hel_blk_shell_thin_where")
                          .arg(helmetPlaceName(s.shell.minWallAt), lengthValue(s.shell.minWallAt[2], 0),
                              lengthValue(kHelmetGateMinWallMm, 1));
            append(items, thin);
        } else if (s.railMeasured && productWallTooThin(s.rail)) {
            // The gate's samples passed, the product check's reading of every
            // face outside the lid seats did not: named where it found it.
            const mesh::ProductMeshCheckResult& product = s.rail.product;
            QString thin = Lang::tr("hel_blk_shell_thin").arg(lengthValue(product.thinnestMm, 1));
            if (product.hasPlace)
                thin += QStringLiteral(" ")
                    + Lang::tr("hel_blk_shell_thin_where")
                          .arg(helmetPlaceName(product.place), lengthValue(product.place[2], 0),
                              lengthValue(kHelmetGateMinWallMm, 1));
            append(items, thin);
        }

        // An undercut figure means nothing before donning was assessed, so the unknown case comes
        // first. A 4 mm undercut blocks only while no opening has been verified.
        if (!s.shell.donningAssessed)
            appendBlocker(items, "hel_blk_donning_unknown");
        else if (s.shell.donningUndercutMm > 0.0 && !s.shell.donningOpen)
            append(items, Lang::tr("hel_blk_donning").arg(lengthValue(s.shell.donningUndercutMm, 0)));
    } else if (zonesPathStarted) {
        appendBlocker(items, "hel_blk_no_shell");
    }

    if (s.fitRun) {
        if (!s.fit.valid)
            appendBlocker(items, "hel_blk_fit_invalid");
        if (s.fit.collisionCount > 0) {
            append(items,
                Lang::tr("hel_blk_fit_collision")
                    .arg(helmetCollisionAreaValue(s.fit.collisionAreaMm2), lengthValue(s.fit.deepestMm, 1)));
        }
        // Listed only without collisions, which have their own item above. Two decimals are shown
        // because the band ends at -0.15 mm, a limit that one decimal would blur.
        if (s.fit.collisionCount == 0 && s.fit.minClearanceMm < kHelmetFitNoiseBandMm)
            append(items, Lang::tr("hel_blk_fit_min_clearance_noise").arg(lengthValue(s.fit.minClearanceMm, 2)));
        for (const auto& finding : s.fit.findings) {
            // Severity 2 is the blocking level. COLLISION is left out because the count and area
            // above already report collisions.
            if (finding.severity != 2 || finding.code == "COLLISION")
                continue;
            if (finding.code == "LOOSE_HOLD")
                append(items, Lang::tr("hel_blk_fit_loose").arg(lengthValue(finding.value, 1)));
            else
                append(items, Lang::tr("hel_blk_fit_other").arg(QString::fromStdString(finding.message)));
        }
    } else if (zonesPathStarted) {
        appendBlocker(items, "hel_blk_fit_not_run");
    }

    const auto& c = s.checklist;
    if (!c.align)
        appendBlocker(items, "hel_blk_check_align");
    if (!c.metrics)
        appendBlocker(items, "hel_blk_check_metrics");
    if (!c.target)
        appendBlocker(items, "hel_blk_check_target");
    // The same tick is worded for zones or for trimming, depending on the path.
    if (!c.zones)
        appendBlocker(items, zonesPathStarted ? "hel_blk_check_zones" : "hel_blk_check_trim");
    if (!c.fit)
        appendBlocker(items, "hel_blk_check_fit");
    if (!c.parentInfo)
        appendBlocker(items, "hel_blk_check_parent_info");

    if (!s.suturesConfirmed) {
        appendBlocker(items, "hel_blk_suture");
        // The screening result is only an added hint: it appears while the sutures are unconfirmed
        // and goes away with the confirmation, whatever was suspected.
        if (s.synostosis.suspected) {
            QStringList hints;
            if (s.synostosis.lambdoid)
                hints << Lang::tr(s.synostosis.lambdoidRight ? "hsd_syn_lambdoid_right" : "hsd_syn_lambdoid_left");
            if (s.synostosis.sagittal)
                hints << Lang::tr("hsd_syn_sagittal");
            append(items, Lang::tr("hel_blk_synostosis").arg(hints.join("; ")));
        }
    }

    if (!s.orthotistApproved)
        appendBlocker(items, "hel_blk_no_orthotist_approval");
    return items;
}

QStringList helmetExportBlockerKeys(const HelmetSessionState& state)
{
    QStringList texts;
    for (const std::string& blocker : helmetExportBlockers(state))
        texts << QString::fromStdString(blocker);
    return texts;
}
