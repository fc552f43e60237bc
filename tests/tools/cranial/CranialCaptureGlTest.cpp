// Cranial pictures from a real viewport: the user's camera survives every
// capture, a retake shows the current view, slice pictures keep the head
// slicer's lines and other props come back as they were.

#include "tools/cranial/CranialCaptureHandler.h"

#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/HeadTubes.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/HeadSlicer.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QOpenGLContext>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

namespace {

using testsupport::EventRecorder;

int greenPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.green() > 200 && c.red() < 80 && c.blue() < 80;
        }
    return n;
}

class CranialCaptureGlTest : public testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(500, 400);
        widget.show();
        QCoreApplication::processEvents();
        if (!widget.context() || !widget.context()->isValid())
            GTEST_SKIP() << "no OpenGL context: the capture needs a framebuffer";
        handler.setHeadSlicerService(&service);
        handler.subscribeEvents();
        events.watch<CranialPhotoCapturedEvent>("captured").watch<CranialPhotosSyncEvent>("sync");
    }

    void show(vtkSmartPointer<vtkPolyData> polyData)
    {
        module.getMeshHandler()->setMesh("default", Mesh(polyData));
        vtkActor* actor = module.getMeshHandler()->meshes.at("default")->actor;
        actor->GetProperty()->SetColor(0.5, 0.5, 0.5); // a face seen head-on must not render near-white
        renderer()->AddActor(actor);
    }
    vtkRenderer* renderer() { return widget.sceneLayer()->renderer(); }
    vtkCamera* camera() { return renderer()->GetActiveCamera(); }
    void lookFrom(double x, double y, double z, double upZ = 1.0)
    {
        camera()->ParallelProjectionOff();
        camera()->SetFocalPoint(0, 0, 0);
        camera()->SetPosition(x, y, z);
        camera()->SetViewUp(0, upZ > 0 ? 0 : 1, upZ > 0 ? 1 : 0);
        renderer()->ResetCameraClippingRange();
    }
    QImage captured(const char* view, bool current)
    {
        bus.publish(CranialPhotoCaptureRequestedEvent {view, current});
        return handler.capturedPhotos().value(view);
    }

    EventBus bus;
    VtkWidget widget {nullptr, &bus, false};
    MeshModule module;
    CranialCaptureContext context {&bus, &widget, &module};
    HeadSlicerService service;
    CranialCaptureHandler handler {&context};
    EventRecorder events {bus};
};

TEST_F(CranialCaptureGlTest, CapturesLeaveTheCameraAndRetakesShowTheCurrentView)
{
    // A bar 200 mm long along X: wide from the front and top, square end-on.
    show(testsupport::movedMesh(testsupport::MeshFactory::cube(40.0, 2), 0, 0, 0));
    vtkSmartPointer<vtkPolyData> bar = module.getMeshHandler()->meshes.at("default")->polyData;
    for (vtkIdType i = 0; i < bar->GetNumberOfPoints(); ++i) {
        double p[3];
        bar->GetPoint(i, p);
        bar->GetPoints()->SetPoint(i, p[0] * 5.0, p[1], p[2]);
    }
    bar->Modified();
    lookFrom(600.0, 0.0, 0.0); // end-on
    double before[3];
    camera()->GetPosition(before);

    const QImage top = captured("top", false);
    ASSERT_FALSE(top.isNull());
    double after[3];
    camera()->GetPosition(after);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(after[k], before[k]);
    EXPECT_GT(top.width(), 2 * top.height());

    const QImage retake = captured("front", true);
    ASSERT_FALSE(retake.isNull());
    EXPECT_LT(retake.width(), 1.5 * retake.height()); // the end-on view, not the front preset
    const QImage front = captured("front", false);
    EXPECT_GT(front.width(), 2 * front.height());
    // One entry per view key; every capture published its picture and the whole set.
    EXPECT_EQ(handler.capturedPhotos().keys(), (QStringList {"front", "top"}));
    EXPECT_EQ(events.count<CranialPhotoCapturedEvent>(), 3u);
    EXPECT_EQ(events.all<CranialPhotosSyncEvent>().back().photos.size(), 2);

    bus.publish(DefaultMeshLoadedEvent {});
    EXPECT_TRUE(handler.capturedPhotos().isEmpty());
}

