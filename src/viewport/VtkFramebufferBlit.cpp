#include <vtk_glew.h>

#include "viewport/VtkFramebufferBlit.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>

void blitVtkFramebuffer(vtkGenericOpenGLRenderWindow* window, unsigned int targetFbo, int targetWidth,
                        int targetHeight)
{
    if (!window || !window->GetRenderFramebuffer())
        return;
    vtkOpenGLState* state = window->GetState();
    state->PushFramebufferBindings();
    state->vtkglBindFramebuffer(GL_DRAW_FRAMEBUFFER, targetFbo);
    state->vtkglDrawBuffer(GL_COLOR_ATTACHMENT0);
    // A stale scissor box from VTK would clip the blit to a corner: disable it in
    // VTK's state cache and in GL itself.
    state->vtkglDisable(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    const int* size = window->GetRenderFramebuffer()->GetLastSize();
    window->BlitDisplayFramebuffer(0, 0, 0, size[0], size[1], 0, 0, targetWidth, targetHeight,
                                   GL_COLOR_BUFFER_BIT, GL_LINEAR);
    state->PopFramebufferBindings();
}
