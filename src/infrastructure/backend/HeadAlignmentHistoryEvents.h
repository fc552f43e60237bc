#pragma once

// The head alignment history events live in core, where the alignment tools
// that publish and subscribe them can reach them; the requests below travel
// only between the history sync service and the history store.
#include "core/HeadAlignmentEvents.h"

#include <string>

/// Asks the history store for the stored alignment history of a scan; the
/// store answers with one HeadAlignmentHistoryLoadedEvent.
struct HeadAlignmentHistoryFetchRequestedEvent {
    std::string meshUuid; ///< the scan's record id; may be empty
    std::string meshFileName; ///< the scan's mesh key (HeadAlignmentHistorySyncService::meshKeyForPath)
    std::string patientId; ///< may be empty
    std::string requestSource; ///< copied into the answer's requester
};

/// Asks the history store to keep a scan's alignment history.
struct HeadAlignmentHistorySaveRequestedEvent {
    std::string meshUuid;
    std::string meshFileName; ///< the scan's mesh key
    std::string patientId;
    std::string operationsJson; ///< compact JSON array of operation entries
    std::string finalTransformMatrixJson; ///< compact JSON array of 16 numbers, or empty
};
