/*
 * Measures start-up and workspace opening by watching paint events and the regularity of a timer.
 * The constructor puts an event filter on the shell and its central widget and starts the
 * heartbeat; a request for a workspace then sets opening_, and the first countable paint of the
 * workspace widget clears it. While opening_ is set, late ticks no longer count as pauses of the
 * welcome page.
 */
#include "app/StartupTrace.h"

#include "shell/AppShellWindow.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace application {

namespace {

/// Taken while the program is loaded, before main() runs.
const std::chrono::steady_clock::time_point kLoaded = std::chrono::steady_clock::now();

long long msSinceLoad()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kLoaded)
        .count();
}

constexpr int kHeartbeatMs = 10;

} // namespace

bool StartupTrace::enabled()
{
    return !qEnvironmentVariableIsEmpty("ORTIVEX_FRAME_TRACE");
}

StartupTrace::StartupTrace(AppShellWindow* shell)
    : QObject(shell)
    , shell_(shell)
{
    // Without a shell there is no timer, filter or connection, so the object stays idle.
    if (!shell)
        return;
    shell->installEventFilter(this);
    if (QWidget* central = shell->centralWidget())
        central->installEventFilter(this);
    heartbeat_ = new QTimer(this);
    heartbeat_->setInterval(kHeartbeatMs);
    connect(heartbeat_, &QTimer::timeout, this, &StartupTrace::onTick);
    sinceTick_.start();
    heartbeat_->start();
    connect(
        shell, &AppShellWindow::setupBackendRequested, this, [this](WorkspaceTemplate*, const QString& name) {
            // Reported before opening_ is set, so the line covers just the time up to the request.
            reportWelcomePause("before opening");
            opening_ = true;
            openingName_ = name;
            sinceOpen_.start();
            if (QWidget* workspace = shell_ ? shell_->currentWorkspaceWidget() : nullptr)
                workspace->installEventFilter(this);
        });
}

void StartupTrace::onTick()
{
    // The lateness of this tick: 250 ms since the last one means the event loop was held up for
    // about 240 ms. restart() also begins the next measurement.
    const qint64 gap = sinceTick_.restart() - kHeartbeatMs;
    if (shell_ && shell_->isShowingWelcome() && welcomeDrawn_ && !opening_ && gap > longestWelcomePauseMs_)
        longestWelcomePauseMs_ = gap;
    // Repeats on each tick until the paint arrives, because the widget may not exist yet when the
    // request comes in. Installing the same filter again does not stack it; Qt keeps one entry per
    // object.
    if (shell_ && !shell_->isShowingWelcome() && opening_) {
        // The workspace widget exists now; its first paint ends the opening.
        if (QWidget* workspace = shell_->currentWorkspaceWidget())
            workspace->installEventFilter(this);
    }
}

void StartupTrace::reportWelcomePause(const char* when)
{
    std::fprintf(stderr, "[StartupTrace] longest pause of the welcome page %s: %lld ms\n", when,
        static_cast<long long>(longestWelcomePauseMs_));
    // Starts a new measurement, so a later report does not repeat this pause.
    longestWelcomePauseMs_ = 0;
}

bool StartupTrace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && shell_) {
        // Just the first paint counts, and it also starts the 15 second report. That report is
        // skipped if the user has left the welcome page or is opening a workspace by then.
        if (!welcomeDrawn_ && shell_->isShowingWelcome()) {
            welcomeDrawn_ = true;
            std::fprintf(stderr, "[StartupTrace] welcome page drawn %lld ms after launch\n", msSinceLoad());
            QTimer::singleShot(15000, this, [this] {
                if (shell_ && shell_->isShowingWelcome() && !opening_)
                    reportWelcomePause("in the first 15 s");
            });
        } else if (opening_ && watched == shell_->currentWorkspaceWidget() && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->updatesEnabled() && shell_->updatesEnabled()) {
            // Cleared at the first paint with updates enabled on both widgets, so later repaints
            // print nothing.
            opening_ = false;
            std::fprintf(stderr, "[StartupTrace] workspace \"%s\" drawn %lld ms after the click\n",
                qPrintable(openingName_), static_cast<long long>(sinceOpen_.elapsed()));
        }
    }
    // Showing the window again discards the pause gathered so far.
    if (event->type() == QEvent::Show && watched == shell_ && shell_ && shell_->isShowingWelcome())
        longestWelcomePauseMs_ = 0;
    // The base class returns false, so watched events still reach their widgets.
    return QObject::eventFilter(watched, event);
}

} // namespace application
