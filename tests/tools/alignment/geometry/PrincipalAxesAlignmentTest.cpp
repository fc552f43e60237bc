/*
 * Checks principal-axis alignment on synthetic point clouds whose spreads and orientation are
 * known in advance, then the choice of import strategy and the undoable command. The builders
 * produce grids, cones and frustums, the alignment changes them in place, and the measuring
 * helpers compare the result with values or a copy taken before the call. Centroid and signed
 * volume together show that the motion was a pure turn about the centroid, without shift, scaling
 * or mirroring. Meshes must therefore be measured before they are aligned, and a mesh that has
 * been aligned is not used for another case.
 */
#include "tools/alignment/geometry/PrincipalAxesAlignment.h"

#include "app/CommandFactory.h"
#include "support/FrustumMesh.h"
#include "support/MeshFactory.h"
#include "tools/alignment/AlignmentCommand.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/ImportAlignmentStrategy.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The direction gives the side of the wide end and need not have unit length; the fixed centre
// keeps the body away from the origin.
vtkSmartPointer<vtkPolyData> frustum(double dx, double dy, double dz)
{
    const double direction[3] = {dx, dy, dz};
    const double centre[3] = {5.0, -3.0, 2.0};
    return testsupport::frustum(direction, centre);
}

// Coordinates are stored as doubles because vtkPoints defaults to float, whose rounding would
// exceed the 1e-9 tolerances used below. The mesh has points but no cells, so the tests using it
// rely on the points alone.
vtkSmartPointer<vtkPolyData> fromPoints(const std::vector<std::array<double, 3>>& list)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const auto& p : list)
        points->InsertNextPoint(p.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    return mesh;
}

/// A regular grid filling the box of half-extents (hx, hy, hz), turned by
/// `turn` and moved by (7, -4, 12): sample spreads proportional to hx², hy², hz².
vtkSmartPointer<vtkPolyData> box(double hx, double hy, double hz, vtkTransform* turn = nullptr)
{
    std::vector<std::array<double, 3>> list;
    // Six steps per axis give 216 points, and point (i, j, k) has index 36i + 6j + k. Other tests
    // pick points by this order.
    const int n = 6;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                // Maps indices 0 to 5 onto -1 to 1 in equal steps: 0 gives -1, 1 gives -0.6 and 5
                // gives 1.
                const double u = 2.0 * i / (n - 1) - 1.0, v = 2.0 * j / (n - 1) - 1.0, w = 2.0 * k / (n - 1) - 1.0;
                double p[3] = {u * hx, v * hy, w * hz};
                if (turn)
                    turn->TransformPoint(p, p);
                // The shift comes after the turn, which acts about the origin, so the centre is
                // (7, -4, 12) for every turn.
                list.push_back({p[0] + 7.0, p[1] - 4.0, p[2] + 12.0});
            }
    return fromPoints(list);
}

// The axis is parallel to no coordinate axis, so the turned box has its spread mixed over x, y and
// z.
vtkSmartPointer<vtkTransform> obliqueTurn()
{
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->RotateWXYZ(37.0, 0.3, 0.8, 0.5);
    return turn;
}

/// A cone-like point cloud 200 mm long along z: `rings` elliptical rings
/// (second semi-axis 0.6 of the first) of `perRing` points, radius
/// `bottomRadius` at z = -100 growing linearly to `topRadius` at z = 100.
vtkSmartPointer<vtkPolyData> cone(int rings, int perRing, double bottomRadius, double topRadius)
{
    std::vector<std::array<double, 3>> list;
    for (int r = 0; r < rings; ++r) {
        // Runs from 0 at the bottom ring to 1 at the top one, which needs at least two rings to
        // avoid dividing by zero.
        const double t = static_cast<double>(r) / (rings - 1);
        const double radius = bottomRadius + t * (topRadius - bottomRadius);
        for (int k = 0; k < perRing; ++k) {
            const double a = 2.0 * M_PI * k / perRing;
            // For cone(40, 24, 45, 15) point 0 is (45, 0, -100) and the last ring has radius 15 at
            // z = 100. The factor 0.6 makes the spread along y 0.36 of that along x, so the two
            // side axes are clearly distinct. Equal rings at even heights put the mean z at 0.
            list.push_back({radius * std::cos(a), 0.6 * radius * std::sin(a), -100.0 + 200.0 * t});
        }
    }
    return fromPoints(list);
}

