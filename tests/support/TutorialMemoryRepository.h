#pragma once

#include "tutorial/TutorialProgress.h"

#include <map>
#include <string>

namespace testsupport {

/// Tutorial flows and progress kept in memory; every save is counted. A flow
/// that was not put in loads as a failed load (no chapters).
class TutorialMemoryRepository : public ortivex::tutorial::ITutorialRepository {
public:
    std::map<std::string, ortivex::tutorial::TutorialFlow> flows;
    std::map<std::string, ortivex::tutorial::TutorialProgress> stored;
    int saves = 0;

    ortivex::tutorial::TutorialFlow loadFlow(const std::string& name) override
    {
        auto it = flows.find(name);
        if (it != flows.end())
            return it->second;
        ortivex::tutorial::TutorialFlow failed;
        failed.flowId = name;
        return failed;
    }
    ortivex::tutorial::TutorialProgress loadProgress(const std::string& flowId) override
    {
        auto it = stored.find(flowId);
        if (it != stored.end())
            return it->second;
        ortivex::tutorial::TutorialProgress fresh;
        fresh.flowId = flowId;
        return fresh;
    }
    void saveProgress(const ortivex::tutorial::TutorialProgress& p) override
    {
        ++saves;
        stored[p.flowId] = p;
    }
    void resetProgress(const std::string& flowId) override { stored.erase(flowId); }
};

} // namespace testsupport
