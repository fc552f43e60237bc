#include "tutorial/StepCompletionWatcher.h"

#include "tutorial/CompletionRules.h"

namespace ortivex::tutorial {

StepCompletionWatcher::StepCompletionWatcher(std::shared_ptr<EventBus> bus)
    : bus_(std::move(bus))
{
    registerRurDefaults();
    registerWorkspaceEvents(*this);
}

StepCompletionWatcher::~StepCompletionWatcher()
{
    clear();
}

void StepCompletionWatcher::clear()
{
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
    }
    subscriptionIds_.clear();
    expectedKeys_.clear();
    registeredNames_.clear();
}

void StepCompletionWatcher::setExpectedKeys(const std::vector<std::string>& keys)
{
    expectedKeys_.clear();
    expectedKeys_.insert(keys.begin(), keys.end());
}

void StepCompletionWatcher::reportIfExpected(const std::string& key) const
{
    if (onCompletion && !expectedKeys_.empty() && expectedKeys_.count(key) != 0)
        onCompletion(key);
}

void StepCompletionWatcher::reportRule(
    const std::string& name, const std::vector<std::string>& aliases, const std::string& detail) const
{
    // Nothing armed: skip building the keys (the extractor has run already).
    if (expectedKeys_.empty())
        return;
    if (!detail.empty()) {
        reportIfExpected(name + ':' + detail);
        for (const std::string& alias : aliases)
            reportIfExpected(alias + ':' + detail);
    }
    reportIfExpected(name);
    for (const std::string& alias : aliases)
        reportIfExpected(alias);
}

void registerWorkspaceEvents(StepCompletionWatcher& watcher)
{
    registerDesignToolEvents(watcher);
    registerHsdEvents(watcher);
    registerUpperExtremityEvents(watcher);
    registerLowerExtremityEvents(watcher);
    registerScoliosisEvents(watcher);
    registerInsolesEvents(watcher);
}

} // namespace ortivex::tutorial
