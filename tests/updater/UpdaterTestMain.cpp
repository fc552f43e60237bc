// Main of the updater's tests: the private environment of every test binary
// (TestSandbox), one QApplication as the updater makes it, and the stand-in
// tools taken from the source tree.
#include <gtest/gtest.h>

#include "UpdaterPlatform.h"
#include "support/FatalSignalStack.h"
#include "support/TestSandbox.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char** argv)
{
    testsupport::printStackOnFatalSignal(); // a crash leaves its stack in the test's log
    const bool listing = testsupport::TestSandbox::onlyListing(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    testsupport::TestSandbox sandbox;
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot create the test sandbox folder\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("OrtivexUpdater"));
    QCoreApplication::setOrganizationName(QStringLiteral("OrtivexLabs"));
    updater::platformOverrides().toolsPath = QStringLiteral(ORTIVEX_UPDATER_TOOLS);

    sandbox.isolateEachTest();
    const int result = RUN_ALL_TESTS();
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
