#pragma once

#include "core/ITool.h"

/// The leg edge curl tool (tool 32) of the lower-extremity workspace: curls
/// the socket edge segment by segment.
///
/// So far only the two backing-out operations that the session controller
/// calls exist. Segments, pending curl angles, splits and the curl job come
/// with the tool's panel; until then there is never a pending edit, so both
/// operations report that nothing was backed out. They are virtual so that
/// the tool's editing state can answer them. Main thread only.
class LegEdgeCurlHandler : public ITool {
public:
    LegEdgeCurlHandler() = default;
    ~LegEdgeCurlHandler() override = default;

    LegEdgeCurlHandler(const LegEdgeCurlHandler&) = delete;
    LegEdgeCurlHandler& operator=(const LegEdgeCurlHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override {}
    bool isActive() const override { return active_; }

    /// Subscribes the tool's events; none yet.
    void subscribeToEvents() {}

    /// Backs out of one level of the current edit while the tool is active
    /// (a split in progress, a segment or arc value being edited, pending
    /// curl angles, pending split points, in this order); returns whether
    /// anything was backed out.
    virtual bool stepBack() { return false; }
    /// Sets every pending curl angle back to 0 while the tool is active and no
    /// curl job runs; returns whether there was a pending edit.
    virtual bool undoPendingCurl() { return false; }

private:
    bool active_ = false;
};
