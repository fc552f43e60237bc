#pragma once

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "viewport/VtkWidget.h"

#include "support/EventRecorder.h"
#include "support/QueuedDispatcher.h"
#include "support/RealScanTraits.h"
#include "support/SceneViewSpy.h"
#include "support/SyntheticTorso.h"

#include "ScoliosisHandlerTestAccess.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace scoliosis_test {

/// A scoliosis handler as the tool container sets it up, without a viewport:
/// its bus installed as the process-wide one (the commands publish there), a
/// command manager, a mesh module, a scene view spy in place of the
/// viewport's scene view, a queued dispatcher and a launcher that holds the
/// jobs' work until runJobs(). The handler is subscribed in SetUp.
///
/// loadTorso() puts the synthetic torso in a scanner pose into the scene as
/// "default"; scanPoint(i) is landmark i of that torso in the scan's
/// coordinates, where a click on it lands. ScoliosisHandlerGlFixture adds a
/// real viewport (the spy is then unused).
class ScoliosisHandlerFixture : public ::testing::Test {
protected:
    using Access = scoliosis::ScoliosisHandlerTestAccess;

    ScoliosisHandlerFixture()
    {
        context.commands = &commands;
        context.bus = bus.get();
        context.meshModule = &scene;
        context.dispatcher = &dispatcher;
        context.sceneView = &view;
        context.launchJob = [this](std::function<void()> work) { heldWork.push_back(std::move(work)); };
    }

    void SetUp() override
    {
        EventBus::SetInstance(bus);
        createHandler();
    }
    void TearDown() override
    {
        handler.reset();
        EventBus::SetInstance(nullptr);
    }

    /// A new handler on `context`, subscribed (the old one is destroyed first).
    void createHandler()
    {
        handler.reset();
        handler = std::make_unique<scoliosis::ScoliosisHandler>(&context);
        handler->subscribeEvents();
    }

    /// The synthetic torso (about 85,000 points) moved by the scanner pose,
    /// built once per test binary; callers get their own copy.
    static vtkSmartPointer<vtkPolyData> posedTorso()
    {
        static vtkSmartPointer<vtkPolyData> shared = [] {
            vtkSmartPointer<vtkPolyData> aligned = testsupport::SyntheticTorso().build();
            auto* points = aligned->GetPoints();
            const testsupport::realscan::ScannerPose pose;
            for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
                double p[3];
                points->GetPoint(i, p);
                const auto q = pose.apply({p[0], p[1], p[2]});
                points->SetPoint(i, q.data());
            }
            points->Modified();
            return aligned;
        }();
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(shared);
        return copy;
    }

    /// Loads `surface` (the posed torso by default) as the "default" mesh,
    /// its actor shown in the view; returns the stored mesh.
    Mesh* loadTorso(vtkSmartPointer<vtkPolyData> surface = posedTorso())
    {
        scene.getMeshHandler()->setMesh("default", Mesh(std::move(surface)));
        Mesh* mesh = workingMesh();
        shownIn()->addActor(mesh->actor);
        return mesh;
    }
    Mesh* workingMesh() { return scene::defaultMesh(&scene); }
    /// The view the handler draws in: the viewport's when there is one, else the spy.
    ortivex::ISceneView* shownIn() { return context.viewport ? context.viewport->sceneView() : &view; }

    /// Landmark `index` (0-9) of the synthetic torso in the scan's coordinates.
    scoliosis::Vec3 scanPoint(int index) const { return pose.apply(torsoModel.landmark(index)); }
    /// A click of the viewport on the scan at `p`.
    void click(const scoliosis::Vec3& p) { bus->publish(ScoliosisPointPickedEvent {{p[0], p[1], p[2]}, 0}); }
    void enterStep(const std::string& step, const std::string& workspace = "Scoliosis")
    {
        bus->publish(WorkflowStepEnteredEvent {workspace, step});
    }

    /// Runs the held job work on this thread, then everything posted back,
    /// until nothing is left; returns how many works ran.
    int runJobs()
    {
        int ran = 0;
        while (!heldWork.empty() || dispatcher.size() > 0) {
            while (!heldWork.empty()) {
                std::function<void()> work = std::move(heldWork.front());
                heldWork.pop_front();
                work();
                ++ran;
            }
            dispatcher.runAll();
        }
        return ran;
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    testsupport::QueuedDispatcher dispatcher;
    std::deque<std::function<void()>> heldWork;
    scoliosis::ScoliosisToolContext context;
    testsupport::SyntheticTorso torsoModel;
    testsupport::realscan::ScannerPose pose;
    std::unique_ptr<scoliosis::ScoliosisHandler> handler;
    testsupport::EventRecorder events {*bus};
};

} // namespace scoliosis_test
