/*
 * Checks the release query at three depths: parsing a version text, judging a complete answer
 * without any network, and asking a local backend over HTTP. The helpers in the unnamed namespace
 * build a release row, sign it with the tests' key and serialise it, so a case that spoils one
 * field is refused for that field and not for its signature. The texts compared are the translated
 * messages, which is why the tests that read them fix the language to English through
 * ScopedPlatform first.
 */
#include "UpdateChecker.h"
#include "UpdaterFixtures.h"

#include "support/ReleaseSigning.h"
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using updatertest::ScopedPlatform;

namespace {

// Four times sixteen digits make 64, the length of a SHA-256 in hexadecimal. The letters matter
// too: they let a test publish the hash in upper case and see it come back in lower case.
const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

/// The row as the release manager publishes it: its package signed (unless
/// the row names a signature already) and the row signed by the tests' key.
QJsonObject signedRow(QJsonObject row)
{
    // The package signature has to be in the row before signRelease() runs, since a field inserted
    // afterwards is not covered by the row's signature. No package is downloaded in these tests,
    // so signing a fixed text is enough.
    if (!row.contains(QStringLiteral("signature_macos")))
        row.insert(QStringLiteral("signature_macos"), testsupport::signPackage("package"));
    return testsupport::signRelease(row);
}

// Wraps the row in an array of one, the shape in which the table answers. The same data as a bare
// object is refused, as one of the cases below shows.
QByteArray rows(const QJsonObject& row)
{
    return QJsonDocument(QJsonArray {signedRow(row)}).toJson(QJsonDocument::Compact);
}

// Supplies the tests' public keys, without which rows signed here would not be accepted. All
// callers in these tests leave `repair` at false, so an equal version is never offered.
std::pair<bool, UpdateInfo> evaluate(const QByteArray& body, const QString& installed,
    const QString& architecture = QStringLiteral("x86_64"), bool repair = false)
{
    return UpdateChecker::evaluate(body, installed, architecture, testsupport::testReleaseKeys(), repair);
}

// The version is a QJsonValue and not a string so that a case can publish the number 1.6, which
// has to be refused although it reads like a version.
QJsonObject release(const QJsonValue& version, const QString& url = QStringLiteral("https://h/p.zip"),
    const QString& sha = kHash)
{
    return {{QStringLiteral("version_number"), version}, {QStringLiteral("download_url_macos"), url},
        {QStringLiteral("sha256_macos"), sha}, {QStringLiteral("release_notes"), QStringLiteral("notes")},
        {QStringLiteral("is_mandatory"), true}};
}

} // namespace

