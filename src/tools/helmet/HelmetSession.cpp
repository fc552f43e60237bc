#include "tools/helmet/HelmetSession.h"

HelmetSession& HelmetSession::instance()
{
    static HelmetSession session;
    return session;
}

HelmetSessionState HelmetSession::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void HelmetSession::replaceState(const HelmetSessionState& state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}
