// oneTBB first: Qt's `emit` macro (pulled in by scene headers) breaks its headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "tools/rings/VtkRingTool.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/RingHandler.h"
#include "tools/rings/RingToolEvents.h"
#include "viewport/ISceneView.h"

#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkSmoothPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kOnAxisEpsilon = 1e-10;
constexpr double kSameHeightEpsilon = 1e-10;
constexpr vtkIdType kPointGrain = 8192;

/// Moves the points of a raw coordinate array towards the axis; one pass,
/// independent per point, so chunks run in parallel.
template <typename T, typename Profile>
void constrictRaw(T* xyz, vtkIdType count, double cx, double cy, const Profile& profileValue)
{
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, count, kPointGrain), [&](const auto& range) {
        for (vtkIdType i = range.begin(); i != range.end(); ++i) {
            T* p = xyz + 3 * i;
            const double b = profileValue(static_cast<double>(p[2]));
            if (b <= 0.0)
                continue;
            const double dx = static_cast<double>(p[0]) - cx;
            const double dy = static_cast<double>(p[1]) - cy;
            if (std::sqrt(dx * dx + dy * dy) < kOnAxisEpsilon)
                continue;
            p[0] = static_cast<T>(cx + dx * (1.0 - b));
            p[1] = static_cast<T>(cy + dy * (1.0 - b));
        }
    });
}

} // namespace

VtkRingTool::VtkRingTool(CommandManager* commandManager, IMeshModule* meshModule, ortivex::ISceneView* view)
    : commandManager_(commandManager), meshModule_(meshModule), view_(view)
{
}

VtkRingTool::~VtkRingTool() = default;

void VtkRingTool::activate() { active = true; }
void VtkRingTool::deactivate() { active = false; }
bool VtkRingTool::isActive() const { return active; }

void VtkRingTool::subscribeToEvents() {}

bool VtkRingTool::ensureOriginalSnapshot()
{
    if (!target)
        return false;
    if (!undeformed) {
        undeformed = vtkSmartPointer<vtkPolyData>::New();
        undeformed->DeepCopy(target);
    }
    return true;
}

void VtkRingTool::refresh()
{
    if (!active || !target || profile.empty() || !ensureOriginalSnapshot())
        return;
    if (undeformed) {
        target->DeepCopy(undeformed);
        target->Modified();
    }
    double sx = 0.0;
    double sy = 0.0;
    for (const auto& s : profile) {
        sx += s.centreX;
        sy += s.centreY;
    }
    axisCentre = {sx / static_cast<double>(profile.size()), sy / static_cast<double>(profile.size())};
    constrictPoints();
    if (smooth >= 1)
        smoothTarget();
    target->Modified();
}

void VtkRingTool::constrictPoints()
{
    vtkPoints* points = target->GetPoints();
    if (!points)
        return;
    const vtkIdType n = points->GetNumberOfPoints();
    const double cx = axisCentre[0];
    const double cy = axisCentre[1];
    auto value = [this](double z) { return profileValue(z); };
    vtkDataArray* data = points->GetData();
    if (auto* d = vtkDoubleArray::SafeDownCast(data)) {
        constrictRaw(d->GetPointer(0), n, cx, cy, value);
    } else if (auto* f = vtkFloatArray::SafeDownCast(data)) {
        constrictRaw(f->GetPointer(0), n, cx, cy, value);
    } else {
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            points->GetPoint(i, p);
            const double b = profileValue(p[2]);
            const double dx = p[0] - cx;
            const double dy = p[1] - cy;
            if (b <= 0.0 || std::sqrt(dx * dx + dy * dy) < kOnAxisEpsilon)
                continue;
            points->SetPoint(i, cx + dx * (1.0 - b), cy + dy * (1.0 - b), p[2]);
        }
    }
    points->Modified();
}

void VtkRingTool::smoothTarget()
{
    auto smoother = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
    smoother->SetInputData(target);
    smoother->SetNumberOfIterations(smooth);
    smoother->SetRelaxationFactor(0.1);
    smoother->FeatureEdgeSmoothingOff();
    smoother->BoundarySmoothingOn();
    smoother->Update();
    target->DeepCopy(smoother->GetOutput());
}

double VtkRingTool::profileValue(double z) const
{
    if (profile.empty())
        return 0.0;
    const ConstrictionStation& top = profile.front();
    const ConstrictionStation& bottom = profile.back();
    const double h1 = top.key;
    if (z > h1 + entry)
        return 0.0;
    if (z > h1) {
        const double t = std::clamp((h1 + entry - z) / entry, 0.0, 1.0);
        return top.fraction * ease(t);
    }
    if (z < bottom.key)
        return bottom.fraction;
    if (profile.size() == 1)
        return top.fraction;
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
        const ConstrictionStation& upper = profile[k];
        const ConstrictionStation& lower = profile[k + 1];
        if (!(upper.key >= z && z >= lower.key))
            continue;
        if (std::abs(upper.key - lower.key) < kSameHeightEpsilon)
            return upper.fraction;
        const double f = std::clamp((upper.key - z) / (upper.key - lower.key), 0.0, 1.0);
        return upper.fraction + (lower.fraction - upper.fraction) * ease(f);
    }
    return 0.0;
}

double VtkRingTool::ease(double t) const
{
    switch (falloff) {
    case 0:
        return t;
    case 2:
        return (1.0 - soft) * t + soft * t * t * t * (t * (6.0 * t - 15.0) + 10.0);
    case 3: {
        const double p = (1.0 - soft) * 4.0 + 2.0;
        if (t < 0.5)
            return 0.5 * std::pow(2.0 * t, p);
        return 1.0 - 0.5 * std::pow(2.0 * (1.0 - t), p);
    }
    default:
        return (1.0 - soft) * t + soft * t * t * (3.0 - 2.0 * t);
    }
}

void VtkRingTool::restoreRingSnapshot(ConstrictionCommand::RingStateSnapshot snapshot)
{
    RingHandler* handler = meshModule_ ? meshModule_->getRingHandler() : nullptr;
    if (!handler || !view_)
        return;
    std::vector<int> present;
    for (const auto& entry : handler->rings)
        present.push_back(entry.first);
    for (int id : present)
        handler->removeRing(id);
    for (const auto& [id, ring] : snapshot.rings) {
        handler->insertRing(id, ring);
        const auto& stored = handler->rings[id];
        if (stored && stored->visual && stored->visual->actor)
            view_->addActor(stored->visual->actor);
    }
    handler->selectedRingId = snapshot.selectedRingId;
    handler->refreshRingLabels();
    double percent = 0.0;
    if (auto it = handler->rings.find(handler->selectedRingId); it != handler->rings.end() && it->second)
        percent = it->second->constrictionPercent;
    if (auto bus = EventBus::GetInstance())
        bus->publish(LoadRingConstrictionPercentageEvent{percent});
    view_->requestRender();
}
