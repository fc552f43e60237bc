#pragma once

#include "core/HeadClinicalEvents.h" // HeadMarkerRequestedEvent, HeadSlicerSliceRemovedEvent
#include "core/HeadSlicerUiEvents.h" // HeadSlicerHoverInfoEvent
