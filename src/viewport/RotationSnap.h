#pragma once

/// Magnetic snapping of a continuously dragged value (an angle in degrees or a
/// distance in millimetres) to multiples of a step.
///
/// A value that comes within `captureDistance` of a multiple of `step` locks
/// onto it and stays there until the raw value has moved more than
/// `releaseDistance` away. On release the output continues from the locked
/// value without a jump: the difference is kept as an offset that each later
/// movement shrinks by `driftFactor` times its size, so the output catches up
/// with the pointer. The multiple just released (or the one a drag starts on,
/// see `resetAt`) is not captured again until the value has left its capture
/// distance once.
///
/// With a step or capture distance that is not positive `apply` returns the
/// raw value unchanged. Plain value type; not thread-safe (one per drag owner).
class RotationSnap {
public:
    RotationSnap() = default;
    RotationSnap(double stepIn, double captureIn, double releaseIn, double driftIn)
        : step(stepIn), captureDistance(captureIn), releaseDistance(releaseIn), driftFactor(driftIn)
    {
    }

    /// The snapped value for the raw value `raw` (same unit as the step).
    double apply(double raw);

    /// Starts a new drag at `start`: no offset, not locked, and the multiple of
    /// the step nearest to `start` (0 when the step is not positive) counts as
    /// just released, so the drag does not jump back onto it.
    void resetAt(double start);

    /// The multiple of `step` nearest to `value` (halves away from zero); 0
    /// when the step is not positive.
    double nearestMultiple(double value) const;

    // ---- parameters ----
    double step = 0.0;            ///< grid spacing
    double captureDistance = 0.0; ///< lock when this close to a multiple
    double releaseDistance = 0.0; ///< unlock when the raw value is this far from the lock
    double driftFactor = 0.0;     ///< 0..1: fraction of each movement that drains the offset

    // ---- running state ----
    double offset = 0.0;      ///< raw minus output after a release, drained by later movement
    double previousRaw = 0.0; ///< the raw value of the last call
    bool locked = false;
    double lockedValue = 0.0;
    bool startGuard = false;  ///< `startValue` may not be captured yet
    double startValue = 0.0;  ///< the multiple just released or started on
};
