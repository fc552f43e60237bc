#include "app/CommandFactory.h"

std::unique_ptr<AlignmentCommand> CommandFactory::createCommand(int kind, vtkSmartPointer<vtkPolyData> polyData,
                                                                AlignmentHandler* handler) const
{
    if (kind != Alignment || !polyData)
        return nullptr;
    return std::make_unique<AlignmentCommand>(handler, std::move(polyData));
}
