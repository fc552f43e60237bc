#pragma once

#include "core/ICommand.h"

#include <array>

class MoldHandler;

/// Adds a mould reference landmark; undo removes the last one. Points at the
/// handler (not owned), which drops these commands from the history when it
/// resets its landmarks and when it is destroyed.
class PickLandmarkCommand : public ICommand {
public:
    PickLandmarkCommand(MoldHandler* handler, const std::array<double, 3>& point);
    bool execute() override;
    void undo() override;
    void redo() override { execute(); }
    std::string typeId() const override { return "PickLandmarkCommand"; }
    std::string category() const override { return "mold_landmark"; }

private:
    MoldHandler* handler_ = nullptr;
    std::array<double, 3> point_;
};

/// Moves landmark `index` from `from` to `to`; undo moves it back.
class MoveLandmarkCommand : public ICommand {
public:
    MoveLandmarkCommand(
        MoldHandler* handler, int index, const std::array<double, 3>& from, const std::array<double, 3>& to);
    bool execute() override;
    void undo() override;
    void redo() override { execute(); }
    std::string typeId() const override { return "MoveLandmarkCommand"; }
    std::string category() const override { return "mold_landmark"; }

private:
    MoldHandler* handler_ = nullptr;
    int index_ = -1;
    std::array<double, 3> from_;
    std::array<double, 3> to_;
};
