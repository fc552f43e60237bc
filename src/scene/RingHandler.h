#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QMetaObject>

#include "scene/IMeshHandler.h"
#include "scene/Ring.h"

class Mesh;

/// Scene handler of the constriction rings: ring id to ring (ids 1..n after
/// renumbering) and the selected ring.
///
/// Labels: every ring has an on-screen label named "RingLabel_<id>" (drawn by
/// the ring tool's label overlay); the handler republishes the label texts
/// whenever the measurement unit changes.
///
/// Threading: main thread only.
class RingHandler : public IMeshHandler {
public:
    RingHandler() = default;
    /// Disconnects unitConnection, ends its bus subscriptions and releases every ring.
    ~RingHandler() override;

    RingHandler(const RingHandler&) = delete;
    RingHandler& operator=(const RingHandler&) = delete;

    /// Connects the unit notifier once (refreshRingLabels on every unit
    /// change) and subscribes, on the process-wide bus with workspace
    /// lifetime, RingAttachmentRequestedEvent (attach to the ring's visual,
    /// then Attachment::subscribeEvents) and RingConstrictionValueChangedEvent (the
    /// selected ring's percent = value, applied = false). Without a bus only
    /// the unit connection is made.
    void subscribeToMeshEvents() override;

    /// Publishes LabelTextChangeRequestedEvent for every ring in ascending id:
    /// name, closed-loop length of the current points, and the percentage
    /// line only for an applied constriction above 0.
    void refreshRingLabels();

    /// Cuts ring `id` where the horizontal plane through `centre` (mm) meets
    /// `mesh`: cutter, stripper, merge of points closer than 0.5 mm; every
    /// line of at least three points is a candidate loop and the one with the
    /// largest closed perimeter becomes the ring (its perimeter stored). When
    /// the cut yields no loop, a substitute circle of 100 points and radius
    /// `tubeRadius` around `centre` is used, with stored perimeter 0. The ring
    /// replaces any ring stored under `id`; its visual is built but not shown.
    /// A mesh whose points are not usable (geom::pointsUsable) is not cut: the
    /// substitute circle is used. Nothing for a null mesh or polydata, or a
    /// centre or radius that is not finite.
    void createRing(int id, const std::array<double, 3>& centre, Mesh* mesh, double tubeRadius);

    /// Stores a copy of `ring` (with a visual of its own) under `id`,
    /// replacing an existing entry.
    void insertRing(int id, const Ring& ring);

    /// Clears the ring's visual attachments (its label), publishes
    /// ActorRemoveRequestedEvent for its actor and erases the entry; nothing
    /// for an id that is not present.
    void removeRing(int id);

    /// Renumbers the rings 1..n from top to bottom (higher tube centre first;
    /// heights within 1e-6 mm keep their old order) and keeps the selection on
    /// the same ring (-1 when the selected id was not a ring). With no rings
    /// the selection becomes -1. Returns whether any id changed.
    bool renumberRings();

    int selectedRingId = -1;                    ///< -1 when no ring is selected
    std::map<int, std::shared_ptr<Ring>> rings; ///< id -> ring, ascending id
    QMetaObject::Connection unitConnection;     ///< to the unit notifier; unconnected at start

private:
    std::vector<std::uint64_t> busSubscriptions_; ///< ended when the handler goes away
};
