#include "viewport/RotationSnap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

/// The translate gizmo's snap: 5 mm steps, capture 0.6, release 1.2, drift 0.5.
RotationSnap translateSnap() { return RotationSnap(5.0, 0.6, 1.2, 0.5); }

} // namespace

// A slow drag from 3 mm to 9 mm in 0.07 mm steps: the output holds 5 while
// the raw value is within the capture distance before and the release
// distance after it, then catches up with the pointer without a jump.
TEST(RotationSnapTest, SlowDragAcrossAMultipleStopsHoldsAndReleasesWithoutAJump)
{
    RotationSnap snap = translateSnap();
    snap.resetAt(3.0);
    double previous = 3.0;
    double largestStep = 0.0;
    for (double raw = 3.07; raw < 9.0; raw += 0.07) {
        const double out = snap.apply(raw);
        if (raw < 4.39) {
            EXPECT_NEAR(out, raw, 1e-12) << raw; // far from 5: no snapping
        } else if (raw > 4.41 && raw < 6.19) {
            EXPECT_EQ(out, 5.0) << raw; // captured and held
        }
        if (raw > 6.0) // entering the lock may pull by up to 0.6; leaving it must not jump
            largestStep = std::max(largestStep, std::abs(out - previous));
        previous = out;
    }
    // Catching up moves at most 1.5 times the raw step (drift 0.5).
    EXPECT_LE(largestStep, 1.5 * 0.07 + 1e-9);
    // The offset has drained: the output is back on the pointer.
    EXPECT_NEAR(previous, 8.96, 0.07);
}

// Starting on (or next to) a multiple must not snap back onto it; the guard
// lifts once the value has left the capture distance.
TEST(RotationSnapTest, ADragDoesNotSnapBackToWhereItStarted)
{
    struct Case {
        double start;
        double firstRaw;
    };
    for (const Case c : std::vector<Case>{{5.0, 5.3}, {5.0, 4.6}, {4.7, 4.8}, {0.0, 0.4}}) {
        RotationSnap snap = translateSnap();
        snap.resetAt(c.start);
        EXPECT_NEAR(snap.apply(c.firstRaw), c.firstRaw, 1e-12) << c.start << " -> " << c.firstRaw;
    }
    RotationSnap snap = translateSnap();
    snap.resetAt(5.0);
    EXPECT_NEAR(snap.apply(5.7), 5.7, 1e-12); // left the capture distance of 5
    EXPECT_EQ(snap.apply(5.4), 5.0);           // now 5 captures again
}

TEST(RotationSnapTest, NoSnappingWithoutAPositiveStepOrCaptureDistance)
{
    for (RotationSnap snap : {RotationSnap(0.0, 0.6, 1.2, 0.5), RotationSnap(5.0, 0.0, 1.2, 0.5)}) {
        snap.resetAt(0.0);
        EXPECT_EQ(snap.apply(4.9), 4.9);
        EXPECT_EQ(snap.apply(5.0), 5.0);
    }
}

// The segment rotation's record (30°, capture 1, release 2, drift 0.5) from
// its reset state: lock, hold, release with the offset paid back at half
// the speed of the motion, and the start value guarded until left.
TEST(RotationSnapTest, AngleSequencesOfTheRotationGizmo)
{
    struct Case {
        std::vector<double> inputs;
        std::vector<double> outputs;
    };
    const Case cases[] = {
        {{29.5, 31.0, 32.5, 33.5, 34.5, 36.5, 40.0}, {30.0, 30.0, 30.0, 31.5, 33.0, 36.0, 40.0}},
        {{0.5, -0.5, 1.5, 0.8}, {0.5, -0.5, 1.5, 0.0}},
    };
    for (const Case& c : cases) {
        RotationSnap snap(30.0, 1.0, 2.0, 0.5);
        snap.reset();
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            EXPECT_NEAR(snap.apply(c.inputs[i]), c.outputs[i], 1e-12) << "input " << c.inputs[i];
    }
}

TEST(RotationSnapTest, ASwitchedOffRecordKeepsItsState)
{
    RotationSnap snap(0.0, 1.0, 2.0, 0.5);
    snap.resetAt(12.0);
    EXPECT_EQ(snap.apply(29.7), 29.7);
    EXPECT_EQ(snap.lastInput, 12.0);
    EXPECT_FALSE(snap.locked);
}
