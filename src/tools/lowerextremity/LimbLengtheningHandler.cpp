#include "tools/lowerextremity/LimbLengtheningHandler.h"

void LimbLengtheningHandler::refreshAfterMeshChange()
{
    calls.emplace_back("refreshAfterMeshChange");
}
