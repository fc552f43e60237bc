#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

/// Typed publish/subscribe channel between the parts of the program.
///
/// An event is a plain copyable struct. Every handler subscribed to the
/// event's type receives it on the main thread, in subscription order, as a
/// non-const reference to the one copy the bus delivers (a change made by one
/// handler is seen by the handlers after it, never by the publisher).
///
/// Threading: any thread may subscribe, unsubscribe and publish. A publication
/// made on the main thread is delivered before `publish` returns; one made on
/// another thread becomes exactly one queued call to the QCoreApplication
/// object and is delivered there later (publications from one thread keep
/// their order). Without an application object, off-thread publications are
/// dropped. The internal recursive mutex is held only while the subscription
/// map is read or changed, never while a handler runs, so handlers may
/// subscribe, unsubscribe and publish freely (nested publications are
/// delivered completely before the outer one continues).
///
/// Removing a subscription (unsubscribe or clearSubscriptions) clears its
/// alive flag first: a delivery already under way or still queued skips it.
///
/// Failure: on the direct (main-thread) path an exception escaping a handler
/// leaves `publish` and the remaining handlers are not called. On the queued
/// path the exception is caught, logged with qWarning, and delivery continues
/// with the next handler (it must never unwind through the event loop).
class EventBus {
public:
    /// How long a subscription lives. Stored as an int.
    enum class SubscriptionLifetime : int {
        Workspace = 0, ///< ends at the next clearSubscriptions (default for tools and handlers)
        Session = 1    ///< survives clearSubscriptions; ends at unsubscribe or with the bus
    };

    /// One entry of an event type's ordered subscription list.
    struct Subscription {
        std::uint64_t id = 0;
        std::shared_ptr<void> handler;             ///< owns a std::function<void(E&)>
        std::shared_ptr<std::atomic<bool>> alive;  ///< false once removed
        int lifetime = static_cast<int>(SubscriptionLifetime::Workspace);
    };

    EventBus();
    virtual ~EventBus();
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    /// Untyped publication hook; does nothing (typed publication does not use it).
    virtual void publish_generic(const std::type_index& type, void* event);

    /// Appends a handler to the list of `type` and returns its id (never 0,
    /// unique for the life of the bus). `handler` must own a
    /// std::function<void(E&)> for the event type E behind `type`.
    virtual std::uint64_t subscribe_generic(const std::type_index& type,
                                            std::shared_ptr<void> handler,
                                            SubscriptionLifetime lifetime);

    /// Removes the subscription with `id`. False for 0 or an id that is not
    /// (or no longer) subscribed; nothing changes then.
    virtual bool unsubscribe(std::uint64_t id);

    /// Typed subscription; returns the id to pass to unsubscribe.
    template <typename E>
    std::uint64_t subscribe(std::function<void(E&)> handler,
                            SubscriptionLifetime lifetime = SubscriptionLifetime::Workspace)
    {
        // Held through void* with a plain function as its deleter: every event
        // type then shares one control block type, so each subscribed type adds
        // only its handler and its deleter to a translation unit.
        std::shared_ptr<void> owned(
            static_cast<void*>(new std::function<void(E&)>(std::move(handler))), &destroyHandler<E>);
        return subscribe_generic(std::type_index(typeid(E)), std::move(owned), lifetime);
    }

    /// Delivers `event` to the current subscribers of E (see class comment).
    /// Costs one hash lookup and nothing else when E has no subscribers.
    template <typename E>
    void publish(E event)
    {
        Snapshot snapshot;
        if (!takeSnapshot(std::type_index(typeid(E)), snapshot))
            return;
        if (isMainThread()) {
            deliverDirect<E>(snapshot, event);
            return;
        }
        // One queued call type for every event type: the copy of the event is
        // held through void* and handed to a plain function of its type.
        postQueued(std::move(snapshot),
            std::shared_ptr<void>(static_cast<void*>(new E(std::move(event))), &destroyEvent<E>),
            &deliverQueuedCopy<E>);
    }

    /// Ends every Workspace subscription; Session subscriptions keep their
    /// ids and order.
    void clearSubscriptions();

    /// Stores a non-owning reference to the process-wide bus (replaces any earlier one).
    static void SetInstance(const std::shared_ptr<EventBus>& bus);
    /// The process-wide bus, or null when none was set or it was destroyed.
    static std::shared_ptr<EventBus> GetInstance();
    /// Same as GetInstance.
    static std::shared_ptr<EventBus> TryGetInstance();

    /// True when no QCoreApplication exists, otherwise whether the calling
    /// thread is the application object's thread.
    static bool isMainThread();

private:
    struct DeliveryEntry {
        std::shared_ptr<void> handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    using Snapshot = std::vector<DeliveryEntry>;

    /// Copies E's list under the lock; false when the type has no list.
    bool takeSnapshot(const std::type_index& type, Snapshot& out) const;
    /// Posts one queued call to the application object; drops it when none exists.
    static void postToMainThread(std::function<void()> call);
    /// Posts the delivery of `event` (a copy of the published event) to
    /// `snapshot` as one queued call (see postToMainThread).
    static void postQueued(Snapshot snapshot, std::shared_ptr<void> event,
                           void (*deliver)(const Snapshot&, void*));
    /// Logs an exception that escaped a handler during a queued delivery.
    static void reportQueuedHandlerFailure(const std::type_info& eventType, const char* what);

    template <typename E>
    static void destroyHandler(void* handler)
    {
        delete static_cast<std::function<void(E&)>*>(handler);
    }

    template <typename E>
    static std::function<void(E&)>* callableOf(const DeliveryEntry& entry)
    {
        if (!entry.alive || !entry.alive->load(std::memory_order_acquire))
            return nullptr;
        auto* fn = static_cast<std::function<void(E&)>*>(entry.handler.get());
        return (fn && *fn) ? fn : nullptr;
    }

    template <typename E>
    static void deliverDirect(const Snapshot& snapshot, E& event)
    {
        for (const DeliveryEntry& entry : snapshot) {
            if (auto* fn = callableOf<E>(entry))
                (*fn)(event);
        }
    }

    template <typename E>
    static void destroyEvent(void* event)
    {
        delete static_cast<E*>(event);
    }

    template <typename E>
    static void deliverQueuedCopy(const Snapshot& snapshot, void* event)
    {
        deliverQueued<E>(snapshot, *static_cast<E*>(event));
    }

    template <typename E>
    static void deliverQueued(const Snapshot& snapshot, E& event)
    {
        for (const DeliveryEntry& entry : snapshot) {
            auto* fn = callableOf<E>(entry);
            if (!fn)
                continue;
            try {
                (*fn)(event);
            } catch (const std::exception& e) {
                reportQueuedHandlerFailure(typeid(E), e.what());
            } catch (...) {
                reportQueuedHandlerFailure(typeid(E), nullptr);
            }
        }
    }

    mutable std::recursive_mutex mutex_;
    std::unordered_map<std::type_index, std::vector<Subscription>> subscriptions_;
    std::atomic<std::uint64_t> nextId_{1};

    static std::weak_ptr<EventBus> instance;
};
