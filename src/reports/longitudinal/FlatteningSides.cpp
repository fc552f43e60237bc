/*
 * Turns the two side readings of a scan into a sentence and checks a series for a side that flips.
 * The diagonal axis leads; the quadrants confirm it, contradict it or stand in when it gave no
 * side. Sentence and series check share one test for disagreement, so a scan described as
 * conflicting counts as side 0 in the series.
 */
#include "reports/longitudinal/FlatteningSides.h"

namespace cranialreport {

namespace {

bool readingsDisagree(const FlatteningSides& s)
{
    return s.axisSide != 0 && s.quadrantSide != 0 && s.quadrantSide != s.axisSide;
}

// Axis 0 with quadrant 2 gives 2, axis 1 with quadrant 0 gives 1, and axis 1 with quadrant 2 gives
// 0.
int resolvedSide(const FlatteningSides& s)
{
    if (s.axisSide == 0)
        return s.quadrantSide;
    return readingsDisagree(s) ? 0 : s.axisSide;
}

} // namespace

QString lateralityText(const FlatteningSides& sides, Lang language)
{
    if (sides.axisSide != 0) {
        if (readingsDisagree(sides))
            return reportText(language, "crp_lat_conflict");
        const bool right = sides.axisSide == 1;
        QString text = reportText(language, right ? "crp_lat_axis_right" : "crp_lat_axis_left");
        if (sides.quadrantSide == sides.axisSide)
            text += reportText(
                language, right ? "crp_lat_back_right_confirmed" : "crp_lat_back_left_confirmed");
        return text;
    }
    // Reached only without an axis side; the flag then outranks a quadrant reading.
    if (sides.noMarkedAsymmetry)
        return reportText(language, "crp_lat_no_asymmetry");
    if (sides.quadrantSide == 0)
        return reportText(language, "crp_undetermined");
    return reportText(language, sides.quadrantSide == 1 ? "crp_lat_quadrant_right" : "crp_lat_quadrant_left");
}

MirrorCheck assessMirrorConsistency(const QList<FlatteningSides>& scans, Lang language)
{
    MirrorCheck check;
    bool right = false, left = false;
    for (const FlatteningSides& scan : scans) {
        const int side = resolvedSide(scan);
        check.sides << side;
        right = right || side == 1;
        left = left || side == 2;
        check.intraScanConflict = check.intraScanConflict || readingsDisagree(scan);
    }
    check.conflict = right && left;
    // There is room for one text, so the mirror warning wins; intraScanConflict stays set either
    // way.
    if (check.conflict)
        check.warning = reportText(language, "crp_mirror_warning_the_flattened_side_is");
    else if (check.intraScanConflict)
        check.warning = reportText(language, "crp_the_flattened_side_differs_between_diagonal");
    return check;
}

} // namespace cranialreport
