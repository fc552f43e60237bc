// Main of the program's end-to-end tests (tests/program/): the private
// environment and display of every gl test binary, and no QApplication,
// because each test starts the program itself (ProgramHarness), which makes
// its own.
#include <gtest/gtest.h>

#include "support/FatalSignalStack.h"
#include "support/PrivateDisplay.h"
#include "support/TestSandbox.h"

#include <cstdio>

int main(int argc, char** argv)
{
    testsupport::printStackOnFatalSignal(); // a crash leaves its stack in the test's log
    // Line by line, so a run that ends in a crash keeps every progress line
    // it printed before (a full buffer is lost with the process).
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool listing = testsupport::TestSandbox::onlyListing(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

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
    sandbox.isolateEachTest();
    return RUN_ALL_TESTS();
}
