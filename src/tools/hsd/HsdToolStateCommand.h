#pragma once

#include "core/ICommand.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

/// Undoable edit of a piece of a tool handler's own state (a value of type T,
/// e.g. the picked points of a line): execute and redo write `after` into the
/// handler's field, undo writes `before`, and each write is followed by the
/// handler's refresh callback.
///
/// The handler's liveness token guards every write: once the handler's
/// destructor has set it to false, the command writes nothing and calls
/// nothing (it may still sit in the history). `category` lets the handler
/// purge its commands with CommandManager::removeCommandsByCategory.
/// Pointers not owned; main thread only.
template <typename T> class HsdToolStateCommand : public ICommand {
public:
    HsdToolStateCommand(T* target, T before, T after, std::shared_ptr<std::atomic<bool>> ownerAlive,
        std::function<void()> onApplied, std::string name, std::string category)
        : target_(target)
        , before_(std::move(before))
        , after_(std::move(after))
        , ownerAlive_(std::move(ownerAlive))
        , onApplied_(std::move(onApplied))
        , name_(std::move(name))
        , category_(std::move(category))
    {
    }

    bool execute() override
    {
        write(after_);
        return true;
    }
    void undo() override { write(before_); }
    void redo() override { write(after_); }
    std::string typeId() const override { return name_; }
    std::string category() const override { return category_; }

private:
    void write(const T& value)
    {
        if (!target_)
            return;
        if (ownerAlive_ && !ownerAlive_->load())
            return;
        *target_ = value;
        if (onApplied_)
            onApplied_();
    }

    T* target_ = nullptr;
    T before_;
    T after_;
    std::shared_ptr<std::atomic<bool>> ownerAlive_;
    std::function<void()> onApplied_;
    std::string name_;
    std::string category_;
};
