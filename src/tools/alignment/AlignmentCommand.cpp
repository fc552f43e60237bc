#include "tools/alignment/AlignmentCommand.h"

#include "tools/alignment/AlignmentHandler.h"

namespace {

vtkSmartPointer<vtkPolyData> snapshotOf(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

} // namespace

AlignmentCommand::AlignmentCommand(AlignmentHandler* handlerIn, vtkSmartPointer<vtkPolyData> meshIn)
    : handler(handlerIn)
    , mesh(std::move(meshIn))
{
}

bool AlignmentCommand::execute()
{
    if (!handler || !mesh)
        return false;
    before = snapshotOf(mesh);
    handler->activate();
    if (handler->isActive())
        handler->alignMeshToPrincipalAxes(mesh);
    after = snapshotOf(mesh);
    executed = true;
    mesh->Modified();
    return true;
}

void AlignmentCommand::undo()
{
    if (!executed || !before || !mesh)
        return;
    mesh->DeepCopy(before);
    mesh->Modified();
}

void AlignmentCommand::redo()
{
    if (!executed || !after || !mesh)
        return;
    mesh->DeepCopy(after);
    mesh->Modified();
}
