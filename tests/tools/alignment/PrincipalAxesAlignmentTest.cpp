/*
 * Builds small meshes in memory and checks that alignment turns the direction of largest spread
 * onto z, with the wider end up when asked, and that its bool result reports a refusal. An
 * alignment rewrites the mesh it is given, so sizes and copies are taken beforehand and every case
 * starts from its own mesh. The later tests cover the strategy picked from a workspace name and
 * the command that wraps an alignment for undo and redo.
 */
#include "tools/alignment/PrincipalAxesAlignment.h"

#include "app/CommandFactory.h"
#include "support/FrustumMesh.h"
#include "support/MeshFactory.h"
#include "tools/alignment/AlignmentCommand.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/ImportAlignmentStrategy.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>

namespace {

// The body sits off the origin at (5, -3, 2), so no test passes merely because the mesh was
// centred. Callers pass vectors that need not have unit length, such as (0.1, 0, -1), and the
// vector points towards the wide end.
vtkSmartPointer<vtkPolyData> frustum(double dx, double dy, double dz)
{
    const double direction[3] = {dx, dy, dz};
    const double centre[3] = {5.0, -3.0, 2.0};
    return testsupport::frustum(direction, centre);
}

// GetBounds fills minimum and maximum in pairs, x then y then z, so the result is the box size per
// axis wherever the mesh lies.
std::array<double, 3> extents(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
}

} // namespace

TEST(PrincipalAxesAlignment, LongestSpreadGoesToZ)
{
    auto mesh = testsupport::MeshFactory::ellipsoidHead({});
    // Stretch the head into a limb-like body along x.
    auto stretch = vtkSmartPointer<vtkTransform>::New();
    stretch->Scale(4.0, 1.0, 0.6);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(stretch);
    filter->Update();
    // The deep copy detaches the body from the filter, whose output is rewritten whenever the
    // pipeline runs again.
    auto body = vtkSmartPointer<vtkPolyData>::New();
    body->DeepCopy(filter->GetOutput());
    const auto before = extents(body);

    ASSERT_TRUE(alignToPrincipalAxes({}, body));
    // Largest goes to z, middle to x and smallest to y, so the sizes once along x, y and z must
    // reappear along z, x and y.
    const auto after = extents(body);
    // Tolerance: the seeded noise of the factory mesh tilts the axes slightly.
    EXPECT_NEAR(after[2], before[0], 0.02 * before[0]);
    // The short sides get 5 % instead of 2 % because a slight tilt adds a share of the long side
    // to them.
    EXPECT_NEAR(after[0], before[1], 0.05 * before[1]);
    EXPECT_NEAR(after[1], before[2], 0.05 * before[2]);
}

TEST(PrincipalAxesAlignment, WiderEndUpTurnsAWideBottomUp)
{
    // Wide end down and slightly tilted.
    auto plain = frustum(0.1, 0, -1);
    ASSERT_TRUE(alignToPrincipalAxes({}, plain));
    EXPECT_FALSE(testsupport::wideEndUp(plain)); // the axis keeps its side
    EXPECT_GT(extents(plain)[2], 199.0);

    auto flipped = frustum(0.1, 0, -1);
    ASSERT_TRUE(alignToPrincipalAxes({.widerEndUp = true}, flipped));
    EXPECT_TRUE(testsupport::wideEndUp(flipped));

    // A body that already stands wide end up catches a flip made regardless of shape.
    auto alreadyUp = frustum(0, 0.1, 1);
    ASSERT_TRUE(alignToPrincipalAxes({.widerEndUp = true}, alreadyUp));
    EXPECT_TRUE(testsupport::wideEndUp(alreadyUp));
}

TEST(PrincipalAxesAlignment, RefusesTooFewOrDegeneratePoints)
{
    EXPECT_FALSE(alignToPrincipalAxes({}, nullptr));
    auto three = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // These three points are not on one line, so this is a different case from the collinear one
    // below.
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 2, 3);
    points->InsertNextPoint(5, 1, 0);
    three->SetPoints(points);
    EXPECT_FALSE(alignToPrincipalAxes({}, three));

    auto line = vtkSmartPointer<vtkPolyData>::New();
    auto linePoints = vtkSmartPointer<vtkPoints>::New();
    // Points (i, 2i, 0) spread in one direction only, which leaves the two axes across the line
    // arbitrary. The last point is (5, 10, 0), the y value read back after the refusal.
    for (int i = 0; i < 6; ++i)
        linePoints->InsertNextPoint(i, 2.0 * i, 0.0);
    line->SetPoints(linePoints);
    EXPECT_FALSE(alignToPrincipalAxes({}, line));
    EXPECT_DOUBLE_EQ(line->GetPoint(5)[1], 10.0); // untouched
}

TEST(ImportAlignmentStrategy, ChosenByWorkspaceNameInLowerCase)
{
    struct Row {
        QString name;
        const char* strategy;
        bool principalAxes;
        bool widerEndUp;
    };
    // Both spellings of a known name must select the same strategy, and a name that matches
    // neither known workspace falls back to plain PCA.
    const std::vector<Row> table{
        {"Head Socket Analyses", "PreserveOrientation", false, false},
        {"head socket design", "PreserveOrientation", false, false},
        {"Lower Extremity", "PCA+WiderEndUp", true, true},
        {"LOWER EXTREMITY", "PCA+WiderEndUp", true, true},
        {"AFO", "PCA", true, false},
        {"", "PCA", true, false},
    };
    for (const Row& row : table) {
        const auto strategy = createImportAlignmentStrategy(row.name);
        EXPECT_EQ(strategy->name(), row.strategy) << row.name.toStdString();
        EXPECT_EQ(strategy->usesPrincipalAxes(), row.principalAxes);
        EXPECT_EQ(strategy->widerEndUp(), row.widerEndUp);
    }
}

TEST(AlignmentCommand, RecordsOnlyAfterExecuteAndRestoresExactPoints)
{
    AlignmentHandler handler;
    auto mesh = frustum(1, 1, 0);
    const auto original = vtkSmartPointer<vtkPolyData>::New();
    original->DeepCopy(mesh);

    CommandFactory factory;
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
    aligned->DeepCopy(mesh);
    // Without a visible change here the undo and redo comparisons below would hold even if execute
    // did nothing.
    EXPECT_GT(std::abs(aligned->GetPoint(0)[2] - original->GetPoint(0)[2]), 1.0);

    command->undo();
    // Equality is exact on purpose: turning back with an inverse matrix would leave rounding
    // errors, so undo has to bring back stored points.
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(mesh->GetPoint(i)[k], original->GetPoint(i)[k]);
    }
    command->redo();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(mesh->GetPoint(i)[k], aligned->GetPoint(i)[k]);
    }
}
