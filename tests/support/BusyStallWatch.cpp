#include "support/BusyStallWatch.h"

#include "viewport/BusyOverlay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <map>

namespace testsupport {

namespace {

std::int64_t wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t cpuNs(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t threadCpuNs()
{
    return cpuNs(CLOCK_THREAD_CPUTIME_ID);
}

constexpr int kBeatMs = 5;
constexpr std::int64_t kBeatNs = kBeatMs * 1000000;

} // namespace

BusyStallWatch::BusyStallWatch(double thresholdMs)
    : thresholdMs_(thresholdMs)
{
    QCoreApplication::instance()->installEventFilter(this);
    lastBeatNs_ = wallNs();
    lastCpuNs_ = threadCpuNs();
    if (pthread_getcpuclockid(pthread_self(), &mainCpuClock_) != 0)
        mainCpuClock_ = CLOCK_THREAD_CPUTIME_ID; // never: the helper then counts its own, about nothing
    timer_.setInterval(kBeatMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { beat(); });
    timer_.start();
    helper_ = std::thread([this] { watch(); });
}

BusyStallWatch::~BusyStallWatch()
{
    stop_ = true;
    helper_.join();
    for (const auto& [window, tag] : observers_)
        if (window)
            window->RemoveObserver(tag);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void BusyStallWatch::step(const std::string& name)
{
    std::lock_guard lock(mutex_);
    step_ = name;
}

void BusyStallWatch::watchFrames(vtkRenderWindow* window)
{
    if (!window)
        return;
    vtkNew<vtkCallbackCommand> observer;
    observer->SetClientData(this);
    observer->SetCallback([](vtkObject*, unsigned long event, void* client, void*) {
        auto* self = static_cast<BusyStallWatch*>(client);
        if (event == vtkCommand::StartEvent) {
            self->frameStartNs_ = wallNs();
            self->inFrame_ = true;
        } else if (self->frameStartNs_ != 0) {
            self->frameNs_ += wallNs() - self->frameStartNs_;
            self->frameStartNs_ = 0;
            self->inFrame_ = false;
        }
    });
    observers_.emplace_back(window, window->AddObserver(vtkCommand::StartEvent, observer));
    observers_.emplace_back(window, window->AddObserver(vtkCommand::EndEvent, observer));
}

void BusyStallWatch::pause()
{
    paused_ = true;
}

void BusyStallWatch::resume()
{
    lastBeatNs_ = wallNs();
    lastCpuNs_ = threadCpuNs();
    paused_ = false;
}

void BusyStallWatch::beat()
{
    const std::int64_t now = wallNs();
    const std::int64_t cpu = threadCpuNs();
    const std::int64_t previous = lastBeatNs_.load();
    const double gapMs = (now - previous) / 1e6;
    if (!paused_ && gapMs > thresholdMs_) {
        const bool thisPause = uncoveredBeatNs_.load() == previous;
        const double uncoveredMs = thisPause ? uncoveredNs_.load() / 1e6 : 0.0;
        const double uncoveredCpuMs = thisPause ? uncoveredCpuNs_.load() / 1e6 : 0.0;
        std::lock_guard lock(mutex_);
        stalls_.push_back(
            {step_, gapMs, (cpu - lastCpuNs_) / 1e6, uncoveredMs, frameNs_ / 1e6, uncoveredCpuMs});
    }
    frameNs_ = 0;
    lastBeatNs_ = now;
    lastCpuNs_ = cpu;
}

void BusyStallWatch::watch()
{
    std::int64_t lastSample = wallNs();
    std::int64_t lastMainCpu = cpuNs(mainCpuClock_);
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBeatMs));
        const std::int64_t now = wallNs();
        const std::int64_t mainCpu = cpuNs(mainCpuClock_);
        const std::int64_t since = now - lastSample;
        const std::int64_t cpuSince = mainCpu - lastMainCpu;
        lastSample = now;
        lastMainCpu = mainCpu;
        const std::int64_t beat = lastBeatNs_.load();
        // Two missed beats: the event loop is held, not just late.
        if (paused_ || now - beat <= 2 * kBeatNs || busyShown_ || inFrame_)
            continue;
        if (uncoveredBeatNs_.load() != beat) {
            uncoveredNs_ = 0;
            uncoveredCpuNs_ = 0;
            uncoveredBeatNs_ = beat;
        }
        uncoveredNs_ += std::min(since, now - beat);
        uncoveredCpuNs_ += cpuSince;
    }
}

void BusyStallWatch::updateSign(QWidget* overlay, bool shown)
{
    if (shown)
        signs_.insert(overlay);
    else
        signs_.erase(overlay);
    busyShown_ = !signs_.empty();
}

bool BusyStallWatch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint || type == QEvent::Hide) {
        if (auto* overlay = qobject_cast<BusyOverlay*>(watched)) {
            if (!signs_.count(overlay))
                connect(overlay, &QObject::destroyed, this, [this, overlay] { updateSign(overlay, false); });
            // The paint comes before the card reaches the screen: the sign shows from here.
            updateSign(overlay, type == QEvent::Paint && overlay->isCardShown());
        }
    }
    return QObject::eventFilter(watched, event);
}

std::vector<BusyStallWatch::Stall> BusyStallWatch::stalls() const
{
    std::lock_guard lock(mutex_);
    return stalls_;
}

std::vector<BusyStallWatch::Stall> BusyStallWatch::uncoveredWorkStalls() const
{
    std::vector<Stall> out;
    for (const Stall& s : stalls())
        if (isUncoveredWork(s))
            out.push_back(s);
    return out;
}

bool BusyStallWatch::isUncoveredWork(const Stall& s) const
{
    return s.cpuMs > thresholdMs_ && s.uncoveredCpuMs > thresholdMs_;
}

void BusyStallWatch::report() const
{
    std::map<std::string, double> longest;
    for (const Stall& s : stalls()) {
        std::printf("[stall] %-24s %6.0f ms wall, %6.0f ms main-thread CPU, %6.0f ms in frames, %6.0f ms "
                    "without a busy sign (%.0f ms of CPU)\n",
            s.step.c_str(), s.wallMs, s.cpuMs, s.frameMs, s.uncoveredMs, s.uncoveredCpuMs);
        longest[s.step] = std::max(longest[s.step], s.wallMs);
    }
    for (const auto& [name, ms] : longest)
        std::printf("[stall] longest in %-24s %7.0f ms\n", name.c_str(), ms);
    std::fflush(stdout);
    ::testing::Test::RecordProperty("uncovered_stalls", std::to_string(uncoveredWorkStalls().size()));
}

} // namespace testsupport
