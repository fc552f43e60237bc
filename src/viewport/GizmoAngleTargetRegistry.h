#pragma once

#include <functional>
#include <vector>

class IGizmoAngleTarget;

/// The one gizmo whose angle can be typed right now, process-wide.
///
/// Holds a raw, non-owning pointer: a target must call `clearIfActive` before
/// it is destroyed. Listeners are told whenever the active target changes.
/// Main thread only; there is no lock.
class GizmoAngleTargetRegistry {
public:
    using Listener = std::function<void(IGizmoAngleTarget*)>;

    /// The registry (created on first use, destroyed at exit).
    static GizmoAngleTargetRegistry& instance();

    /// Makes `target` (null allowed) the active target. When it changes, every
    /// listener registered before the call runs in registration order with
    /// the active target read anew before each call; setting the target that
    /// is already active calls nobody.
    void setActive(IGizmoAngleTarget* target);
    /// `setActive(nullptr)` when `target` is the active one; otherwise nothing.
    void clearIfActive(IGizmoAngleTarget* target);
    IGizmoAngleTarget* active() const { return active_; }

    /// Registers a listener; returns its id (ids start at 1 and are never reused).
    int addListener(Listener fn);
    /// Removes the listener(s) with `id`; an unknown id is ignored.
    void removeListener(int id);

private:
    GizmoAngleTargetRegistry() = default;

    struct Entry {
        int id = 0;
        Listener fn;
    };
    IGizmoAngleTarget* active_ = nullptr;
    std::vector<Entry> listeners_;
    int nextId_ = 1;
};
