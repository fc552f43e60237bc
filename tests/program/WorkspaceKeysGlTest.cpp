// Keys in the program started as main() starts it: the viewport answers only
// the program's keys, and undo and redo work from anywhere in the workspace
// window.
#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "shell/AppShellWindow.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace {

class WorkspaceKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.started());
        ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
        ASSERT_TRUE(program.openScanFromImportPage(testsupport::ProgramHarness::writeHeadScan()));
    }

    Mesh* scan() const { return scene::defaultMesh(program.runtime().meshModule); }
    std::size_t markers() const
    {
        return program.runtime().meshModule->getHeadMarkerHandler()->markers.size();
    }
    QWindow* window() const { return program.shell()->windowHandle(); }

    /// Head alignment: ticks the left ear and clicks the head (one marker).
    void placeLeftEar()
    {
        program.nextStep();
        auto* leftEar
            = program.find<QAbstractButton>(QStringLiteral("tutorial.headAlign.markerRadio.LeftEar"));
        ASSERT_NE(leftEar, nullptr);
        ASSERT_TRUE(program.waitUntil([&] { return leftEar->isVisible(); }));
        leftEar->click();
        ASSERT_TRUE(program.clickOn(program.viewport(), program.defaultMeshOnScreen()));
        ASSERT_TRUE(program.waitUntil([&] { return markers() == 1; }, 3000));
    }

    testsupport::ProgramHarness program;
};

} // namespace

// VTK's own character keys (stereo, wireframe, surface, exit, fly-to, pick,
// reset, user callback, joystick/trackball, widget toggling) do nothing.
TEST_F(WorkspaceKeys, ViewportIgnoresVtkDefaultKeys)
{
    VtkWidget* view = program.viewport();
    vtkCamera* camera = view->camera();
    view->setFocus();
    ASSERT_TRUE(program.waitUntil([&] { return view->hasFocus(); }));
    double position[3];
    camera->GetPosition(position);
    const int axesEnabled = view->cornerAxes()->GetEnabled();
    const int props = view->sceneLayer()->renderer()->GetViewProps()->GetNumberOfItems();

    for (char key : {'3', 'w', 's', 'f', 'p', 'r', 'j', 't', 'u', 'i', 'e', 'q'}) {
        SCOPED_TRACE(std::string(1, key));
        QTest::keyClick(view, key);
        program.settle(30);
        EXPECT_FALSE(view->renderWindow()->GetStereoRender());
        EXPECT_EQ(scan()->actor->GetProperty()->GetRepresentation(), VTK_SURFACE);
        double now[3];
        camera->GetPosition(now);
        EXPECT_DOUBLE_EQ(now[0], position[0]);
        EXPECT_DOUBLE_EQ(now[1], position[1]);
        EXPECT_DOUBLE_EQ(now[2], position[2]);
        EXPECT_EQ(view->cornerAxes()->GetEnabled(), axesEnabled);
        EXPECT_EQ(view->sceneLayer()->renderer()->GetViewProps()->GetNumberOfItems(), props);
        EXPECT_TRUE(program.shell()->isVisible());
    }
}

// Undo and redo from the viewport and from a text field that is not being
// edited; Ctrl+Y and Ctrl+Shift+Z both redo. A field being typed in keeps
// Ctrl+Z for its own text.
TEST_F(WorkspaceKeys, UndoAndRedoWorkFromAnywhereInTheWindow)
{
    placeLeftEar();
    program.viewport()->setFocus();
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(program.waitUntil([&] { return markers() == 0; }, 2000)) << "Ctrl+Z in the viewport";
    QTest::keyClick(window(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(program.waitUntil([&] { return markers() == 1; }, 2000)) << "Ctrl+Y in the viewport";
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(program.waitUntil([&] { return markers() == 0; }, 2000));
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(program.waitUntil([&] { return markers() == 1; }, 2000)) << "Ctrl+Shift+Z in the viewport";

    // A number field on the next page (the marker is settled when the
    // alignment page is left, so the keys are followed to the workspace's
    // history requests here).
    program.nextStep();
    auto* box = program.find<QAbstractSpinBox>(QStringLiteral("tutorial.headSlicer.zSpinBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return box->isVisible(); }));
    QLineEdit* field = box->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    box->setFocus();
    ASSERT_TRUE(program.waitUntil([&] { return box->hasFocus(); }));
    WorkspaceModel* model = program.workspace()->workspaceModel();
    QSignalSpy undos(model, &WorkspaceModel::undoRequested);
    QSignalSpy redos(model, &WorkspaceModel::redoRequested);
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(undos.count(), 1) << "Ctrl+Z in a number field";
    EXPECT_EQ(redos.count(), 2) << "Ctrl+Y and Ctrl+Shift+Z in a number field";

    // Typing in it: Ctrl+Z takes back the typing; once the value is applied
    // with Return, Ctrl+Z is the workspace's again.
    const QString before = field->text();
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_1);
    ASSERT_NE(field->text(), before);
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), before);
    EXPECT_EQ(undos.count(), 1);
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_1);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos.count(), 2) << "Ctrl+Z after Return in a number field";
}
