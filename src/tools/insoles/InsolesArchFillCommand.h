#pragma once

#include "core/ICommand.h"

#include <memory>
#include <string>

/// The arch fill as one undo step under its own name in the operation
/// history: it forwards execute, undo and redo to `inner`, the command that
/// replaces the "default" mesh's surface with the filled one (owned).
/// A null inner makes every operation a no-op (execute answers false).
class InsolesArchFillCommand : public ICommand {
public:
    explicit InsolesArchFillCommand(std::unique_ptr<ICommand> inner);
    ~InsolesArchFillCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;
    /// As the inner command says: a surface change that did not happen is not recorded.
    bool recordsInHistory() const override;
    std::string typeId() const override { return "InsolesArchFillCommand"; }

private:
    std::unique_ptr<ICommand> inner_;
};
