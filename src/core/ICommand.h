#pragma once

#include <QJsonObject>

#include <string>

/// A change the user can take back.
///
/// Ownership: created by a handler and handed to CommandManager as
/// std::unique_ptr; the manager then shares it (std::shared_ptr) between its
/// undo/redo stacks and page checkpoints. Commands keep non-owning pointers to
/// the scene objects they change and own deep-copied snapshots of them.
///
/// Threading: main thread only.
///
/// Failure: a command that could not apply itself leaves the scene unchanged
/// and answers false from execute (a background command: from finish), so the
/// manager drops it instead of recording it.
class ICommand {
public:
    virtual ~ICommand() = default;

    /// Performs the change; false when nothing was applied (the command is then
    /// not recorded).
    virtual bool execute() = 0;
    /// Reverts the change; cannot refuse.
    virtual void undo() = 0;
    /// Performs the change again after undo; cannot refuse.
    virtual void redo() = 0;

    /// Asked right after a successful execute: true keeps the command on the
    /// undo stack, false drops it (nothing changed).
    virtual bool recordsInHistory() const { return true; }
    /// Operation kind, e.g. "ROTATE_MESH" or the class name; "UNKNOWN" by default.
    virtual std::string typeId() const { return "UNKNOWN"; }
    /// Group removed together by CommandManager::removeCommandsByCategory; empty by default.
    virtual std::string category() const { return {}; }
    /// Operation-history record ({"type": typeId, ...}); empty for commands
    /// that are not part of the alignment history.
    virtual QJsonObject parameters() const { return {}; }
};
