#pragma once

#include <deque>
#include <functional>
#include <string>

/// Lets one long mesh-replacing operation of the crop and helmet-opening
/// tools ("crop_op", "hsd_op_hinge", "hsd_op_hole", "hsd_op_lid") apply at a
/// time.
///
/// An owner (the requesting handler's address) calls tryAcquire: a free gate
/// is taken at once. A gate held by the same owner refuses without any side
/// effect. A gate held by another owner queues the requester's start function
/// (one entry per owner: a second request replaces the waiting function in
/// place, keeping its turn), tells it the holder's operation name through
/// onBusy and refuses. release by the holder frees the gate and then calls the oldest
/// waiting start function, which typically re-runs the whole operation and
/// acquires the gate again; a start that leaves the gate free (nothing to
/// do) is followed by the next waiting one. A holder must release on every path after a
/// successful tryAcquire; a release by anyone else (a second release of an
/// operation that already ended, while another one holds the gate) changes
/// nothing.
///
/// One per tool container, shared by its handlers. Destroying the gate drops
/// the waiting starts unrun. Main thread only; callbacks run inside
/// tryAcquire and release.
class MeshOperationGate {
public:
    struct PendingStart {
        const void* owner = nullptr;
        std::function<void()> start;
    };

    MeshOperationGate() = default;
    MeshOperationGate(const MeshOperationGate&) = delete;
    MeshOperationGate& operator=(const MeshOperationGate&) = delete;

    bool tryAcquire(const void* owner, const std::string& operationName, std::function<void()> start,
                    std::function<void(const std::string&)> onBusy);
    /// Frees the gate when `owner` holds it (and starts the next waiting
    /// operation); false, with nothing changed, otherwise.
    bool release(const void* owner);
    /// Drops the waiting start of `owner`, if any (the owner cleared what it
    /// was going to apply). The holder and the other waiting starts stay.
    void cancelPending(const void* owner);

    bool isBusy() const { return busy_; }
    const void* owner() const { return owner_; }
    const std::string& operationName() const { return operationName_; }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    bool busy_ = false;
    const void* owner_ = nullptr;
    std::string operationName_;
    std::deque<PendingStart> pending_;
};
