#pragma once

/// The stickiness of a dragged tilt: it sticks to multiples of 5° when it
/// comes within 0.75° of one, leaves only after 1.5° more movement, continues
/// from there without a jump (the lag decays with further movement), and does
/// not snap back at once to the multiple it just left or to the one nearest to
/// the starting tilt.
struct TiltSnap {
    static constexpr double kStep = 5.0;
    static constexpr double kCapture = 0.75;
    static constexpr double kRelease = 1.5;
    static constexpr double kOffsetDecay = 0.5;

    /// Starts a drag at `startTilt` (degrees).
    void start(double startTilt);
    /// The tilt for the raw (unsnapped) tilt of this pointer move.
    double apply(double raw);
    /// The multiple of the step nearest to v, halves away from zero.
    static double nearestMultiple(double v);

    double offset = 0;
    double previousRaw = 0;
    bool snapped = false;
    double snapValue = 0;
    bool recentlyReleased = false;
    double releasedValue = 0;
};
