#pragma once

#include "scene/IAxesDragHost.h"

class VtkWidget;

/// The axes handler's drag host for a workspace viewport: fast frames on the
/// viewport's scene layer through InteractionPresent, and a
/// TranslateMeshCommand (scene view and body preview of the viewport) for the
/// finished drag. `viewport` is not owned and must outlive the host; with a
/// null viewport every call does nothing and no command is made.
class AxesDragHost : public IAxesDragHost {
public:
    explicit AxesDragHost(VtkWidget* viewport) : viewport_(viewport) {}

    void beginDragFrames() override;
    void presentDragFrame() override;
    void endDragFrames() override;
    std::unique_ptr<ICommand> translateCommand(MeshModule* scene, const std::array<double, 3>& offsetMm) override;

private:
    VtkWidget* viewport_ = nullptr;
};