// One to three groups of digits are accepted, with missing ones read as 0: "V2" gives 2.0.0.
// Surrounding spaces, a leading v and a suffix after the dash are dropped, while an empty group or
// a fourth one voids the whole text. A group may have nine digits; 1234567890 is refused although
// it would fit a 32-bit int.
TEST(ReleaseQuery, VersionsParseLeniently)
{
    struct Case {
        const char* text;
        std::optional<VersionTriple> expected;
    };
    for (const Case& c : {
             Case {"1.5.1", VersionTriple {1, 5, 1}},
             Case {" v1.6 ", VersionTriple {1, 6, 0}},
             Case {"V2", VersionTriple {2, 0, 0}},
             Case {"1.5.1-beta+3", VersionTriple {1, 5, 1}},
             Case {"01.05.001", VersionTriple {1, 5, 1}},
             Case {"999999999.0.1", VersionTriple {999999999, 0, 1}},
             Case {"1.5.1.2", std::nullopt},
             Case {"1..5", std::nullopt},
             Case {"1.5.", std::nullopt},
             Case {".1", std::nullopt},
             Case {"-1.0", std::nullopt},
             Case {"v", std::nullopt},
             Case {"1.5a", std::nullopt},
             Case {"1.1234567890", std::nullopt},
             Case {"1.٣", std::nullopt}, // an Arabic-Indic digit is not a version digit
             Case {"", std::nullopt},
         }) {
        // The texts are decoded as UTF-8 because the Arabic-Indic digit takes more than one byte;
        // read as Latin-1 it would become other characters and the case would test something else.
        EXPECT_EQ(parseVersion(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(ReleaseQuery, AnswerDecidesWhatIsInstalled)
{
    ScopedPlatform platform;
    platform.env("ORTIVEX_DEFAULT_LANGUAGE", QStringLiteral("en"));
    struct Case {
        QByteArray body;
        const char* installed;
        bool available;
        const char* message;
    };
    // Only a strictly newer version is offered, and a suffix does not count: 1.5.1-beta+3 equals
    // 1.5.1. An installed version that cannot be parsed does not block the update, so "a word" is
    // offered 0.0.1. The https scheme is matched in lower case only. Two of the bad hashes keep
    // the length of 64 and spoil just the last character, so they fail on the digit check and not
    // on the length.
    const QList<Case> cases {
        {rows(release(QStringLiteral("v1.6"))), "1.5.1", true, ""},
        {rows(release(QStringLiteral("1.5.1"))), "1.5.1", false, "Already up to date (1.5.1)."},
        {rows(release(QStringLiteral("1.5.1-beta+3"))), "1.5.1", false, "Already up to date (1.5.1)."},
        {rows(release(QStringLiteral("1.4.0"))), "1.5.1", false, "Already up to date (1.5.1)."},
        {rows(release(QStringLiteral("0.0.0"))), "0.0.0", false, "Already up to date (0.0.0)."},
        {rows(release(QStringLiteral("0.0.1"))), "a word", true, ""},
        {rows(release(QStringLiteral("1.5.1.2"))), "1.5.1", false,
            "Could not fetch version information (invalid version: 1.5.1.2)."},
        {rows(release(1.6)), "1.5.1", false, "Could not fetch version information."},
        {"[]", "1.5.1", false, "Could not fetch version information."},
        {"{\"version_number\":\"2.0\"}", "1.5.1", false, "Could not fetch version information."},
        {rows(release(QStringLiteral("2.0"), QString(), kHash)), "1.5.1", false,
            "No package has been published for this operating system."},
        {rows(release(QStringLiteral("2.0"), QStringLiteral("HTTPS://h/p.zip"))), "1.5.1", false,
            "The update address is not secure."},
        {rows(release(QStringLiteral("2.0"), QStringLiteral("http://h/p.zip"))), "1.5.1", false,
            "The update address is not secure."},
        {rows(release(QStringLiteral("2.0"), QStringLiteral("https://h/p.zip"), kHash.left(63) + u'g')),
            "1.5.1", false, "The update package cannot be verified (SHA-256)."},
        {rows(release(QStringLiteral("2.0"), QStringLiteral("https://h/p.zip"), kHash.left(63))), "1.5.1",
            false, "The update package cannot be verified (SHA-256)."},
        {rows(release(
             QStringLiteral("2.0"), QStringLiteral("https://h/p.zip"), kHash.left(63) + QChar(0x0663))),
            "1.5.1", false, "The update package cannot be verified (SHA-256)."},
    };
    for (const Case& c : cases) {
        const auto [available, info] = evaluate(c.body, QLatin1String(c.installed));
        EXPECT_EQ(available, c.available) << c.body.constData();
        EXPECT_EQ(info.message, QString::fromUtf8(c.message)) << c.body.constData();
    }

    // Address and hash are normalised, the version text is not: spaces around the address go and
    // the hash is lowered, since later comparisons need one form. The row names no architecture,
    // and arm64 is offered it all the same.
    const auto [available, info] = evaluate(
        rows(release(QStringLiteral(" 1.6.0 "), QStringLiteral(" https://h/p.zip "), kHash.toUpper())),
        QStringLiteral("1.5.1"), QStringLiteral("arm64"));
    ASSERT_TRUE(available);
    EXPECT_EQ(info.version, QStringLiteral(" 1.6.0 ")); // as published
    EXPECT_EQ(info.downloadUrl, QStringLiteral("https://h/p.zip"));
    EXPECT_EQ(info.sha256, kHash);
    EXPECT_EQ(info.releaseNotes, QStringLiteral("notes"));
    EXPECT_TRUE(info.mandatory);
}

// The query against the local backend: the table's newest row with the key
// from the program's configuration; an HTTP error counts as a network failure.
TEST(ReleaseQuery, AsksTheBackendsReleaseTableOnce)
{
    testbackend::TestBackend backend;
    ASSERT_NE(backend.start(), 0);
    testbackend::installClinicSchema(backend);
    // Neither row carries release notes or the mandatory flag, so this also shows that an offer
    // does not depend on them.
    backend.setRows(QStringLiteral("app_versions"),
        QJsonArray {signedRow({{"version_number", "1.7.0"}, {"created_at", "2026-01-02T00:00:00Z"},
                        {"download_url_macos", "https://h/new.zip"}, {"sha256_macos", kHash}}),
            signedRow({{"version_number", "1.6.0"}, {"created_at", "2026-01-01T00:00:00Z"},
                {"download_url_macos", "https://h/old.zip"}, {"sha256_macos", kHash}})});
    // Declared after the backend and therefore destroyed before it, so the environment stops
    // naming the backend's address before the backend goes away. The slash appended to the address
    // must not keep the request from reaching the table.
    ScopedPlatform platform;
    platform.env("ORTIVEX_DEFAULT_LANGUAGE", QStringLiteral("en"))
        .env("ORTIVEX_BACKEND_URL", backend.baseUrl() + u'/')
        .env("ORTIVEX_BACKEND_ANON_KEY", QString::fromLatin1(backend.anonKey()))
        .arguments({"--current", "1.5.1"});

    // Each call creates its own checker, so a change made to the environment between two calls
    // takes effect in the next one.
    const auto query = [] {
        UpdateChecker checker;
        int calls = 0;
        bool available = false;
        UpdateInfo answer;
        checker.check([&](bool a, const UpdateInfo& info) {
            ++calls;
            available = a;
            answer = info;
        });
        EXPECT_EQ(calls, 0); // never from within check()
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
        // Keeps the event loop running a little longer, so that a second callback would be
        // counted.
        QTest::qWait(50);
        EXPECT_EQ(calls, 1);
        return std::pair {available, answer};
    };
    const auto [available, info] = query();
    EXPECT_TRUE(available);
    EXPECT_EQ(info.version, QStringLiteral("1.7.0"));
    EXPECT_EQ(info.downloadUrl, QStringLiteral("https://h/new.zip"));

    // Both statuses must end in the same message as an unreachable server, without the status in
    // the text.
    for (int status : {401, 500}) {
        backend.addFault(
            "GET", QStringLiteral("/rest/v1/app_versions"), testbackend::Fault {.status = status});
        const auto [failed, why] = query();
        EXPECT_FALSE(failed);
        EXPECT_EQ(why.message, QStringLiteral("Could not fetch version information (network).")) << status;
    }

    platform.env("ORTIVEX_BACKEND_ANON_KEY", QStringLiteral("wrong"));
    EXPECT_EQ(query().second.message, QStringLiteral("Could not fetch version information (network)."));
    // With no address there is nothing to ask, yet the answer must still arrive through the
    // callback, once and after check() has returned, as query() verifies.
    platform.env("ORTIVEX_BACKEND_URL", QString());
    EXPECT_EQ(query().second.message, QStringLiteral("Could not fetch version information (network)."));
}
