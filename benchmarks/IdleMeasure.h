#pragma once

// What an idle program spends: the CPU time of the whole process (every
// thread) while its event loop runs without input, and, for finding out why,
// what woke it meanwhile. Main thread only; needs a QCoreApplication.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

/// User and system CPU seconds of the process so far, all threads together.
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// Counts the events the program's objects receive, by receiver (its class,
/// its name, its parent's class) and event type: what wakes an idle program.
class WakeCensus : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QObject* parent = watched->parent();
        const std::string key = std::string(watched->metaObject()->className()) + " '"
            + watched->objectName().toStdString() + "' in "
            + (parent ? parent->metaObject()->className() : "-") + " event "
            + std::to_string(int(event->type()));
        ++counts[key];
        return false;
    }
    void print(int top) const
    {
        std::vector<std::pair<int, std::string>> sorted;
        for (const auto& [key, n] : counts)
            sorted.emplace_back(n, key);
        std::sort(sorted.rbegin(), sorted.rend());
        for (int i = 0; i < top && i < int(sorted.size()); ++i)
            std::printf("      %6d  %s\n", sorted[i].first, sorted[i].second.c_str());
    }
    std::map<std::string, int> counts;
};

/// Runs the event loop without input for `ms` and returns the CPU seconds the
/// process used meanwhile. The loop sleeps while nothing is due, as the
/// program's own does. With ORTIVEX_WAKE_CENSUS set, the receivers of the
/// events meanwhile are printed too.
inline double idleCpuSeconds(int ms)
{
    WakeCensus census;
    const bool listWakes = qEnvironmentVariableIsSet("ORTIVEX_WAKE_CENSUS");
    if (listWakes)
        qApp->installEventFilter(&census);
    const double before = processCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    const double used = processCpuSeconds() - before;
    if (listWakes) {
        qApp->removeEventFilter(&census);
        census.print(15);
    }
    return used;
}

} // namespace benchsupport
