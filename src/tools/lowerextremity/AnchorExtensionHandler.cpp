#include "tools/lowerextremity/AnchorExtensionHandler.h"

void AnchorExtensionHandler::clearAnchor()
{
    calls.emplace_back("clearAnchor");
    placed = false;
    dragging = false;
}

void AnchorExtensionHandler::moveAnchorTo(double x, double y)
{
    calls.emplace_back("moveAnchorTo");
    centreX = x;
    centreY = y;
    rebuildAnchor();
}

void AnchorExtensionHandler::rebuildAnchor()
{
    calls.emplace_back("rebuildAnchor");
    placed = true;
}
