#include "tools/sculpt/SculptHandler.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/MeshHandler.h"
#include "tools/sculpt/SculptEvents.h"
#include "tools/sculpt/SculptingStrategy.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <stdexcept>

SculptHandler::SculptHandler(const SculptHandlerDependencies& deps)
    : deps_(deps)
{
}

SculptHandler::~SculptHandler()
{
    *alive_ = false;
}

void SculptHandler::subscribeToEvents()
{
    auto bus = EventBus::TryGetInstance();
    if (!bus)
        return;
    std::weak_ptr<bool> alive = alive_;
    bus->subscribe<SculptSetTargetMeshEvent>([this, alive](SculptSetTargetMeshEvent&) {
        if (auto a = alive.lock(); a && *a)
            refreshTargetMesh();
    });
}

void SculptHandler::setWorkspaceKind(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "splint")
        strategyKind = SculptStrategyKind::Splint;
    else if (lower == "insoles")
        strategyKind = SculptStrategyKind::Insoles;
    else
        strategyKind = SculptStrategyKind::Standard;
}

Brush& SculptHandler::getBrush(int index)
{
    if (!isValidBrushIndex(index) || !brushes[static_cast<std::size_t>(index)])
        throw std::out_of_range("Brush index out of range");
    return *brushes[static_cast<std::size_t>(index)];
}

int SculptHandler::addBrush()
{
    auto brush = std::make_unique<Brush>();
    brush->id = static_cast<int>(brushes.size());
    brushes.push_back(std::move(brush));
    return static_cast<int>(brushes.size()) - 1;
}

void SculptHandler::removeBrush(int index)
{
    const int oldActive = activeBrushIndex;
    if (isValidBrushIndex(index))
        brushes.erase(brushes.begin() + index);
    const int size = static_cast<int>(brushes.size());
    if (size == 0)
        activeBrushIndex = -1;
    else if (oldActive >= 0 && oldActive < size)
        activeBrushIndex = oldActive == index ? std::max(0, index - 1) : oldActive;
    else
        activeBrushIndex = size - 1;
}

void SculptHandler::refreshTargetMesh()
{
    if (suspended_) {
        refreshPending_ = true;
        return;
    }
    ++targetRefreshes;
    targetMesh = nullptr;
    if (MeshHandler* handler = deps_.meshModule ? deps_.meshModule->getMeshHandler() : nullptr) {
        auto it = handler->meshes.find("default");
        if (it != handler->meshes.end())
            targetMesh = it->second;
    }
    const Brush* active = isValidBrushIndex(activeBrushIndex)
        ? brushes[static_cast<std::size_t>(activeBrushIndex)].get()
        : nullptr;
    displayedBrush = active && active->type != 2 ? active : nullptr;
}

void SculptHandler::setSuspended(bool suspended)
{
    suspended_ = suspended;
    if (suspended_ || !refreshPending_)
        return;
    refreshPending_ = false;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        if (auto a = alive.lock(); a && *a && !suspended_)
            refreshTargetMesh();
    });
}
