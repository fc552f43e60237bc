/*
 * Checks that the arch fill command hands execute, undo and redo to the command it wraps but
 * enters the history under its own type id. A recording command logs the calls it receives and
 * reports a chosen outcome, and the manager's undo stack shows what was kept.
 */
#include "tools/insoles/InsolesArchFillCommand.h"
#include "core/CommandManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands for the surface replacement: records what it is asked to do.
class RecordingSurfaceCommand : public ICommand {
public:
    RecordingSurfaceCommand(std::vector<std::string>& calls, bool applies)
        : calls_(calls)
        , applies_(applies)
    {
    }
    bool execute() override
    {
        calls_.push_back("execute");
        return applies_;
    }
    void undo() override { calls_.push_back("undo"); }
    void redo() override { calls_.push_back("redo"); }
    bool recordsInHistory() const override { return applies_; }
    std::string typeId() const override { return "ApplyMoldCommand"; }

private:
    // The list belongs to the test, which can still read it after the command has been moved into
    // the wrapper.
    std::vector<std::string>& calls_;
    bool applies_;
};

TEST(InsolesArchFillCommandTest, ForwardsToTheSurfaceChangeUnderItsOwnName)
{
    CommandManager commands;
    std::vector<std::string> calls;
    ASSERT_TRUE(commands.executeCommand(
        std::make_unique<InsolesArchFillCommand>(std::make_unique<RecordingSurfaceCommand>(calls, true))));
    ASSERT_EQ(commands.undoStack().size(), 1u);
    // The wrapped command answers "ApplyMoldCommand", so this fails if the wrapper passes the
    // inner id on.
    EXPECT_EQ(commands.undoStack().back()->typeId(), "InsolesArchFillCommand");
    commands.undo();
    commands.redo();
    EXPECT_EQ(calls, (std::vector<std::string> {"execute", "undo", "redo"}));
}

TEST(InsolesArchFillCommandTest, ASurfaceChangeThatDidNotHappenIsNotRecorded)
{
    CommandManager commands;
    std::vector<std::string> calls;
    commands.executeCommand(
        std::make_unique<InsolesArchFillCommand>(std::make_unique<RecordingSurfaceCommand>(calls, false)));
    EXPECT_TRUE(commands.undoStack().empty());

    // With nothing to wrap, execution reports failure, and undo and redo must return without
    // touching the null pointer.
    InsolesArchFillCommand empty(nullptr);
    EXPECT_FALSE(empty.execute());
    EXPECT_FALSE(empty.recordsInHistory());
    empty.undo();
    empty.redo();
}

} // namespace
