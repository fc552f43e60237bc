#pragma once

// The download tests' fixture: the local test backend with its TLS port and
// the releases bucket, trusted by the updater's test build; an install
// sandbox whose Applications folder is the --install-dir; English texts.

#include "Downloader.h"
#include "UpdaterFixtures.h"

#include "support/ReleaseSigning.h"
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QTest>

namespace updatertest {

inline const QString kValidHash = QString(64, u'a');

/// The local backend with its TLS port and the releases bucket, trusted by
/// the updater's test build; an install sandbox whose Applications folder is
/// the --install-dir; English texts.
class UpdaterDownload : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(backend.start(), 0);
        ASSERT_NE(backend.startTls(), 0);
        testbackend::installClinicSchema(backend);
        QFile ca(box.path(QStringLiteral("ca.pem")));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(testbackend::TestBackend::loopbackCertificate().toPem());
        ca.close();
        const QProcessEnvironment env = box.environment();
        platform.env("ORTIVEX_UPDATER_TEST_CA_FILE", ca.fileName())
            .env("ORTIVEX_DEFAULT_LANGUAGE", QStringLiteral("en"))
            .arguments({"--install-dir", box.path(QStringLiteral("Applications"))});
        for (const char* name : {"PATH", "ORTIVEX_TEST_APP_PIDFILE", "ORTIVEX_TEST_LAUNCH_LOG"})
            platform.env(name, env.value(QLatin1String(name)));
        writeFakeBundleAt(box.dstApp(), QStringLiteral("1.5.1"));
    }

    static void writeFakeBundleAt(const QString& bundle, const QString& version)
    {
        updatertest::writeFakeBundle(bundle, version);
    }

    /// Zips `entries` of the staging folder and publishes the package; returns its address.
    QString publish(const QStringList& entries, QByteArray* bytes = nullptr)
    {
        const QString zip = box.path(QStringLiteral("package.zip"));
        EXPECT_TRUE(updatertest::zipFolder(box.path(QStringLiteral("stage")), entries, zip));
        const QByteArray content = updatertest::readAll(zip);
        if (bytes)
            *bytes = content;
        return publishBytes(content);
    }
    QString publishBytes(const QByteArray& content)
    {
        lastPackage = content;
        backend.putObject(QStringLiteral("releases"), QStringLiteral("Ortivex-1.6.0.zip"), content);
        return backend.tlsBaseUrl() + QStringLiteral("/storage/v1/object/public/releases/Ortivex-1.6.0.zip");
    }
    /// The package signature of `bytes` by the tests' release key.
    static QString sign(const QByteArray& bytes) { return testsupport::signPackage(bytes); }
    QString stage(const QString& relative) const { return box.path(QStringLiteral("stage/") + relative); }

    static bool waitFinished(const Downloader& d, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return d.isFinished(); }, timeoutMs);
    }

    testbackend::TestBackend backend;
    QByteArray lastPackage; ///< the bytes publish() or publishBytes() published last
    SwapSandbox box;
    ScopedPlatform platform;
};

} // namespace updatertest