std::array<double, 3> extents(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
}

// The plain mean over the points, not the middle of the bounds: for a cone standing off axis the
// two differ.
std::array<double, 3> centroid(vtkPolyData* mesh)
{
    std::array<double, 3> m{0, 0, 0};
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        for (int k = 0; k < 3; ++k)
            m[k] += mesh->GetPoint(i)[k];
    for (double& v : m)
        v /= static_cast<double>(mesh->GetNumberOfPoints());
    return m;
}

/// Signed volume of the tetrahedron of points a, b, c, d: its sign flips
/// under a mirroring, its size changes under anything but a rigid motion.
double signedVolume(vtkPolyData* mesh, vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType d)
{
    // The determinant is six times the tetrahedron's volume, which does no harm as results are
    // only compared with each other. The first point is copied into pa because the pointer form of
    // GetPoint returns a buffer that the next call on the same mesh overwrites.
    double pa[3], u[3], v[3], w[3];
    mesh->GetPoint(a, pa);
    for (int k = 0; k < 3; ++k) {
        u[k] = mesh->GetPoint(b)[k] - pa[k];
        v[k] = mesh->GetPoint(c)[k] - pa[k];
        w[k] = mesh->GetPoint(d)[k] - pa[k];
    }
    return vtkMath::Determinant3x3(u, v, w);
}

// Compares by index, so a mesh that looks the same but has its points swapped fails. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void expectSamePoints(vtkPolyData* a, vtkPolyData* b, double tolerance)
{
    ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(a->GetPoint(i)[k], b->GetPoint(i)[k], tolerance) << "point " << i;
}

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

} // namespace

TEST(PrincipalAxesAlignment, LeavesUndefinedAxesUntouched)
{
    alignToPrincipalAxes({}, nullptr); // no crash

    auto three = fromPoints({{0, 0, 0}, {1, 2, 3}, {5, 1, 0}});
    auto line = fromPoints({{0, 0, 0}, {1, 2, 0}, {2, 4, 0}, {3, 6, 0}, {4, 8, 0}});
    // Spreads hx² : hy² : hz²; a ratio under 1.05 between the two largest
    // or the two smallest leaves the axes undefined.
    auto turn = obliqueTurn();
    // The squared half-extents are 416 and 400, a ratio of 1.04 between the two largest spreads.
    // The next box has the same ratio between its two smallest, 104 to 100.
    auto nearlyRoundTop = box(std::sqrt(1.04) * 20.0, 20.0, 8.0, turn);
    auto nearlyRoundSide = box(50.0, std::sqrt(1.04) * 10.0, 10.0, turn);
    auto ball = box(10.0, 10.0, 10.0, turn);
    for (vtkPolyData* mesh : {three.Get(), line.Get(), nearlyRoundTop.Get(), nearlyRoundSide.Get(), ball.Get()}) {
        auto before = copyOf(mesh);
        alignToPrincipalAxes({.widerEndUp = true}, mesh);
        // Zero tolerance demands that the points are not rewritten at all; even a turn by almost
        // nothing would show up as rounding.
        expectSamePoints(mesh, before, 0.0);
    }

    // Six per cent apart is enough.
    auto distinct = box(std::sqrt(1.06) * 20.0, 20.0, 8.0, turn);
    auto before = copyOf(distinct);
    alignToPrincipalAxes({}, distinct);
    // Here the squares are 424 and 400, ratio 1.06, and the turned box must visibly move.
    EXPECT_GT(std::abs(distinct->GetPoint(0)[2] - before->GetPoint(0)[2]), 1.0);
}

