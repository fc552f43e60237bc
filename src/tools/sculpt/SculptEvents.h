#pragma once

#include "scene/MeshEditingEvents.h" // SculptStrokeAppliedEvent

#include <string>

/// The sculpt target (the scene mesh "default") may have been replaced: the
/// sculpt handler and the local brush tools look it up again. Published by
/// the sculpt stroke and apply commands on undo/redo and by the history. No fields.
struct SculptSetTargetMeshEvent {};

/// Asks the insole tool to rebuild its shell from the changed scan. Published
/// right after SculptSetTargetMeshEvent by the sculpt commands. No fields.
struct InsolesShellRefreshRequestedEvent {};


/// A socket from the socket library was loaded into "default" (the selection
/// panel's binder publishes it after asking the file manager to load it).
struct UEFileLoadedEvent {
    std::string meshKey = "default"; ///< UTF-8
};
