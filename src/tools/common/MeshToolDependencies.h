#pragma once

class CommandManager;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class VtkWidget;

namespace ortivex {
class ISceneView;
}

/// Services of the whole-mesh tools (smoothing, densify, uniform remesh),
/// filled by the tool container from the workspace's GlobalContext. No
/// member is owned; the record lives in the container and outlives its tools.
struct MeshToolDependencies {
    VtkWidget* viewport = nullptr; ///< renders; its scene view adapter is what commands use
    IMeshModule* sceneModel = nullptr; ///< holds the scan as mesh "default"
    CommandManager* commands = nullptr;
    EventBus* bus = nullptr; ///< where the tool subscribes and publishes its busy events
    /// Scene view used in place of the viewport's adapter when set (hosts
    /// without a viewport widget); normally null.
    ortivex::ISceneView* sceneView = nullptr;

    /// `sceneView` when set, else the viewport's adapter, else null.
    ortivex::ISceneView* view() const;
};

/// The helmet smoothing tool's record: the same services plus the dispatcher
/// through which its worker thread hands the result to the main thread.
struct HelmetSmoothDependencies : MeshToolDependencies {
    IMainThreadDispatcher* dispatcher = nullptr;
};
