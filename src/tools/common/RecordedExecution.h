#pragma once

#include <memory>

class CommandManager;
class ICommand;

/// Executes `command` through the manager and answers whether it entered the
/// undo stack. CommandManager::executeCommand answers true also for a command
/// whose execute refused (nothing applied, nothing recorded); callers that
/// report success to the user need this stricter answer. False for a null
/// manager or command, a locked history, or a command that did not apply.
/// Main thread only.
bool executeRecorded(CommandManager* commands, std::unique_ptr<ICommand> command);
