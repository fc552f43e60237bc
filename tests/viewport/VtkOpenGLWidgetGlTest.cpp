#include "viewport/VtkOpenGLWidget.h"

#include "support/MeshFactory.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <functional>
#include <string>
#include <vector>

namespace {

bool sameColour(QRgb a, QRgb b, int tolerance = 8)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

/// Counts the finished renders of the widget's window in `renders`.
void countRenders(VtkOpenGLWidget& widget, int& renders)
{
    auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject*, unsigned long, void* n, void*) { ++*static_cast<int*>(n); });
    widget.renderWindow()->AddObserver(vtkCommand::EndEvent, counter);
}

/// A red sphere of radius 50 mm, lit so that it shows in plain red.
vtkSmartPointer<vtkActor> redSphere()
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    testsupport::MeshFactory::EllipsoidParams p;
    p.radiusX = p.radiusY = p.radiusZ = 50.0;
    p.targetTriangles = 4000;
    mapper->SetInputData(testsupport::MeshFactory::ellipsoidHead(p));
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 0.0, 0.0);
    actor->GetProperty()->SetAmbient(1.0);
    actor->GetProperty()->SetDiffuse(0.0);
    actor->GetProperty()->SetSpecular(0.0);
    return actor;
}

/// Reads the centre pixel of its own framebuffer after every paint: what the
/// screen gets, whether the paint rendered or showed the last frame again.
class PaintProbeWidget : public VtkOpenGLWidget {
public:
    QRgb centre = 0;
    int paints = 0;

protected:
    void paintGL() override
    {
        VtkOpenGLWidget::paintGL();
        QOpenGLFunctions* gl = context()->functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        unsigned char rgba[4] = {0, 0, 0, 0};
        const double dpr = devicePixelRatioF();
        gl->glReadPixels(static_cast<int>(width() * dpr / 2), static_cast<int>(height() * dpr / 2), 1, 1,
            GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        centre = qRgb(rgba[0], rgba[1], rgba[2]);
        ++paints;
    }
};

} // namespace

// A red sphere in front of a blue background: the grabbed picture must show the
// sphere where it projects (the centre) and the background in the corners.
TEST(VtkOpenGLWidget, ShowsAMeshInTheGrabbedPicture)
{
    VtkOpenGLWidget widget;
    widget.resize(400, 300);

    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    renderer->SetBackground(0.0, 0.0, 1.0);
    renderer->AddActor(redSphere());
    widget.renderWindow()->AddRenderer(renderer);
    renderer->ResetCamera();

    widget.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget.isVisible() && widget.isValid(); }));
    widget.requestRender();
    testsupport::processEventsUntil([] { return false; }, 200);

    const QImage picture = widget.grabFramebuffer();
    ASSERT_FALSE(picture.isNull());
    const QRgb background = qRgb(0, 0, 255);
    const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_TRUE(sameColour(centre, qRgb(255, 0, 0))) << std::hex << centre;
    for (QPoint corner : {QPoint(2, 2), QPoint(picture.width() - 3, 2), QPoint(2, picture.height() - 3),
                          QPoint(picture.width() - 3, picture.height() - 3)}) {
        EXPECT_TRUE(sameColour(picture.pixel(corner), background)) << std::hex << picture.pixel(corner);
    }
}

// A widget being built and laid out renders nothing: direct renders before its
// first paint are skipped, the first paint renders, and direct renders count from then on.
TEST(VtkOpenGLWidget, RendersFromItsFirstPaintOn)
{
    VtkOpenGLWidget widget;
    widget.renderWindow()->AddRenderer(vtkSmartPointer<vtkRenderer>::New());
    int renders = 0;
    countRenders(widget, renders);

    widget.resize(320, 200);
    widget.renderWindow()->Render();
    widget.show();
    widget.resize(360, 220); // Qt paints inside a resize of a shown GL widget
    widget.renderWindow()->Render();
    EXPECT_EQ(renders, 0);

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return renders > 0; }));
    const int painted = renders;
    widget.renderWindow()->Render();
    EXPECT_EQ(renders, painted + 1);
}

// Resizing follows the widget: the render window takes the new device-pixel size.
TEST(VtkOpenGLWidget, RenderWindowFollowsTheWidgetSize)
{
    VtkOpenGLWidget widget;
    widget.resize(320, 200);
    widget.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget.isValid(); }));
    widget.resize(500, 260);
    testsupport::processEventsUntil([&] {
        const int* s = widget.renderWindow()->GetSize();
        return s[0] == static_cast<int>(500 * widget.devicePixelRatioF() + 0.5);
    });
    const int* size = widget.renderWindow()->GetSize();
    EXPECT_EQ(size[0], static_cast<int>(500 * widget.devicePixelRatioF() + 0.5));
    EXPECT_EQ(size[1], static_cast<int>(260 * widget.devicePixelRatioF() + 0.5));
}

// A widget prepared before it is shown has its context and one frame behind it
// (render window at the asked size), then behaves as a new widget: no renders
// until its first ordinary paint after show, which renders without a new context.
TEST(VtkOpenGLWidget, PreparedOffscreenWaitsForItsFirstPaint)
{
    VtkOpenGLWidget widget;
    widget.renderWindow()->AddRenderer(vtkSmartPointer<vtkRenderer>::New());
    int renders = 0;
    countRenders(widget, renders);

    widget.prepareOffscreen(QSize(300, 180));
    ASSERT_TRUE(widget.isValid()) << "no GL context off screen";
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(widget.isVisible());
    const int* size = widget.renderWindow()->GetSize();
    EXPECT_EQ(size[0], static_cast<int>(300 * widget.devicePixelRatioF() + 0.5));
    EXPECT_EQ(size[1], static_cast<int>(180 * widget.devicePixelRatioF() + 0.5));

    widget.renderWindow()->Render();
    EXPECT_EQ(renders, 1);
    QOpenGLContext* context = widget.context();
    widget.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return renders > 1; }));
    EXPECT_EQ(widget.context(), context);
}

