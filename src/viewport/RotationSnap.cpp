/*
 * Locks a dragged value magnetically onto grid multiples; apply() needs the raw inputs in order,
 * since it works from the change since the last call, and resetAt() comes before each drag.
 */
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
    lastInput = start;
    locked = false;
    lockedValue = 0.0;
    justReleased = true;
    releasedValue = nearestMultiple(start);
}

double RotationSnap::apply(double input)
{
    if (!(step > 0.0) || !(captureDistance > 0.0))
        return input;
    const double change = input - lastInput;
    lastInput = input;

    // With step 15, capture 3, release 5 and drift 0.1, a drag from 0 locks at 15 on input 12.5.
    // Input 21 is 6 away, so it still returns 15 but stores offset 6. Input 23 then pays back 0.2
    // and gives 17.2.
    if (locked) {
        if (std::abs(input - offset - lockedValue) <= releaseDistance)
            return lockedValue;
        // Released: continue from the locked value and pay the offset back later.
        offset = input - lockedValue;
        locked = false;
        justReleased = true;
        releasedValue = lockedValue;
        return lockedValue;
    }

    if (offset != 0.0) {
        const double pay = std::abs(change) * driftFollow;
        offset = pay >= std::abs(offset) ? 0.0 : offset - std::copysign(pay, offset);
    }
    const double corrected = input - offset;
    const double nearest = nearestMultiple(corrected);
    if (justReleased) {
        if (std::abs(corrected - releasedValue) > captureDistance)
            justReleased = false;
        else if (std::abs(nearest - releasedValue) < 1e-9)
            return corrected;
    }
    if (std::abs(corrected - nearest) > captureDistance)
        return corrected;
    locked = true;
    lockedValue = nearest;
    return nearest;
}
