#pragma once

#include <string>

/// A stored head alignment history was replayed onto the loaded head scan
/// (or its markers restored): the head is already aligned, so the automatic
/// alignment after the next landmark placement is skipped, and the head
/// alignment tool refreshes its marker visibility.
struct HeadAlignmentHistoryReplayedEvent {};

/// Whether the head scan stands in the head frame of its landmarks: an
/// applied (or replayed) head alignment sets it, undoing that alignment and
/// loading another scan clear it. The head alignment tool publishes every
/// change; the step rail, the head slicer page and the report flow follow it.
struct HeadAlignmentStateChangedEvent {
    bool aligned = false;
};

/// The backend answered a request for the stored alignment history of a scan.
struct HeadAlignmentHistoryLoadedEvent {
    std::string operationsJson;      ///< the JSON text of the stored operation array
    std::string finalTransformJson;  ///< JSON array of 16 numbers (row order), empty when none
    bool success = false;            ///< the request succeeded
    bool found = false;              ///< a history exists for the scan
    std::string requester;           ///< "compare_workspace" when the comparison workspace asked
    std::string meshUuid;            ///< the stored row's upload record id (the request's when none was read)
    std::string meshFileName;        ///< the request's mesh key, unchanged
    std::string error;               ///< without success: "training", "missing_user_or_mesh" or the network's text
};

/// After a head alignment: how far the orbitale marker is off the midline.
struct HeadAlignmentMidlineCheckEvent {
    double earDistanceDifferenceMm = 0.0; ///< | |O - L| - |O - R| |, mm
    bool exceedsTolerance = false;        ///< the difference is above 15 mm
};

/// The head landmarks of the previous scan were removed (a new scan was adopted).
struct HeadMarkersResetEvent {};

/// The head alignment panel's coordinate axes toggle changed.
struct HeadCoordinateAxesShownEvent {
    bool shown = false;
};

/// The head alignment panel's translate mode toggle changed.
struct HeadAlignTranslateModeToggledEvent {
    bool enabled = false;
};

/// The head alignment panel's rotation rings toggle changed.
struct HeadAlignRotationRingsToggledEvent {
    bool enabled = false;
};
