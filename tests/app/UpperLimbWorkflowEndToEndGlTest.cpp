// The upper-extremity and socket-selection workspaces end to end, in the
// program started as main() starts it and worked only through its own
// widgets. Upper Extremity: a synthetic forearm with a flat hand (known
// radii) is opened from the import page and aligned; the perimeter card
// measures the forearm against the closed form; the pages of the remaining
// steps are shown; the volume step thickens the arm into a shell and the
// export page writes it, read back as a closed, manifold surface with the wall
// the volume page set. Socket selection: a residual limb is opened, the region
// page shown and the limb exported as VTP, read back as the surface it was.
//
// Screenshots of every step land beside the test binary ("limb-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/LimbFlowSteps.h"
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"

#include "ui/components/tools/AlignExportTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>

#include <cmath>

using testsupport::MeshFactory;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;

TEST(LimbWorkflowEndToEndUpperExtremity, ForearmThroughAlignmentMeasureVolumeAndExport)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("limb-e2e-screens"));
    MeshFactory::ForearmParams arm;
    const double measureHeight = 251.0; // between two rings of the forearm, above the wrist

    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Upper Extremity"),
        MeshFactory::forearmWithHand(arm), QStringLiteral("limb-e2e-forearm.ply")))
        << "the workspace or the forearm did not come up";
    EXPECT_NEAR(testsupport::zExtent(flow.mesh()), arm.lengthMm, 1e-3) << "the import tilted the arm";

    flow.step("align");
    ASSERT_TRUE(testsupport::alignRimUpFromPage(program, flow)) << "the alignment page did not work";
    EXPECT_NEAR(testsupport::zExtent(flow.mesh()), arm.lengthMm, 1e-3) << "the alignment tilted the arm";
    EXPECT_GT(testsupport::rimHeight(flow.mesh()), 0.99) << "the hand does not hang down";

    flow.step("measure");
    testsupport::PerimeterReader perimeter(program, flow);
    const double forearm
        = MeshFactory::polygonPerimeterMm(MeshFactory::forearmRadiusAt(arm, measureHeight), arm.segments);
    EXPECT_NEAR(perimeter.measure(measureHeight), forearm, 0.1) << "the card's circumference of the forearm";

    for (const char* key : {"crop", "flange", "ring", "sculpt"}) {
        flow.step(key);
        EXPECT_TRUE(flow.goToStep(QString::fromLatin1(key))) << key;
        flow.screenshot();
    }

    testsupport::checkVolumeAndExport(
        program, flow, flow.mesh()->GetBounds()[4] + measureHeight, QStringLiteral("limb-e2e-forearm.stl"));

    flow.reportStalls();
}

TEST(LimbWorkflowEndToEndSocketSelection, ResidualLimbThroughRegionPageAndVtpExport)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("limb-e2e-screens"));

    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Selection"),
        MeshFactory::residualLimb(), QStringLiteral("limb-e2e-residual.ply")))
        << "the workspace or the residual limb did not come up";
    const auto imported = testsupport::surfaceTopology(flow.mesh());

    flow.step("region_selection");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("region_selection")));
    flow.screenshot();

    flow.step("export_vtp");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("export_vtp")));
    auto* page = flow.findVisible<ExportVTPTool>();
    ASSERT_NE(page, nullptr);
    const QString path = QDir::temp().filePath(QStringLiteral("limb-e2e-residual.vtp"));
    QFile::remove(path);
    program.dialogs().fileAnswers.push_back(path);
    ASSERT_TRUE(flow.click(page->exportButton));
    ASSERT_TRUE(program.waitUntil([&] { return QFile::exists(path); }, 30000)) << "the export wrote no file";
    program.settle(500);
    flow.screenshot();
    vtkNew<vtkXMLPolyDataReader> reader;
    reader->SetFileName(path.toUtf8().constData());
    reader->Update();
    const auto exported = testsupport::surfaceTopology(reader->GetOutput());
    EXPECT_EQ(exported.triangles, imported.triangles) << "the VTP does not hold the limb's surface";
    EXPECT_EQ(exported.openEdges, imported.openEdges);
    EXPECT_EQ(exported.nonManifoldEdges, 0);
    double a[6], b[6];
    flow.mesh()->GetBounds(a);
    reader->GetOutput()->GetBounds(b);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(b[k], a[k], 1e-4) << "bound " << k << ": the VTP is not where the scan is";

    flow.reportStalls();
}
