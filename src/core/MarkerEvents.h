#pragma once

/// Published when markers of the scene are about to be removed in bulk (a
/// workspace step change, a new crop, a tool reset). On it the command manager
/// drops every command of category "marker" from its undo and redo stacks.
struct MarkersBeingDeletedEvent {
    int count = 0; ///< number of markers about to be removed
};

/// A grab probe found a loop marker (or ring) under the pointer; the tool
/// system stores the id in the interactor style as its grabbed marker.
struct SelectedMarkerForInteractorEvent {
    int markerId = -1;
};

/// Asks the crop tool to insert a marker on its loop at a world point.
struct MarkerInsertOnSplineRequestedEvent {
    double x = 0, y = 0, z = 0; ///< world point, mm
    double markerSize = 4.0;    ///< mm
};

/// Asks the insole region selection tool for a region marker at a world point.
struct InsolesRegionSelectionMarkerRequestedEvent {
    double x = 0, y = 0, z = 0; ///< world point, mm
    double markerSize = 4.0;    ///< mm
};
