#pragma once

#include <array>
#include <memory>

class ICommand;
class MeshModule;

/// What the axes handler's translate drag needs from the viewport and the
/// tool layer: the frame pacing while the drag runs and the command that
/// records a finished drag. The alignment tools implement it for the
/// workspace's viewport (AxesDragHost); the axes handler owns its host.
///
/// Threading: main thread only.
class IAxesDragHost {
public:
    virtual ~IAxesDragHost() = default;

    /// A drag starts: frames go through the fast path.
    virtual void beginDragFrames() = 0;
    /// A drag step moved the scene: present a (throttled) frame.
    virtual void presentDragFrame() = 0;
    /// The drag ended: full quality comes back and a frame is presented.
    virtual void endDragFrames() = 0;
    /// The command that bakes a finished drag of `offsetMm` into the scene's
    /// mesh "default"; null when it cannot be made.
    virtual std::unique_ptr<ICommand> translateCommand(MeshModule* scene, const std::array<double, 3>& offsetMm) = 0;
};
