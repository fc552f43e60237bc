// Replaying a stored alignment history on a comparison scan.

#include "compare/AlignmentHistoryReplay.h"

#include "support/MeshFactory.h"
#include "support/RealScanTraits.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

namespace {

using Point = std::array<double, 3>;

vtkSmartPointer<vtkPolyData> pointsMesh(const std::vector<Point>& points)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> pts;
    vtkNew<vtkCellArray> verts;
    for (const Point& p : points)
        verts->InsertNextCell(1, std::array<vtkIdType, 1> {pts->InsertNextPoint(p.data())}.data());
    mesh->SetPoints(pts);
    mesh->SetVerts(verts);
    return mesh;
}

Point pointOf(vtkPolyData* mesh, vtkIdType id)
{
    Point p;
    mesh->GetPoint(id, p.data());
    return p;
}

void expectPoint(vtkPolyData* mesh, vtkIdType id, const Point& expected)
{
    const Point p = pointOf(mesh, id);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], expected[i], 1e-9) << "point " << id << " axis " << i;
}

QString json(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QJsonObject marker(int type, double x, double y, double z)
{
    return {{"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"x", x}, {"y", y}, {"z", z}};
}

const QJsonObject kApply {{"type", "APPLY_HEAD_ALIGNMENT"}};

QString matrixText(std::array<double, 16> m)
{
    QJsonArray a;
    for (double v : m)
        a.append(v);
    return json(a);
}

TEST(AlignmentHistoryReplay, OperationsActInOrderOnTheMeshAsItStands)
{
    struct Case {
        const char* name;
        QJsonArray operations;
        Point from;
        Point to;
    };
    const Case cases[] = {
        {"rotation about the z line through (1, 0, 0)",
            {QJsonObject {{"type", "ROTATE_MESH"}, {"axisId", 2}, {"angleDegrees", 90.0}, {"centerX", 1.0},
                {"centerY", 0.0}, {"centerZ", 0.0}}},
            {2, 0, 0}, {1, 1, 0}},
        {"rotation without axisId changes nothing",
            {QJsonObject {{"type", "ROTATE_MESH"}, {"angleDegrees", 90.0}}}, {2, 0, 0}, {2, 0, 0}},
        {"translation without tz", {QJsonObject {{"type", "TRANSLATE_MESH"}, {"tx", 1.0}, {"ty", 2.0}}},
            {1, 1, 1}, {2, 3, 1}},
        {"translate then rotate about x",
            {QJsonObject {{"type", "TRANSLATE_MESH"}, {"ty", 1.0}},
                QJsonObject {{"type", "ROTATE_MESH"}, {"axisId", 0}, {"angleDegrees", 90.0}}},
            {0, 0, 0}, {0, 0, 1}},
        {"unknown entries and non-objects are skipped",
            {QJsonObject {{"type", "TRAINING_SAMPLE_ALIGNMENT"}}, 3, "x",
                QJsonObject {{"type", "TRANSLATE_MESH"}, {"tz", -4.0}}},
            {0, 0, 0}, {0, 0, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = pointsMesh({c.from});
        vtkPolyData* const object = mesh;
        replayAlignmentHistory(mesh, json(c.operations), true, QString());
        EXPECT_EQ(mesh.GetPointer(), object);
        expectPoint(mesh, 0, c.to);
    }
}

TEST(AlignmentHistoryReplay, BadInputLeavesTheMeshAsItWas)
{
    for (const QString& operations :
        {QString(), QStringLiteral("{\"type\":1}"), QStringLiteral("not json")}) {
        auto mesh = pointsMesh({{5, 0, 0}, {0, 1, 0}});
        const auto before = mesh->GetMTime();
        // Also with a final matrix: a history that cannot be read is not applied at all.
        replayAlignmentHistory(
            mesh, operations, false, matrixText({1, 0, 0, 7, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
        expectPoint(mesh, 0, {5, 0, 0});
        EXPECT_EQ(mesh->GetMTime(), before);
    }
    replayAlignmentHistory(nullptr, QStringLiteral("[]"), false, QString()); // no crash
}

TEST(AlignmentHistoryReplay, PreAlignmentCentresTheBoxAndKeepsItsOrientation)
{
    // A long box along x, off the origin: after pre-alignment its box centre is
    // at the origin and its spreads lie where they lay, as in the head
    // workspace that recorded the history (turned onto its principal axes
    // first, a stored pose put the scan askew).
    auto mesh = testsupport::MeshFactory::cube(1.0, 4);
    vtkPoints* pts = mesh->GetPoints();
    for (vtkIdType i = 0; i < pts->GetNumberOfPoints(); ++i) {
        double p[3];
        pts->GetPoint(i, p);
        pts->SetPoint(i, 40.0 + p[0] * 200.0, -10.0 + p[1] * 120.0, 5.0 + p[2] * 60.0);
    }
    auto skipped = vtkSmartPointer<vtkPolyData>::New();
    skipped->DeepCopy(mesh);

    replayAlignmentHistory(mesh, QStringLiteral("[]"), false, QString());
    double b[6];
    mesh->GetBounds(b);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(b[2 * axis] + b[2 * axis + 1], 0.0, 1e-6) << axis;
    EXPECT_NEAR(b[1] - b[0], 200.0, 1e-6);
    EXPECT_NEAR(b[3] - b[2], 120.0, 1e-6);
    EXPECT_NEAR(b[5] - b[4], 60.0, 1e-6);

    // Skipped: the geometry is unchanged.
    double before[6];
    skipped->GetBounds(before);
    replayAlignmentHistory(skipped, QStringLiteral("[]"), true, QString());
    skipped->GetBounds(b);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(b[i], before[i]);
}

TEST(AlignmentHistoryReplay, AFinalMatrixStandsForTheHistoryUnlessItIsTheIdentity)
{
    const QString shift = json({QJsonObject {{"type", "TRANSLATE_MESH"}, {"ty", 5.0}}});
    struct Case {
        const char* name;
        QString matrix;
        Point to;
    };
    const Case cases[] = {
        {"translation of 2 in element 3; operations not replayed",
            matrixText({1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {3, 0, 0}},
        {"identity within 0.001 is ignored",
            matrixText({1.0005, 0, 0, 0.0009, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {1, 5, 0}},
        {"15 elements are ignored", QStringLiteral("[1,0,0,2,0,1,0,0,0,0,1,0,0,0,0]"), {1, 5, 0}},
        {"not an array is ignored", QStringLiteral("{}"), {1, 5, 0}},
        {"a scaling matrix never deforms the scan",
            matrixText({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}), {1, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = pointsMesh({{1, 0, 0}});
        replayAlignmentHistory(mesh, shift, true, c.matrix);
        expectPoint(mesh, 0, c.to);
    }
}

/// Markers of a head frame: 0, 1, 2 in the plane x = 3 (after the replay
/// x = 0), marker 3 at x = 1 and marker 4 at x = 8.
struct HeadMarkers {
    Point p0 {3, 0, 0};
    Point p1 {3, 0, 10};
    Point p2 {3, 10, 0};
    Point m3 {1, 4, 2};
    Point m4 {8, 4, 2};
};

QJsonArray placeAll(const HeadMarkers& m, bool three, bool four)
{
    QJsonArray ops {marker(0, m.p0[0], m.p0[1], m.p0[2]), marker(1, m.p1[0], m.p1[1], m.p1[2]),
        marker(2, m.p2[0], m.p2[1], m.p2[2])};
    if (three)
        ops.append(marker(3, m.m3[0], m.m3[1], m.m3[2]));
    if (four)
        ops.append(marker(4, m.m4[0], m.m4[1], m.m4[2]));
    return ops;
}

TEST(AlignmentHistoryReplay, HeadAlignmentPutsTheMarkerPlaneOnXZeroFacingMarkerThreeOrFour)
{
    const HeadMarkers m;
    struct Case {
        const char* name;
        bool three;
        bool four;
        double expectedQx; ///< sign of the used marker's x after alignment
    };
    const Case cases[] = {
        {"marker 3 goes to x <= 0", true, false, -2.0},
        {"marker 4 alone goes to x >= 0", false, true, 5.0},
        {"with both, marker 3 is used", true, true, -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray ops = placeAll(m, c.three, c.four);
        ops.append(kApply);
        auto mesh = pointsMesh({m.p0, m.p1, m.p2, m.m3, m.m4});
        replayAlignmentHistory(mesh, json(ops), true, QString());
        const Point q = pointOf(mesh, c.three ? 3 : 4);
        EXPECT_NEAR(q[0], c.expectedQx, 1e-9);
        EXPECT_NEAR(q[1], 0.0, 1e-9); // Q on y = 0
        EXPECT_NEAR(pointOf(mesh, 0)[2], 0.0, 1e-9); // marker 0 on z = 0
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pointOf(mesh, i)[0], 0.0, 1e-9) << "marker " << i << " in the plane x = 0";
        EXPECT_GT(pointOf(mesh, 1)[2], 0.0); // +z towards marker 1
    }
}

TEST(AlignmentHistoryReplay, DegenerateMarkersSkipTheAlignmentAndLaterEntriesStillApply)
{
    QJsonArray ops {marker(0, 0, 0, 0), marker(1, 1, 0, 0), marker(2, 2, 0, 0), marker(3, 0, 5, 0),
        marker(5, 9, 9, 9), kApply, QJsonObject {{"type", "TRANSLATE_MESH"}, {"tx", 1.0}}};
    auto mesh = pointsMesh({{0, 3, 0}});
    replayAlignmentHistory(mesh, json(ops), true, QString());
    expectPoint(mesh, 0, {1, 3, 0});

    // Without marker 3 or 4 the alignment does nothing either.
    QJsonArray partial {marker(0, 0, 0, 0), marker(1, 0, 0, 1), marker(2, 0, 1, 0), kApply};
    auto other = pointsMesh({{4, 4, 4}});
    replayAlignmentHistory(other, json(partial), true, QString());
    expectPoint(other, 0, {4, 4, 4});
}

TEST(AlignmentHistoryReplay, TheLaterPlacementOfAMarkerWins)
{
    const HeadMarkers m;
    QJsonArray ops = placeAll(m, false, false);
    ops.append(marker(3, 50, 50, 50)); // replaced below
    ops.append(marker(3, m.m3[0], m.m3[1], m.m3[2]));
    ops.append(kApply);
    auto mesh = pointsMesh({m.m3});
    replayAlignmentHistory(mesh, json(ops), true, QString());
    EXPECT_NEAR(pointOf(mesh, 0)[1], 0.0, 1e-9);
    EXPECT_NEAR(pointOf(mesh, 0)[0], -2.0, 1e-9);
}

TEST(AlignmentHistoryReplay, AScannerPosedNoisyHeadWithAStrayVertexLandsInItsHeadFrame)
{
    // A head as a scanner hands it over: noise, an arbitrary pose and a lone
    // vertex far off the surface (which also widens the bounding box).
    testsupport::MeshFactory::ScanLikeParams params;
    params.targetTriangles = 20000;
    const vtkSmartPointer<vtkPolyData> scan = testsupport::MeshFactory::scanLikeHead(params);
    testsupport::realscan::makeScanLike(scan, 0.3, testsupport::realscan::ScannerPose {}, true);
    const vtkIdType points = scan->GetNumberOfPoints();

    // The markers were recorded on the pre-aligned scan: take four of its points.
    auto preAligned = vtkSmartPointer<vtkPolyData>::New();
    preAligned->DeepCopy(scan);
    replayAlignmentHistory(preAligned, QStringLiteral("[]"), false, QString());
    const vtkIdType ids[4] = {10, points / 3, 2 * points / 3, points / 2};
    QJsonArray ops;
    for (int m = 0; m < 4; ++m) {
        const Point p = pointOf(preAligned, ids[m]);
        ops.append(marker(m, p[0], p[1], p[2]));
    }
    ops.append(kApply);

    replayAlignmentHistory(scan, json(ops), false, QString());
    ASSERT_EQ(scan->GetNumberOfPoints(), points); // nothing lost, the stray vertex included
    for (int m = 0; m < 3; ++m)
        EXPECT_NEAR(pointOf(scan, ids[m])[0], 0.0, 1e-6) << "marker " << m << " in the plane x = 0";
    EXPECT_NEAR(pointOf(scan, ids[0])[2], 0.0, 1e-6); // marker 0 on z = 0
    EXPECT_NEAR(pointOf(scan, ids[3])[1], 0.0, 1e-6); // marker 3 on y = 0
    EXPECT_LE(pointOf(scan, ids[3])[0], 0.0); // and on the negative side
    EXPECT_GT(pointOf(scan, ids[1])[2], 0.0); // +z towards marker 1
}

// The ears the history placed come back where the replayed scan has them:
// on the head points they were placed on, after the moves made before and
// after the placement and the head alignment, also when a final matrix
// stands for the operations. A history without both ears gives none.
TEST(AlignmentHistoryReplay, TheStoredEarsStayOnTheHeadPointsTheyWerePlacedOn)
{
    const HeadMarkers m;
    const std::vector<Point> head {m.p0, m.p1, m.p2, m.m3, m.m4, {5, 5, 5}};
    const QJsonArray before {
        QJsonObject {{"type", "ROTATE_MESH"}, {"axisId", 2}, {"angleDegrees", 30.0}, {"centerX", 1.0}},
        QJsonObject {{"type", "TRANSLATE_MESH"}, {"tx", 1.0}, {"ty", 2.0}, {"tz", 3.0}}};
    // The markers are recorded where the moved scan shows those points.
    auto moved = pointsMesh(head);
    replayAlignmentHistory(moved, json(before), true, QString());
    QJsonArray history = before;
    for (int type = 0; type < 5; ++type) {
        const Point p = pointOf(moved, type);
        history.append(marker(type, p[0], p[1], p[2]));
    }
    history.append(QJsonObject {{"type", "TRANSLATE_MESH"}, {"tz", 4.0}});
    history.append(kApply);

    struct Case {
        const char* name;
        QString matrix;
    };
    const Case cases[] = {
        {"operations replayed", QString()},
        {"a final matrix", matrixText({0, -1, 0, 2, 1, 0, 0, 0, 0, 0, 1, 7, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = pointsMesh(head);
        const EarLandmarks ears = replayAlignmentHistory(mesh, json(history), true, c.matrix);
        ASSERT_TRUE(ears.valid);
        // The mesh keeps its points in single precision: 1e-5 mm is float rounding.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ears.left[i], pointOf(mesh, 3)[i], 1e-5) << "left ear (marker 3), axis " << i;
            EXPECT_NEAR(ears.right[i], pointOf(mesh, 4)[i], 1e-5) << "right ear (marker 4), axis " << i;
        }
    }
    // Aligned, the left ear lies on the patient's left (x < 0), the right on the right.
    auto aligned = pointsMesh(head);
    const EarLandmarks ears = replayAlignmentHistory(aligned, json(history), true, QString());
    EXPECT_LT(ears.left[0], 0.0);
    EXPECT_GT(ears.right[0], 0.0);

    auto oneEar = pointsMesh(head);
    QJsonArray leftOnly = placeAll(m, true, false);
    leftOnly.append(kApply);
    EXPECT_FALSE(replayAlignmentHistory(oneEar, json(leftOnly), true, QString()).valid);
    EXPECT_FALSE(replayAlignmentHistory(oneEar, QStringLiteral("{}"), true, QString()).valid);
}

} // namespace
