// The alignment history format: normalisation before a replay, the final
// matrix text and the rigidity test that guards its direct application.

#include "tools/alignment/geometry/AlignmentHistory.h"
#include "tools/alignment/AlignmentPersistenceService.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <limits>

#include <vtkTransform.h>

namespace {

// The tag is a label for the test alone: it identifies an entry after reordering, which the type
// cannot do when several entries share one. No markerType is set here.
QJsonObject op(const char* type, const char* tag)
{
    return QJsonObject{{"type", type}, {"tag", tag}};
}

// Reduces a history to its labels in order, so one list comparison checks both which entries
// survived and where they ended up. An entry without a tag shows up as an empty string.
QStringList tags(const QJsonArray& operations)
{
    QStringList out;
    for (const QJsonValue& v : operations)
        out << v.toObject().value("tag").toString();
    return out;
}

} // namespace

TEST(AlignmentHistory, NormalisationKeepsTheLastAlignmentAndWhatFollowedTheFirst)
{
    struct Case {
        const char* name;
        QJsonArray input;
        QStringList expected;
    };
    // In the first case apply1 is dropped, O2 moves ahead of apply2 to join the other placements,
    // and rotX10, which stood between the two alignments, now follows apply2 and precedes move.
    // With a single alignment even a leading rotation keeps its place. The placements carry no
    // markerType, yet all of them survive, so normalising does not weed out repeated landmarks.
    const Case cases[] = {
        {"two alignments",
         {op("PLACE_HEAD_MARKER", "L"), op("PLACE_HEAD_MARKER", "R"), op("PLACE_HEAD_MARKER", "O"),
          op("APPLY_HEAD_ALIGNMENT", "apply1"), op("ROTATE_MESH", "rotX10"), op("PLACE_HEAD_MARKER", "O2"),
          op("APPLY_HEAD_ALIGNMENT", "apply2"), op("TRANSLATE_MESH", "move")},
         {"L", "R", "O", "O2", "apply2", "rotX10", "move"}},
        {"one alignment: unchanged",
         {op("ROTATE_MESH", "rot"), op("PLACE_HEAD_MARKER", "L"), op("APPLY_HEAD_ALIGNMENT", "apply")},
         {"rot", "L", "apply"}},
        {"a leading rotation is dropped once there are two",
         {op("ROTATE_MESH", "rot"), op("PLACE_HEAD_MARKER", "L"), op("APPLY_HEAD_ALIGNMENT", "apply1"),
          op("APPLY_HEAD_ALIGNMENT", "apply2")},
         {"L", "apply2"}},
        {"lower-case types are other entries", {op("APPLY_HEAD_ALIGNMENT", "a1"), op("rotate_mesh", "lower"),
                                                op("APPLY_HEAD_ALIGNMENT", "a2")},
         {"a2", "lower"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tags(AlignmentPersistenceService::normaliseHistory(c.input)), c.expected) << c.name;
}

// A history as older programs stored it for a scan: the three landmarks of the scan opened
// before it, then its own three and its alignment. Placements a later one of the same type
// replaces go; a replay of what is left ends the same.
TEST(AlignmentHistory, PlacementsReplacedByALaterOneOfTheirTypeAreLeftOut)
{
    // Unlike op, this sets markerType, the value by which a later placement is recognised as
    // replacing an earlier one.
    const auto place = [](int type, const char* tag) {
        return QJsonObject {{"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"tag", tag}};
    };
    struct Case {
        const char* name;
        QJsonArray input;
        QStringList expected;
    };
    // The last alignment is the only boundary. In "L", "apply", "L again", "L final" the first
    // placement stays because its successors come after the alignment, while "L again" loses to "L
    // final". An earlier alignment such as a1 separates nothing, so L2 replaces L across it.
    // Survivors keep their order and no alignment is removed, in contrast to normaliseHistory.
    const Case cases[] = {
        {"landmarks of the scan before, then its own",
            {place(3, "old L"), place(4, "old R"), place(5, "old O"), place(3, "L"), place(4, "R"),
                place(5, "O"), op("APPLY_HEAD_ALIGNMENT", "apply")},
            {"L", "R", "O", "apply"}},
        {"a foreign type never placed again cannot be told apart and stays",
            {place(0, "old nasion"), place(3, "old L"), place(3, "L"), op("APPLY_HEAD_ALIGNMENT", "apply")},
            {"old nasion", "L", "apply"}},
        {"a placement after the last alignment does not replace one before it",
            {place(3, "L"), op("APPLY_HEAD_ALIGNMENT", "apply"), place(3, "L again"), place(3, "L final")},
            {"L", "apply", "L final"}},
        {"between two alignments the later placement wins (as normalised)",
            {place(3, "L"), op("APPLY_HEAD_ALIGNMENT", "a1"), op("ROTATE_MESH", "rot"), place(3, "L2"),
                op("APPLY_HEAD_ALIGNMENT", "a2")},
            {"a1", "rot", "L2", "a2"}},
        {"no alignment, other entries kept in order",
            {place(1, "a"), op("TRANSLATE_MESH", "move"), place(1, "b"), op("something", "other")},
            {"move", "b", "other"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tags(alignmenthistory::withoutSupersededPlacements(c.input)), c.expected) << c.name;
}

// Values of the wrong kind are not converted: 1.5 is not cut down to 1 and the text "ten" is not
// parsed. Since an absent markerType also gives 0, a caller cannot tell it from a stored type 0.
TEST(AlignmentHistory, MissingNumbersReadAsZero)
{
    const QJsonObject entry{{"type", "ROTATE_MESH"}, {"angleDegrees", "ten"}, {"axisId", 1.5}};
    EXPECT_EQ(alignmenthistory::integer(entry, "axisId"), 0);
    EXPECT_EQ(alignmenthistory::integer(entry, "markerType"), 0);
    EXPECT_EQ(alignmenthistory::number(entry, "angleDegrees"), 0.0);
    EXPECT_EQ(alignmenthistory::typeOf(QJsonObject{{"type", 3}}), QString());
}

TEST(AlignmentHistory, FinalMatrixNeedsSixteenNumbers)
{
    // Only fifteen numbers, one short of a 4x4 matrix.
    EXPECT_EQ(alignmenthistory::matrixFromJsonText("[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0]"), nullptr);
    EXPECT_EQ(alignmenthistory::matrixFromJsonText("{\"a\":1}"), nullptr);
    EXPECT_EQ(alignmenthistory::matrixFromJsonText(""), nullptr);
    auto m = alignmenthistory::matrixFromJsonText("[1,0,0,5, 0,1,0,6, 0,0,1,7, 0,0,0,1]");
    ASSERT_NE(m, nullptr);
    // Element (1, 3) is entry 1 * 4 + 3 = 7 of the list, which is 6. Read column by column it
    // would be entry 13, which is 0.
    EXPECT_EQ(m->GetElement(1, 3), 6.0); // row by row
}

TEST(AlignmentHistory, OnlyFiniteRigidMatricesCountAsRigid)
{
    auto turn = vtkSmartPointer<vtkTransform>::New();
    // The turn about an oblique axis yields elements with rounding errors, so the rigidity test
    // needs some tolerance to accept it.
    turn->RotateWXYZ(37, 1, 2, 3);
    turn->Translate(4, 5, 6);
    EXPECT_TRUE(alignmenthistory::isRigid(turn->GetMatrix()));

    struct Case {
        const char* name;
        int row;
        int column;
        double value;
    };
    // Each case changes one element of the identity that a new vtkMatrix4x4 holds. The mirrored
    // one still has perpendicular unit columns and is told apart only by its determinant of -1.
    // The NaN sits in the translation column, where a check of the rotation part alone would miss
    // it, and comparisons with NaN are false.
    for (const Case& c : {Case{"scaled", 0, 0, 2.0}, Case{"mirrored", 2, 2, -1.0}, Case{"sheared", 0, 1, 0.3},
                          Case{"projective", 3, 0, 0.1}, Case{"not finite", 1, 3, std::numeric_limits<double>::quiet_NaN()}}) {
        auto m = vtkSmartPointer<vtkMatrix4x4>::New();
        m->SetElement(c.row, c.column, c.value);
        EXPECT_FALSE(alignmenthistory::isRigid(m)) << c.name;
    }
    // A null matrix counts as no movement.
    EXPECT_TRUE(alignmenthistory::isNearIdentity(nullptr));
}
