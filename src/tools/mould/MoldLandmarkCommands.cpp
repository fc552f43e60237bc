/*
 * Two undoable edits of the handler's landmark list, each a thin call into the handler; without a
 * handler execute returns false and undo does nothing.
 */
#include "tools/mould/MoldLandmarkCommands.h"

#include "tools/mould/MoldHandler.h"

PickLandmarkCommand::PickLandmarkCommand(MoldHandler* handler, const std::array<double, 3>& point)
    : handler_(handler)
    , point_(point)
{
}

bool PickLandmarkCommand::execute()
{
    if (!handler_)
        return false;
    handler_->addLandmark(point_);
    return true;
}

void PickLandmarkCommand::undo()
{
    // The landmark is dropped by position, not by value, so undo has to run in the reverse order
    // of the picks.
    if (handler_)
        handler_->removeLastLandmark();
}

MoveLandmarkCommand::MoveLandmarkCommand(
    MoldHandler* handler, int index, const std::array<double, 3>& from, const std::array<double, 3>& to)
    : handler_(handler)
    , index_(index)
    , from_(from)
    , to_(to)
{
}

bool MoveLandmarkCommand::execute()
{
    if (!handler_)
        return false;
    handler_->moveLandmark(index_, to_);
    return true;
}

void MoveLandmarkCommand::undo()
{
    if (handler_)
        handler_->moveLandmark(index_, from_);
}
