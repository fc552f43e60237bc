#pragma once

#include "core/HeadAlignmentEvents.h" // HeadMarkersResetEvent
#include "core/HeadSlicerUiEvents.h" // HeadSlicesResetEvent
#include "core/MeshImportEvents.h" // MeshImportCenteredEvent, read by the alignment persistence
