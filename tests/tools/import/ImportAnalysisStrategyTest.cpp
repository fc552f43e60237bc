/*
 * Checks how a workspace name selects an import analysis, and what the two analyses report and
 * repair. Small helpers shift and join factory meshes into scans with a known number of separate
 * pieces. The shell analysis is run on pieces placed outside, inside or beside a head, and its
 * repair is judged by the components that remain. The self-intersection analysis gets shells that
 * pierce each other and a plain head. Both repairs return null and write an error when there is no
 * mesh.
 */
#include "tools/import/ImportAnalysisStrategy.h"

#include "support/MeshFactory.h"
#include "tools/import/ImportMeshService.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <atomic>
#include <vector>

namespace {

using testsupport::MeshFactory;
using namespace import_analysis;

// Returns a copy shifted along x by dx; the input mesh keeps its points, so one mesh can serve
// both in place and shifted.
vtkSmartPointer<vtkPolyData> moved(vtkPolyData* mesh, double dx)
{
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(dx, 0.0, 0.0);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetTransform(shift);
    filter->SetInputData(mesh);
    filter->Update();
    // The smart pointer takes its own reference, which keeps the output alive once the filter is
    // gone.
    vtkSmartPointer<vtkPolyData> out = filter->GetOutput();
    return out;
}

// Appending joins the meshes without merging points, so parts that were separate stay separate
// components. The raw pointers need to live just for the call, which lets callers pass temporaries
// from moved().
vtkSmartPointer<vtkPolyData> combined(std::initializer_list<vtkPolyData*> parts)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (vtkPolyData* part : parts)
        append->AddInputData(part);
    append->Update();
    vtkSmartPointer<vtkPolyData> out = append->GetOutput();
    return out;
}

// Letter case is ignored but the whole name has to match: "SPLINT" selects SelfIntersection, while
// "Splint Design" and the empty name fall to Shell.
TEST(ImportAnalysisStrategyTest, SplintInAnyCaseChoosesTheSelfIntersectionCheck)
{
    struct Case {
        const char* workspace;
        const char* strategy;
        bool autoOpens;
    };
    const Case cases[] = {{"Splint", "SelfIntersection", false}, {"SPLINT", "SelfIntersection", false},
                          {"splint", "SelfIntersection", false}, {"Splint Design", "Shell", true},
                          {"", "Shell", true},                   {"AFO", "Shell", true}};
    for (const Case& c : cases) {
        auto strategy = createAnalysisStrategy(c.workspace);
        ASSERT_NE(strategy, nullptr);
        EXPECT_EQ(strategy->name(), c.strategy) << c.workspace;
        EXPECT_EQ(strategy->opensRepairDialogAutomatically(), c.autoOpens) << c.workspace;
    }
}

// The expected action is -1 for nothing to repair, 1 for an enclosed piece and 0 for a large piece
// beside the head. The same crumb is harmless 300 mm away yet needs repair inside the head, so
// position decides there, not size. The duplicate has about 8600 of 28600 triangles, which is the
// 30 % in its case name.
TEST(ImportAnalysisStrategyTest, ShellCheckOutcomes)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    auto crumb = MeshFactory::cube(6.0, 3); // 108 triangles, about 0.5 % of the scan
    auto duplicate = MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 60, .radiusZ = 45, .targetTriangles = 8600});
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        bool needsRepair;
        bool enclosed;
        int components;
        int action;
    };
    const Case cases[] = {
        {"one component", head, false, false, 1, -1},
        {"tiny piece outside", combined({head, moved(crumb, 300.0)}), false, false, 2, -1},
        {"tiny piece inside", combined({head, crumb}), true, true, 2, 1},
        {"30 % duplicate beside", combined({head, moved(duplicate, 400.0)}), true, false, 2, 0},
        {"no mesh", nullptr, false, false, 0, -1},
    };
    // One strategy object serves all cases, so a result must not depend on the mesh analysed
    // before it.
    ShellAnalysisStrategy strategy;
    for (const Case& c : cases) {
        int progressCalls = 0;
        const AnalysisResult r = strategy.analyze(c.mesh, [&](int) { ++progressCalls; });
        EXPECT_EQ(r.needsRepair, c.needsRepair) << c.name;
        EXPECT_EQ(r.enclosedFound, c.enclosed) << c.name;
        EXPECT_EQ(r.componentCount, c.components) << c.name;
        EXPECT_EQ(r.recommendedAction, c.action) << c.name;
        // The shell report is present even for a null mesh, where the component count is 0.
        EXPECT_TRUE(r.shellReport.has_value()) << c.name;
        EXPECT_FALSE(r.selfIntersectionReport.has_value()) << c.name;
        // The shell analysis is expected to finish without calling the progress callback.
        EXPECT_EQ(progressCalls, 0) << c.name;
    }
}

