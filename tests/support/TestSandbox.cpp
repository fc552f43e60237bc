/*
 * Gives a test binary its own home, settings and temp folders under one temporary root, and resets
 * them after each test. The constructor creates the folders and points the environment at them, so
 * it has to run before code that looks these paths up. isolateEachTest then registers a listener
 * that does the clearing between tests.
 */
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

const char* const kPrivateFolders[] = {"home", "config", "data", "cache", "runtime", "tmp"};

void setEnv(const char* name, const QString& value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

// Runs at start-up and again after each test; mkpath also succeeds for a folder that already
// exists.
void createPrivateFolders(const QString& root)
{
    for (const char* f : kPrivateFolders)
        QDir().mkpath(root + '/' + QLatin1String(f));
    // The XDG rules ask for a runtime folder that only its owner can access.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void pointEnvironmentAt(const QString& root)
{
    setEnv("HOME", root + QStringLiteral("/home"));
    setEnv("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    setEnv("XDG_DATA_HOME", root + QStringLiteral("/data"));
    setEnv("XDG_CACHE_HOME", root + QStringLiteral("/cache"));
    setEnv("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    setEnv("TMPDIR", root + QStringLiteral("/tmp"));
}

/// Clears settings and empties the private folders after every test.
class IsolationListener : public testing::EmptyTestEventListener {
public:
    explicit IsolationListener(QString root)
        : m_root(std::move(root))
    {
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        // Settings are cleared through QSettings before the folders go, since it can hold values
        // in memory that deleting files would not remove.
        for (const char* app : {"Ortivex", "OrtivexApp"}) {
            QSettings settings(QStringLiteral("OrtivexLabs"), QLatin1String(app));
            settings.clear();
            settings.sync();
        }
        QSettings tutorial(QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
        tutorial.clear();
        tutorial.sync();
        QSettings defaults;
        defaults.clear();
        defaults.sync();
        for (const char* f : kPrivateFolders)
            QDir(m_root + '/' + QLatin1String(f)).removeRecursively();
        // removeRecursively deletes the folders themselves too, while the environment still points
        // at them, so the next test needs them back.
        createPrivateFolders(m_root);
    }

private:
    QString m_root;
};

} // namespace

// QDir::tempPath() is read here before TMPDIR changes, so the root lies in the outer temp folder.
TestSandbox::TestSandbox()
    : dir_(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ortivex-test-XXXXXX")))
{
    // Leaves the environment untouched on failure; the caller learns of it through isValid().
    if (!dir_->isValid())
        return;
    createPrivateFolders(dir_->path());
    pointEnvironmentAt(dir_->path());
    // As scripts/test.sh runs the tests (a value set outside wins): report
    // printing without Chromium's sandbox, and no move into the applications folder.
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("ORTIVEX_SKIP_APP_RELOCATE", "1", 0);
    QStandardPaths::setTestModeEnabled(true);
}

// Destroying the QTemporaryDir deletes the root and what is left in it, so the sandbox must
// outlive the tests.
TestSandbox::~TestSandbox() = default;

bool TestSandbox::isValid() const
{
    return dir_->isValid();
}

bool TestSandbox::onlyListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

void TestSandbox::isolateEachTest()
{
    // The listener list takes ownership of the listener. Call this once, before RUN_ALL_TESTS.
    testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener(dir_->path()));
}

} // namespace testsupport
