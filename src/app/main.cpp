#include "app/ApplicationManager.h"

#include <cstdio>

#ifdef ORTIVEX_TEST_QUIT_TIMER
#include <QCoreApplication>
#include <QTimer>

// Test builds only: ORTIVEX_TEST_QUIT_AFTER_MS ends the event loop normally
// after that many milliseconds, so start-up and shutdown can run unattended.
namespace {
void armTestQuitTimer()
{
    bool ok = false;
    const int delayMs = qEnvironmentVariableIntValue("ORTIVEX_TEST_QUIT_AFTER_MS", &ok);
    if (ok && delayMs > 0)
        QTimer::singleShot(delayMs, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(armTestQuitTimer)
#endif

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ApplicationManager::prepareProcess();
    {
        ApplicationManager manager(argc, argv);
        manager.exec();
    }
    return 0;
}
