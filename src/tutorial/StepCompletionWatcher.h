#pragma once

#include "core/EventBus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace ortivex::tutorial {

/// Turns events on the bus into the completion keys that tutorial steps wait
/// for, and reports those the armed step expects.
///
/// A completion key is a rule name ("DefaultMeshLoaded"), an alias of one
/// ("FileLoaded"), or either followed by ":" and a detail derived from the
/// event ("HeadMarkerPlaced:LeftEar"); keys compare as exact byte strings.
/// The constructor registers the whole rule catalogue (CompletionRules.h), one
/// subscription per rule, for the watcher's life. An event reports its
/// detailed keys first (name, then each alias), then the bare ones; each key
/// goes to onCompletion only while it is among the expected keys.
///
/// Failure: without a bus nothing subscribes and nothing is ever reported. A
/// second registration of a known name is ignored; the first stands.
///
/// Threading: main thread (the bus delivers there). Never copied or moved:
/// every handler points at the watcher.
class StepCompletionWatcher {
public:
    explicit StepCompletionWatcher(std::shared_ptr<EventBus> bus);
    ~StepCompletionWatcher();
    StepCompletionWatcher(const StepCompletionWatcher&) = delete;
    StepCompletionWatcher& operator=(const StepCompletionWatcher&) = delete;

    /// Replaces the expected keys (duplicates collapse); an empty list disarms.
    void setExpectedKeys(const std::vector<std::string>& keys);

    /// Receiver of reported keys, called synchronously inside the bus handler.
    std::function<void(const std::string& key)> onCompletion;

    /// Registers one rule for event type T: `name`, an optional detail
    /// extractor (an empty text means no detail) and alias names.
    template <typename T>
    void registerEvent(std::string name, std::function<std::string(const T&)> extractor,
        std::vector<std::string> aliases = {})
    {
        if (!bus_ || !registeredNames_.insert(name).second)
            return;
        for (const std::string& alias : aliases)
            registeredNames_.insert(alias);
        auto handler
            = [this, name = std::move(name), aliases = std::move(aliases), extractor = std::move(extractor)](
                  T& event) { reportRule(name, aliases, extractor ? extractor(event) : std::string()); };
        subscriptionIds_.push_back(bus_->subscribe<T>(std::move(handler)));
    }

    /// A rule without a detail.
    template <typename T> void registerEvent(std::string name, std::vector<std::string> aliases = {})
    {
        registerEvent<T>(std::move(name), std::function<std::string(const T&)>(), std::move(aliases));
    }

    /// Calls onCompletion with `key` when it is set and the key is expected.
    void reportIfExpected(const std::string& key) const;

    /// Whether `name` is a rule name or alias of the registered catalogue: the
    /// part of a completion key before ":" must be one for the key ever to be
    /// reported.
    bool isRegistered(const std::string& name) const { return registeredNames_.count(name) > 0; }

    /// The cranial analysis rules and the two custom rules (slice-count
    /// thresholds, workflow step entered).
    void registerRurDefaults();

    /// Removes every subscription; the destructor's only helper.
    void clear();

private:
    void reportRule(
        const std::string& name, const std::vector<std::string>& aliases, const std::string& detail) const;
    /// Subscribes a hand-written rule under `name` (registered whether known or not).
    template <typename T> void registerCustom(const std::string& name, std::function<void(T&)> handler)
    {
        registeredNames_.insert(name);
        subscriptionIds_.push_back(bus_->subscribe<T>(std::move(handler)));
    }

    std::shared_ptr<EventBus> bus_;
    std::unordered_set<std::string> expectedKeys_;
    std::unordered_set<std::string> registeredNames_;
    std::vector<std::uint64_t> subscriptionIds_;
};

} // namespace ortivex::tutorial
