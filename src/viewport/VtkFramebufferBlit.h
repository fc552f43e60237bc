#pragma once

class vtkGenericOpenGLRenderWindow;

/// Copies the render window's last frame into the framebuffer object `targetFbo`
/// (a Qt widget's default framebuffer), scaled to targetWidth x targetHeight
/// device pixels. The GL context must be current. Kept apart from Qt's GL
/// headers because VTK's GL loader must be included before any other GL header.
void blitVtkFramebuffer(vtkGenericOpenGLRenderWindow* window, unsigned int targetFbo, int targetWidth,
                        int targetHeight);
