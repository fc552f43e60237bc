#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

namespace testsupport {

/// The private environment of a test binary: before Qt starts, HOME, the XDG
/// folders and TMPDIR point into a temporary folder of its own, and Qt's
/// standard paths switch to test mode, so settings, caches and documents never
/// touch the machine or another test binary. QTWEBENGINE_DISABLE_SANDBOX and
/// ORTIVEX_SKIP_APP_RELOCATE are set to 1 unless set already. After each test
/// the settings are cleared and the private folders emptied (the listener
/// added by isolateEachTest), so tests in one binary do not see each other's
/// state.
class TestSandbox {
public:
    TestSandbox();
    ~TestSandbox();
    /// False when the temporary folder could not be made (the binary should stop).
    bool isValid() const;
    /// Whether the command line only asks for the list of tests (test
    /// discovery needs neither Qt nor a display). Call before InitGoogleTest,
    /// which removes the gtest flags.
    static bool onlyListing(int argc, char** argv);
    /// Adds the gtest listener that resets settings and folders after every test.
    void isolateEachTest();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace testsupport
