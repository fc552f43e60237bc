#pragma once

#include "tools/insoles/IInsolesShellCreatorService.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace testsupport {

/// Insole shell service double: answers every call with `shell` (which may
/// be null or empty) and remembers the calls.
class FakeInsolesShellCreatorService : public IInsolesShellCreatorService {
public:
    vtkSmartPointer<vtkPolyData> createShell(vtkPolyData* source,
                                             const InsolesShellParameters& parameters) const override
    {
        ++calls;
        lastSource = source;
        lastParameters = parameters;
        return shell;
    }

    vtkSmartPointer<vtkPolyData> shell;
    mutable int calls = 0;
    mutable vtkPolyData* lastSource = nullptr;
    mutable InsolesShellParameters lastParameters;
};

} // namespace testsupport
