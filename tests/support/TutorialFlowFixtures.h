#pragma once

#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialProgress.h"

#include <initializer_list>
#include <string>

namespace testsupport {

/// One chapter of a synthetic tutorial flow.
struct TutorialChapterSpec {
    TutorialChapterSpec(std::string id, int steps, bool optional = false, std::string workflowStepKey = {})
        : id(std::move(id))
        , steps(steps)
        , optional(optional)
        , workflowStepKey(std::move(workflowStepKey))
    {
    }
    std::string id;
    int steps;
    bool optional;
    std::string workflowStepKey;
};

/// A flow of the given chapters in workspace "UE": chapter titles "title.<id>",
/// step ids "<chapter id>.<index>", no targets and no completion keys.
inline ortivex::tutorial::TutorialFlow tutorialFlow(
    const std::string& flowId, std::initializer_list<TutorialChapterSpec> chapters)
{
    ortivex::tutorial::TutorialFlow flow;
    flow.flowId = flowId;
    for (const TutorialChapterSpec& spec : chapters) {
        ortivex::tutorial::TutorialChapter c;
        c.id = spec.id;
        c.titleKey = "title." + spec.id;
        c.workspaceKey = "UE";
        c.workflowStepKey = spec.workflowStepKey;
        c.optional = spec.optional;
        for (int i = 0; i < spec.steps; ++i) {
            ortivex::tutorial::TutorialStep s;
            s.id = spec.id + "." + std::to_string(i);
            s.chapterId = spec.id;
            s.index = i;
            c.steps.push_back(s);
        }
        flow.chapters.push_back(c);
    }
    return flow;
}

/// Progress of `flowId` at (chapter, step) with `status`, nothing completed.
inline ortivex::tutorial::TutorialProgress tutorialProgressAt(
    const std::string& flowId, int chapter, int step, ortivex::tutorial::TutorialStatus status)
{
    ortivex::tutorial::TutorialProgress p;
    p.flowId = flowId;
    p.currentChapterIndex = chapter;
    p.currentStepIndex = step;
    p.status = status;
    return p;
}

} // namespace testsupport
