/*
 * Forwards execute and redo to the handler's rebuild and undo to its clear; execute answers true
 * even without a handler, so its result doesn't tell whether an anchor appeared.
 */
#include "tools/lowerextremity/PlaceAnchorExtensionCommand.h"

#include "tools/lowerextremity/AnchorExtensionHandler.h"

PlaceAnchorExtensionCommand::PlaceAnchorExtensionCommand(AnchorExtensionHandler* handlerIn) : handler(handlerIn) {}

bool PlaceAnchorExtensionCommand::execute()
{
    if (handler)
        handler->rebuildAnchor();
    return true;
}

void PlaceAnchorExtensionCommand::undo()
{
    if (handler)
        handler->clearAnchor();
}

void PlaceAnchorExtensionCommand::redo()
{
    if (handler)
        handler->rebuildAnchor();
}
