/*
 * Keeps the subscription lists by event type and turns a publication into a snapshot that can be
 * delivered without holding the lock. The typed templates in the header call in here: subscribing
 * appends an entry, publishing copies the list, and off the main thread the copy is posted to the
 * application object. Removal and delivery meet only in the shared alive flag, which removal
 * clears and delivery checks before each handler. A separate mutex guards the weak reference to
 * the process-wide bus.
 */
#include "core/EventBus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

#include <algorithm>

std::weak_ptr<EventBus> EventBus::instance;

namespace {
// Guards the process-wide weak reference: workers reach the bus through
// GetInstance (progress reports) while the main thread may replace it.
std::mutex& instanceMutex()
{
    // A function-local static is built on first use, and that initialisation is thread-safe, so
    // the mutex exists however early the first caller arrives.
    static std::mutex mutex;
    return mutex;
}

void markRemoved(const EventBus::Subscription& subscription)
{
    // The release store pairs with the acquire load in callableOf. An entry without a flag counts
    // as removed there, so skipping it here is enough.
    if (subscription.alive)
        subscription.alive->store(false, std::memory_order_release);
}
} // namespace

EventBus::EventBus()
{
    subscriptions_.max_load_factor(1.0f);
}

EventBus::~EventBus()
{
    // Queued deliveries keep their own snapshot; flag everything removed so
    // they skip handlers whose owners may be gone along with the bus.
    std::lock_guard lock(mutex_);
    for (const auto& [type, list] : subscriptions_) {
        for (const Subscription& subscription : list)
            markRemoved(subscription);
    }
}

void EventBus::publish_generic(const std::type_index& /*type*/, void* /*event*/) {}

std::uint64_t EventBus::subscribe_generic(const std::type_index& type,
                                          std::shared_ptr<void> handler,
                                          SubscriptionLifetime lifetime)
{
    std::lock_guard lock(mutex_);
    Subscription subscription;
    // Relaxed order suffices because the id only has to be unique. Counting starts at 1, which
    // leaves 0 free for unsubscribe to reject.
    subscription.id = nextId_.fetch_add(1, std::memory_order_relaxed);
    subscription.handler = std::move(handler);
    subscription.alive = std::make_shared<std::atomic<bool>>(true);
    subscription.lifetime = static_cast<int>(lifetime);
    const std::uint64_t id = subscription.id;
    subscriptions_[type].push_back(std::move(subscription));
    return id;
}

bool EventBus::unsubscribe(std::uint64_t id)
{
    if (id == 0)
        return false;
    std::lock_guard lock(mutex_);
    for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
        auto& list = it->second;
        auto match = std::find_if(list.begin(), list.end(),
                                  [id](const Subscription& s) { return s.id == id; });
        if (match == list.end())
            continue;
        markRemoved(*match);
        list.erase(match);
        // Dropping an emptied list lets takeSnapshot answer false for that type. The erase
        // invalidates `it`, so the loop must not continue afterwards.
        if (list.empty())
            subscriptions_.erase(it);
        return true;
    }
    return false;
}

void EventBus::clearSubscriptions()
{
    const int session = static_cast<int>(SubscriptionLifetime::Session);
    std::lock_guard lock(mutex_);
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        auto& list = it->second;
        // The survivors keep their order: with ids 1 Workspace, 2 Session and 3 Workspace, only 2
        // remains.
        std::erase_if(list, [session](const Subscription& s) {
            if (s.lifetime == session)
                return false;
            markRemoved(s);
            return true;
        });
        it = list.empty() ? subscriptions_.erase(it) : std::next(it);
    }
}

bool EventBus::takeSnapshot(const std::type_index& type, Snapshot& out) const
{
    std::lock_guard lock(mutex_);
    const auto found = subscriptions_.find(type);
    if (found == subscriptions_.end())
        return false;
    out.reserve(found->second.size());
    // Each entry shares ownership of handler and flag, so a handler that unsubscribes itself is
    // not destroyed while it runs.
    for (const Subscription& subscription : found->second)
        out.push_back({subscription.handler, subscription.alive});
    return true;
}

void EventBus::postToMainThread(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no event loop to deliver on: the publication is dropped
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

void EventBus::postQueued(Snapshot snapshot, std::shared_ptr<void> event, void (*deliver)(const Snapshot&, void*))
{
    // std::function needs a copyable closure; holding the event by shared_ptr means copies of the
    // closure still refer to one event.
    postToMainThread([snapshot = std::move(snapshot), event = std::move(event), deliver]() {
        deliver(snapshot, event.get());
    });
}

void EventBus::reportQueuedHandlerFailure(const std::type_info& eventType, const char* what)
{
    qWarning("EventBus: a handler of %s threw during a queued delivery (%s); "
             "continuing with the next handler",
             eventType.name(), what ? what : "unknown exception");
}

void EventBus::SetInstance(const std::shared_ptr<EventBus>& bus)
{
    std::lock_guard lock(instanceMutex());
    instance = bus;
}

std::shared_ptr<EventBus> EventBus::GetInstance()
{
    std::lock_guard lock(instanceMutex());
    // The caller gets shared ownership, so the bus cannot be destroyed while that pointer is held.
    return instance.lock();
}

std::shared_ptr<EventBus> EventBus::TryGetInstance()
{
    return GetInstance();
}

bool EventBus::isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return true;
    return QThread::currentThread() == app->thread();
}
