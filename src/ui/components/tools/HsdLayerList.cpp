#include "ui/components/tools/HsdLayerList.h"

#include <algorithm>
#include <utility>

HsdLayerList::HsdLayerList(std::string defaultName, std::string copySuffix)
    : copySuffix_(std::move(copySuffix))
{
    layers_.push_back({1, std::move(defaultName) + " 1"});
}

bool HsdLayerList::contains(int id) const
{
    return std::any_of(layers_.begin(), layers_.end(), [id](const Layer& layer) { return layer.id == id; });
}

bool HsdLayerList::hasName(const std::string& name) const
{
    return std::any_of(
        layers_.begin(), layers_.end(), [&name](const Layer& layer) { return layer.name == name; });
}

std::string HsdLayerList::uniqueCopyName(const std::string& source) const
{
    const std::string base = source + " " + copySuffix_;
    if (!hasName(base))
        return base;
    for (int n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!hasName(candidate))
            return candidate;
    }
}

int HsdLayerList::duplicateActive()
{
    const auto active = std::find_if(
        layers_.begin(), layers_.end(), [this](const Layer& layer) { return layer.id == activeId_; });
    if (active == layers_.end())
        return -1;
    Layer copy {nextId_, uniqueCopyName(active->name)};
    layers_.insert(layers_.begin(), std::move(copy));
    activeId_ = nextId_;
    ++nextId_;
    return activeId_;
}

bool HsdLayerList::remove(int id)
{
    if (layers_.size() <= 1 || id == 1)
        return false;
    const auto found
        = std::find_if(layers_.begin(), layers_.end(), [id](const Layer& layer) { return layer.id == id; });
    if (found == layers_.end())
        return false;
    const std::size_t index = static_cast<std::size_t>(found - layers_.begin());
    layers_.erase(found);
    if (activeId_ == id)
        activeId_ = layers_[index > 0 ? index - 1 : 0].id;
    return true;
}

bool HsdLayerList::setActive(int id)
{
    if (!contains(id))
        return false;
    activeId_ = id;
    return true;
}
