#include "tools/export/ExportStrategy.h"

#include "scene/ProductMeshCheck.h"

#include "support/MeshFactory.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleFilling.h"

#include <gtest/gtest.h>

#include <QString>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <vector>

namespace {

using testsupport::MeshFactory;

std::vector<int> watertightProgress(vtkPolyData* mesh, vtkSmartPointer<vtkPolyData>* result = nullptr)
{
    std::vector<int> reports;
    auto out = CncWatertightExportStrategy{}.makeWatertight(mesh, [&](int p) { reports.push_back(p); });
    if (result != nullptr)
        *result = out;
    return reports;
}

void expectClosedAndClean(vtkPolyData* mesh)
{
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(geom::extractBoundaryEdges(mesh, false).empty());
    EXPECT_EQ(mesh->GetPointData()->GetArray(geom::kHoleFillInteriorArray), nullptr);
}

TEST(ExportStrategyTest, WatertightOnlyForTheCncVariantsOfLowerExtremityAndAfo)
{
    struct Case {
        const char* workspace;
        bool cnc;
        bool watertight;
    };
    const Case cases[] = {
        {"Lower Extremity", true, true}, {"AFO", true, true},          {"Lower Extremity", false, false},
        {"AFO", false, false},           {"lower extremity", true, false}, {"LE", true, false},
        {"Afo", true, false},            {"Splint", true, false},       {"", true, false},
    };
    for (const Case& c : cases) {
        auto strategy = createExportStrategy(QString::fromUtf8(c.workspace), c.cnc);
        ASSERT_NE(strategy, nullptr);
        EXPECT_EQ(strategy->requiresWatertight(), c.watertight) << c.workspace << " cnc=" << c.cnc;
        EXPECT_EQ(dynamic_cast<CncWatertightExportStrategy*>(strategy.get()) != nullptr, c.watertight);
    }
}

// The device exports judged as one closed part, and which of them refuse
// crossing faces: those whose default path builds a shell without any.
TEST(ExportStrategyTest, DeviceExportsRefuseCrossingFacesWhereTheirShellsHaveNone)
{
    struct Case {
        const char* workspace;
        bool checked;
        bool refusesCrossings;
    };
    const Case cases[] = {{"Lower Extremity", true, true}, {"Upper Extremity", true, true}, {"Splint", true, true},
        {"AFO", true, true}, {"Insoles", false, false}, {"Head Socket Design", false, false}, {"", false, false}};
    for (const Case& c : cases) {
        const auto check = deviceExportCheck(QString::fromUtf8(c.workspace));
        ASSERT_EQ(check.has_value(), c.checked) << c.workspace;
        if (!check)
            continue;
        EXPECT_EQ(check->expectedParts, 1) << c.workspace;
        EXPECT_EQ(check->refuseCrossingFaces, c.refusesCrossings) << c.workspace;
    }
}

// A device's wall is held to the minimum its model states (the Volume
// step's wall less its allowance); a model that states none is not
// measured.
TEST(ExportStrategyTest, ADeviceExportHoldsTheWallToTheMinimumItsModelStates)
{
    auto walled = MeshFactory::cube(20.0);
    mesh::stateMinimumWall(walled, 2.9);
    const auto plain = MeshFactory::cube(20.0);
    const struct {
        const char* device;
        double held;
    } cases[] = {{"Lower Extremity", 2.9}, {"Upper Extremity", 2.9}, {"AFO", 2.9}, {"Splint", 2.9}};
    for (const auto& c : cases) {
        const QString device = QString::fromUtf8(c.device);
        EXPECT_DOUBLE_EQ(deviceExportCheck(device, walled)->minThicknessMm, c.held) << c.device;
        EXPECT_EQ(deviceExportCheck(device, plain)->minThicknessMm, 0.0) << c.device;
        EXPECT_EQ(deviceExportCheck(device)->minThicknessMm, 0.0) << c.device;
    }
    mesh::stateMinimumWall(walled, 0.0);
    EXPECT_EQ(mesh::statedMinimumWall(walled), 0.0) << "a minimum of 0 is no record";
}

TEST(ExportStrategyTest, StandardStrategyHandsBackTheSameMesh)
{
    auto mesh = MeshFactory::openCylinder();
    int reports = 0;
    auto result = StandardExportStrategy{}.makeWatertight(mesh, [&](int) { ++reports; });
    EXPECT_EQ(result.Get(), mesh.Get());
    EXPECT_EQ(reports, 0);
}

TEST(ExportStrategyTest, ClosedMeshSkipsThePatchSteps)
{
    vtkSmartPointer<vtkPolyData> result;
    auto cube = MeshFactory::cube(50.0, 3);
    EXPECT_EQ(watertightProgress(cube, &result), (std::vector<int>{1, 8, 92, 100}));
    expectClosedAndClean(result);
    EXPECT_EQ(result->GetNumberOfPolys(), cube->GetNumberOfPolys());
}

TEST(ExportStrategyTest, TwoPatchedHolesReportEveryStage)
{
    vtkSmartPointer<vtkPolyData> result;
    auto tube = MeshFactory::openCylinder(30.0, 80.0, 32, 10);
    std::vector<int> expected{1, 8, 28, 48, 50};
    for (int i = 1; i <= 24; ++i)
        expected.push_back(50 + (38 * i) / 24);
    expected.insert(expected.end(), {92, 100});
    EXPECT_EQ(watertightProgress(tube, &result), expected);
    expectClosedAndClean(result);
    // The caps stay near the rim planes: relaxation bends them, it does not blow them up.
    double bounds[6];
    result->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], 0.0, 5.0);
    EXPECT_NEAR(bounds[5], 80.0, 5.0);
    EXPECT_EQ(tube->GetNumberOfPolys(), 2 * 32 * 10); // input untouched
}

