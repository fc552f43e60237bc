// Shared main of every test binary but the program's own (ProgramTestMain.cpp):
// a private environment (TestSandbox) and, for gl tests, a display of its own
// (PrivateDisplay); then one QApplication for all tests.
#include <gtest/gtest.h>

#include "scene/QmlModules.h"
#include "shell/ShellQmlRegistration.h"
#include "support/FatalSignalStack.h"
#include "support/PrivateDisplay.h"
#include "support/TestSandbox.h"
#include "tools/common/ToolJob.h"

#include <QApplication>
#include <QSurfaceFormat>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    testsupport::printStackOnFatalSignal(); // a crash leaves its stack in the test's log
    // Checked before InitGoogleTest, which removes the gtest flags from argv.
    const bool listing = testsupport::TestSandbox::onlyListing(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS(); // test discovery needs neither Qt nor a display

    testsupport::PrivateDisplay display;
    if (!display.isValid()) {
        fprintf(stderr, "%s\n", display.error().c_str());
        return 2;
    }
    testsupport::TestSandbox sandbox;
    if (!sandbox.isValid()) {
        fprintf(stderr, "cannot create the test sandbox folder\n");
        return 2;
    }

    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setVersion(3, 2);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);

    // As the program does: Qt WebEngine (report printing) needs shared contexts
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("OrtivexLabs"));
    QApplication::setApplicationName(QStringLiteral("Ortivex"));
    // As the program does at start-up: QML of any area may import the shell's bridge.
    ortivex::qmlmodules::add(&registerShellQmlSingletons);

    sandbox.isolateEachTest();
    const int result = RUN_ALL_TESTS();
    // Workers of jobs a test cancelled, or whose tool it destroyed, end on
    // their own; they return before the application and the libraries they
    // use go away, as in the program.
    ToolJobRunner::waitForWorkers(std::chrono::seconds(10));
    return result;
}