TEST(PrincipalAxesAlignment, LongBoxStandsUpWithoutMovingOrMirroring)
{
    struct Row {
        const char* label;
        vtkSmartPointer<vtkTransform> turn;
    };
    auto none = vtkSmartPointer<vtkTransform>::New();
    const std::vector<Row> rows{{"lying along x", none}, {"oblique", obliqueTurn()}};
    for (const Row& row : rows) {
        auto mesh = box(50.0, 10.0, 20.0, row.turn); // length 100, then 40, then 20
        auto normals = vtkSmartPointer<vtkDoubleArray>::New();
        normals->SetNumberOfComponents(3);
        // Each normal points along the box's long side and is turned with it, so after alignment
        // it must lie on z. Its sign is free, hence the absolute value in the check.
        double n[3] = {1.0, 0.0, 0.0};
        row.turn->TransformVector(n, n);
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
            normals->InsertNextTuple(n);
        mesh->GetPointData()->SetNormals(normals);
        const auto centreBefore = centroid(mesh);
        // Points 1, 6 and 36 are the neighbours of corner 0 along z, y and x, at distances 8, 4
        // and 20. The determinant is -640, and a mirrored box would give +640.
        const double volumeBefore = signedVolume(mesh, 0, 1, 6, 36);

        alignToPrincipalAxes({}, mesh);
        const auto size = extents(mesh);
        EXPECT_NEAR(size[2], 100.0, 1e-6) << row.label;
        EXPECT_NEAR(size[0], 40.0, 1e-6) << row.label;
        EXPECT_NEAR(size[1], 20.0, 1e-6) << row.label;
        const auto centreAfter = centroid(mesh);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(centreAfter[k], centreBefore[k], 1e-9) << row.label;
        EXPECT_NEAR(signedVolume(mesh, 0, 1, 6, 36), volumeBefore, 1e-6 * std::abs(volumeBefore)) << row.label;
        // The normals turn with the surface: the long axis is now z.
        EXPECT_NEAR(std::abs(mesh->GetPointData()->GetNormals()->GetTuple3(5)[2]), 1.0, 1e-9) << row.label;
    }
}

TEST(PrincipalAxesAlignment, AlignedScanStaysAsItIsEvenUpsideDown)
{
    // The largest half-extent is already on z, the middle one on x and the smallest on y, so no
    // turn is due.
    auto upright = box(20.0, 10.0, 50.0);
    auto halfTurn = vtkSmartPointer<vtkTransform>::New();
    halfTurn->RotateX(180.0);
    auto upsideDown = box(20.0, 10.0, 50.0, halfTurn);
    for (vtkPolyData* mesh : {upright.Get(), upsideDown.Get()}) {
        auto before = copyOf(mesh);
        alignToPrincipalAxes({}, mesh);
        // A box looks the same after a half turn, so its bounds would not reveal one. The
        // comparison by index does, since corner 0 would land on the opposite side.
        expectSamePoints(mesh, before, 1e-9);
    }
}

TEST(PrincipalAxesAlignment, WiderEndUpTurnsOnlyAClearlyWiderBottom)
{
    struct Row {
        const char* label;
        vtkSmartPointer<vtkPolyData> mesh;
        bool turned;
    };
    // The first two cones have the same radii and differ in point count, 960 against 99: the small
    // sample is not judged at all. A base of 15.3 against 15.0 is too close to count as wider.
    const std::vector<Row> rows{
        {"wide base, 960 points", cone(40, 24, 45.0, 15.0), true},
        {"wide base, 99 points", cone(9, 11, 45.0, 15.0), false},
        {"base 2 % wider", cone(40, 24, 15.3, 15.0), false},
        {"wide end already up", cone(40, 24, 15.0, 45.0), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isBottomEndWider(row.mesh), row.turned) << row.label;
        const auto centreBefore = centroid(row.mesh);
        // The modulo keeps the fourth index in range: it stays 200 for 960 points and becomes 2
        // for 99.
        const double volumeBefore = signedVolume(row.mesh, 0, 3, 30, 200 % row.mesh->GetNumberOfPoints());
        const double bottomBefore = row.mesh->GetPoint(0)[2];
        alignToPrincipalAxes({.widerEndUp = true}, row.mesh);
        const double bottomAfter = row.mesh->GetPoint(0)[2];
        // Point 0 lies on the bottom ring, so its z goes from -100 to 100 when the cone is turned
        // and stays at -100 otherwise.
        EXPECT_NEAR(bottomAfter, row.turned ? -bottomBefore : bottomBefore, 1e-6) << row.label;
        const auto centreAfter = centroid(row.mesh);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(centreAfter[k], centreBefore[k], 1e-9) << row.label;
        // Negating z alone would pass the height check above, but it flips the sign of this
        // volume; a half turn keeps it.
        EXPECT_NEAR(signedVolume(row.mesh, 0, 3, 30, 200 % row.mesh->GetNumberOfPoints()), volumeBefore,
                    1e-6 * std::abs(volumeBefore))
            << row.label;
    }

    // A tilted limb scan with its wide end down: upright either way, turned
    // end over end only when asked.
    auto plain = frustum(0.1, 0, -1);
    alignToPrincipalAxes({}, plain);
    EXPECT_FALSE(testsupport::wideEndUp(plain));
    EXPECT_GT(extents(plain)[2], 199.0);
    auto flipped = frustum(0.1, 0, -1);
    alignToPrincipalAxes({.widerEndUp = true}, flipped);
    EXPECT_TRUE(testsupport::wideEndUp(flipped));
    // A missing mesh has no wider end, so the answer is false rather than a failure.
    EXPECT_FALSE(isBottomEndWider(nullptr));
}

