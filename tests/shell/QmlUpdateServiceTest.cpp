/*
 * Checks how QmlUpdateService judges a release, when it reports or blocks, and how it starts the
 * separate updater. The first tests call its static helpers for versions, packages and the
 * installed version directly; most later ones build an UpdateFixture, put release rows into a
 * local backend and run a check against them. Answers arrive through the event loop, so rows must
 * be served before a check starts, and the test then waits. The update check ends in a signal with
 * a reason, while the version gate is followed through its log record and can block the
 * application. Installed version 1.5.1 is the base of the comparisons.
 */
#include "shell/QmlUpdateService.h"

#include "scene/Lang.h"

#include "support/RecordingLogger.h"
#include "support/ReleaseRows.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

using testsupport::goodHash;
using testsupport::serveReleaseRows;

namespace {

// The release table answers with a JSON array, so a single row has to be wrapped; a bare object
// counts as "noData".
QByteArray rows(const QByteArray& row)
{
    return "[" + row + "]";
}

// The defaults describe an acceptable optional package, so a case names just the part it spoils.
// The row is built with the given values, so a bad URL or hash is tested as such and not as a
// changed row.
QByteArray release(const char* version,
    const QString& url = QStringLiteral("https://downloads.invalid/p.dmg"),
    const QString& hash = goodHash(), bool mandatory = false)
{
    return rows(testsupport::releaseRow(QString::fromLatin1(version), url, hash, mandatory));
}

/// A signed optional release whose mandatory flag was turned on afterwards.
QByteArray forgedMandatory()
{
    // The row is built and signed first and parsed again, so that the flag can be changed while
    // the signature stays as it was.
    QJsonObject row = QJsonDocument::fromJson(
        testsupport::releaseRow("1.6.0", "https://downloads.invalid/p.dmg", goodHash()))
                          .object();
    // insert replaces the value signed as false. The tests expect "untrusted" for this row, so the
    // signature has to cover the flag.
    row.insert(QStringLiteral("is_mandatory"), true);
    return rows(QJsonDocument(row).toJson(QJsonDocument::Compact));
}

/// An update service asking a local backend.
struct UpdateFixture {
    // Member order matters: trust, network and backend are built before the service and destroyed
    // after it, so the service never outlives the network manager it points to.
    testsupport::TrustTestReleaseKey trust;
    QNetworkAccessManager network;
    testbackend::TestBackend backend;
    bool checkOnLaunch = true;
    // The lambda is asked for the setting instead of getting a copy, so a test can change
    // checkOnLaunch after construction. It captures this, so the fixture must stay where it was
    // built.
    QmlUpdateService service {&network, [this] { return checkOnLaunch; }, nullptr};

    UpdateFixture()
    {
        // The backend is set up before its address is passed on. The rows it starts with are not
        // newer than the installed version: tests that serve none of their own get "upToDate".
        testsupport::startWithReleases(backend);
        service.setBackendConfig(SupabaseConfig(backend.baseUrl(), backend.anonKey()));
    }

    /// Runs the update check and returns its reason.
    QString check(bool now = false)
    {
        // A spy records just what is emitted after it was made, so it has to exist before the
        // call; an outcome such as "disabled" needs no network and could come at once.
        QSignalSpy finished(&service, &QmlUpdateService::updateCheckFinished);
        now ? service.checkForUpdateNow() : service.checkForUpdate();
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return finished.count() > 0; }, 10000));
        // The reason is the signal's second argument. After ten seconds without a signal the wait
        // has already failed the test, and the empty string avoids reading from an empty list.
        return finished.isEmpty() ? QString() : finished.first().at(1).toString();
    }

    /// Runs the version gate and returns its "result" telemetry field.
    std::string gate(testsupport::RecordingLogger& log)
    {
        // The gate does not emit updateCheckFinished, so a new log record marks its end. Counting
        // the earlier records first matters because one logger may serve several runs, and an old
        // record would end the wait too soon.
        const std::size_t before = log.named("version_gate").size();
        service.startVersionGateCheck();
        EXPECT_TRUE(testsupport::processEventsUntil(
            [&] { return log.named("version_gate").size() > before; }, 10000));
        const auto records = log.named("version_gate");
        // Without a new record this returns an empty string and not the result of an earlier run.
        return records.size() > before ? records.back().fields.at("result") : std::string();
    }
};

} // namespace

