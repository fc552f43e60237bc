#pragma once

#include "core/OverlayHintRequestedEvent.h"

#include <string>

/// Published by the session controller when a step change deactivated the tools.
struct ToolsDeactivatedEvent {};

/// The workspace switched between light and dark mode.
struct DarkModeToggledEvent {
    bool enabled = false;
};

/// An undo or redo request of the workspace was handled (published by the
/// session controller after the history moved, or after a pending leg edge
/// curl edit was reverted).
struct UndoRedoPerformedEvent {};

/// Asks the alignment history sync to store the head alignment in the
/// background (leaving the head alignment step).
struct HeadAlignmentPersistRequestedEvent {};

/// Asks the cranial capture handler to save in the background (leaving the
/// head slicer or cranial capture step).
struct CranialAutoSaveRequestedEvent {};
