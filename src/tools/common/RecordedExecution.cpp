/*
 * Runs a command and confirms by address that it became the newest undo entry.
 */
#include "tools/common/RecordedExecution.h"

#include "core/CommandManager.h"

bool executeRecorded(CommandManager* commands, std::unique_ptr<ICommand> command)
{
    if (!commands || !command)
        return false;
    // Kept only for comparison, since the move empties `command`.
    const ICommand* raw = command.get();
    if (!commands->executeCommand(std::move(command)))
        return false;
    const auto& stack = commands->undoStack();
    return !stack.empty() && stack.back().get() == raw;
}
