// The comparison step of the head analysis workspace takes the current scan
// file when the step is entered, with the real workspace and panel.

#include "infrastructure/connections/HeadCompareConnectionBinder.h"

#include "core/session/TrainingSession.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/RURWorkspace.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

namespace {

using core::session::TrainingSession;
using infrastructure::connections::HeadCompareConnectionBinder;

constexpr int kImportStep = 0;
constexpr int kCompareStep = 4;

struct CompareFixture {
    RURWorkspace workspace;
    MeshModule meshes;
    GlobalContext context;
    QString lastLoaded = QStringLiteral("/scans/head.ply");
    // The Toolbox builds no comparison panel yet: the workspace takes this one.
    HeadCompareStepTool page;
    HeadCompareStepTool* panel = &page;

    CompareFixture()
    {
        context.meshModule = &meshes;
        HeadCompareConnectionBinder::bind(
            panel, &workspace, &context, [this] { return lastLoaded; }, nullptr);
    }
    void loadHead(vtkSmartPointer<vtkPolyData> polyData)
    {
        meshes.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(polyData);
    }
};

TEST(HeadCompareConnectionBinder, EnteringTheComparisonStepTakesTheCurrentScanFile)
{
    struct Case {
        const char* name;
        bool head;
        QString path;
        int step;
        QString expected;
    };
    const QString path = QStringLiteral("/scans/head.ply");
    for (const Case& c : {Case {"current scan", true, path, kCompareStep, path},
             Case {"no scan in the scene", false, path, kCompareStep, QString()},
             Case {"no file known", true, QString(), kCompareStep, QString()},
             Case {"another step", true, path, kImportStep, QString()},
             Case {"step beyond the list", true, path, 9, QString()},
             Case {"negative step", true, path, -1, QString()}}) {
        CompareFixture f;
        if (c.head)
            f.loadHead(testsupport::MeshFactory::cube(100.0, 2));
        f.lastLoaded = c.path;
        emit f.workspace.stepChanged(c.step);
        EXPECT_EQ(f.panel->scanFile(0), c.expected) << c.name;
        EXPECT_TRUE(f.panel->scanFile(1).isEmpty()) << c.name;
    }
}

TEST(HeadCompareConnectionBinder, AnEmptySceneScanIsNoHead)
{
    CompareFixture f;
    f.loadHead(vtkSmartPointer<vtkPolyData>::New());
    emit f.workspace.stepChanged(kCompareStep);
    EXPECT_TRUE(f.panel->scanFile(0).isEmpty());
}

TEST(HeadCompareConnectionBinder, InATrainingCaseTheSampleFillsTheSecondSlotAfterTheCurrentScan)
{
    TrainingSession::setActive(true);
    TrainingSession::setCompareSample("/samples/previous.ply", "");
    {
        CompareFixture f;
        f.loadHead(testsupport::MeshFactory::cube(100.0, 2));
        emit f.workspace.stepChanged(kCompareStep);
        EXPECT_EQ(f.panel->scanFile(0), QStringLiteral("/scans/head.ply"));
        EXPECT_EQ(f.panel->scanFile(1), QStringLiteral("/samples/previous.ply"));

        // Entering again with the same scan leaves both slots as they are.
        f.panel->loadScanFile(1, QStringLiteral("/scans/other.ply"));
        emit f.workspace.stepChanged(kCompareStep);
        EXPECT_EQ(f.panel->scanFile(1), QStringLiteral("/scans/other.ply"));
    }
    TrainingSession::setCompareSample("", "");
    TrainingSession::setActive(false);
}

} // namespace
