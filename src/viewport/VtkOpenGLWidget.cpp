#include "viewport/VtkOpenGLWidget.h"

#include "viewport/VtkFramebufferBlit.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPinchGesture>
#include <QTouchEvent>
#include <QWheelEvent>

#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkOpenGLState.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

namespace {

/// Qt keys that VTK knows by name (KeySym); others are sent by character only.
const char* keySymFor(int key)
{
    switch (key) {
    case Qt::Key_Escape: return "Escape";
    case Qt::Key_Return: return "Return";
    case Qt::Key_Enter: return "KP_Enter";
    case Qt::Key_Tab: return "Tab";
    case Qt::Key_Backspace: return "BackSpace";
    case Qt::Key_Delete: return "Delete";
    case Qt::Key_Space: return "space";
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    case Qt::Key_Home: return "Home";
    case Qt::Key_End: return "End";
    case Qt::Key_PageUp: return "Prior";
    case Qt::Key_PageDown: return "Next";
    case Qt::Key_Shift: return "Shift_L";
    case Qt::Key_Control: return "Control_L";
    case Qt::Key_Alt: return "Alt_L";
    case Qt::Key_Meta: return "Meta_L";
    default: return nullptr;
    }
}

} // namespace

VtkOpenGLWidget::VtkOpenGLWidget(QWidget* parent)
    : QOpenGLWidget(parent)
    , m_window(vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New())
    , m_interactor(vtkSmartPointer<vtkGenericRenderWindowInteractor>::New())
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);

    // Until the widget has its GL context, renders are skipped.
    m_window->SetReadyForRendering(false);
    m_interactor->SetRenderWindow(m_window);
    m_interactor->SetInteractorStyle(vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New());
    // The interactor renders the window directly; such frames are shown by the
    // next paint (see noteFrameRendered). It never runs its own event loop.
    m_interactor->Initialize();
    attachWindowObservers();
}

VtkOpenGLWidget::~VtkOpenGLWidget()
{
    // QOpenGLWidget's destructor, which runs after this one, destroys the
    // context: the lambda would then run on a widget that is already gone.
    disconnect(m_contextDestroyedConnection);
    releaseGraphics();
    detachWindowObservers();
}

void VtkOpenGLWidget::attachWindowObservers()
{
    auto makeCurrent = vtkSmartPointer<vtkCallbackCommand>::New();
    makeCurrent->SetClientData(this);
    makeCurrent->SetCallback([](vtkObject*, unsigned long, void* self, void* data) {
        static_cast<VtkOpenGLWidget*>(self)->makeVtkCurrent(data);
    });
    m_makeCurrentTag = m_window->AddObserver(vtkCommand::WindowMakeCurrentEvent, makeCurrent);

    auto isCurrent = vtkSmartPointer<vtkCallbackCommand>::New();
    isCurrent->SetClientData(this);
    isCurrent->SetCallback([](vtkObject*, unsigned long, void* self, void* data) {
        static_cast<VtkOpenGLWidget*>(self)->reportVtkCurrent(data);
    });
    m_isCurrentTag = m_window->AddObserver(vtkCommand::WindowIsCurrentEvent, isCurrent);

    auto frame = vtkSmartPointer<vtkCallbackCommand>::New();
    frame->SetClientData(this);
    frame->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
        static_cast<VtkOpenGLWidget*>(self)->noteFrameRendered();
    });
    m_frameTag = m_window->AddObserver(vtkCommand::EndEvent, frame);

    auto cursor = vtkSmartPointer<vtkCallbackCommand>::New();
    cursor->SetClientData(this);
    cursor->SetCallback([](vtkObject*, unsigned long, void* self, void* data) {
        if (data)
            static_cast<VtkOpenGLWidget*>(self)->applyVtkCursor(*static_cast<int*>(data));
    });
    m_cursorTag = m_window->AddObserver(vtkCommand::CursorChangedEvent, cursor);
}

void VtkOpenGLWidget::detachWindowObservers()
{
    m_window->RemoveObserver(m_makeCurrentTag);
    m_window->RemoveObserver(m_isCurrentTag);
    m_window->RemoveObserver(m_frameTag);
    m_window->RemoveObserver(m_cursorTag);
}

void VtkOpenGLWidget::noteFrameRendered()
{
    if (m_inPaint)
        return;
    m_frameReady = true;
    update();
}

