/*
 * Puts one of two surfaces into the default mesh, both through putPolyData: execute and redo the
 * shared curled one, undo the rest snapshot.
 */
#include "tools/lowerextremity/ApplyLegEdgeCurlCommand.h"

#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkPolyData.h>

ApplyLegEdgeCurlCommand::ApplyLegEdgeCurlCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
    vtkSmartPointer<vtkPolyData> before, std::shared_ptr<vtkSmartPointer<vtkPolyData>> after)
    : meshModule_(meshModule)
    , view_(view)
    , before_(std::move(before))
    , after_(std::move(after))
{
}

ApplyLegEdgeCurlCommand::~ApplyLegEdgeCurlCommand() = default;

bool ApplyLegEdgeCurlCommand::execute()
{
    // The holder is read at each run, so a redo installs whatever surface it holds by then; an
    // empty holder gives false.
    return after_ && *after_ && putPolyData(*after_);
}

void ApplyLegEdgeCurlCommand::undo()
{
    putPolyData(before_);
}

bool ApplyLegEdgeCurlCommand::putPolyData(vtkPolyData* source)
{
    if (!source || !meshModule_ || !view_)
        return false;
    SurfaceSwapStyle style;
    style.intoSameObject = true;
    style.reshow = SurfaceSwapStyle::Reshow::IfShown;
    return DefaultMeshSurfaceHistory(style).install(meshModule_, view_, vtkSmartPointer<vtkPolyData>(source));
}
