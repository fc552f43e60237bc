#include "ui/components/tools/HeadAlignmentTool.h"

HeadAlignmentTool::HeadAlignmentTool(QWidget* parent)
    : QWidget(parent)
{
}

void HeadAlignmentTool::resetAlignButton()
{
    alignChecked = false;
    ringsChecked = false;
}

void HeadAlignmentTool::markSelectedMarkerPlaced()
{
    if (selectedMarker >= 0)
        ++placedMarkers;
    selectedMarker = -1;
}

void HeadAlignmentTool::resetPlacementGuide()
{
    selectedMarker = -1;
    placedMarkers = 0;
}
