#pragma once

#include <cstdint>
#include <mutex>

/// What the helmet design workspace knows about the current helmet design.
struct HelmetSessionState {
    bool hasTarget = false;           ///< a helmet target has been produced
    bool targetCommitted = false;     ///< the target was committed as the base of the helmet
    std::uint64_t designRevision = 0; ///< raised by every design change
    std::uint64_t exportedRevision = 0; ///< designRevision at the last STL export
};

/// The process-wide helmet design session. The helmet design handlers write
/// it (replaceState); the workspace window reads consistent copies
/// (snapshot). Any thread: both take the session's mutex.
class HelmetSession {
public:
    static HelmetSession& instance();

    /// A copy of the state taken under the mutex.
    HelmetSessionState snapshot() const;
    /// Replaces the whole state under the mutex.
    void replaceState(const HelmetSessionState& state);

private:
    HelmetSession() = default;
    mutable std::mutex mutex_;
    HelmetSessionState state_;
};
