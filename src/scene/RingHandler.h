#pragma once

#include <map>
#include <memory>

#include <QMetaObject>

#include "scene/IMeshHandler.h"
#include "scene/Ring.h"

/// Scene handler of the constriction rings: ring id to ring (ids 1..n after
/// renumbering) and the selected ring.
///
/// Threading: main thread only.
class RingHandler : public IMeshHandler {
public:
    RingHandler() = default;
    /// Disconnects unitConnection and releases every ring.
    ~RingHandler() override;

    RingHandler(const RingHandler&) = delete;
    RingHandler& operator=(const RingHandler&) = delete;

    int selectedRingId = -1;                    ///< -1 when no ring is selected
    std::map<int, std::shared_ptr<Ring>> rings; ///< id -> ring, ascending id
    QMetaObject::Connection unitConnection;     ///< to the unit notifier; unconnected at start
};
