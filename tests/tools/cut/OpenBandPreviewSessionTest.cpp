/*
 * Builds a preview band around an open line on a flat sheet and then asks the same session for
 * other widths. A build stores what the later width requests draw on, so the order of calls
 * matters: each refusal below depends on what the session was last asked to build. Bands are
 * compared through their cells' point ids.
 */
#include "tools/cut/OpenBandPreviewSession.h"
#include "support/MeshFactory.h"
#include "tools/cut/CutTestShapes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <set>
#include <vector>
#include <limits>

namespace {

using testsupport::MeshFactory;

// Each cell becomes its list of point ids, in stored order. Two bands can be compared this way
// only because both index the same mesh points; a triangle listed from another corner would count
// as different.
std::set<std::vector<vtkIdType>> cellsOf(vtkPolyData* band)
{
    std::set<std::vector<vtkIdType>> cells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < band->GetNumberOfCells(); ++c) {
        band->GetCellPoints(c, ids);
        cells.insert(std::vector<vtkIdType>(ids->begin(), ids->end()));
    }
    return cells;
}

TEST(OpenBandPreviewSessionTest, WiderPreviewReusesTheBand)
{
    auto sheet = MeshFactory::flatGrid(60, 60, 1.0);
    OpenBandPreviewSession session;
    const auto narrow = session.build(sheet, cuttest::straightCurve({15, 30.2, 0}, {45, 30.2, 0}, 31), 4.0);
    ASSERT_TRUE(narrow.valid);
    EXPECT_DOUBLE_EQ(narrow.halfWidth, 2.0);
    EXPECT_EQ(narrow.polyData->GetPoints(), sheet->GetPoints()); // shares the mesh's points
    vtkDataArray* kerf = narrow.polyData->GetPointData()->GetArray("kerf");
    ASSERT_NE(kerf, nullptr);
    EXPECT_EQ(kerf->GetNumberOfTuples(), sheet->GetNumberOfPoints());
    // The distances travel as a named array and must not become the active scalars.
    EXPECT_NE(narrow.polyData->GetPointData()->GetScalars(), kerf);

    const auto wide = session.previewAtWidth(6.0);
    ASSERT_TRUE(wide.valid);
    // The half width is half the requested width: 6.0 gives 3.0.
    EXPECT_DOUBLE_EQ(wide.halfWidth, 3.0);
    const auto narrowCells = cellsOf(narrow.polyData), wideCells = cellsOf(wide.polyData);
    EXPECT_GT(wideCells.size(), narrowCells.size());
    for (const auto& cell : narrowCells)
        EXPECT_EQ(wideCells.count(cell), 1u);
    EXPECT_FALSE(session.previewAtWidth(0.0).valid);
}

TEST(OpenBandPreviewSessionTest, RebuildIsNeededOrImpossible)
{
    auto sheet = MeshFactory::flatGrid(60, 60, 1.0);
    OpenBandPreviewSession session;
    // A line from border to border: its ends were pushed past the border.
    ASSERT_TRUE(session.build(sheet, cuttest::straightCurve({0.3, 30.2, 0}, {59.7, 30.2, 0}, 40), 4.0).valid);
    // Even the width just built is refused, so the extended ends decide here, not the size of the
    // change.
    EXPECT_FALSE(session.previewAtWidth(4.0).valid);
    EXPECT_FALSE(session.previewAtWidth(8.0).valid);

    // A width that is not a number neither builds nor resizes a band.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(session.build(sheet, cuttest::straightCurve({15, 30.2, 0}, {45, 30.2, 0}, 31), 4.0).valid);
    EXPECT_FALSE(session.previewAtWidth(nan).valid);
    EXPECT_FALSE(session.previewAtWidth(std::numeric_limits<double>::infinity()).valid);
    EXPECT_FALSE(session.build(sheet, cuttest::straightCurve({15, 30.2, 0}, {45, 30.2, 0}, 31), nan).valid);

    // Width 0, two points, a closed loop: invalid, and nothing stored to resize.
    EXPECT_FALSE(session.build(sheet, cuttest::straightCurve({15, 30.2, 0}, {45, 30.2, 0}, 31), 0.0).valid);
    // Width 4.0 was built successfully earlier in this session, so a failed build must also drop
    // the older band.
    EXPECT_FALSE(session.previewAtWidth(4.0).valid);
    EXPECT_FALSE(session.build(sheet, cuttest::curveThrough({{15, 30, 0}, {45, 30, 0}}), 4.0).valid);
    const auto closed = session.build(sheet, cuttest::circleCurve(30, 30, 0, 10, 60, true), 4.0);
    EXPECT_FALSE(closed.valid);
    EXPECT_FALSE(closed.polyData);
    EXPECT_EQ(closed.halfWidth, 0.0);
}

} // namespace
