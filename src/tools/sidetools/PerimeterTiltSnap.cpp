/*
 * Turns each raw drag tilt into either the snapped multiple or the pointer's tilt minus a lag
 * offset. start() has to reset the shared state before the first apply() of a drag.
 */
#include "tools/sidetools/PerimeterTiltSnap.h"

#include <cmath>

double TiltSnap::nearestMultiple(double v)
{
    return std::round(v / kStep) * kStep;
}

void TiltSnap::start(double startTilt)
{
    offset = 0;
    previousRaw = startTilt;
    snapped = false;
    snapValue = 0;
    recentlyReleased = true;
    releasedValue = nearestMultiple(startTilt);
}

double TiltSnap::apply(double raw)
{
    const double oldPrevious = previousRaw;
    previousRaw = raw;
    if (snapped) {
        if (std::abs(raw - offset - snapValue) > kRelease) {
            // Raw 6.6 held at 5 gives an offset of 1.6, so the tilt continues from 5 without a
            // jump.
            offset = raw - snapValue;
            snapped = false;
            recentlyReleased = true;
            releasedValue = snapValue;
        }
        return snapValue;
    }
    if (offset != 0) {
        const double decay = std::abs(raw - oldPrevious) * kOffsetDecay;
        // Clamping at zero keeps a fast move from flipping the offset's sign.
        if (decay >= std::abs(offset))
            offset = 0;
        else
            offset -= std::copysign(decay, offset);
    }
    const double v = raw - offset;
    const double t = nearestMultiple(v);
    if (recentlyReleased) {
        if (std::abs(v - releasedValue) > kCapture)
            recentlyReleased = false;
        else if (std::abs(t - releasedValue) < 1e-9)
            return v;
    }
    if (std::abs(v - t) <= kCapture) {
        snapped = true;
        snapValue = t;
        return t;
    }
    return v;
}
