#pragma once

#include "core/MeshImportEvents.h" // MeshImportCenteredEvent, read by the alignment persistence

/// The head landmarks of the previous scan were removed (a new scan was adopted).
struct HeadMarkersResetEvent {};

/// The head slices of the previous scan were removed (a new scan was adopted).
struct HeadSlicesResetEvent {};