// The scan has three components. Action 1 drops the enclosed crumb and leaves two, the head and
// the piece beside it; 0 and the unlisted values -3 and 7 all leave one.
TEST(ImportAnalysisStrategyTest, ShellRepairDeletesEnclosedShellsOnlyForActionOne)
{
    // Outer head, an inner crumb and a large piece beside it.
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 8000});
    auto scan = combined({head, MeshFactory::cube(6.0, 3), moved(head, 400.0)});
    ShellAnalysisStrategy strategy;
    const ImportMeshService service;
    for (int action : {0, -3, 7, 1}) {
        // A marker text rather than an empty string, so that a successful repair that wrote or
        // cleared the error would be noticed.
        std::string error = "untouched";
        auto repaired = strategy.repair(scan, action, error);
        ASSERT_NE(repaired, nullptr) << action;
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(service.countComponents(repaired), action == 1 ? 2 : 1) << action;
    }
    std::string error;
    EXPECT_EQ(strategy.repair(nullptr, 0, error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(ImportAnalysisStrategyTest, SelfIntersectionCheckOutcomes)
{
    SelfIntersectionAnalysisStrategy strategy;
    // Atomic, so the callback may store from another thread. It starts at -1, which means the 100
    // checked below must come from a progress report.
    std::atomic<int> last{-1};
    const AnalysisResult crossing =
        strategy.analyze(MeshFactory::piercingShells(50.0, 60.0, 2000), [&](int p) { last = p; });
    EXPECT_TRUE(crossing.needsRepair);
    EXPECT_EQ(crossing.recommendedAction, -2);
    EXPECT_EQ(crossing.componentCount, 1);
    EXPECT_FALSE(crossing.enclosedFound);
    ASSERT_TRUE(crossing.selfIntersectionReport.has_value());
    EXPECT_GT(crossing.selfIntersectionReport->intersectingPairs, 0);
    EXPECT_FALSE(crossing.shellReport.has_value());
    EXPECT_EQ(last.load(), 100);

    // An empty progress callback has to be accepted too.
    const AnalysisResult clean = strategy.analyze(MeshFactory::ellipsoidHead({.targetTriangles = 4000}), {});
    EXPECT_FALSE(clean.needsRepair);
    EXPECT_EQ(clean.recommendedAction, -1);
    EXPECT_EQ(clean.componentCount, 1);
}

// Action 1 means deleting enclosed shells to the shell strategy; here it still has to yield one
// connected surface.
TEST(ImportAnalysisStrategyTest, SelfIntersectionRepairIsTheVoxelRemeshForAnyAction)
{
    SelfIntersectionAnalysisStrategy strategy;
    auto scan = MeshFactory::piercingShells(50.0, 60.0, 2000);
    std::string error = "untouched";
    auto repaired = strategy.repair(scan, 1, error);
    ASSERT_NE(repaired, nullptr);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(ImportMeshService{}.countComponents(repaired), 1);

    // The error still holds the marker from the successful repair, so a change proves that the
    // failing call wrote it.
    EXPECT_EQ(strategy.repair(nullptr, -3, error), nullptr);
    EXPECT_NE(error, "untouched");
}

} // namespace
