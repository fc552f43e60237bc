#pragma once

#include "tutorial/TutorialMediaStore.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

/// A tutorial media store whose present media, requests and listeners the
/// test sees and drives; nothing is downloaded.
class FakeTutorialMediaStore : public ortivex::tutorial::ITutorialMediaStore {
public:
    using Descriptor = ortivex::tutorial::TutorialMediaDescriptor;

    std::map<std::string, Descriptor> present;
    std::vector<std::string> fetched; ///< ids given to prioritize, in order
    std::vector<std::vector<std::string>> prefetched;
    std::map<int, std::function<void(const std::string&)>> listeners;
    int nextId = 1;

    std::optional<Descriptor> resolve(const std::string& key) override
    {
        auto it = present.find(key);
        return it == present.end() ? std::nullopt : std::optional(it->second);
    }
    void prioritize(const std::string& key) override { fetched.push_back(key); }
    bool hasVisualMedia(const std::string&) override { return false; }
    void prefetch(const std::vector<std::string>& keys) override { prefetched.push_back(keys); }
    int addReadyListener(std::function<void(const std::string&)> l) override
    {
        listeners[nextId] = std::move(l);
        return nextId++;
    }
    void removeReadyListener(int id) override { listeners.erase(id); }

    /// `key` arrives (as `entry`) and every listener hears of it.
    void announce(const std::string& key, Descriptor entry = clip())
    {
        present[key] = std::move(entry);
        auto copy = listeners;
        for (auto& [id, l] : copy)
            l(key);
    }
    /// A 12-frame clip of 160 x 90 frames at /media/crop.jpg.
    static Descriptor clip()
    {
        Descriptor e;
        e.localPath = "/media/crop.jpg";
        e.kind = ortivex::tutorial::TutorialMediaKind::Clip;
        e.frameWidth = 160;
        e.frameHeight = 90;
        e.frameCount = 12;
        e.fps = 10;
        return e;
    }
};

} // namespace testsupport
