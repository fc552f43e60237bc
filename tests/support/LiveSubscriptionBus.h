#pragma once

#include "core/EventBus.h"

#include <cstdint>
#include <memory>
#include <set>
#include <typeindex>

namespace testsupport {

/// A bus that keeps the ids of the subscriptions still live on it, so a test
/// can check that an object ended its own subscriptions when destroyed.
class LiveSubscriptionBus : public EventBus {
public:
    std::uint64_t subscribe_generic(
        const std::type_index& type, std::shared_ptr<void> handler, SubscriptionLifetime lifetime) override
    {
        const std::uint64_t id = EventBus::subscribe_generic(type, std::move(handler), lifetime);
        live.insert(id);
        return id;
    }
    bool unsubscribe(std::uint64_t id) override
    {
        live.erase(id);
        return EventBus::unsubscribe(id);
    }
    std::set<std::uint64_t> live;
};

} // namespace testsupport
