// Shared main of every test binary.
//
// Before Qt starts, the binary gets a private temporary HOME, XDG folders and
// TMPDIR, and Qt's standard paths switch to test mode, so settings, caches and
// documents never touch the machine or another test binary. After each test the
// settings are cleared and the private folders emptied, so tests in one binary
// do not see each other's state either.
#include <gtest/gtest.h>

#include "scene/QmlModules.h"
#include "shell/ShellQmlRegistration.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const kPrivateFolders[] = {"home", "config", "data", "cache", "runtime", "tmp"};

void setEnv(const char* name, const QString& value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

void createPrivateFolders(const QString& root)
{
    for (const char* f : kPrivateFolders) {
        QDir().mkpath(root + '/' + QLatin1String(f));
    }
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
    explicit IsolationListener(QString root) : m_root(std::move(root)) {}

    void OnTestEnd(const testing::TestInfo&) override
    {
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
        createPrivateFolders(m_root);
    }

private:
    QString m_root;
};

bool onlyListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before InitGoogleTest, which removes the gtest flags from argv.
    const bool listing = onlyListing(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS(); // test discovery needs neither Qt nor a display

    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/ortivex-test-XXXXXX"));
    if (!sandbox.isValid()) {
        fprintf(stderr, "cannot create the test sandbox folder\n");
        return 2;
    }
    const QString root = sandbox.path();
    createPrivateFolders(root);
    pointEnvironmentAt(root);
    QStandardPaths::setTestModeEnabled(true);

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

    testing::UnitTest::GetInstance()->listeners().Append(new IsolationListener(root));
    const int result = RUN_ALL_TESTS();
    return result;
}
