/*
 * Passes execute, undo, redo and the recording question to the wrapped command after a null check,
 * adding no state, so a failed inner execute reports false here too.
 */
#include "tools/insoles/InsolesArchFillCommand.h"

#include <utility>

InsolesArchFillCommand::InsolesArchFillCommand(std::unique_ptr<ICommand> inner)
    : inner_(std::move(inner))
{
}

InsolesArchFillCommand::~InsolesArchFillCommand() = default;

bool InsolesArchFillCommand::execute()
{
    return inner_ && inner_->execute();
}

void InsolesArchFillCommand::undo()
{
    if (inner_)
        inner_->undo();
}

void InsolesArchFillCommand::redo()
{
    if (inner_)
        inner_->redo();
}

bool InsolesArchFillCommand::recordsInHistory() const
{
    return inner_ && inner_->recordsInHistory();
}
