#include "tools/common/MeshOperationGate.h"

#include <algorithm>
#include <utility>

bool MeshOperationGate::tryAcquire(const void* owner, const std::string& operationName, std::function<void()> start,
                                   std::function<void(const std::string&)> onBusy)
{
    if (!busy_) {
        busy_ = true;
        owner_ = owner;
        operationName_ = operationName;
        return true;
    }
    if (owner_ == owner)
        return false;
    auto waiting = std::find_if(pending_.begin(), pending_.end(),
                                [owner](const PendingStart& p) { return p.owner == owner; });
    if (waiting != pending_.end())
        waiting->start = std::move(start);
    else
        pending_.push_back({owner, std::move(start)});
    if (onBusy)
        onBusy(operationName_);
    return false;
}

bool MeshOperationGate::release(const void* owner)
{
    if (!busy_ || owner != owner_)
        return false;
    busy_ = false;
    owner_ = nullptr;
    operationName_.clear();
    // A waiting start may find nothing to do and leave the gate free; the
    // ones behind it must not be stranded, so starts run until one takes it.
    while (!busy_ && !pending_.empty()) {
        PendingStart next = std::move(pending_.front());
        pending_.pop_front();
        if (next.start)
            next.start();
    }
    return true;
}

void MeshOperationGate::cancelPending(const void* owner)
{
    std::erase_if(pending_, [owner](const PendingStart& p) { return p.owner == owner; });
}
