#pragma once

#include <functional>

class CommandManager;
class EventBus;
class IMeshModule;
class RotationAxisRings;
class vtkRenderer;
struct BodyPreviewLayer;
namespace ortivex {
class ISceneView;
}

/// Services of the finger rotation step's two handlers (segment selection
/// and segment rotation), filled by the tool container from the workspace's
/// context and the viewport. Nothing is owned; the record outlives the
/// handlers. Any member may be empty: what needs it then does nothing.
struct FingerRotationToolContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr; ///< holds the scan as mesh "default"
    CommandManager* commands = nullptr; ///< the rotation's undo records
    ortivex::ISceneView* sceneView = nullptr; ///< renders and is handed to the drag commands
    std::function<vtkRenderer*()> renderer; ///< the viewport's main renderer
    BodyPreviewLayer* bodyPreview = nullptr; ///< the viewport's body preview layer
    /// Hands the interactor style the rings it picks in mode 28 and their
    /// renderer; (null, null) also clears its ring-drag flag.
    std::function<void(RotationAxisRings*, vtkRenderer*)> setRingTarget;
};
