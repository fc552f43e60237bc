#pragma once

#include <QOpenGLWidget>
#include <vtkSmartPointer.h>

#include <optional>

class vtkGenericOpenGLRenderWindow;
class vtkRenderWindowInteractor;

/// A QOpenGLWidget that hosts a vtkGenericOpenGLRenderWindow.
///
/// VTK renders into its own framebuffer inside the widget's GL context; paintGL
/// blits that framebuffer into the widget's default framebuffer. Mouse, wheel,
/// key, enter/leave and resize input is forwarded to the render window's
/// interactor in VTK's convention (device pixels, origin at the bottom left).
///
/// Rendering: requestRender() renders in the next paint. The render window
/// may also be rendered directly (`Render()`, the interactor's renders, frame
/// pacing): such a frame is shown by the next paint without rendering it
/// again. A repaint that asked for no frame (QWidget::update(), a widget over
/// the view that moved or hid) shows the last frame again without rendering;
/// a new size, a new context, the widget shown again and grabFramebuffer()
/// render. Until the widget's first ordinary paint,
/// direct renders are skipped (the paints Qt makes inside a resize included):
/// a widget being built and laid out renders nothing that would never be
/// seen, and its first paint renders the scene as it is then.
///
/// The VTK cursor set on the render window becomes the widget's cursor; the
/// VTK default cursor restores the widget's default cursor (`setDefaultCursor`).
///
/// Main thread only. The widget owns the render window and its interactor.
class VtkOpenGLWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit VtkOpenGLWidget(QWidget* parent = nullptr);
    ~VtkOpenGLWidget() override;

    vtkGenericOpenGLRenderWindow* renderWindow() const;
    vtkRenderWindowInteractor* interactor() const;

    /// Schedules one repaint; several requests before the next frame merge into one.
    void requestRender();

    /// Replaces the render window (null makes a new one): the interactor is
    /// moved to it and, when the widget already has its GL context, the new
    /// window is initialised in it and the old one releases its resources.
    void setRenderWindow(vtkGenericOpenGLRenderWindow* window);

    /// Touch processing: when on, the widget accepts touch events and turns a
    /// single-finger touch into left-button press, moves and release. Off by
    /// default; touch events then take Qt's default handling.
    void setEnableTouchEventProcessing(bool enabled);
    bool enableTouchEventProcessing() const { return m_touchProcessing; }

    /// The cursor shown for the VTK default cursor; an empty optional unsets
    /// the widget's cursor (the parent's cursor shows).
    void setDefaultCursor(std::optional<Qt::CursorShape> shape);

    /// Readies a widget that is not shown yet: creates its GL context, renders
    /// one frame at `size` off screen (the window's framebuffers are built and
    /// its shaders compiled) and then waits for its first ordinary paint like
    /// a new widget. Lets the first 3D view be prepared before it is needed.
    void prepareOffscreen(const QSize& size);
    /// The same work in parts, one per call, so that a caller can give the
    /// event loop a turn between them: the context, VTK's set-up in it, a
    /// first frame without renderers, then one frame per renderer of the
    /// window (each compiles its own shaders), then the return to the state of
    /// a new widget. True while parts remain; false
    /// (nothing done) for a shown widget or an empty size.
    bool prepareOffscreenStep(const QSize& size);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    /// A view shown again (a step that hid it was left) draws the scene at
    /// once; a frame rendered while it was hidden is not shown.
    void showEvent(QShowEvent* e) override;

    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

    /// Applies a VTK cursor id (VTK_CURSOR_*) to the widget.
    virtual void applyVtkCursor(int vtkCursor);

private:
    void attachWindowObservers();
    void detachWindowObservers();
    void initializeWindow();
    void noteFrameRendered();
    /// Shows the render window's last frame in the widget's framebuffer.
    void showLastFrame(int targetW, int targetH);
    /// The next paint renders: what the widget showed is no longer the scene.
    void forgetShownFrame();
    bool handleTouch(QEvent* e);
    void handleGesture(QEvent* e);
    void makeVtkCurrent(void* callData);
    void reportVtkCurrent(void* callData);
    void forwardPointer(const QPointF& pos, Qt::KeyboardModifiers mods, int repeat = 0);
    void forwardKey(QKeyEvent* e, bool press);
    void releaseGraphics();

    vtkSmartPointer<vtkGenericOpenGLRenderWindow> m_window;
    vtkSmartPointer<vtkRenderWindowInteractor> m_interactor;
    unsigned long m_makeCurrentTag = 0;
    unsigned long m_isCurrentTag = 0;
    unsigned long m_frameTag = 0;
    unsigned long m_cursorTag = 0;
    bool m_initialized = false;
    QMetaObject::Connection m_contextDestroyedConnection;
    bool m_inPaint = false;
    bool m_inResize = false;
    bool m_firstPaintDone = false; ///< renders are enabled from the first ordinary paint on
    int m_prepareStep = 0; ///< the next part of prepareOffscreenStep
    bool m_deferWindowSetup = false; ///< initializeGL leaves VTK's set-up to a later part
    bool m_windowSetupPending = false; ///< the context exists, VTK's set-up in it not yet
    bool m_frameReady = false; ///< a frame rendered outside paintGL waits to be shown
    /// The render window's last frame is the scene as the widget shows it,
    /// at the widget's size: a repaint without a request shows it again.
    bool m_frameShown = false;
    bool m_inPaintEvent = false; ///< paintGL runs for a repaint (not for a grab)
    bool m_touchProcessing = false;
    std::optional<Qt::CursorShape> m_defaultCursor;
};
