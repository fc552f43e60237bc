#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class AppShellWindow;
class QTimer;
class WorkspaceTemplate;

namespace application {

/// Timing lines for start-up and workspace opening, written to standard error
/// with the "[StartupTrace]" prefix when `ORTIVEX_FRAME_TRACE` is set:
/// when the welcome page is first drawn (ms since the program was loaded),
/// the longest pause of the event loop while the welcome page is shown (the
/// work done ahead for the next workspace must not freeze it), and for each
/// workspace opened from the welcome page the time until it is drawn.
/// Main thread only; owned by the application manager.
class StartupTrace : public QObject {
public:
    explicit StartupTrace(AppShellWindow* shell);
    /// Whether the environment asks for the trace.
    static bool enabled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTick();
    void reportWelcomePause(const char* when);

    QPointer<AppShellWindow> shell_;
    QTimer* heartbeat_ = nullptr;
    QElapsedTimer sinceTick_;
    qint64 longestWelcomePauseMs_ = 0;
    bool welcomeDrawn_ = false;
    bool opening_ = false;
    QElapsedTimer sinceOpen_;
    QString openingName_;
};

} // namespace application
