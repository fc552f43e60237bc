#pragma once

#include <optional>
#include <string>
#include <vector>

/// The loaded records of guided tutorials: a flow is an ordered list of
/// chapters, each an ordered list of steps; a workspace FAQ is a list of
/// question-and-answer entries linked to chapters of flows. Texts are UTF-8
/// (mostly translation keys); lists keep document order. Plain values with no
/// behaviour; the loader (TutorialFlowLoader.h) keeps nothing of them.

namespace ortivex::tutorial {

enum class TargetShape : int { Rect = 0, Circle = 1, RoundedRect = 2 };

enum class AnimationKind : int {
    None = 0,
    Cursor = 1,
    MiniDemo = 2,
    FadeIn = 3,
    FadeOut = 4,
    ConfettiCelebrate = 5
};

enum class GestureKind : int { None = 0, Hover = 1, Click = 2, DoubleClick = 3, Drag = 4, Scroll = 5 };

/// What the spotlight of a step surrounds.
struct StepTarget {
    std::string selector; ///< element name; empty: the card stands alone
    std::vector<std::string> fallbackSelectors; ///< further names tried in order
    TargetShape shape = TargetShape::RoundedRect;
    int paddingPx = 8; ///< margin around the element, pixels
    bool clickThrough = false; ///< clicks reach the element under the spotlight
    std::vector<std::string> alsoClickThrough; ///< further elements that receive clicks
};

struct StepAnimation {
    AnimationKind kind = AnimationKind::Cursor;
    std::string assetId;
    int loopCount = 1;
    int durationMs = 1200;
};

/// A pointer gesture demonstrated on the step's target.
struct StepGesture {
    GestureKind kind = GestureKind::None;
    std::string fromSelector; ///< where a drag starts
    std::string toSelector; ///< where it ends
    int durationMs = 900;
    double easing = 0.0;
};

/// Precondition and completion keys of a step (StepCompletionWatcher.h names
/// the key vocabulary).
struct StepCondition {
    std::vector<std::string> preconditionEvents;
    std::vector<std::string> completionEvents;
    bool autoAdvanceOnCompletion = true;
};

struct TutorialStep {
    std::string id;
    std::string chapterId; ///< filled in by the loader
    int index = 0; ///< position in its chapter from 0; filled in by the loader
    std::string titleKey;
    std::string descriptionKey;
    std::string ctaKey; ///< empty: no call-to-action button
    StepTarget target;
    StepAnimation animation;
    StepGesture gesture;
    StepCondition condition;
    std::optional<std::string> miniDemoId; ///< only when the document gives a non-empty value
    std::optional<std::string> media; ///< tutorial media id; same rule
    bool skippable = true;
    bool showBackButton = true;
};

struct TutorialChapter {
    std::string id;
    std::string titleKey;
    std::string workspaceKey; ///< "RUR", "HSD", "Insoles", "LE", "AFO", "Scoliosis", "Splint", "UE"
    std::string workflowStepKey; ///< workspace step the chapter belongs to; empty for none
    bool optional = false; ///< reached only by a jump from a required chapter
    std::vector<TutorialStep> steps;
};

/// A failed load is recognised by its empty chapter list.
struct TutorialFlow {
    std::string flowId; ///< the document's "flowId", else the name it was loaded by
    std::string titleKey;
    std::vector<TutorialChapter> chapters;
};

struct TutorialFaqEntry {
    std::string id;
    std::string questionKey;
    std::string answerKey;
    std::vector<std::string> tags;
    std::string media;
    std::string tutorialFlowId; ///< resource name of the linked flow ("hsd-flow")
    std::string tutorialChapterId;
    std::string selector;
};

/// A failed load is recognised by its empty workspaceKey.
struct TutorialFaq {
    std::string workspaceKey;
    std::vector<TutorialFaqEntry> entries;
};

} // namespace ortivex::tutorial
