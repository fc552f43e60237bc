#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <typeindex>
#include <vector>

#include "core/EventBus.h"

namespace testsupport {

/// Records the events of chosen types that a bus delivers, in delivery order.
///
/// `watch<E>(label)` subscribes once per type with Session lifetime, so the
/// recording survives EventBus::clearSubscriptions; the recorder unsubscribes
/// in its destructor and must not outlive the bus. Main thread only.
class EventRecorder {
public:
    explicit EventRecorder(EventBus& bus) : bus_(bus) {}
    ~EventRecorder()
    {
        for (std::uint64_t id : ids_)
            bus_.unsubscribe(id);
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    /// Starts recording events of type E under `label`.
    template <typename E>
    EventRecorder& watch(std::string label)
    {
        ids_.push_back(bus_.subscribe<E>(
            [this, label](E& e) {
                entries_.push_back({std::type_index(typeid(E)), label, std::any(e)});
            },
            EventBus::SubscriptionLifetime::Session));
        return *this;
    }

    /// Labels of every recorded event, in order.
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (const auto& entry : entries_)
            out.push_back(entry.label);
        return out;
    }

    /// Copies of the recorded events of type E, in order.
    template <typename E>
    std::vector<E> all() const
    {
        std::vector<E> out;
        for (const auto& entry : entries_) {
            if (entry.type == std::type_index(typeid(E)))
                out.push_back(std::any_cast<E>(entry.event));
        }
        return out;
    }

    template <typename E>
    std::size_t count() const
    {
        return all<E>().size();
    }

    void clear() { entries_.clear(); }

private:
    struct Entry {
        std::type_index type;
        std::string label;
        std::any event;
    };
    EventBus& bus_;
    std::vector<std::uint64_t> ids_;
    std::vector<Entry> entries_;
};

} // namespace testsupport
