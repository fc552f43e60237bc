/*
 * Builds highlight actors from a mesh and its shell analysis, and checks that each shell with
 * cells gets one translucent actor, in the order of the report.
 */
#include "ui/components/ShellHighlightActors.h"

#include "scene/MeshLoadService.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

namespace {

TEST(ShellHighlightActorsTest, OneTranslucentActorPerShellLargestFirst)
{
    auto scan = testsupport::MeshFactory::nestedShells(80.0, 2.0, 2000);
    const mesh::ShellAnalysis report = mesh::MeshLoadService{}.analyzeShells(scan);
    ASSERT_EQ(report.shells.size(), 2u);

    const auto actors = buildShellHighlightActors(scan, report);
    ASSERT_EQ(actors.size(), 2u);
    // Actor i must belong to shell i, so the cell counts are compared pairwise.
    for (std::size_t i = 0; i < actors.size(); ++i) {
        auto* shell = vtkPolyData::SafeDownCast(actors[i]->GetMapper()->GetInput());
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->GetNumberOfCells(), report.shells[i].cellCount);
        EXPECT_LT(actors[i]->GetProperty()->GetOpacity(), 1.0);
    }
    // The outer shell is the most transparent so the inner one shows through,
    // and the two are told apart by colour.
    EXPECT_LT(actors[0]->GetProperty()->GetOpacity(), actors[1]->GetProperty()->GetOpacity());
    // Only the red components are compared, so two colours that differ just in green or blue would
    // fail here.
    EXPECT_NE(actors[0]->GetProperty()->GetColor()[0], actors[1]->GetProperty()->GetColor()[0]);
}

TEST(ShellHighlightActorsTest, ShellsWithoutCellsAndMissingMeshesGiveNoActor)
{
    auto scan = testsupport::MeshFactory::cube();
    mesh::ShellAnalysis report = mesh::MeshLoadService{}.analyzeShells(scan);
    report.shells.push_back(report.shells.front());
    // The copied entry keeps its cell count, so only the region lookup can reveal that it has no
    // cells; one actor remains for two entries.
    report.shells.back().regionId = 42; // no such region
    EXPECT_EQ(buildShellHighlightActors(scan, report).size(), 1u);
    EXPECT_TRUE(buildShellHighlightActors(nullptr, report).empty());
    EXPECT_TRUE(buildShellHighlightActors(scan, mesh::ShellAnalysis{}).empty());
}

} // namespace
