#pragma once

/// Published by the workspace connection binder when the step rail changes step.
struct workspaceStepChangedEvent {};
