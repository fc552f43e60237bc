#pragma once

/// Magnetic snapping of a continuously dragged value (an angle in degrees or a
/// distance in millimetres) to multiples of a step.
///
/// A value that comes within `captureDistance` of a multiple of `step` locks
/// onto it and stays there until the raw value (less the outstanding offset)
/// has moved more than `releaseDistance` away. On release the output
/// continues from the locked value without a jump: the difference is kept as
/// an offset that each later movement pays back by `driftFollow` times its
/// size, so the output catches up with the pointer. The multiple just
/// released (or the one a drag starts on, see `resetAt`) is not captured
/// again until the corrected value has been more than `captureDistance` away
/// from it once.
///
/// With a step or capture distance that is not positive `apply` returns the
/// raw value unchanged and leaves the record as it was. Plain value type
/// owned by the caller; not thread-safe (one record per drag owner).
class RotationSnap {
public:
    RotationSnap() = default;
    RotationSnap(double stepIn, double captureIn, double releaseIn, double driftIn)
        : step(stepIn)
        , captureDistance(captureIn)
        , releaseDistance(releaseIn)
        , driftFollow(driftIn)
    {
    }

    /// The snapped value for the raw value `input` (same unit as the step).
    double apply(double input);

    /// State for a new drag: `resetAt(0)`.
    void reset() { resetAt(0.0); }

    /// Primes the record for a drag that starts at `start`: no offset, not
    /// locked, `lastInput` = `start`, and the multiple of the step nearest to
    /// `start` (0 when the step is not positive) counts as just released, so
    /// the drag does not jump onto it.
    void resetAt(double start);

    /// The multiple of `step` nearest to `value` (halves away from zero); 0
    /// when the step is not positive.
    double nearestMultiple(double value) const;

    // ---- parameters ----
    double step = 0.0; ///< grid spacing; <= 0 switches snapping off
    double captureDistance = 0.0; ///< lock when this close to a multiple; <= 0 switches snapping off
    double releaseDistance = 0.0; ///< unlock when the corrected input is this far from the lock
    double driftFollow = 0.0; ///< 0..1: share of each input change that pays the offset back

    // ---- running state ----
    double offset = 0.0; ///< subtracted from the input after a release
    double lastInput = 0.0; ///< the raw input of the last call
    bool locked = false;
    double lockedValue = 0.0;
    bool justReleased = true; ///< `releasedValue` may not be captured yet
    double releasedValue = 0.0; ///< the multiple just released or started on
};
