#include "UpdaterEntry.h"
#include "UpdaterDownloadFixture.h"

#include "InstallLocation.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using updatertest::UpdaterDownload;

namespace {

/// The updater's test build as a process of its own, in the sandbox.
class UpdaterProcess : public UpdaterDownload {
protected:
    void start(const QStringList& arguments, const char* program = ORTIVEX_UPDATER_TEST_BINARY)
    {
        QProcessEnvironment env = box.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORTIVEX_DEFAULT_LANGUAGE"), QStringLiteral("en"));
        env.insert(
            QStringLiteral("ORTIVEX_BACKEND_URL"), backendUrl.isEmpty() ? backend.baseUrl() : backendUrl);
        env.insert(QStringLiteral("ORTIVEX_BACKEND_ANON_KEY"), QString::fromLatin1(backend.anonKey()));
        env.insert(QStringLiteral("ORTIVEX_UPDATER_TEST_CA_FILE"), box.path(QStringLiteral("ca.pem")));
        process.setProcessEnvironment(env);
        process.start(QString::fromUtf8(program), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    /// Serves the event loop (the backend lives here) until the process ends.
    bool ended(int timeoutMs)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    /// A release row signed by the tests' key; its package signature is
    /// `signature` (by default that of the last package published).
    void publishRelease(
        const QString& version, const QString& url, const QString& sha, const QString& signature = QString())
    {
        const QJsonObject row {{"version_number", version}, {"download_url_macos", url},
            {"sha256_macos", sha}, {"signature_macos", signature.isEmpty() ? sign(lastPackage) : signature}};
        QJsonObject published = testsupport::signRelease(row);
        published.insert(QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00Z")); // not signed
        backend.setRows(QStringLiteral("app_versions"), QJsonArray {published});
    }
    QStringList installDir() const
    {
        return {QStringLiteral("--install-dir"), box.path(QStringLiteral("Applications"))};
    }
    QString status() const
    {
        return QString::fromUtf8(
            updatertest::readAll(
                box.path(QStringLiteral("tmp/ortivex-update-%1/ortivex_update.status").arg(getuid()))))
            .trimmed();
    }

    QProcess process;
    QString backendUrl;
};

} // namespace

TEST_F(UpdaterProcess, HelpAnywherePrintsTheUsageAndNothingElse)
{
    for (const QStringList& arguments : {QStringList {"--help"}, QStringList {"--auto", "-h", "--force"}}) {
        start(arguments);
        ASSERT_TRUE(ended(10000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), updaterUsageText());
    }
    EXPECT_TRUE(backend.requestsTo("GET", QStringLiteral("/")).isEmpty());
    const QStringList lines = updaterUsageText().split(u'\n');
    EXPECT_EQ(lines.first(),
        QStringLiteral(
            "OrtivexUpdater [--force|--repair] [--auto] [--current X.Y.Z] [--install-dir DIR] [--pid PID]"));
    EXPECT_EQ(lines.size(), 14); // thirteen lines, each ending with a line feed
}

// Without --force nothing is said when there is nothing to do; with --force
// the reason is shown and the process waits for the box to be closed.
TEST_F(UpdaterProcess, NothingToInstallEndsSilentlyUnlessForced)
{
    publishRelease(QStringLiteral("1.5.1"), QStringLiteral("https://h/p.zip"), updatertest::kValidHash);
    start(QStringList {"--current", "1.5.1"} + installDir());
    ASSERT_TRUE(ended(15000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(backend.requestsTo("GET", QStringLiteral("/rest/v1/app_versions")).size(), 1);

    backendUrl = testbackend::TestBackend::closedPortUrl();
    start(QStringList {"--force"} + installDir());
    EXPECT_FALSE(ended(2000)); // the message box is open
    process.kill();
    process.waitForFinished();

    start(QStringList {"--force", "--auto"} + installDir()); // automatic: never a box
    ASSERT_TRUE(ended(15000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(UpdaterProcess, InstallsEndToEndSilentlyAndInItsWindow)
{
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    publishRelease(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes));

    start(QStringList {"--auto", "--current", "1.5.1"} + installDir());
    ASSERT_TRUE(ended(30000));
    EXPECT_EQ(process.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !status().isEmpty(); }, 20000));
    EXPECT_EQ(status(), QStringLiteral("ok"));
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.6.0"));

    // Interactive repair of the same release: the window installs it again
    // and the updater ends a little after the completion.
    updatertest::writeFakeBundle(box.dstApp(), QStringLiteral("1.0.0"));
    start(QStringList {"--repair"} + installDir());
    ASSERT_TRUE(ended(40000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(status(), QStringLiteral("ok"));
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.6.0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.launches() == QStringLiteral("1.6.0\n"); }, 5000));
}

TEST_F(UpdaterProcess, TamperedReleaseLeavesTheInstalledBundle)
{
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    publishRelease(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes + "x"));
    start(QStringList {"--auto"} + installDir());
    ASSERT_TRUE(ended(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.5.1"));
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(backend.requestsTo("GET", QStringLiteral("/storage/")).size(), 1);
}

// The shipped updater trusts the system's certificates and the production
// release key only: neither the test CA variable nor a row signed by the
// tests' key changes anything there, so the loopback package is never fetched.
TEST_F(UpdaterProcess, ShippedBuildIgnoresTheTestCertificate)
{
    updatertest::writeFakeBundle(stage(QStringLiteral("Ortivex.app")), QStringLiteral("1.6.0"));
    QByteArray bytes;
    const QString url = publish({QStringLiteral("Ortivex.app")}, &bytes);
    publishRelease(QStringLiteral("1.6.0"), url, updatertest::sha256Hex(bytes));
    start(QStringList {"--auto"} + installDir(), ORTIVEX_UPDATER_SHIPPED_BINARY);
    ASSERT_TRUE(ended(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(readBundleShortVersion(box.dstApp()), QStringLiteral("1.5.1"));
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(backend.requestsTo("GET", QStringLiteral("/rest/v1/app_versions")).size(), 1);
    EXPECT_TRUE(backend.requestsTo("GET", QStringLiteral("/storage/")).isEmpty());
}

TEST(UpdaterTray, IconIsTheFirstCandidateThatHoldsAnImage)
{
    QTemporaryDir dir;
    const QString appDir = dir.path() + QStringLiteral("/Ortivex.app/Contents/MacOS");
    QDir().mkpath(appDir);
    QDir().mkpath(dir.path() + QStringLiteral("/Ortivex.app/Contents/Resources"));
    EXPECT_EQ(trayIconFile(appDir), QString());

    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(appDir + QStringLiteral("/logo.png")));
    EXPECT_EQ(trayIconFile(appDir), appDir + QStringLiteral("/logo.png"));
    // An empty file where a better candidate would be is passed over.
    QFile(dir.path() + QStringLiteral("/Ortivex.app/Contents/Resources/logo.png")).open(QIODevice::WriteOnly);
    EXPECT_EQ(trayIconFile(appDir), appDir + QStringLiteral("/logo.png"));
    ASSERT_TRUE(image.save(dir.path() + QStringLiteral("/Ortivex.app/Contents/Resources/logo.png")));
    EXPECT_EQ(trayIconFile(appDir), dir.path() + QStringLiteral("/Ortivex.app/Contents/Resources/logo.png"));
}
