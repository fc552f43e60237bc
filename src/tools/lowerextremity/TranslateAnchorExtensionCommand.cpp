/*
 * Replays a move as two absolute positions, not as an offset, so repeating execute, undo or redo
 * lands on the same centre and cannot accumulate drift.
 */
#include "tools/lowerextremity/TranslateAnchorExtensionCommand.h"

#include "tools/lowerextremity/AnchorExtensionHandler.h"

TranslateAnchorExtensionCommand::TranslateAnchorExtensionCommand(AnchorExtensionHandler* handlerIn, double fromXIn,
                                                                 double fromYIn, double toXIn, double toYIn)
    : handler(handlerIn), fromX(fromXIn), fromY(fromYIn), toX(toXIn), toY(toYIn)
{
}

bool TranslateAnchorExtensionCommand::execute()
{
    if (handler)
        handler->moveAnchorTo(toX, toY);
    // Reports success with a null handler too, when nothing was moved.
    return true;
}

void TranslateAnchorExtensionCommand::undo()
{
    if (handler)
        handler->moveAnchorTo(fromX, fromY);
}

void TranslateAnchorExtensionCommand::redo()
{
    if (handler)
        handler->moveAnchorTo(toX, toY);
}
