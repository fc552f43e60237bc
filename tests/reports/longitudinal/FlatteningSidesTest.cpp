/*
 * Tests how the flattened side of a head is put into words and how a series is checked for scans
 * that may be mirrored. Two signs are combined per scan, the diagonal axis and the back quadrant,
 * each coded 0 for undetermined, 1 for right and 2 for left. The series check first settles one
 * side per scan and then compares these sides with each other.
 */
#include "reports/longitudinal/FlatteningSides.h"

#include <gtest/gtest.h>

using namespace cranialreport;

namespace {

FlatteningSides sides(int axis, int quadrant, bool noMarkedAsymmetry = false)
{
    return {axis, quadrant, noMarkedAsymmetry};
}

TEST(FlatteningSidesTest, LateralitySentencePerScan)
{
    const auto en = [](const char* key) { return reportText(Lang::En, key); };
    // The two texts are joined without a separator because the confirming one brings its own, as
    // the last check of this test makes sure.
    EXPECT_EQ(
        lateralityText(sides(1, 1), Lang::En), en("crp_lat_axis_right") + en("crp_lat_back_right_confirmed"));
    EXPECT_EQ(
        lateralityText(sides(2, 2), Lang::En), en("crp_lat_axis_left") + en("crp_lat_back_left_confirmed"));
    EXPECT_EQ(lateralityText(sides(2, 0), Lang::En), en("crp_lat_axis_left"));
    // When the two signs disagree neither side is named; the conflict text replaces both.
    EXPECT_EQ(lateralityText(sides(1, 2), Lang::En), en("crp_lat_conflict"));
    // With the axis undetermined, the flag for no marked asymmetry outranks the quadrant. Without
    // the flag the quadrant alone is reported, as checked below.
    EXPECT_EQ(lateralityText(sides(0, 2, true), Lang::En), en("crp_lat_no_asymmetry"));
    EXPECT_EQ(
        lateralityText(sides(1, 0, true), Lang::En), en("crp_lat_axis_right")); // the flag needs no axis
    EXPECT_EQ(lateralityText(sides(0, 0), Lang::En), en("crp_undetermined"));
    EXPECT_EQ(lateralityText(sides(0, 1), Lang::En), en("crp_lat_quadrant_right"));
    EXPECT_EQ(lateralityText(sides(0, 2), Lang::It), reportText(Lang::It, "crp_lat_quadrant_left"));
    EXPECT_EQ(en("crp_lat_back_right_confirmed").left(3), QString::fromUtf8(" · "));
}

TEST(FlatteningSidesTest, SeriesCheckWarnsOfMirroredScansFirst)
{
    // The undetermined scan in the middle does not hide the contradiction between right and left
    // around it.
    const MirrorCheck mirrored = assessMirrorConsistency({sides(1, 1), sides(0, 0), sides(2, 0)}, Lang::En);
    EXPECT_TRUE(mirrored.conflict);
    EXPECT_FALSE(mirrored.intraScanConflict);
    EXPECT_EQ(mirrored.sides, QList<int>({1, 0, 2}));
    EXPECT_EQ(mirrored.warning, reportText(Lang::En, "crp_mirror_warning_the_flattened_side_is"));

    // The first scan contradicts itself, so its side becomes 0. Only the second scan then has a
    // side, and the series as a whole shows no change of side.
    const MirrorCheck disagreeing = assessMirrorConsistency({sides(1, 2), sides(1, 0)}, Lang::En);
    EXPECT_FALSE(disagreeing.conflict);
    EXPECT_TRUE(disagreeing.intraScanConflict);
    EXPECT_EQ(disagreeing.sides, QList<int>({0, 1}));
    EXPECT_EQ(disagreeing.warning, reportText(Lang::En, "crp_the_flattened_side_differs_between_diagonal"));

    const MirrorCheck empty = assessMirrorConsistency({}, Lang::En);
    EXPECT_FALSE(empty.conflict || empty.intraScanConflict);
    EXPECT_TRUE(empty.warning.isEmpty());
    EXPECT_TRUE(empty.sides.isEmpty());
}

} // namespace
