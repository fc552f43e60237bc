#include "viewport/GizmoAngleTargetRegistry.h"

#include <algorithm>

GizmoAngleTargetRegistry& GizmoAngleTargetRegistry::instance()
{
    static GizmoAngleTargetRegistry registry;
    return registry;
}

void GizmoAngleTargetRegistry::setActive(IGizmoAngleTarget* target)
{
    if (target == active_)
        return;
    active_ = target;
    // A listener may add or remove listeners, or change the target again:
    // the copy keeps this round stable and each call sees the latest target.
    const std::vector<Entry> round = listeners_;
    for (const Entry& entry : round) {
        if (entry.fn)
            entry.fn(active_);
    }
}

void GizmoAngleTargetRegistry::clearIfActive(IGizmoAngleTarget* target)
{
    if (target == active_)
        setActive(nullptr);
}

int GizmoAngleTargetRegistry::addListener(Listener fn)
{
    const int id = nextId_++;
    listeners_.push_back({id, std::move(fn)});
    return id;
}

void GizmoAngleTargetRegistry::removeListener(int id)
{
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const Entry& e) { return e.id == id; }),
                     listeners_.end());
}
