#pragma once

/// The geometry of the sculpt target (the scene mesh "default") was replaced
/// in place; the sculpt and splint tools re-read it. Published by the sculpt
/// apply command and by the session controller's undo and redo. No fields.
struct SculptSetTargetMeshEvent {};

/// Asks the insole tool to rebuild its shell from the changed scan. Published
/// right after SculptSetTargetMeshEvent by the sculpt apply command. No fields.
struct InsolesShellRefreshRequestedEvent {};