TEST(ExportStrategyTest, OnlyTheLargestPieceIsKept)
{
    auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(200.0, 0.0, 0.0);
    moved->SetTransform(shift);
    moved->SetInputData(MeshFactory::cube(10.0, 1));
    auto both = vtkSmartPointer<vtkAppendPolyData>::New();
    both->AddInputData(MeshFactory::cube(50.0, 4));
    both->AddInputConnection(moved->GetOutputPort());
    both->Update();

    vtkSmartPointer<vtkPolyData> result;
    watertightProgress(both->GetOutput(), &result);
    expectClosedAndClean(result);
    EXPECT_EQ(result->GetNumberOfPolys(), 6 * 4 * 4 * 2);
    // No stray point of the dropped piece is left in the file to be written.
    EXPECT_EQ(result->GetNumberOfPoints(), 5 * 5 * 5 - 3 * 3 * 3);
    double bounds[6];
    result->GetBounds(bounds);
    EXPECT_LT(bounds[1], 100.0);
}

TEST(ExportStrategyTest, ARepairThatLeavesTheMeshOpenOrNonManifoldFailsAndSaysWhy)
{
    // A closed cube with a fin on one edge (that edge shared by three faces),
    // and one with a repeated face (its edges shared by three or four).
    vtkSmartPointer<vtkPolyData> fin = MeshFactory::cube();
    vtkSmartPointer<vtkPolyData> repeated = MeshFactory::cube();
    {
        const vtkIdType* ids = nullptr;
        vtkIdType n = 0;
        fin->GetPolys()->GetCellAtId(0, n, ids);
        const vtkIdType a = ids[0], b = ids[1];
        double pa[3], pb[3];
        fin->GetPoint(a, pa);
        fin->GetPoint(b, pb);
        const vtkIdType tip = fin->GetPoints()->InsertNextPoint(pa[0] + pb[0] + 300.0, pa[1] + pb[1] + 300.0, pa[2] + 300.0);
        const vtkIdType finIds[3] = {a, b, tip};
        fin->GetPolys()->InsertNextCell(3, finIds);
        repeated->GetPolys()->GetCellAtId(0, n, ids);
        const std::vector<vtkIdType> copy(ids, ids + n);
        repeated->GetPolys()->InsertNextCell(n, copy.data());
    }
    for (vtkPolyData* mesh : {fin.Get(), repeated.Get()}) {
        std::string failure;
        std::vector<int> reports;
        EXPECT_EQ(CncWatertightExportStrategy{}.makeWatertight(mesh, [&](int p) { reports.push_back(p); }, &failure),
                  nullptr);
        EXPECT_FALSE(failure.empty());
        EXPECT_TRUE(reports.empty() || reports.back() != 100);
    }
    // A closed cube passes the check and says nothing.
    std::string failure;
    EXPECT_NE(CncWatertightExportStrategy{}.makeWatertight(MeshFactory::cube(), {}, &failure), nullptr);
    EXPECT_TRUE(failure.empty());
}

TEST(ExportStrategyTest, UnusableMeshesGiveNoResult)
{
    EXPECT_TRUE(watertightProgress(nullptr).empty());
    EXPECT_EQ(CncWatertightExportStrategy{}.makeWatertight(nullptr, {}), nullptr);

    vtkSmartPointer<vtkPolyData> result = MeshFactory::cube();
    auto triangle = MeshFactory::flatGrid(1, 1);
    triangle->GetPolys()->Reset(); // four points, no cells: cleaning leaves nothing
    EXPECT_EQ(watertightProgress(triangle, &result), (std::vector<int>{1}));
    EXPECT_EQ(result, nullptr);
}

} // namespace

// A scan whose faces were turned inside (a cast of the limb read from the
// inside) came out closed and consistent, and inside out: a negative
// volume, which a milling program takes for a hollow.
TEST(ExportStrategyTest, TheWatertightMeshFacesOutwardWhicheverWayTheScanFaced)
{
    for (const bool inward : {false, true}) {
        SCOPED_TRACE(inward ? "faces turned inward" : "faces outward");
        vtkSmartPointer<vtkPolyData> tube = MeshFactory::openCylinder(30.0, 80.0, 32, 10);
        if (inward) {
            vtkNew<vtkReverseSense> turned;
            turned->SetInputData(tube);
            turned->ReverseCellsOn();
            turned->Update();
            tube = turned->GetOutput();
        }
        const CncWatertightExportStrategy strategy;
        const vtkSmartPointer<vtkPolyData> result = strategy.makeWatertight(tube, {});
        ASSERT_TRUE(result);
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(result, {.expectedParts = 1});
        EXPECT_TRUE(check.passed) << check.detail;
        // pi r^2 h of the tube, give or take the relaxed caps
        EXPECT_NEAR(check.volumeMm3, 3.14159265 * 30.0 * 30.0 * 80.0, 0.1 * 3.14159265 * 30.0 * 30.0 * 80.0);
    }
}