void VtkOpenGLWidget::setRenderWindow(vtkGenericOpenGLRenderWindow* window)
{
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> next = window;
    if (!next)
        next = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    if (next == m_window)
        return;
    const bool hadContext = m_initialized;
    releaseGraphics();
    detachWindowObservers();
    m_window = next;
    m_window->SetReadyForRendering(false);
    forgetShownFrame();
    attachWindowObservers();
    m_interactor->SetRenderWindow(m_window);
    const double dpr = devicePixelRatioF();
    m_window->SetSize(static_cast<int>(width() * dpr + 0.5), static_cast<int>(height() * dpr + 0.5));
    if (hadContext && context()) {
        QOpenGLWidget::makeCurrent();
        initializeWindow();
        QOpenGLWidget::doneCurrent();
    }
    requestRender();
}

void VtkOpenGLWidget::setEnableTouchEventProcessing(bool enabled)
{
    m_touchProcessing = enabled;
    setAttribute(Qt::WA_AcceptTouchEvents, enabled);
}

void VtkOpenGLWidget::setDefaultCursor(std::optional<Qt::CursorShape> shape)
{
    m_defaultCursor = shape;
    const int current = m_window->GetCurrentCursor();
    if (current == VTK_CURSOR_DEFAULT || current == VTK_CURSOR_ARROW)
        applyVtkCursor(current);
}

void VtkOpenGLWidget::applyVtkCursor(int vtkCursor)
{
    switch (vtkCursor) {
    case VTK_CURSOR_SIZEALL: setCursor(Qt::SizeAllCursor); return;
    case VTK_CURSOR_HAND: setCursor(Qt::PointingHandCursor); return;
    case VTK_CURSOR_CROSSHAIR: setCursor(Qt::CrossCursor); return;
    case VTK_CURSOR_SIZENE:
    case VTK_CURSOR_SIZESW: setCursor(Qt::SizeBDiagCursor); return;
    case VTK_CURSOR_SIZENW:
    case VTK_CURSOR_SIZESE: setCursor(Qt::SizeFDiagCursor); return;
    case VTK_CURSOR_SIZENS: setCursor(Qt::SizeVerCursor); return;
    case VTK_CURSOR_SIZEWE: setCursor(Qt::SizeHorCursor); return;
    default:
        if (m_defaultCursor)
            setCursor(*m_defaultCursor);
        else
            unsetCursor();
        return;
    }
}

void VtkOpenGLWidget::releaseGraphics()
{
    if (!m_initialized || !context())
        return;
    // VTK frees its GL resources; the widget's context must be current for that.
    QOpenGLWidget::makeCurrent();
    m_window->Finalize();
    QOpenGLWidget::doneCurrent();
    m_window->SetReadyForRendering(false);
    m_initialized = false;
    forgetShownFrame();
}

vtkGenericOpenGLRenderWindow* VtkOpenGLWidget::renderWindow() const { return m_window; }

vtkRenderWindowInteractor* VtkOpenGLWidget::interactor() const { return m_interactor; }

void VtkOpenGLWidget::requestRender()
{
    // A frame rendered outside paintGL before this request shows the scene as
    // it was then: the next paint renders the scene as it is now instead.
    forgetShownFrame();
    update();
}

void VtkOpenGLWidget::forgetShownFrame()
{
    m_frameReady = false;
    m_frameShown = false;
}

void VtkOpenGLWidget::prepareOffscreen(const QSize& size)
{
    if (isVisible() || size.isEmpty())
        return;
    resize(size);
    resizeGL(width(), height()); // a hidden widget gets no resize event
    grabFramebuffer(); // initialises the context and paints once into the widget's framebuffer
    if (!m_initialized)
        return;
    // Shown later, the widget starts as a new one would: no renders before its first
    // ordinary paint, and no stale frame.
    m_firstPaintDone = false;
    forgetShownFrame();
    m_window->SetReadyForRendering(false);
}

