#pragma once

#include <QOpenGLWidget>
#include <vtkSmartPointer.h>

class vtkGenericOpenGLRenderWindow;
class vtkRenderWindowInteractor;

/// A QOpenGLWidget that hosts a vtkGenericOpenGLRenderWindow.
///
/// VTK renders into its own framebuffer inside the widget's GL context; paintGL
/// blits that framebuffer into the widget's default framebuffer. Mouse, wheel,
/// key, enter/leave and resize input is forwarded to the render window's
/// interactor in VTK's convention (device pixels, origin at the bottom left).
/// Rendering happens on demand: call requestRender() (or QWidget::update()).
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

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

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

private:
    void makeVtkCurrent(void* callData);
    void reportVtkCurrent(void* callData);
    void forwardPointer(const QPointF& pos, Qt::KeyboardModifiers mods, int repeat = 0);
    void forwardKey(QKeyEvent* e, bool press);
    void releaseGraphics();

    vtkSmartPointer<vtkGenericOpenGLRenderWindow> m_window;
    vtkSmartPointer<vtkRenderWindowInteractor> m_interactor;
    unsigned long m_makeCurrentTag = 0;
    unsigned long m_isCurrentTag = 0;
    bool m_initialized = false;
};
