#include "viewport/RotationSnap.h"

#include <cmath>

double RotationSnap::nearestMultiple(double value) const
{
    if (!(step > 0.0))
        return 0.0;
    return std::round(value / step) * step;
}

void RotationSnap::resetAt(double start)
{
    offset = 0.0;
    previousRaw = start;
    locked = false;
    lockedValue = 0.0;
    startGuard = true;
    startValue = nearestMultiple(start);
}

double RotationSnap::apply(double raw)
{
    if (!(step > 0.0) || !(captureDistance > 0.0)) {
        previousRaw = raw;
        return raw;
    }
    const double movement = std::abs(raw - previousRaw);
    previousRaw = raw;

    if (locked) {
        if (std::abs(raw - offset - lockedValue) <= releaseDistance)
            return lockedValue;
        // Released: continue from the locked value and let the offset drain.
        offset = raw - lockedValue;
        locked = false;
        startGuard = true;
        startValue = lockedValue;
        return lockedValue;
    }

    if (offset != 0.0) {
        const double drain = driftFactor * movement;
        offset = drain >= std::abs(offset) ? 0.0 : offset - std::copysign(drain, offset);
    }
    const double value = raw - offset;
    const double candidate = nearestMultiple(value);
    if (startGuard) {
        if (std::abs(value - startValue) <= captureDistance) {
            if (std::abs(candidate - startValue) < 1e-9)
                return value;
        } else {
            startGuard = false;
        }
    }
    if (std::abs(value - candidate) <= captureDistance) {
        locked = true;
        lockedValue = candidate;
        return candidate;
    }
    return value;
}