bool VtkOpenGLWidget::prepareOffscreenStep(const QSize& size)
{
    if (isVisible() || size.isEmpty())
        return false;
    vtkRendererCollection* renderers = m_window->GetRenderers();
    const int count = renderers ? renderers->GetNumberOfItems() : 0;
    // Runs `work` with only renderer `only` drawn (none for an index out of
    // range); every renderer's own draw flag comes back afterwards.
    const auto withOnly = [renderers, count](int only, const auto& work) {
        std::vector<int> drawn(static_cast<std::size_t>(count), 0);
        for (int i = 0; i < count; ++i) {
            if (auto* renderer = vtkRenderer::SafeDownCast(renderers->GetItemAsObject(i))) {
                drawn[static_cast<std::size_t>(i)] = renderer->GetDraw();
                renderer->SetDraw(i == only && renderer->GetDraw());
            }
        }
        work();
        for (int i = 0; i < count; ++i) {
            if (auto* renderer = vtkRenderer::SafeDownCast(renderers->GetItemAsObject(i)))
                renderer->SetDraw(drawn[static_cast<std::size_t>(i)]);
        }
    };
    // Parts: Qt's context, VTK's set-up in it, a first frame without any
    // renderer, then one frame per renderer.
    constexpr int kFirstRendererStep = 3;
    const int step = m_prepareStep++;
    bool more = false;
    if (step == 0) {
        resize(size);
        resizeGL(width(), height()); // a hidden widget gets no resize event
        m_deferWindowSetup = true;
        grabFramebuffer(); // creates the context; initializeGL leaves VTK's set-up to the next part
        m_deferWindowSetup = false;
        more = context() != nullptr && count > 0;
    } else if (step == 1) {
        if (!m_initialized && m_windowSetupPending) {
            makeCurrent();
            initializeWindow();
            doneCurrent();
        }
        more = m_initialized;
    } else if (step == 2) {
        withOnly(-1, [this] { grabFramebuffer(); });
        more = m_initialized;
    } else if (m_initialized && step - kFirstRendererStep < count) {
        withOnly(step - kFirstRendererStep, [this] {
            m_window->SetReadyForRendering(true);
            m_inPaint = true; // a warm-up frame, never shown
            m_window->Render();
            m_inPaint = false;
        });
        more = step - kFirstRendererStep + 1 < count;
    }
    if (!more)
        m_prepareStep = 0;
    // Between the parts, and when shown later, the widget is as a new one: no
    // renders before its first ordinary paint, and no stale frame.
    m_firstPaintDone = false;
    forgetShownFrame();
    m_window->SetReadyForRendering(false);
    return more;
}

void VtkOpenGLWidget::makeVtkCurrent(void*)
{
    // The plain context call: QOpenGLWidget::makeCurrent() would also rebind the
    // widget's framebuffer behind VTK's state cache.
    if (QOpenGLContext* ctx = context())
        ctx->makeCurrent(ctx->surface());
}

void VtkOpenGLWidget::reportVtkCurrent(void* callData)
{
    auto* answer = static_cast<bool*>(callData);
    QOpenGLContext* ctx = context();
    *answer = ctx && QOpenGLContext::currentContext() == ctx
        && ctx->surface() == QOpenGLContext::currentContext()->surface();
}

void VtkOpenGLWidget::initializeWindow()
{
    m_window->SetOwnContext(0);
    m_window->SetReadyForRendering(m_firstPaintDone);
    m_window->SetFrameBlitModeToNoBlit();
    m_window->SetForceMaximumHardwareLineWidth(1);
    m_window->OpenGLInitContext();
    m_initialized = true;
    m_windowSetupPending = false;
}

void VtkOpenGLWidget::initializeGL()
{
    if (m_initialized)
        m_window->Finalize(); // the widget was re-parented and got a new context
    forgetShownFrame(); // the window's framebuffers are made anew in this context
    m_windowSetupPending = m_deferWindowSetup;
    if (!m_windowSetupPending)
        initializeWindow();
    // A lambda cannot be a unique connection: replace the previous context's one.
    disconnect(m_contextDestroyedConnection);
    m_contextDestroyedConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        if (m_initialized) {
            m_window->Finalize();
            m_window->SetReadyForRendering(false);
            m_initialized = false;
        }
        forgetShownFrame();
    });
}

void VtkOpenGLWidget::resizeGL(int w, int h)
{
    const double dpr = devicePixelRatioF();
    const int pw = static_cast<int>(w * dpr + 0.5);
    const int ph = static_cast<int>(h * dpr + 0.5);
    m_window->SetSize(pw, ph);
    m_interactor->SetSize(pw, ph);
    forgetShownFrame(); // a frame of the old size must not be shown stretched
    m_interactor->InvokeEvent(vtkCommand::ConfigureEvent);
}

