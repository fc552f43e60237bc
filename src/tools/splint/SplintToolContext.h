#pragma once

#include "tools/common/MeshToolDependencies.h"

class CustomInteractorStyle;
class vtkRenderer;

/// Services of the splint tools: the whole-mesh tool record plus the
/// dispatcher through which a worker hands its progress and result back to
/// the main thread. Filled by the tool container; not owned by the tools,
/// and it outlives them.
struct SplintToolContext : MeshToolDependencies {
    IMainThreadDispatcher* dispatcher = nullptr;
    /// Used in place of the viewport's scene renderer and interactor style
    /// when set (hosts without a viewport widget); normally null.
    vtkRenderer* renderer = nullptr;
    CustomInteractorStyle* style = nullptr;

    /// `renderer` when set, else the viewport's scene renderer, else null.
    vtkRenderer* sceneRenderer() const;
    /// `style` when set, else the viewport's interactor style, else null.
    CustomInteractorStyle* interactorStyle() const;
};
