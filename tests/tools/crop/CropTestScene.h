/*
 * Builds a small crop setup in memory, without drawing, for tests that place markers and run the
 * crop handler. The base scene wires bus, mesh module, camera and spline together; the derived
 * scene adds a handler with its gate and dispatcher and subscribes handler, spline and command
 * manager to the same bus. A test publishes a click, the subscribers react, and settle() then
 * delivers what background jobs posted. Both scenes depend on declaration order and destructor
 * bodies to end subscriptions while their targets still exist.
 */
#pragma once

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "tools/crop/CropSpline.h"
#include "core/MarkerEvents.h"
#include "viewport/ISceneView.h"

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>

#include <array>
#include <memory>
#include <vector>

namespace croptest {

using Point = std::array<double, 3>;

/// Shows props in the renderer itself so that picking sees them; counts renders.
class RendererSceneView : public ortivex::ISceneView {
public:
    explicit RendererSceneView(vtkRenderer* r) : renderer(r) {}
    void requestRender() override { ++renders; }
    void addActor(vtkProp* prop) override { renderer->AddViewProp(prop); }
    void removeActor(vtkProp* prop) override { renderer->RemoveViewProp(prop); }
    bool hasProp(vtkProp* prop) override { return renderer->HasViewProp(prop); }
    void focusCameraOnBounds(const double*) override { ++focuses; }

    // Not owned: the scene that creates the view must keep the renderer alive.
    vtkRenderer* renderer;
    int renders = 0;
    int focuses = 0;
};

/// A flat 60 x 60 mm plate (z = 0, 1 mm grid) as the "default" mesh, seen
/// from +z in a 400 x 400 window that is never drawn (no GL context: Render
/// does nothing, world/display conversion works). The crop spline draws on it.
struct CropScene {
    CropScene()
    {
        // Code that asks for the global bus instance now gets the same bus as the objects that are
        // handed a pointer.
        EventBus::SetInstance(bus);
        window->SetSize(400, 400);
        window->SetReadyForRendering(false); // no GL context: Render() is a no-op
        window->AddRenderer(renderer);
        setScan(testsupport::MeshFactory::flatGrid(60, 60, 1.0));
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(30, 30, 0);
        camera->SetPosition(30, 30, 300);
        camera->SetViewUp(0, 1, 0);
        renderer->ResetCameraClippingRange();
        spline.setRenderer(renderer);
    }
    // The body runs before any member is destroyed, so the callbacks are dropped while the spline,
    // module and command manager they may refer to are still alive.
    ~CropScene() { bus->clearSubscriptions(); }

    void setScan(vtkSmartPointer<vtkPolyData> mesh)
    {
        module.getMeshHandler()->setMesh("default", Mesh(mesh));
        renderer->AddActor(scan()->actor);
    }
    // Returns a borrowed pointer, or null when no "default" mesh is stored. setScan() can
    // dereference it unchecked because it has just stored one.
    Mesh* scan()
    {
        auto& meshes = module.getMeshHandler()->meshes;
        auto it = meshes.find("default");
        return it == meshes.end() ? nullptr : it->second.get();
    }
    MarkerHandler* markers() { return module.getMarkerHandler(); }

    // Projects a world point to window pixels with the camera set up in the constructor; the focal
    // point (30, 30, 0) lands near the window centre, (200, 200). The result is copied because the
    // renderer owns the array it returns.
    std::array<double, 2> display(const Point& p)
    {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return {d[0], d[1]};
    }

    static vtkSmartPointer<vtkPoints> points(const std::vector<Point>& list)
    {
        auto out = vtkSmartPointer<vtkPoints>::New();
        for (const auto& p : list)
            out->InsertNextPoint(p.data());
        return out;
    }

    // Members are built in this order and destroyed in reverse. The view needs the renderer, and
    // the spline and recorder need the bus, so those must stay declared above them.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    RendererSceneView view{renderer};
    CropSpline spline{bus.get(), nullptr, &module};
    testsupport::EventRecorder recorder{*bus};
};

} // namespace croptest

#include "core/IMainThreadDispatcher.h"
#include "support/QueuedDispatcher.h"
#include "tools/crop/CropHandler.h"
#include "tools/common/MeshOperationGate.h"

#include <deque>
#include <functional>
#include <mutex>

namespace croptest {

using QueuedDispatcher = testsupport::QueuedDispatcher;

/// The crop scene with a subscribed crop handler drawing on the spline.
struct CropHandlerScene : CropScene {
    CropHandlerScene()
    {
        CropToolContext context;
        context.scene = &module;
        context.bus = bus.get();
        context.commands = &commands;
        context.dispatcher = &dispatcher;
        context.gate = &gate;
        context.sceneView = &view;
        context.renderer = renderer;
        handler = std::make_unique<CropHandler>(context);
        handler->setSpline(&spline);
        handler->subscribeToEvents();
        spline.registerEvents();
        commands.subscribeToEvents();
    }
    // Destroys the handler first, while the gate, the dispatcher and the base scene's spline and
    // bus that it points to still exist.
    ~CropHandlerScene() { handler.reset(); }

    /// Lets the running jobs finish and delivers what they posted.
    void settle()
    {
        // Waiting comes first so that results the jobs post are already queued when the queue is
        // run. Jobs started by those deliveries are not waited for here.
        handler->waitForJobs();
        dispatcher.runAll();
    }
    int markerCount() { return static_cast<int>(markers()->markers.size()); }
    void click(const Point& p) { bus->publish(MarkerInsertOnSplineRequestedEvent{p[0], p[1], p[2], 4.0}); }

    QueuedDispatcher dispatcher;
    MeshOperationGate gate;
    std::unique_ptr<CropHandler> handler;
};

} // namespace croptest