TEST_F(CranialCaptureGlTest, SlicePicturesKeepTheSliceLinesAndOtherPropsComeBack)
{
    show(testsupport::ellipticTube(60.0, 75.0));
    HeadSlicer& slicer = *service.slicer();
    slicer.setMesh(module.getMeshHandler()->meshes.at("default")->polyData, false);
    const int id = slicer.addSlice(40.3);
    for (const auto& prop : handler.collectSliceActors())
        renderer()->AddViewProp(prop);
    ASSERT_FALSE(handler.collectSliceActors().empty());
    EXPECT_EQ(slicer.findSlice(id)->apLineActor->GetVisibility(), 1);

    // Two other props: a visible one and a hidden one.
    vtkNew<vtkSphereSource> sphere;
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(sphere->GetOutputPort());
    vtkNew<vtkActor> shown;
    shown->SetMapper(mapper);
    vtkNew<vtkActor> hidden;
    hidden->SetMapper(mapper);
    hidden->VisibilityOff();
    renderer()->AddActor(shown);
    renderer()->AddActor(hidden);

    lookFrom(0.0, 0.0, 600.0, 0.0); // looking down into the open tube
    const QImage slice = captured("slice40", false);
    ASSERT_FALSE(slice.isNull());
    EXPECT_GT(greenPixels(slice), 20); // the AP line
    EXPECT_TRUE(camera()->GetParallelProjection() == 0); // restored after the slice camera

    const QImage front = captured("front", false);
    EXPECT_EQ(greenPixels(front), 0);
    EXPECT_EQ(shown->GetVisibility(), 1);
    EXPECT_EQ(hidden->GetVisibility(), 0);
    EXPECT_EQ(slicer.findSlice(id)->apLineActor->GetVisibility(), 1);
}

TEST_F(CranialCaptureGlTest, EachViewIsRenderedOnceWithItsOwnCameraOnOpaqueWhite)
{
    // A box 200 x 120 x 40 mm: front, side and top see other outlines.
    show(testsupport::movedMesh(testsupport::MeshFactory::cube(40.0, 2), 0, 0, 0));
    vtkSmartPointer<vtkPolyData> box = module.getMeshHandler()->meshes.at("default")->polyData;
    for (vtkIdType i = 0; i < box->GetNumberOfPoints(); ++i) {
        double p[3];
        box->GetPoint(i, p);
        box->GetPoints()->SetPoint(i, p[0] * 5.0, p[1] * 3.0, p[2]);
    }
    box->Modified();
    renderer()->SetBackground(0.1, 0.1, 0.1); // the program's dark viewport, transparent to a grab
    renderer()->SetBackgroundAlpha(0.0);
    lookFrom(0.0, 600.0, 0.0);
    widget.renderWindow()->Render();
    QCoreApplication::processEvents();

    int renders = 0;
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    widget.renderWindow()->AddObserver(vtkCommand::EndEvent, counter);

    struct Expected {
        const char* view;
        double widthOverHeight; // of the box's outline seen from the view
    };
    const Expected views[]
        = {{"front", 5.0}, {"back", 5.0}, {"left", 3.0}, {"right", 3.0}, {"top", 200.0 / 120.0}};
    for (const Expected& expected : views) {
        SCOPED_TRACE(expected.view);
        renders = 0;
        const QImage picture = captured(expected.view, false);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(renders, 1); // the capture's own frame, nothing more before the next paint
        const QColor corner = picture.pixelColor(1, 1);
        EXPECT_EQ(corner, QColor(Qt::white)) << "the background is not opaque white";
        // Cropped to the outline: perspective and the 8-pixel margin keep it within 25 %.
        EXPECT_NEAR(double(picture.width()) / picture.height(), expected.widthOverHeight,
            0.25 * expected.widthOverHeight);
    }
    // The user's camera and background come back with the next paint.
    double position[3];
    camera()->GetPosition(position);
    EXPECT_DOUBLE_EQ(position[1], 600.0);
    EXPECT_DOUBLE_EQ(renderer()->GetBackgroundAlpha(), 0.0);
    widget.renderWindow()->RemoveObserver(counter);
}

} // namespace
