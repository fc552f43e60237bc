#pragma once

#include <string>

/// Published by the tutorial engine when a tutorial step becomes active.
struct TutorialStepActivatedEvent {
    std::string stepId; ///< for example "rur.import.shell_check"
};
