#include "tools/geom/FilterCancel.h"

#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>

namespace geom {

void abortWhenCancelled(vtkAlgorithm* filter, const std::atomic<bool>* cancel)
{
    if (filter == nullptr || cancel == nullptr)
        return;
    vtkNew<vtkCallbackCommand> observer;
    // The flag outlives the filter's run: the kernel that owns both waits for Update.
    observer->SetClientData(const_cast<std::atomic<bool>*>(cancel));
    observer->SetCallback([](vtkObject* caller, unsigned long, void* clientData, void*) {
        if (static_cast<const std::atomic<bool>*>(clientData)->load(std::memory_order_relaxed))
            static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
    });
    filter->AddObserver(vtkCommand::ProgressEvent, observer);
}

} // namespace geom
