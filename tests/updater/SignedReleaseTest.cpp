// Only a release signed with the release key installs: the whole road from
// the release query on the local backend to the swap, for good, unsigned,
// forged and malformed releases, each with what is installed afterwards and
// the message the user reads.
#include "Downloader.h"
#include "InstallLocation.h"
#include "UpdateChecker.h"
#include "UpdaterDownloadFixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <functional>

using updatertest::UpdaterDownload;

namespace {

struct ZipEntry {
    QByteArray name;
    QByteArray data; ///< the link's target for a link
    // The upper bits tell what the entry is: 0100000 a regular file, 0120000 a symbolic link. The
    // low nine bits are the permissions.
    quint32 mode = 0100644; ///< Unix file type and permissions
};

// The CRC-32 that zip uses, worked out bit by bit without a table. Empty input gives 0, and the
// usual check text "123456789" gives 0xcbf43926.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<uchar>(byte);
        // Each step shifts out the lowest bit. If that bit was 1, 0u - 1u is a mask of all ones
        // and the polynomial is mixed in; if it was 0, the mask is 0 and the shift alone remains.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Zip fields are little-endian, so the low byte goes first whatever the byte order of the machine.
// Bits above the sixteenth are dropped.
void put16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

// The low half goes first: 0x04034b50 is written as the bytes 50 4b 03 04.
void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

/// A zip archive of stored (uncompressed) entries written as Unix entries, so
/// that names and links can be anything a hostile package could hold.
QByteArray storedZip(const QList<ZipEntry>& entries)
{
    QByteArray archive;
    // The central directory is gathered apart, because it has to follow the last entry while its
    // records are known one entry at a time.
    QByteArray directory;
    for (const ZipEntry& e : entries) {
        // Taken before the local header is written, since the directory record must point at the
        // header's first byte.
        const quint32 offset = quint32(archive.size());
        const quint32 crc = crc32(e.data);
        put32(archive, 0x04034b50);
        for (quint32 v : {10u, 0u, 0u, 0u, 0x21u})
            put16(archive, v); // version, flags, method, time, date
        // Compressed and uncompressed size are the same number, as the data is stored as it is.
        for (quint32 v : {crc, quint32(e.data.size()), quint32(e.data.size())})
            put32(archive, v);
        put16(archive, quint32(e.name.size()));
        put16(archive, 0);
        archive.append(e.name).append(e.data);

        // The directory record repeats the checksum, sizes and name of the local header. The two
        // must agree, or an unpacker may reject the archive.
        put32(directory, 0x02014b50);
        for (quint32 v : {(3u << 8) | 30u, 10u, 0u, 0u, 0u, 0x21u})
            put16(directory, v); // made by Unix, needed, flags, method, time, date
        for (quint32 v : {crc, quint32(e.data.size()), quint32(e.data.size())})
            put32(directory, v);
        for (quint32 v : {quint32(e.name.size()), 0u, 0u, 0u, 0u})
            put16(directory, v); // name, extra, comment, disk, internal attributes
        // Unix keeps the file mode in the upper 16 bits of the external attributes: 0120777 is
        // 0xa1ff and is written as 0xa1ff0000. Together with the "made by Unix" number above, this
        // is what makes an unpacker create a link instead of a small text file.
        put32(directory, e.mode << 16);
        put32(directory, offset);
        directory.append(e.name);
    }
    // Must be read before the directory is appended, as the end record gives the place where the
    // directory begins.
    const quint32 directoryOffset = quint32(archive.size());
    archive.append(directory);
    put32(archive, 0x06054b50);
    // This disk, the directory's disk, the entries on this disk and the entries in all. The counts
    // are 16 bits wide, so the archive must stay below 65536 entries.
    for (quint32 v : {0u, 0u, quint32(entries.size()), quint32(entries.size())})
        put16(archive, v);
    put32(archive, quint32(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

/// The entries of a fake bundle of `version` under "Ortivex.app/", with a link
/// inside the bundle as real bundles have (Contents/Current -> MacOS).
QList<ZipEntry> bundleEntries(const QString& version, const QString& scratch)
{
    // The bundle is written to disk first so that its files are the same as those of an installed
    // fake bundle. The link exists only as an archive entry. The bytes are read into memory, so
    // the same scratch folder can serve the next package.
    updatertest::writeFakeBundle(scratch, version);
    return {{"Ortivex.app/Contents/Info.plist",
                updatertest::readAll(scratch + QStringLiteral("/Contents/Info.plist"))},
        {"Ortivex.app/Contents/MacOS/Ortivex",
            updatertest::readAll(scratch + QStringLiteral("/Contents/MacOS/Ortivex")), 0100755},
        {"Ortivex.app/Contents/Current", "MacOS", 0120777}};
}

} // namespace

// A test first publishes a package and its row on the local backend and then calls update(), which
// runs the checker and the downloader against them. The sandbox's Applications folder is the
// install folder, so what was installed is read back from box.dstApp().
class SignedRelease : public UpdaterDownload {
protected:
    struct Outcome {
        QString message; ///< the checker's reason, else the downloader's last status
        QString installed; ///< the installed bundle's version afterwards
        bool mandatory = false; ///< as the checker reported it
    };

    /// The release query against the local backend, then, when it offers a
    /// release, its download and installation, as the updater's window runs them.
    Outcome update(const QStringList& arguments = {"--current", "1.5.1"}, const QString& server = {})
    {
        platform.env("ORTIVEX_BACKEND_URL", server.isEmpty() ? backend.baseUrl() : server)
            .env("ORTIVEX_BACKEND_ANON_KEY", QString::fromLatin1(backend.anonKey()))
            .arguments(arguments + QStringList {"--install-dir", box.path(QStringLiteral("Applications"))});
        // The environment and arguments above are set before the checker exists, so that it can
        // find them whenever it reads them.
        UpdateChecker checker;
        // Empty until the callback has run, which keeps "no answer yet" apart from the answer "no
        // release available".
        std::optional<std::pair<bool, UpdateInfo>> answer;
        checker.check([&](bool available, const UpdateInfo& info) { answer.emplace(available, info); });
        // qWaitFor keeps the event loop running, which the network reply needs. On a timeout the
        // installed version stays empty too, so a test fails on both expectations.
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20000))
            return {QStringLiteral("no answer"), {}};
        const auto& [available, info] = *answer;
        // The checker's message stands when nothing is offered. When a release is offered, the
        // downloader's status replaces it below, while the mandatory flag stays as the checker
        // gave it.
        Outcome outcome {info.message, {}, info.mandatory};
        if (available) {
            Downloader d(info.version, info.downloadUrl, info.sha256, info.signature);
            outcome.message = waitFinished(d, 60000) ? d.status() : QStringLiteral("unfinished");
        }
        // Read from disk after the run and not taken from the status, so a message that claims
        // success cannot hide a bundle that was not replaced.
        outcome.installed = readBundleShortVersion(box.dstApp());
        return outcome;
    }

    /// Publishes `package` and its row: signed by the tests' key unless told.
    void publishRelease(const QByteArray& package, const std::function<void(QJsonObject&)>& edit = {},
        const QString& version = QStringLiteral("1.6.0"))
    {
        const QString url = publishBytes(package);
        QJsonObject row {{"version_number", version}, {"is_mandatory", false}, {"download_url_macos", url},
            {"sha256_macos", updatertest::sha256Hex(package)}, {"signature_macos", sign(package)}};
        // The row is signed before the edit runs. An edit therefore breaks the row's signature
        // unless it signs again itself, and this is how the cases choose between a forged row and
        // a properly signed row with bad contents.
        row = testsupport::signRelease(row);
        if (edit)
            edit(row);
        // The table is replaced by this one row, so rows of earlier cases do not take part in the
        // query.
        backend.setRows(QStringLiteral("app_versions"), QJsonArray {row});
    }

    QByteArray bundle(const QString& version, const QList<ZipEntry>& extra = {})
    {
        // The extra entries come after the bundle's own and keep their order. The case that writes
        // through a link needs this, as its link has to stand before the entry that uses it.
        return storedZip(bundleEntries(version, box.path(QStringLiteral("scratch/Ortivex.app"))) + extra);
    }
};

TEST_F(SignedRelease, OnlyASignedReleaseOfANewerVersionInstalls)
{
    const QByteArray good = bundle(QStringLiteral("1.6.0"));
    const QString kept = QStringLiteral("1.5.1");
    const auto resign = [](QJsonObject& row) { row = testsupport::signRelease(row); };
    // Takes a copy and changes the lowest bit of its middle byte, so the length stays the same and
    // the good package is untouched. The input must not be empty.
    const auto flipped = [](QByteArray bytes) {
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        return bytes;
    };
    const QString untrusted = QStringLiteral(
        "The published release is not signed with the release key and was ignored. Nothing was installed.");
    const QString badSignature
        = QStringLiteral("The update package's signature does not match the release "
                         "key. It was not unpacked; your current version was not changed.");
    const QString linkOut
        = QStringLiteral("The update package holds a link that points outside the application "
                         "(%1). Nothing was installed; your current version was not changed.");
    const QString entryOut
        = QStringLiteral("The update package holds an entry that is not allowed (%1). Nothing "
                         "was installed; your current version was not changed.");

    struct Case {
        const char* name;
        std::function<void()> publish;
        QString message;
        QString installed;
        QStringList arguments = {"--current", "1.5.1"};
    };
    const QList<Case> cases {
        {"signed and good", [&] { publishRelease(good); }, QStringLiteral("Installation complete."),
            QStringLiteral("1.6.0")},
        {"package unsigned",
            [&] {
                // Signing again makes the row itself genuine, so the query accepts it and the
                // missing package signature is what stops the update.
                publishRelease(good, [&](QJsonObject& row) {
                    row.remove(QStringLiteral("signature_macos"));
                    resign(row);
                });
            },
            QStringLiteral("The update package is not signed with the release key."), kept},
        {"package signed with another key",
            [&] {
                publishRelease(good, [&](QJsonObject& row) {
                    row[QStringLiteral("signature_macos")]
                        = testsupport::signPackage(good, testsupport::foreignSecretKey());
                    resign(row);
                });
            },
            badSignature, kept},
        {"one byte flipped on the server",
            [&] {
                // The row keeps the hash and signature of the good package while the server hands
                // out other bytes. The hash is compared first, which is why the message speaks of
                // SHA-256 although the signature would not match either.
                publishRelease(good);
                publishBytes(flipped(good));
            },
            QStringLiteral(
                "The update file could not be verified (SHA-256). Your current version was not changed."),
            kept},
        {"hash right, signature wrong",
            [&] {
                // Here the row's hash belongs to the changed package and fits, so the signature of
                // the good package is the first thing that does not match.
                publishRelease(flipped(good), [&](QJsonObject& row) {
                    row[QStringLiteral("signature_macos")] = sign(good);
                    resign(row);
                });
            },
            badSignature, kept},
        {"row unsigned",
            [&] {
                publishRelease(
                    good, [](QJsonObject& row) { row.remove(QStringLiteral("release_signature")); });
            },
            untrusted, kept},
        {"forged mandatory flag",
            [&] {
                // No new signature follows the change. The flag must not reach the user either:
                // the loop below expects mandatory to be false for the refused row.
                publishRelease(good, [](QJsonObject& row) { row[QStringLiteral("is_mandatory")] = true; });
            },
            untrusted, kept},
        {"row signed with another key",
            [&] {
                // The signature is well formed and covers the whole row, but comes from a key the
                // updater does not accept, so the outcome is that of an unsigned row.
                publishRelease(good, [](QJsonObject& row) {
                    row = testsupport::signRelease(row, testsupport::foreignSecretKey());
                });
            },
            untrusted, kept},
        {"older version",
            [&] { publishRelease(bundle(QStringLiteral("1.4.0")), {}, QStringLiteral("1.4.0")); },
            QStringLiteral("Already up to date (1.5.1)."), kept},
        {"older version under --repair",
            [&] { publishRelease(bundle(QStringLiteral("1.4.0")), {}, QStringLiteral("1.4.0")); },
            QStringLiteral("The published version 1.4.0 is older than the installed version 1.5.1; an older "
                           "version is never installed."),
            kept, {"--repair"}},
        {"installed version again under --repair",
            [&] { publishRelease(bundle(QStringLiteral("1.5.1")), {}, QStringLiteral("1.5.1")); },
            QStringLiteral("Installation complete."), kept, {"--repair"}},
        {"package version other than the row's", [&] { publishRelease(bundle(QStringLiteral("1.7.0"))); },
            QStringLiteral("The update could not be applied. The current version was kept."), kept},
        {"host-less https package address",
            [&] {
                // The row is signed again, so a good signature does not excuse an address without
                // a host.
                publishRelease(good, [&](QJsonObject& row) {
                    row[QStringLiteral("download_url_macos")]
                        = QStringLiteral("https:///storage/v1/object/public/releases/Ortivex-1.6.0.zip");
                    resign(row);
                });
            },
            QStringLiteral("The update address is not secure."), kept},
        {"absolute link out of the bundle",
            [&] {
                publishRelease(
                    bundle(QStringLiteral("1.6.0"), {{"Ortivex.app/Contents/etc", "/etc", 0120777}}));
            },
            linkOut.arg(QStringLiteral("Contents/etc")), kept},
        {"relative link out of the bundle",
            [&] {
                // The link lies in Ortivex.app/Contents, so "..", "../.." and "../../.." lead to
                // the bundle, to the folder that holds it and to the one above that. The message
                // names the link relative to the bundle, whereas the entry messages quote the name
                // as stored in the archive.
                publishRelease(
                    bundle(QStringLiteral("1.6.0"), {{"Ortivex.app/Contents/up", "../../..", 0120777}}));
            },
            linkOut.arg(QStringLiteral("Contents/up")), kept},
        {"absolute entry",
            [&] {
                publishRelease(bundle(QStringLiteral("1.6.0"), {{"/tmp/ortivex-planted", "x"}}));
            },
            entryOut.arg(QStringLiteral("/tmp/ortivex-planted")), kept},
        {"entry climbing out with ..",
            [&] {
                publishRelease(bundle(QStringLiteral("1.6.0"), {{"Ortivex.app/../../planted", "x"}}));
            },
            entryOut.arg(QStringLiteral("Ortivex.app/../../planted")), kept},
        {"entry written through a link",
            [&] {
                // Neither name holds ".." or starts with a slash. Followed on disk,
                // Contents/out/planted would be written as /tmp/planted, so the link has to be
                // taken into account.
                publishRelease(bundle(QStringLiteral("1.6.0"),
                    {{"Ortivex.app/Contents/out", "/tmp", 0120777},
                        {"Ortivex.app/Contents/out/planted", "x"}}));
            },
            entryOut.arg(QStringLiteral("Ortivex.app/Contents/out/planted")), kept},
    };
    for (const Case& c : cases) {
        // Put back before every case, because the first one leaves 1.6.0 behind. The --repair
        // cases pass no --current and depend on this bundle for the installed version.
        writeFakeBundleAt(box.dstApp(), QStringLiteral("1.5.1"));
        c.publish();
        const Outcome outcome = update(c.arguments);
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_EQ(outcome.installed, c.installed) << c.name;
        EXPECT_FALSE(outcome.mandatory) << c.name;
    }
    // Nothing here clears these two paths beforehand, so a file left there by something else also
    // fails the test.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/ortivex-planted")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/planted")));
}

// The release query goes only to an https server with a host, or to a
// loopback address; anything else is refused before a byte is sent.
TEST_F(SignedRelease, ReleaseQueryInClearIsRefusedBeforeItIsSent)
{
    // The release is good and newer, so it would install over an accepted address. The refusal can
    // then come only from the address.
    publishRelease(bundle(QStringLiteral("1.6.0")));
    // 0.0.0.0 reaches this machine's backend, but it is no loopback address.
    const QString clear = QStringLiteral("http://0.0.0.0:%1").arg(QUrl(backend.baseUrl()).port());
    const Outcome outcome = update({"--current", "1.5.1"}, clear);
    EXPECT_EQ(outcome.message,
        QStringLiteral("The update server's address is not a secure (https) address with a host; no update "
                       "was looked for."));
    EXPECT_EQ(outcome.installed, QStringLiteral("1.5.1"));
    // The message alone would not show that the query stayed unsent, so the backend's record of
    // requests is checked as well.
    EXPECT_TRUE(backend.requestsTo("GET", QStringLiteral("/rest/v1/app_versions")).isEmpty());

    // A host name in clear, a scheme other than http and https even on loopback, and two addresses
    // without a host.
    for (const char* refused : {"http://updates.example.com", "ftp://127.0.0.1", "https://", "http:///x"})
        EXPECT_FALSE(signedrelease::isAllowedReleaseServer(QLatin1String(refused))) << refused;
    for (const char* allowed : {"https://updates.example.com", "http://127.0.0.1:5", "http://localhost:8",
             "http://[::1]:9", "https://127.0.0.1:7"})
        EXPECT_TRUE(signedrelease::isAllowedReleaseServer(QLatin1String(allowed))) << allowed;
}

// The release manager's command signs the package and the row; what it
// prints is what the table receives, and it installs.
TEST_F(SignedRelease, RowPrintedBySigningCommandInstalls)
{
    const QByteArray package = bundle(QStringLiteral("1.6.0"));
    const QString url = publishBytes(package);
    const QString file = box.path(QStringLiteral("Ortivex-1.6.0.zip"));
    ASSERT_TRUE(testsupport::writeFileAt(file, package));
    // Hides the sign() that publishRelease() uses, for the length of this test. The object is
    // started twice, which is allowed because the first run has finished by then.
    QProcess sign;
    // The tool path and the source folder have to be defined as string literals at build time, as
    // the folder is joined to the text that follows it.
    sign.start(QStringLiteral(ORTIVEX_RELEASE_SIGN_TOOL),
        {QStringLiteral("release"), QStringLiteral("--key"),
            QStringLiteral(ORTIVEX_UPDATER_SOURCE_DIR "/../tests/support/keys/release-test.key"),
            QStringLiteral("--version"), QStringLiteral("1.6.0"), QStringLiteral("--mandatory"),
            QStringLiteral("--package"), url, file});
    ASSERT_TRUE(sign.waitForFinished(30000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
    const QJsonObject row = QJsonDocument::fromJson(sign.readAllStandardOutput()).object();
    EXPECT_EQ(row.value(QStringLiteral("sha256_macos")).toString(), updatertest::sha256Hex(package));
    // The printed row is stored as it is, without signRelease(), so the command's own signature
    // has to pass the checker.
    backend.setRows(QStringLiteral("app_versions"), QJsonArray {row});

    const Outcome outcome = update();
    EXPECT_EQ(outcome.message, QStringLiteral("Installation complete."));
    EXPECT_EQ(outcome.installed, QStringLiteral("1.6.0"));
    EXPECT_TRUE(outcome.mandatory); // a signed flag is believed

    // A host-less address is refused by the command too.
    sign.start(QStringLiteral(ORTIVEX_RELEASE_SIGN_TOOL),
        {QStringLiteral("release"), QStringLiteral("--key"),
            QStringLiteral(ORTIVEX_UPDATER_SOURCE_DIR "/../tests/support/keys/release-test.key"),
            QStringLiteral("--version"), QStringLiteral("1.6.0"), QStringLiteral("--package"),
            QStringLiteral("https:///p.zip"), file});
    ASSERT_TRUE(sign.waitForFinished(30000));
    // The run ends by itself with code 1; the address is refused although key, version and package
    // file are those that worked above.
    EXPECT_EQ(sign.exitCode(), 1);
}