void VtkOpenGLWidget::resizeEvent(QResizeEvent* e)
{
    m_inResize = true; // QOpenGLWidget paints synchronously inside its resize
    QOpenGLWidget::resizeEvent(e);
    m_inResize = false;
}

void VtkOpenGLWidget::showEvent(QShowEvent* e)
{
    QOpenGLWidget::showEvent(e);
    forgetShownFrame();
    update();
}

void VtkOpenGLWidget::paintGL()
{
    if (!m_initialized && m_windowSetupPending && !m_deferWindowSetup)
        initializeWindow(); // shown before the preparation got to it
    if (!m_initialized)
        return;
    if (!m_firstPaintDone) {
        if (m_inResize)
            return; // the ordinary paint that follows renders the first frame
        m_firstPaintDone = true;
        m_window->SetReadyForRendering(true);
    }
    const double dpr = devicePixelRatioF();
    const int targetW = static_cast<int>(width() * dpr + 0.5);
    const int targetH = static_cast<int>(height() * dpr + 0.5);
    // A frame rendered since the last paint is shown as rendered; so is the
    // last frame again on a repaint that asked for none (a grab renders).
    if (m_frameReady || (m_frameShown && m_inPaintEvent)) {
        m_frameReady = false;
        m_frameShown = true;
        showLastFrame(targetW, targetH);
        return;
    }
    m_inPaint = true;
    m_window->Render();
    m_inPaint = false;
    blitVtkFramebuffer(m_window, defaultFramebufferObject(), targetW, targetH);
    m_frameShown = true;
}

void VtkOpenGLWidget::showLastFrame(int targetW, int targetH)
{
    // Qt changed GL state since the frame was rendered: VTK's cache is refreshed first.
    vtkOpenGLState* state = m_window->GetState();
    state->Reset();
    state->Push();
    blitVtkFramebuffer(m_window, defaultFramebufferObject(), targetW, targetH);
    state->Pop();
}

void VtkOpenGLWidget::paintEvent(QPaintEvent* e)
{
    m_inPaintEvent = true;
    QOpenGLWidget::paintEvent(e);
    m_inPaintEvent = false;
}

bool VtkOpenGLWidget::event(QEvent* e)
{
    // A move to a screen of another pixel ratio changes the render size.
    if (e->type() == QEvent::ScreenChangeInternal) {
        resizeGL(width(), height());
        requestRender();
    }
    if (e->type() == QEvent::Gesture) {
        handleGesture(e);
        return true;
    }
    if (m_touchProcessing && handleTouch(e))
        return true;
    return QOpenGLWidget::event(e);
}

bool VtkOpenGLWidget::handleTouch(QEvent* e)
{
    const QEvent::Type type = e->type();
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd
        && type != QEvent::TouchCancel)
        return false;
    auto* touch = static_cast<QTouchEvent*>(e);
    if (touch->points().size() != 1)
        return type == QEvent::TouchBegin ? false : true;
    forwardPointer(touch->points().first().position(), touch->modifiers());
    if (type == QEvent::TouchBegin)
        m_interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent, e);
    else if (type == QEvent::TouchUpdate)
        m_interactor->InvokeEvent(vtkCommand::MouseMoveEvent, e);
    else
        m_interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent, e);
    e->accept();
    return true;
}

void VtkOpenGLWidget::handleGesture(QEvent* e)
{
    auto* gestureEvent = static_cast<QGestureEvent*>(e);
    auto* pinch = static_cast<QPinchGesture*>(gestureEvent->gesture(Qt::PinchGesture));
    if (!pinch)
        return;
    gestureEvent->accept(pinch);
    forwardPointer(mapFromGlobal(pinch->centerPoint().toPoint()), Qt::NoModifier);
    switch (pinch->state()) {
    case Qt::GestureStarted:
        m_interactor->SetScale(1.0);
        m_interactor->StartPinchEvent();
        break;
    case Qt::GestureUpdated:
        m_interactor->SetScale(pinch->totalScaleFactor());
        m_interactor->PinchEvent();
        break;
    default:
        m_interactor->SetScale(pinch->totalScaleFactor());
        m_interactor->EndPinchEvent();
        break;
    }
}

