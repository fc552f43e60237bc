#pragma once

#include <map>
#include <memory>

#include "scene/IMeshHandler.h"
#include "scene/Marker.h"

/// Scene handler of marker points (the control points of the crop loop and of
/// the region tools). Markers are keyed by id and visited in ascending id,
/// which is the loop order. The mesh module holds two instances (primary and
/// secondary).
///
/// Threading: main thread only.
class MarkerHandler : public IMeshHandler {
public:
    MarkerHandler() = default;
    ~MarkerHandler() override = default;

    /// Markers subscribe nothing of their own.
    void subscribeToMeshEvents() override {}

    /// Removes the marker with `id`: releases the attachments of its mesh,
    /// publishes ActorRemoveRequestedEvent with the marker's actor on the
    /// process-wide bus (when one exists) and erases the entry. The other
    /// markers keep their ids. Returns the number of markers removed (0 or 1);
    /// an absent id or a null entry changes nothing.
    int removeMarker(int id);

    /// Stores a new marker of the handler's shape kind at (x, y, z) mm with
    /// `size` (sphere radius, or half the cube edge) under `id`, replacing any
    /// marker stored there. Adds nothing to a view and publishes nothing.
    void addMarker(int id, double x, double y, double z, double size);

    /// Inserts a new marker of the handler's shape kind at (x, y, z) mm with
    /// `size` right after id `index`: markers with ids above `index` move up
    /// by one and the new one is stored under index + 1, which is returned.
    /// Adds nothing to a view and publishes nothing.
    int insertMarker(int index, double x, double y, double z, double size);

    /// Removes the marker with `id` as removeMarker does (its actor's removal
    /// is published) and moves the markers above it down by one, so the ids
    /// stay gap-free. An absent id changes nothing.
    void removeMarkerAt(int id);

    std::map<int, std::shared_ptr<Marker>> markers; ///< id -> marker, ascending id = loop order
    int markerShape = 0;                            ///< shape kind of new markers: 1 cube, else sphere
};