TEST(ImportAlignmentStrategy, ChosenByWorkspaceNameIgnoringCaseOnly)
{
    struct Row {
        std::string name;
        const char* strategy;
        bool principalAxes;
        bool widerEndUp;
    };
    // Matching ignores case but not spacing: a trailing or doubled space turns "Lower Extremity"
    // into an unknown name, which gets plain PCA without the wide-end rule.
    const std::vector<Row> table{
        {"Head Socket Analyses", "PreserveOrientation", false, false},
        {"HEAD SOCKET DESIGN", "PreserveOrientation", false, false},
        {"Lower Extremity", "PCA+WiderEndUp", true, true},
        {"lower extremity", "PCA+WiderEndUp", true, true},
        {"Lower Extremity ", "PCA", true, false},
        {"Lower  Extremity", "PCA", true, false},
        {"Upper Extremity", "PCA", true, false},
        {"AFO", "PCA", true, false},
        {"", "PCA", true, false},
    };
    for (const Row& row : table) {
        const auto strategy = createImportAlignmentStrategy(row.name);
        // A null strategy ends the test here, before the calls below dereference it.
        ASSERT_NE(strategy, nullptr);
        // The quotes in the message make a trailing space in the name visible.
        EXPECT_EQ(strategy->name(), row.strategy) << '"' << row.name << '"';
        EXPECT_EQ(strategy->appliesPrincipalAxes(), row.principalAxes) << row.name;
        EXPECT_EQ(strategy->widerEndUp(), row.widerEndUp) << row.name;
    }
}

TEST(AlignmentCommand, RecordsOnlyAfterExecuteAndRestoresExactPoints)
{
    AlignmentHandler handler;
    // The frustum lies in the xy plane, so aligning it has to change z values.
    auto mesh = frustum(1, 1, 0);
    const auto original = vtkSmartPointer<vtkPolyData>::New();
    original->DeepCopy(mesh);

    CommandFactory factory;
    // The factory returns null for id 1 and for a null mesh, so its result has to be tested before
    // use.
    EXPECT_EQ(factory.createCommand(1, mesh, &handler), nullptr);
    EXPECT_EQ(factory.createCommand(CommandFactory::Alignment, nullptr, &handler), nullptr);
    auto command = factory.createCommand(CommandFactory::Alignment, mesh, &handler);
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->recordsInHistory());
    EXPECT_EQ(command->typeId(), "ALIGNMENT");

    command->undo(); // before execute: nothing
    EXPECT_DOUBLE_EQ(mesh->GetPoint(7)[0], original->GetPoint(7)[0]);

    command->execute();
    EXPECT_TRUE(command->recordsInHistory());
    EXPECT_TRUE(handler.isActive()); // stays active; the caller deactivates it
    vtkSmartPointer<vtkPolyData> aligned = vtkSmartPointer<vtkPolyData>::New();
    // The mesh is about to be overwritten by undo, so the aligned state is kept in a copy for the
    // check after redo.
    aligned->DeepCopy(mesh);
    EXPECT_GT(std::abs(aligned->GetPoint(0)[2] - original->GetPoint(0)[2]), 1.0);

    command->undo();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(mesh->GetPoint(i)[k], original->GetPoint(i)[k]);
    }
    // Redo must reproduce the first result to the last bit, so the comparison again allows no
    // tolerance.
    command->redo();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(mesh->GetPoint(i)[k], aligned->GetPoint(i)[k]);
    }
}
