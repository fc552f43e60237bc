/*
 * Keeps one copy of both history stacks per page and copies it back out on restore, so later
 * pushes and pops on the live stacks leave a checkpoint unchanged.
 */
#include "core/PageCheckpointManager.h"

void PageCheckpointManager::savePageCheckpoint(int page, const CommandStack& undoStack,
                                               const CommandStack& redoStack, int tag)
{
    checkpoints_[page] = PageCheckpoint{page, undoStack, redoStack, tag};
}

bool PageCheckpointManager::restorePageCheckpoint(int page, CommandStack& undoStack,
                                                  CommandStack& redoStack, int& tag) const
{
    undoStack.clear();
    redoStack.clear();
    tag = -1;
    const auto found = checkpoints_.find(page);
    if (found == checkpoints_.end())
        return false;
    undoStack = found->second.undoStack;
    redoStack = found->second.redoStack;
    tag = found->second.tag;
    return true;
}

const PageCheckpointManager::CommandStack* PageCheckpointManager::savedUndoStack(int page) const
{
    const auto found = checkpoints_.find(page);
    // The pointer refers into the map entry: saving this page again changes what it shows, and
    // clear() invalidates it.
    return found == checkpoints_.end() ? nullptr : &found->second.undoStack;
}