// Prepared in parts (the context, VTK's set-up, a frame without renderers,
// then one frame per renderer, each part in a call of its own), the widget
// ends as prepareOffscreen leaves it; between the parts it renders nothing on
// its own.
TEST(VtkOpenGLWidget, PreparedInPartsRendersOneFramePerRenderer)
{
    VtkOpenGLWidget widget;
    widget.renderWindow()->AddRenderer(vtkSmartPointer<vtkRenderer>::New());
    auto overlay = vtkSmartPointer<vtkRenderer>::New();
    overlay->SetLayer(1);
    overlay->DrawOff(); // stays off after the preparation
    widget.renderWindow()->SetNumberOfLayers(2);
    widget.renderWindow()->AddRenderer(overlay);
    int renders = 0;
    countRenders(widget, renders);

    int parts = 1;
    while (widget.prepareOffscreenStep(QSize(300, 180))) {
        ++parts;
        widget.renderWindow()->Render(); // between parts: not ready for rendering
    }
    EXPECT_EQ(parts, 5) << "the context, the set-up, the empty frame, then one part per renderer";
    EXPECT_EQ(renders, 3);
    EXPECT_FALSE(overlay->GetDraw());
    ASSERT_TRUE(widget.isValid());
    widget.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return renders > 3; }));
}

// Shown after the first part only (a workspace opened while the view was
// being prepared), the widget finishes VTK's set-up itself and draws.
TEST(VtkOpenGLWidget, ShownBeforeItsSetUpStillDraws)
{
    VtkOpenGLWidget widget;
    widget.renderWindow()->AddRenderer(vtkSmartPointer<vtkRenderer>::New());
    int renders = 0;
    countRenders(widget, renders);
    ASSERT_TRUE(widget.prepareOffscreenStep(QSize(300, 180)));
    EXPECT_EQ(renders, 0);
    widget.show();
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return renders > 0; }));
}

// A widget hidden (a full-page step) and shown again draws at once, even when
// a frame was rendered while it was hidden.
TEST(VtkOpenGLWidget, ShownAgainDrawsAtOnce)
{
    VtkOpenGLWidget widget;
    widget.renderWindow()->AddRenderer(vtkSmartPointer<vtkRenderer>::New());
    int renders = 0;
    countRenders(widget, renders);
    widget.resize(320, 200);
    widget.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return renders > 0; }));
    widget.hide();
    widget.renderWindow()->Render();
    const int hidden = renders;
    widget.show();
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return renders > hidden; }));
}

// A repaint that asked for no frame (the widget's own update, a widget over
// the view that moved or hid) shows the last frame again, the picture intact,
// without rendering the scene; a request, a new size and a new show render.
TEST(VtkOpenGLWidget, ARepaintWithoutARequestShowsTheLastFrame)
{
    PaintProbeWidget widget;
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    renderer->SetBackground(0.0, 0.0, 1.0);
    renderer->AddActor(redSphere());
    widget.renderWindow()->AddRenderer(renderer);
    renderer->ResetCamera();
    int renders = 0;
    countRenders(widget, renders);
    widget.resize(320, 240);
    widget.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return renders > 0 && widget.paints > 0; }));
    testsupport::processEventsUntil([] { return false; }, 100);

    // Paints until `paints` grew, then one more turn.
    const auto paintAgain = [&widget](const std::function<void()>& cause) {
        const int before = widget.paints;
        cause();
        const bool painted = testsupport::processEventsUntil([&] { return widget.paints > before; });
        testsupport::processEventsUntil([] { return false; }, 50);
        return painted;
    };
    struct Case {
        std::string what;
        std::function<void()> cause;
        bool renders;
    };
    const std::vector<Case> cases {
        {"update", [&] { widget.update(); }, false},
        {"repaint", [&] { widget.repaint(); }, false},
        {"a render outside a paint, then an update", [&] {
             widget.renderWindow()->Render();
             widget.update();
         }, true}, // that render is the frame shown; the paint renders none
        {"update after it", [&] { widget.update(); }, false},
        {"requestRender", [&] { widget.requestRender(); }, true},
        {"resize", [&] { widget.resize(340, 250); }, true},
        {"update at the new size", [&] { widget.update(); }, false},
        {"hide and show", [&] {
             widget.hide();
             widget.show();
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = renders;
        ASSERT_TRUE(paintAgain(c.cause)) << "no paint";
        EXPECT_EQ(renders - before, c.renders ? 1 : 0);
        EXPECT_TRUE(sameColour(widget.centre, qRgb(255, 0, 0))) << std::hex << widget.centre;
    }
    // A grab renders the scene as it is.
    const int before = renders;
    const QImage picture = widget.grabFramebuffer();
    EXPECT_EQ(renders, before + 1);
    EXPECT_TRUE(sameColour(picture.pixel(picture.width() / 2, picture.height() / 2), qRgb(255, 0, 0)));
}
