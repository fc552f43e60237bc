#pragma once

#include <cmath>

/// The magnetic grid of the arrow handles (anchor extension, limb
/// lengthening): along one axis the handle follows the pointer, locks onto a
/// multiple of `step` of its offset from the drag origin once within
/// `capture`, holds there until the pointer pulls more than `release` away,
/// then follows again with the lag left at the release melting away by
/// `decay` of each pointer movement. A grid value just left (or the one at the
/// drag start) cannot catch again until the handle was more than `capture`
/// away from it. Millimetres. Plain value type; any thread.
struct MagneticSnap {
    double step = 5.0;
    double capture = 0.6;
    double release = 1.2;
    double decay = 0.5;

    double bias = 0.0; ///< pointer minus handle left over after a release
    double lastRaw = 0.0; ///< pointer offset of the previous step
    bool snapped = false;
    double snappedValue = 0.0;
    bool armed = true; ///< `lastSnap` is still within capture and must not catch again
    double lastSnap = 0.0;

    /// The multiple of `step` nearest to `v` (a tie goes away from zero); 0 for step <= 0.
    double nearest(double v) const { return step > 0.0 ? std::round(v / step) * step : 0.0; }

    /// A drag starts with the handle at `offset` from the origin.
    void begin(double offset)
    {
        bias = 0.0;
        lastRaw = offset;
        snapped = false;
        snappedValue = 0.0;
        armed = true;
        lastSnap = nearest(offset);
    }

    /// The handle offset for the pointer offset `raw`: `raw` itself without a
    /// usable grid (step, capture, release or decay not finite, step or
    /// capture not positive); the last offset, with the state kept, for a
    /// pointer offset that is not finite, so one bad pick cannot poison the drag.
    double filter(double raw)
    {
        if (!(step > 0.0 && capture > 0.0) || !std::isfinite(step) || !std::isfinite(capture)
            || !std::isfinite(release) || !std::isfinite(decay))
            return raw;
        if (!std::isfinite(raw))
            return snapped ? snappedValue : lastRaw - bias;
        const double previous = lastRaw;
        lastRaw = raw;
        if (snapped) {
            const double held = snappedValue;
            if (std::abs(raw - bias - snappedValue) > release) {
                bias = raw - snappedValue; // continue from the grid value without a jump
                snapped = false;
                armed = true;
                lastSnap = snappedValue;
            }
            return held;
        }
        if (bias != 0.0) {
            const double shrink = std::abs(raw - previous) * decay;
            bias = shrink >= std::abs(bias) ? 0.0 : bias - std::copysign(shrink, bias);
        }
        const double g = raw - bias;
        const double n = nearest(g);
        if (armed) {
            if (std::abs(g - lastSnap) > capture)
                armed = false;
            else if (std::abs(n - lastSnap) < 1e-9)
                return g;
        }
        if (std::abs(g - n) <= capture) {
            snapped = true;
            snappedValue = n;
            return n;
        }
        return g;
    }
};