TEST(ReleaseVersion, ParsingAndComparison)
{
    struct Case {
        const char* server;
        const char* current;
        bool newer;
    };
    // Parts compare as numbers, so 1.10.0 beats 1.9.9. A leading v, outer spaces and anything
    // after - or + are dropped: 1.5.1-beta equals 1.5.1, and 1.5.2-rc1 is newer than it. Absent
    // parts count as zero. Empty parts, signs, letters, four parts or ten digits make a version
    // unreadable, and an unreadable one on either side is never an update.
    const Case cases[] = {
        {"V1.6", "1.5.1", true},
        {"1.5.1-beta", "1.5.1", false},
        {"1.5.1+7", "1.5.1", false},
        {"1.10.0", "1.9.9", true},
        {"1.5.1.1", "1.0", false},
        {"1.5.1", "1.5.1", false},
        {"v1.5.2", "1.5.1", true},
        {"1.5.2-rc1", "1.5.1", true},
        {"1.5", "1.5.0", false},
        {"1.6", "1.5.9", true},
        {"01.5.2", "1.5.1", true},
        {"1234567890.0", "1.0", false},
        {"1..6", "1.0", false},
        {"1.6.", "1.0", false},
        {"+1.6", "1.0", false},
        {"", "1.0", false},
        {"v", "1.0", false},
        {" 2.0 ", "1.5.1", true},
        {"2.0", "garbage", false},
        {"1.a", "1.0", false},
        {"-1", "0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            QmlUpdateService::isNewerVersion(QString::fromLatin1(c.server), QString::fromLatin1(c.current)),
            c.newer)
            << c.server << " vs " << c.current;

    EXPECT_EQ(
        QmlUpdateService::parseReleaseVersion("01.5.1"), QmlUpdateService::parseReleaseVersion("1.5.1"));
    EXPECT_EQ(QmlUpdateService::parseReleaseVersion("1.5"), (std::array<int, 3> {1, 5, 0}));
    // Nine digits are the longest part accepted here and fit into an int, whose usual limit is
    // 2147483647; the ten-digit case above is refused.
    EXPECT_EQ(QmlUpdateService::parseReleaseVersion("999999999"), (std::array<int, 3> {999999999, 0, 0}));
    // A fourth part gives no value at all; it is not cut down to 1.2.3.
    EXPECT_FALSE(QmlUpdateService::parseReleaseVersion("1.2.3.4"));
}

TEST(ReleaseArtifact, SelectionByArchitectureAndAcceptance)
{
    const QString hash = goodHash();
    // Spaces around the URL and signature and the upper-case hash are deliberate; the checks after
    // the loop show them cleaned.
    const QJsonObject intelOnly {{"download_url_macos_x86_64", " https://x/intel "},
        {"sha256_macos_x86_64", hash.toUpper()}, {"signature_macos_x86_64", " sig "}};
    const QJsonObject genericOnly {{"download_url_macos", "https://x/any"}, {"sha256_macos", hash}};
    const QJsonObject all {{"download_url_macos_arm64", "https://x/arm"}, {"sha256_macos_arm64", hash},
        {"download_url_macos_x86_64", "https://x/intel"}, {"sha256_macos_x86_64", hash},
        {"download_url_macos", "https://x/any"}, {"sha256_macos", hash}};
    // The arm64 entry has a URL but no hash, so it must be passed over for the generic package
    // instead of being chosen and then refused.
    const QJsonObject armWithoutHash {{"download_url_macos_arm64", "https://x/arm"},
        {"download_url_macos", "https://x/any"}, {"sha256_macos", hash}};
    struct Case {
        QJsonObject release;
        const char* arch;
        const char* url;
    };
    // The package for the asked architecture wins over the generic one. An Intel package also
    // serves arm64 when it is the sole one, and a release without packages gives an empty URL
    // instead of an error.
    const Case cases[] = {
        {intelOnly, "arm64", "https://x/intel"},
        {genericOnly, "arm64", "https://x/any"},
        {genericOnly, "x86_64", "https://x/any"},
        {all, "arm64", "https://x/arm"},
        {all, "x86_64", "https://x/intel"},
        {armWithoutHash, "arm64", "https://x/any"},
        {QJsonObject {}, "x86_64", ""},
    };
    for (const Case& c : cases) {
        const auto artifact = QmlUpdateService::selectReleaseArtifact(c.release, QString::fromLatin1(c.arch));
        EXPECT_EQ(artifact.url, QString::fromLatin1(c.url)) << c.arch;
    }
    // Read trimmed and lower-cased, so an upper-case hash passes.
    const auto intel = QmlUpdateService::selectReleaseArtifact(intelOnly, QStringLiteral("x86_64"));
    EXPECT_EQ(intel.sha256, hash);
    EXPECT_EQ(intel.signature, "sig");
    // The signature here is just "sig", so this check asks for its presence and does not verify
    // it.
    EXPECT_TRUE(QmlUpdateService::isAcceptableArtifact(intel));

    struct Acceptance {
        QString url;
        QString sha256;
        bool ok;
        // The default lets the rows below leave the signature out; the last row alone sets it, to
        // an empty one.
        QString signature = QStringLiteral("sig");
    };
    const Acceptance acceptance[] = {
        {"https://x/p", hash, true},
        {"http://x/p", hash, false},
        {"HTTPS://x/p", hash, false},
        {"https:///p", hash, false},
        {"", hash, false},
        {"https://x/p", hash.left(63), false},
        {"https://x/p", hash + "0", false},
        {"https://x/p", hash.left(63) + "g", false},
        {"https://x/p", hash, false, QString()},
    };
    for (const Acceptance& a : acceptance)
        EXPECT_EQ(QmlUpdateService::isAcceptableArtifact({a.url, a.sha256, a.signature}), a.ok)
            << a.url.toStdString();
}

TEST(InstalledVersion, ReadFromThePropertyListElseBuiltIn)
{
    QTemporaryDir dir;
    // The QFile closes when the lambda returns, so the text is on disk before the path is used.
    // The directory and its files vanish with dir.
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    // The nested 9.9.9 comes before the real entry, so a search for the first matching key would
    // return the wrong version. The spaces around 1.7.2 must be trimmed.
    const QString withVersion = write("with.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleName</key><string>Ortivex</string>
  <key>Nested</key><dict><key>CFBundleShortVersionString</key><string>9.9.9</string></dict>
  <key>CFBundleShortVersionString</key><string> 1.7.2 </string>
</dict></plist>)");
    const QString withoutVersion = write("without.plist", R"(<plist version="1.0"><dict>
  <key>Nested</key><dict><key>CFBundleShortVersionString</key><string>9.9.9</string></dict>
</dict></plist>)");
    EXPECT_EQ(QmlUpdateService::installedVersionFrom(withVersion), "1.7.2");
    // A key found just in a nested dictionary does not count, so the built-in version is used, as
    // it is for a file that does not exist.
    EXPECT_EQ(QmlUpdateService::installedVersionFrom(withoutVersion), "1.5.1");
    EXPECT_EQ(QmlUpdateService::installedVersionFrom(dir.filePath("missing.plist")), "1.5.1");
    // The test program itself runs as 1.5.1, which the release numbers in the following tests are
    // chosen around.
    EXPECT_EQ(QmlUpdateService::installedVersion(), "1.5.1");
}

TEST(UpdateCheck, OutcomesOfTheReleaseTable)
{
    struct Case {
        QByteArray body;
        const char* reason;
        bool available;
    };
    // The rows show the order of the tests. A row with a numeric version and no package is
    // "untrusted", so trust comes before the package; 1.5.0 with an empty URL is "noArtifact" and
    // not "upToDate", so the package comes before the version. A body that is no array, or an
    // empty one, is "noData".
    const Case cases[] = {
        {"[]", "noData", false},
        {"{\"version_number\":\"9.0\"}", "noData", false},
        {"not json", "noData", false},
        {"[{\"version_number\":2}]", "untrusted", false},
        {"[\"1.9\"]", "untrusted", false},
        {rows(testsupport::releaseRow("1.6.0", "https://downloads.invalid/p.dmg", goodHash(), true, false)),
            "untrusted", false},
        {forgedMandatory(), "untrusted", false},
        {release("1.6.0", "https:///p.dmg"), "noArtifact", false},
        {release("1.5.0"), "upToDate", false},
        {release("1.5.1"), "upToDate", false},
        {release("V1.5.2"), "available", true},
        {release("1.5.2", "http://downloads.invalid/p.dmg"), "noArtifact", false},
        {release("1.5.0", ""), "noArtifact", false},
        {release("1.5.2", "https://downloads.invalid/p.dmg", "abc"), "noArtifact", false},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, because the service keeps an earlier result when a later
        // answer is unusable.
        UpdateFixture f;
        serveReleaseRows(f.backend, c.body);
        EXPECT_EQ(f.check(), QString::fromLatin1(c.reason)) << c.body.constData();
        EXPECT_EQ(f.service.updateAvailable(), c.available) << c.body.constData();
        // The ordinary check never blocks, even when it finds a newer release.
        EXPECT_FALSE(f.service.versionGateBlocked());
    }
}

TEST(UpdateCheck, SendsTheAnonymousKeyOnlyAndLogsTheOutcome)
{
    testsupport::RecordingLogger log;
    UpdateFixture f;
    serveReleaseRows(f.backend, release("1.6.0", "https://downloads.invalid/p.dmg", goodHash(), true));
    ASSERT_EQ(f.check(), "available");
    ASSERT_EQ(f.backend.requests().size(), 1);
    const auto& request = f.backend.requests().first();
    EXPECT_EQ(request.path, "/rest/v1/app_versions");
    // One row is asked for, the newest by creation time, so the service judges the latest entry
    // and not the highest version number.
    EXPECT_EQ(request.query,
        (QList<QPair<QString, QString>> {{"select", "*"}, {"order", "created_at.desc"}, {"limit", "1"}}));
    EXPECT_EQ(request.headers.value("apikey"), f.backend.anonKey());
    // Both headers carry the anonymous key, so no user's token goes along with the check.
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + f.backend.anonKey());
    EXPECT_TRUE(f.service.updateMandatory());
    EXPECT_EQ(f.service.latestVersion(), "1.6.0");

    const auto records = log.named("update_check");
    ASSERT_EQ(records.size(), 1u);
    const std::map<std::string, std::string> expected {
        {"result", "available"}, {"current", "1.5.1"}, {"server", "1.6.0"}, {"mandatory", "true"}};
    // The whole field map is compared, so an added field fails here too.
    EXPECT_EQ(records[0].fields, expected);
    // Every field of every record so far is searched, not just those of the update check, so the
    // key cannot slip into the log under another name.
    for (const auto& record : log.records())
        for (const auto& [name, value] : record.fields)
            EXPECT_EQ(value.find(f.backend.anonKey().toStdString()), std::string::npos) << name;

    // A refused key and a closed port are network failures and change nothing.
    f.service.setBackendConfig(SupabaseConfig(f.backend.baseUrl(), "wrong-key"));
    EXPECT_EQ(f.check(), "network");
    f.service.setBackendConfig(SupabaseConfig(testbackend::TestBackend::closedPortUrl(), f.backend.anonKey()));
    EXPECT_EQ(f.check(), "network");
    // Both failures leave the release found earlier in place; losing the connection does not
    // withdraw the offer.
    EXPECT_TRUE(f.service.updateAvailable());
    EXPECT_EQ(f.service.latestVersion(), "1.6.0");
    const auto failed = log.named("update_check").back().fields;
    EXPECT_EQ(failed.at("severity"), "warn");
    EXPECT_FALSE(failed.at("error").empty());

    // A backend in clear that is not this machine is never asked, by either check.
    const qsizetype asked = f.backend.requests().size();
    // (0.0.0.0 would reach this machine only, but it is no loopback address.)
    const QString clear
        = QStringLiteral("http://0.0.0.0:%1").arg(QUrl(testbackend::TestBackend::closedPortUrl()).port());
    f.service.setBackendConfig(SupabaseConfig(clear, f.backend.anonKey()));
    EXPECT_EQ(f.check(), "insecureServer");
    f.service.startVersionGateCheck();
    // Read without waiting for the event loop, so the gate has to log this refusal before
    // startVersionGateCheck returns.
    EXPECT_EQ(log.named("version_gate").back().fields.at("result"), "insecureServer");
    EXPECT_EQ(f.backend.requests().size(), asked);
    EXPECT_FALSE(f.service.versionGateBlocked());
}

