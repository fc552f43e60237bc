#pragma once

#include <map>
#include <memory>
#include <vector>

class ICommand;

/// Per-page (workspace step) copies of the undo and redo stacks.
///
/// The stored stacks share the command objects with the live history (copies
/// of shared pointers, never of commands). Main thread only.
class PageCheckpointManager {
public:
    using CommandStack = std::vector<std::shared_ptr<ICommand>>;

    /// Stores copies of both stacks and `tag` as the checkpoint of `page`,
    /// replacing an earlier one of that page.
    void savePageCheckpoint(int page, const CommandStack& undoStack,
                            const CommandStack& redoStack, int tag);

    /// Clears both stacks and sets `tag` to -1, then, when `page` has a
    /// checkpoint, copies its stacks and tag in and returns true. The
    /// checkpoint stays stored. False when the page was never saved.
    bool restorePageCheckpoint(int page, CommandStack& undoStack,
                               CommandStack& redoStack, int& tag) const;

    /// The undo stack stored for `page`; null when the page was never saved.
    const CommandStack* savedUndoStack(int page) const;

    /// Forgets every page's checkpoint.
    void clear() { checkpoints_.clear(); }

private:
    struct PageCheckpoint {
        int page = 0;
        CommandStack undoStack;
        CommandStack redoStack;
        int tag = -1;
    };
    std::map<int, PageCheckpoint> checkpoints_;
};
