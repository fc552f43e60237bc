#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vtkWeakPointer.h>

class QWidget;
class vtkRenderWindow;

namespace testsupport {

/// A main-thread watchdog for the end-to-end suites: records every pause of
/// the main thread's event loop longer than a threshold (100 ms) and whether
/// a busy sign was on screen through it.
///
/// The main thread beats every 5 ms (a QTimer), stamping the wall clock and
/// its own CPU time. A helper thread looks at the stamp every 5 ms: while the
/// main thread misses its beats, renders no frame of a watched window and no
/// busy sign shows, the pause is "uncovered" for that long. A busy sign is a
/// BusyOverlay (the viewport's or the window's) whose card is shown and has
/// been painted; an application event filter follows their paint and hide
/// events, which arrive on the main thread inside the pause itself (a repaint
/// right before heavy work), so the helper thread sees the sign at once.
///
/// Robust under load: a pause is a fault (uncoveredWorkStalls) only when the
/// main thread's own CPU time in it, and its CPU time while uncovered (read
/// by the helper thread from the main thread's CPU clock), both pass the
/// threshold: a loaded machine stretches the wall time of the moments after a
/// card hides, not the work in them; a machine that deschedules the program,
/// the X server and the frames of the render windows given to watchFrames do
/// not count (the software renderer of a test machine takes a quarter of a
/// second for a
/// frame of a million triangles that a clinic's GPU draws in milliseconds).
///
/// Pauses of the test's own code are not the program's: wrap them in
/// pause()/resume(). Constructed and used on the main thread.
class BusyStallWatch : public QObject {
public:
    struct Stall {
        std::string step;
        double wallMs = 0.0; ///< the event loop's pause
        double cpuMs = 0.0; ///< the main thread's CPU time in it
        double uncoveredMs = 0.0; ///< outside frames and without a busy sign
        double frameMs = 0.0; ///< spent rendering frames of the watched windows
        /// the main thread's CPU time in the uncovered part: the work the
        /// user waited for without a sign, which a loaded machine does not
        /// stretch as it stretches the uncovered wall time
        double uncoveredCpuMs = 0.0;
    };

    explicit BusyStallWatch(double thresholdMs = 100.0);
    ~BusyStallWatch() override;

    /// Starts naming the pauses after step `name`.
    void step(const std::string& name);
    /// Counts the time `window` spends in its renders (StartEvent to EndEvent) apart.
    void watchFrames(vtkRenderWindow* window);
    /// Stops and restarts the watch around the test's own work.
    void pause();
    void resume();

    /// Every pause over the threshold so far.
    std::vector<Stall> stalls() const;
    /// Pauses with more than the threshold of the main thread's own CPU time,
    /// more than the threshold of it uncovered: what the user sees as a
    /// window frozen without a sign.
    std::vector<Stall> uncoveredWorkStalls() const;
    /// The rule of uncoveredWorkStalls for one pause.
    bool isUncoveredWork(const Stall& stall) const;
    /// Whether a busy sign shows now (main thread).
    bool busySignShown() const { return busyShown_.load(); }

    /// Prints every pause over the threshold and the longest per step, and
    /// records the count of uncovered ones as the test property "uncovered_stalls".
    void report() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beat();
    void watch();
    void updateSign(QWidget* overlay, bool shown);

    const double thresholdMs_;
    QTimer timer_;
    std::thread helper_;
    std::atomic<bool> stop_ {false};
    std::atomic<bool> paused_ {false};
    std::atomic<bool> busyShown_ {false};
    std::atomic<bool> inFrame_ {false}; ///< a watched window renders
    std::atomic<std::int64_t> lastBeatNs_ {0};
    /// The beat the helper found uncovered and for how long, in ns.
    std::atomic<std::int64_t> uncoveredBeatNs_ {0};
    std::atomic<std::int64_t> uncoveredNs_ {0};
    std::atomic<std::int64_t> uncoveredCpuNs_ {0};
    clockid_t mainCpuClock_ {}; ///< the main thread's CPU clock, read by the helper thread
    std::int64_t lastCpuNs_ = 0;
    std::int64_t frameStartNs_ = 0;
    std::int64_t frameNs_ = 0; ///< frame time since the last beat
    std::set<QWidget*> signs_;
    std::vector<std::pair<vtkWeakPointer<vtkRenderWindow>, unsigned long>> observers_;
    std::string step_ = "start";
    mutable std::mutex mutex_;
    std::vector<Stall> stalls_;
};

} // namespace testsupport
