#pragma once

#include <string>

/// Published by the workspace connection binder when the step rail changes step.
struct workspaceStepChangedEvent {};

/// A workspace step was entered; carries the step's tool id ("head_align", ...).
struct WorkflowStepEnteredEvent {
    std::string stepId;
};
