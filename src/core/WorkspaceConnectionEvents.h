#pragma once

#include "core/WorkspaceStepEvents.h" // workspaceStepChangedEvent