void VtkOpenGLWidget::forwardPointer(const QPointF& pos, Qt::KeyboardModifiers mods, int repeat)
{
    const double dpr = devicePixelRatioF();
    m_interactor->SetEventInformationFlipY(static_cast<int>(pos.x() * dpr + 0.5),
                                           static_cast<int>(pos.y() * dpr + 0.5),
                                           (mods & Qt::ControlModifier) ? 1 : 0,
                                           (mods & Qt::ShiftModifier) ? 1 : 0, 0, repeat);
    m_interactor->SetAltKey((mods & Qt::AltModifier) ? 1 : 0);
}

void VtkOpenGLWidget::mousePressEvent(QMouseEvent* e)
{
    forwardPointer(e->position(), e->modifiers());
    switch (e->button()) {
    case Qt::LeftButton: m_interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent, e); break;
    case Qt::MiddleButton: m_interactor->InvokeEvent(vtkCommand::MiddleButtonPressEvent, e); break;
    case Qt::RightButton: m_interactor->InvokeEvent(vtkCommand::RightButtonPressEvent, e); break;
    default: break;
    }
}

void VtkOpenGLWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    forwardPointer(e->position(), e->modifiers(), 1);
    switch (e->button()) {
    case Qt::LeftButton: m_interactor->InvokeEvent(vtkCommand::LeftButtonDoubleClickEvent, e); break;
    case Qt::MiddleButton: m_interactor->InvokeEvent(vtkCommand::MiddleButtonDoubleClickEvent, e); break;
    case Qt::RightButton: m_interactor->InvokeEvent(vtkCommand::RightButtonDoubleClickEvent, e); break;
    default: break;
    }
}

void VtkOpenGLWidget::mouseMoveEvent(QMouseEvent* e)
{
    forwardPointer(e->position(), e->modifiers());
    m_interactor->InvokeEvent(vtkCommand::MouseMoveEvent, e);
}

void VtkOpenGLWidget::mouseReleaseEvent(QMouseEvent* e)
{
    forwardPointer(e->position(), e->modifiers());
    switch (e->button()) {
    case Qt::LeftButton: m_interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent, e); break;
    case Qt::MiddleButton: m_interactor->InvokeEvent(vtkCommand::MiddleButtonReleaseEvent, e); break;
    case Qt::RightButton: m_interactor->InvokeEvent(vtkCommand::RightButtonReleaseEvent, e); break;
    default: break;
    }
}

void VtkOpenGLWidget::wheelEvent(QWheelEvent* e)
{
    forwardPointer(e->position(), e->modifiers());
    const QPoint delta = e->angleDelta();
    const int vertical = delta.y() != 0 ? delta.y() : delta.x();
    if (vertical > 0)
        m_interactor->InvokeEvent(vtkCommand::MouseWheelForwardEvent, e);
    else if (vertical < 0)
        m_interactor->InvokeEvent(vtkCommand::MouseWheelBackwardEvent, e);
    e->accept();
}

void VtkOpenGLWidget::forwardKey(QKeyEvent* e, bool press)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const QString text = e->text();
    const char keyCode = text.isEmpty() ? 0 : text.at(0).toLatin1();
    const char* sym = keySymFor(e->key());
    const QByteArray symFromText = text.toLatin1();
    m_interactor->SetKeyEventInformation((mods & Qt::ControlModifier) ? 1 : 0,
                                         (mods & Qt::ShiftModifier) ? 1 : 0, keyCode,
                                         e->isAutoRepeat() ? 1 : 0,
                                         sym ? sym : symFromText.constData());
    m_interactor->SetAltKey((mods & Qt::AltModifier) ? 1 : 0);
    m_interactor->InvokeEvent(press ? vtkCommand::KeyPressEvent : vtkCommand::KeyReleaseEvent, e);
    if (press && keyCode != 0)
        m_interactor->InvokeEvent(vtkCommand::CharEvent, e);
}

void VtkOpenGLWidget::keyPressEvent(QKeyEvent* e) { forwardKey(e, true); }

void VtkOpenGLWidget::keyReleaseEvent(QKeyEvent* e) { forwardKey(e, false); }

void VtkOpenGLWidget::enterEvent(QEnterEvent* e)
{
    forwardPointer(e->position(), e->modifiers());
    m_interactor->InvokeEvent(vtkCommand::EnterEvent, e);
}

void VtkOpenGLWidget::leaveEvent(QEvent* e) { m_interactor->InvokeEvent(vtkCommand::LeaveEvent, e); }
