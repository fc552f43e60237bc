#pragma once

#include "tools/import/TutorialEvents.h" // TutorialStepActivatedEvent, which the import tools follow

#include <string>

/// Events of the tutorial engine on the event bus. Texts are UTF-8.

/// The call-to-action of a tutorial step was pressed; carries the step id.
/// Declared for completion keys of the "TutorialCtaClicked" family; the card's
/// button reaches the orchestrator directly, so nothing publishes it.
struct TutorialCtaClickedEvent {
    std::string stepId;
};

/// A tutorial step was finished and left (never published with an empty id).
struct TutorialStepCompletedEvent {
    std::string stepId;
};

/// The tutorial of the flow was paused and is hidden.
struct TutorialSessionPausedEvent {
    std::string flowId;
};

/// The tutorial of the flow was completed or skipped and is hidden.
struct TutorialSessionFinishedEvent {
    std::string flowId;
};