TEST(UpdateCheck, StateSignalsAcrossResults)
{
    UpdateFixture f;
    // Both spies are made before the first check, so the counts below cover the fixture's whole
    // run.
    QSignalSpy available(&f.service, &QmlUpdateService::updateAvailableChanged);
    QSignalSpy latest(&f.service, &QmlUpdateService::latestVersionChanged);
    serveReleaseRows(f.backend, release("1.6.0"));
    f.check();
    f.check();
    // Two equal results change the availability once, from false to true, so it is signalled once.
    // latestVersionChanged comes with each of the two results, even though the version is the
    // same.
    EXPECT_EQ(available.count(), 1);
    EXPECT_EQ(latest.count(), 2);
    EXPECT_FALSE(f.service.updateMandatory()); // "is_mandatory" false

    serveReleaseRows(f.backend, "[]");
    EXPECT_EQ(f.check(), "noData");
    // An empty table says nothing about the known release, so the offer stays.
    EXPECT_TRUE(f.service.updateAvailable());

    serveReleaseRows(f.backend, release("1.5.1"));
    EXPECT_EQ(f.check(), "upToDate");
    // The second change, from true to false: a usable answer that is not newer does withdraw the
    // offer, but latestVersion keeps the last one offered.
    EXPECT_EQ(available.count(), 2);
    EXPECT_FALSE(f.service.updateAvailable());
    EXPECT_EQ(f.service.latestVersion(), "1.6.0");
}

