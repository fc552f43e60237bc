#pragma once

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkObjectFactory.h>

namespace testsupport {

/// A render window that only counts its renders (no GL needed).
class CountingRenderWindow : public vtkGenericOpenGLRenderWindow {
public:
    static CountingRenderWindow* New();
    vtkTypeMacro(CountingRenderWindow, vtkGenericOpenGLRenderWindow)
    void Render() override { ++renders; }
    int renders = 0;

protected:
    CountingRenderWindow() = default;
};

inline CountingRenderWindow* CountingRenderWindow::New() { VTK_STANDARD_NEW_BODY(CountingRenderWindow); }

} // namespace testsupport
