#pragma once

#include <string>

/// Published by the workspace connection binder when the step rail changes step.
struct workspaceStepChangedEvent {};

/// A step of the workspace was entered: the workspace's short key ("AFO",
/// "RUR", "HSD", "Insoles", "LE", "Scoliosis", "Splint", "UE"; empty for a
/// workspace without one) and the step's tool id ("crop", "export" ...;
/// empty for an index outside the step list). UTF-8.
struct WorkflowStepEnteredEvent {
    std::string workspaceKey;
    std::string stepId;
};
