/*
 * Keeps an actor's geometry at two moments: construction copies the undo state, execute the redo
 * state. Execute does not change the actor, so its geometry has to be altered between the two
 * calls for the copies to differ. What execute does turn is the active body preview layer, using
 * the user transform found at construction. Undo and redo share one restore helper.
 */
#include "tools/alignment/RingAlignmentCommand.h"

#include <vtkPolyDataMapper.h>

#include "scene/Mesh.h"
#include "tools/alignment/BodyPreviewSync.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "viewport/BodyPreviewLayer.h"
#include "viewport/ISceneView.h"

RingAlignmentCommand::RingAlignmentCommand(vtkSmartPointer<vtkActor> actorIn, ortivex::ISceneView* viewIn,
                                           BodyPreviewLayer* bodyPreviewLayerIn)
    : actor(std::move(actorIn)), view(viewIn), bodyPreviewLayer(bodyPreviewLayerIn)
{
    if (vtkPolyData* input = mapperInput())
        before = deepCopyPolyData(input);
    if (actor && actor->GetUserTransform()) {
        rotation = vtkSmartPointer<vtkTransform>::New();
        // An own copy, so the rotation is still there for execute when the actor's transform has
        // been changed or cleared.
        rotation->DeepCopy(actor->GetUserTransform());
    }
}

vtkPolyData* RingAlignmentCommand::mapperInput() const
{
    if (!actor)
        return nullptr;
    auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
    return mapper ? mapper->GetInput() : nullptr;
}

bool RingAlignmentCommand::execute()
{
    vtkPolyData* input = mapperInput();
    if (!input)
        return false;
    after = deepCopyPolyData(input);
    BodyPreviewLayer* layer = bodyPreviewLayer;
    if (layer && rotation && layer->active && layer->polyData) {
        // Must precede the transform, which changes the layer's geometry; undo needs the unturned
        // one.
        layerBefore = deepCopyPolyData(layer->polyData);
        applyTransformToMesh(*layer, rotation);
        layerAfter = deepCopyPolyData(layer->polyData);
    }
    if (view)
        view->requestRender();
    return true;
}

void RingAlignmentCommand::restore(vtkPolyData* geometry, vtkPolyData* layerGeometry)
{
    vtkPolyData* input = mapperInput();
    // A non-null input proves that the actor and its mapper exist, so both are used below without
    // another test.
    if (!geometry || !input)
        return;
    auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
    input->DeepCopy(geometry);
    mapper->SetInputData(input);
    mapper->Modified();
    actor->SetUserTransform(nullptr);
    restoreBodyPreview(bodyPreviewLayer, layerGeometry);
    if (view)
        view->requestRender();
}

void RingAlignmentCommand::undo() { restore(before, layerBefore); }

void RingAlignmentCommand::redo() { restore(after, layerAfter); }