TEST(UpdateCheck, LaunchSettingOffSendsNothingButCheckNowAsks)
{
    testsupport::RecordingLogger log;
    UpdateFixture f;
    f.checkOnLaunch = false;
    // With the setting off the check still finishes and gives a reason, so a caller waiting for
    // the signal is not left hanging.
    EXPECT_EQ(f.check(), "disabled");
    EXPECT_TRUE(f.backend.requests().isEmpty());
    EXPECT_EQ(log.named("update_check").back().fields.at("result"), "disabled");
    // Goes through checkForUpdateNow, which ignores the setting. The answer comes from the rows
    // the fixture started with.
    EXPECT_EQ(f.check(true), "upToDate");
    EXPECT_EQ(f.backend.requests().size(), 1);
    // The forced flag does not leak into the next launch-time check.
    EXPECT_EQ(f.check(), "disabled");
    EXPECT_EQ(f.backend.requests().size(), 1);
}

TEST(VersionGate, BlocksOnlyOnANewerUsablePackage)
{
    testsupport::RecordingLogger log;
    struct Case {
        QByteArray body;
        const char* result;
        bool blocked;
    };
    // The blocking release is not marked mandatory: the gate goes by version alone. A newer
    // release without a usable package does not block, since the user could not get past it, and
    // neither do rows that fail the trust check.
    const Case cases[] = {
        {release("1.6.0"), "blocked", true},
        {release("1.6.0", "http://downloads.invalid/p.dmg"), "noArtifact", false},
        {release("1.6.0", "https://downloads.invalid/p.dmg", goodHash().left(63)), "noArtifact", false},
        {release("1.5.1"), "upToDate", false},
        {"[{\"version_number\":2}]", "untrusted", false},
        {forgedMandatory(), "untrusted", false},
        {"[]", "noData", false},
        {"{}", "noData", false},
    };
    // The logger is shared by all cases, while the service is new each time, so one blocked case
    // cannot carry over into the next.
    for (const Case& c : cases) {
        UpdateFixture f;
        serveReleaseRows(f.backend, c.body);
        QSignalSpy finished(&f.service, &QmlUpdateService::updateCheckFinished);
        QSignalSpy blocked(&f.service, &QmlUpdateService::versionGateBlockedChanged);
        EXPECT_EQ(f.gate(log), c.result) << c.body.constData();
        EXPECT_EQ(f.service.versionGateBlocked(), c.blocked) << c.body.constData();
        EXPECT_EQ(blocked.count(), c.blocked ? 1 : 0);
        // The gate stays silent on the update check's signal, so listeners do not take its result
        // for a finished check.
        EXPECT_EQ(finished.count(), 0);
    }

    UpdateFixture unreachable;
    // The gate has its own word for a failed connection, where the update check says "network". It
    // lets the application run on, so being offline locks nobody out.
    unreachable.service.setBackendConfig(SupabaseConfig(testbackend::TestBackend::closedPortUrl(), "k"));
    EXPECT_EQ(unreachable.gate(log), "unreachable");
    EXPECT_FALSE(unreachable.service.versionGateBlocked());

    // Once blocked it stays blocked, whatever the server answers later.
    UpdateFixture f;
    serveReleaseRows(f.backend, release("1.6.0"));
    // The returned results are not needed here; the helper is used to wait until each run has
    // ended.
    f.gate(log);
    serveReleaseRows(f.backend, release("1.5.0"));
    f.gate(log);
    EXPECT_TRUE(f.service.versionGateBlocked());
    EXPECT_EQ(f.service.latestVersion(), "1.6.0");
}

