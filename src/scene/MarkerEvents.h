#pragma once

/// Published when markers of the scene are about to be removed in bulk (a
/// workspace step change, a new crop, a tool reset). On it the command manager
/// drops every command of category "marker" from its undo and redo stacks.
struct MarkersBeingDeletedEvent {
    int count = 0; ///< number of markers about to be removed
};
