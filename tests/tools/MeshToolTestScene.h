#pragma once

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/RecordingSceneView.h"
#include "tools/common/MeshToolDependencies.h"

#include <QThreadPool>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <memory>
#include <vector>

namespace testsupport {

/// A workspace in miniature for the whole-mesh tools: a process-wide bus,
/// the scene model, a command manager, a recording scene view and the
/// dependency record the tool container would fill.
struct MeshToolTestScene {
    MeshToolTestScene()
    {
        EventBus::SetInstance(bus);
        deps.sceneModel = &scene;
        deps.commands = &commands;
        deps.bus = bus.get();
        deps.sceneView = &view;
    }
    ~MeshToolTestScene()
    {
        // Workspace teardown: subscriptions first, then late pool work.
        bus->clearSubscriptions();
        QThreadPool::globalInstance()->waitForDone();
    }

    void setScan(vtkSmartPointer<vtkPolyData> polyData)
    {
        scene.getMeshHandler()->setMesh("default", Mesh(polyData));
    }
    Mesh* scan()
    {
        auto& meshes = scene.getMeshHandler()->meshes;
        auto it = meshes.find("default");
        return it == meshes.end() ? nullptr : it->second.get();
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    CommandManager commands;
    RecordingSceneView view;
    MeshToolDependencies deps;
    EventRecorder recorder {*bus};
};

/// The point coordinates of a polydata, for exact before/after comparisons.
inline std::vector<std::array<double, 3>> pointsOf(vtkPolyData* mesh)
{
    std::vector<std::array<double, 3>> out;
    if (!mesh || !mesh->GetPoints())
        return out;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        out.push_back({p[0], p[1], p[2]});
    }
    return out;
}

} // namespace testsupport