namespace {

/// Puts an executable "OrtivexUpdater" beside the test binary for its lifetime.
class ScopedUpdater {
public:
    // The service looks for the updater in the application directory, so the file has to lie
    // there. The script would write its arguments to a file beside itself if it were run.
    ScopedUpdater()
        : m_path(QCoreApplication::applicationDirPath() + QStringLiteral("/OrtivexUpdater"))
    {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\necho \"$@\" > \"$0.args\"\n");
        file.close();
        // Set after the content is written and closed. Execute permission is added to the existing
        // ones, so the file stays readable.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // Removing the file restores the state in which updaterPath() is empty, which the test below
    // asserts at its start.
    ~ScopedUpdater() { QFile::remove(m_path); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

TEST(StartUpdate, MissingUpdaterRepairQuestionAndArguments)
{
    testsupport::RecordingLogger log;
    // Replaces the real dialogs for this test: questions take their answers from buttonAnswers,
    // while program starts and quit requests are recorded for the checks below.
    testsupport::ScopedDialogProvider dialogs;
    UpdateFixture f;
    QSignalSpy errors(&f.service, &QmlUpdateService::errorOccurred);

    // Must run before the ScopedUpdater is made; a file left in the application directory would
    // defeat this first part.
    ASSERT_TRUE(QmlUpdateService::updaterPath().isEmpty());
    f.service.startUpdate(true);
    EXPECT_TRUE(dialogs->asked.empty()); // no question without an updater
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().at(0).toString(), Lang::tr("dlg_update_updater_not_found"));
    EXPECT_EQ(log.named("update_start").back().fields.at("result"), "updaterMissing");

    ScopedUpdater updater;
    EXPECT_EQ(QmlUpdateService::updaterPath(), QFileInfo(updater.path()).absoluteFilePath());
    EXPECT_TRUE(f.service.updaterAvailable());
    const std::size_t logged = log.named("update_start").size();
    dialogs->buttonAnswers.push_back(QMessageBox::No);
    // True asks for a repair, which needs the user's consent. After No, nothing is started and
    // nothing is logged, so the count taken above must not move.
    f.service.startUpdate(true);
    EXPECT_EQ(dialogs->asked.size(), 1u);
    EXPECT_TRUE(dialogs->started.empty());
    EXPECT_EQ(log.named("update_start").size(), logged);

    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    f.service.startUpdate(true);
    // An ordinary update asks nothing: one answer was queued, yet both calls start the updater.
    f.service.startUpdate(false);
    ASSERT_EQ(dialogs->started.size(), 2u);
    // The updater may end this process only: it is handed its id.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // --force is passed just for the repair; the current version and the process id go along both
    // times.
    EXPECT_EQ(dialogs->started[0].arguments, (QStringList {"--current", "1.5.1", "--pid", pid, "--force"}));
    EXPECT_EQ(dialogs->started[1].arguments, (QStringList {"--current", "1.5.1", "--pid", pid}));
    EXPECT_EQ(dialogs->started[0].program, updater.path());
    // The last record belongs to the second start, the ordinary one, hence repair is "false".
    const auto started = log.named("update_start").back().fields;
    EXPECT_EQ(started.at("result"), "started");
    EXPECT_EQ(started.at("repair"), "false");
    EXPECT_EQ(started.at("gate"), "false");
    // The request to quit is not made inside startUpdate but follows from the event loop, so the
    // count is still zero here and the next line waits up to three seconds.
    EXPECT_EQ(dialogs->quitRequests, 0);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return dialogs->quitRequests > 0; }, 3000));

    // From now on starting the program fails. A plain update is used, so no further answer has to
    // be queued.
    dialogs->startResult = false;
    f.service.startUpdate(false);
    EXPECT_EQ(errors.last().at(0).toString(), Lang::tr("dlg_update_updater_launch_failed"));
    EXPECT_EQ(log.named("update_start").back().fields.at("result"), "launchFailed");
}

TEST(UpdateService, DownloadPageAndPeriodicCheck)
{
    UpdateFixture f;
    EXPECT_EQ(f.service.downloadPageUrl(), f.backend.baseUrl() + "/downloads/");
    // The timer is not exposed by the service, so it is found as a child object; this relies on
    // the service being its parent.
    auto* timer = f.service.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // Four hours are 14400000 ms. Read it before start(0) below, which overwrites the interval.
    EXPECT_EQ(timer->interval(), 4 * 60 * 60 * 1000);
    // A periodic check ignores the launch setting.
    f.checkOnLaunch = false;
    QSignalSpy finished(&f.service, &QmlUpdateService::updateCheckFinished);
    // An interval of zero fires as soon as the event loop runs, so the timer's real connection is
    // tested without the wait.
    timer->start(0);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return finished.count() > 0; }, 10000));
    // With the launch setting off, a launch-time check would have said "disabled"; "upToDate"
    // shows that the server was asked.
    EXPECT_EQ(finished.first().at(1).toString(), "upToDate");
}
