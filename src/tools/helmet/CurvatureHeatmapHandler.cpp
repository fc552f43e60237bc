/*
 * Drives a curvature colouring of the default mesh from bus events. A toggle, a step change or a
 * surface replacement ends in hide() and, where the map is wanted, show(), which binds the mapper
 * and queues a job on a private copy. The job's result returns through finishComputation(), which
 * checks that the scene still fits before touching it. The state shared by these steps is the
 * overlay's mapper, shown_, and the pair shownArray_ and shownOn_ that tells hide() what to take
 * away.
 */
#include "tools/helmet/CurvatureHeatmapHandler.h"

#include "core/EventBus.h"
#include "core/HelmetLayerPanelEvents.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/common/ToolJobPool.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "viewport/VtkWidget.h"

#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>

namespace {

/// The fields computed on the copy, with the symmetric range of the shown one.
struct CurvatureComputation {
    bool ok = false;
    // The tiny floor keeps the colour scale from collapsing to zero width: a flat surface with
    // both percentiles at 0 still gets (-1e-9, 1e-9).
    double range = 1e-9;
};

} // namespace

CurvatureHeatmapHandler::CurvatureHeatmapHandler(const CurvatureHeatmapContext& context)
    : context_(context)
    , computation_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
{
}

CurvatureHeatmapHandler::~CurvatureHeatmapHandler()
{
    if (context_.bus)
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    hide();
}

const char* CurvatureHeatmapHandler::arrayNameForMode(int mode)
{
    switch (mode) {
    case 0:
        return "curvatureK";
    case 2:
        return "curvatureK1";
    case 3:
        return "curvatureK2";
    default:
        return "curvatureH";
    }
}

void CurvatureHeatmapHandler::subscribeToEvents()
{
    // A second subscription would run each handler twice per event, so the flag is set before the
    // first one is made.
    if (subscribed_ || !context_.bus)
        return;
    subscribed_ = true;
    EventBus* bus = context_.bus;
    subscriptions_.push_back(bus->subscribe<HelmetCurvatureToggleRequestedEvent>(
        [this](HelmetCurvatureToggleRequestedEvent& e) { onToggle(e.on, e.mode); }));
    subscriptions_.push_back(bus->subscribe<HsdCranialStepActiveChangedEvent>(
        [this](HsdCranialStepActiveChangedEvent& e) { onStepActiveChanged(e.active); }));
    subscriptions_.push_back(
        bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) { onSurfaceReplaced(); }));
}

void CurvatureHeatmapHandler::onToggle(bool on, int mode)
{
    mode_ = mode;
    enabled_ = on;
    // The counter is not what rejects late results; cancel() and the tests in finishComputation()
    // do that. Switching on during the active step raises it by two, once here and once in
    // startComputation().
    ++generation_;
    computation_.cancel();
    hide();
    if (enabled_ && stepActive_)
        show();
    render();
}

void CurvatureHeatmapHandler::onStepActiveChanged(bool active)
{
    stepActive_ = active;
    ++generation_;
    computation_.cancel();
    hide();
    if (stepActive_ && enabled_)
        show();
    // Activation needs no render here, because finishComputation() renders once the colours are
    // ready.
    if (!active)
        render();
}

void CurvatureHeatmapHandler::onSurfaceReplaced()
{
    if (!shown_)
        return;
    // The mesh may carry a new poly data and even a new mapper: give the old
    // one back and bind afresh.
    hide();
    show();
}

void CurvatureHeatmapHandler::show()
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->mapper || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0)
        return;
    overlay_.mapper = mesh->mapper;
    // Set before any colour is visible: it means the map is wanted, so finishComputation() accepts
    // the result and a surface replacement restarts a job still under way.
    shown_ = true;
    startComputation();
}

void CurvatureHeatmapHandler::hide()
{
    // The mapper stops selecting the array before the array leaves the mesh.
    overlay_.apply(false);
    shown_ = false;
    if (vtkPolyData* mesh = shownOn_; mesh && shownArray_) {
        vtkPointData* pd = mesh->GetPointData();
        const char* name = shownArray_->GetName();
        // Comparing the pointer as well as the name leaves alone an array of the same name that
        // something else has put there since.
        if (name && pd->GetArray(name) == shownArray_.Get()) {
            pd->RemoveArray(name);
            mesh->Modified();
        }
    }
    shownArray_ = nullptr;
    shownOn_ = nullptr;
}

void CurvatureHeatmapHandler::startComputation()
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0)
        return;
    vtkSmartPointer<vtkPolyData> copy = deepCopyPolyData(mesh->polyData);
    ++generation_;
    computation_.cancel();

    ToolJob<CurvatureComputation> job;
    job.leaseHistory = false;
    job.work = [copy, mode = mode_](const ToolJobControl& control) {
        CurvatureComputation out;
        // Cancellation is tested only after the fields are computed, so a cancelled job still
        // finishes that step and then reports ok as false.
        if (!computeCurvatureFields(CurvatureParams {}, copy).ok || control.cancelled())
            return out;
        out.ok = true;
        if (auto* values = vtkFloatArray::SafeDownCast(copy->GetPointData()->GetArray(arrayNameForMode(mode)))) {
            const auto [low, high] = percentileRange(values, 5.0, 95.0);
            // Percentiles of -0.02 and 0.05 give 0.05, hence a scale of (-0.05, 0.05) with grey at
            // 0.
            out.range = std::max(1e-9, std::max(std::abs(low), std::abs(high)));
        }
        return out;
    };
    job.onResult = [this, copy, mode = mode_](CurvatureComputation result) {
        if (result.ok)
            finishComputation(copy, mode, result.range);
    };
    copy = nullptr; // held by the job alone: the runner lets go of it after the worker
    computation_.start(std::move(job));
}

void CurvatureHeatmapHandler::finishComputation(vtkSmartPointer<vtkPolyData> copy, int mode, double range)
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    // A mesh edited without a replacement event, or swapped for another one,
    // is not coloured by values of a different surface.
    if (!shown_ || !mesh || !mesh->polyData || mesh->mapper.Get() != overlay_.mapper.GetPointer()
        || mesh->polyData->GetNumberOfPoints() != copy->GetNumberOfPoints())
        return;
    vtkDataArray* computed = copy->GetPointData()->GetArray(arrayNameForMode(mode));
    if (!computed)
        return;
    // NewInstance() hands over a reference that TakeSmartPointer adopts without adding another.
    // The mesh gets its own array, independent of the job's copy.
    vtkSmartPointer<vtkDataArray> values = vtk::TakeSmartPointer(computed->NewInstance());
    values->DeepCopy(computed);
    values->SetName(arrayNameForMode(mode));
    mesh->polyData->GetPointData()->AddArray(values);
    mesh->polyData->Modified();
    shownArray_ = values;
    shownOn_ = mesh->polyData;
    overlay_.arrayName = arrayNameForMode(mode);
    overlay_.apply(true);
    // Must follow apply(true), which saves the mapper's own range on first use; set earlier, this
    // range would be saved and later restored in its place.
    overlay_.mapper->SetScalarRange(-range, range);
    render();
}

void CurvatureHeatmapHandler::render()
{
    if (context_.viewport && context_.viewport->renderWindow())
        context_.viewport->renderWindow()->Render();
}
