/*
 * Signs release rows and package bytes with test keys, alters them and checks the verdict for each
 * change. A row carries its own signature over its fields, while a package file is checked against
 * a separate signature passed in by the caller. In both, a missing or malformed signature gives
 * Unsigned, and a well-formed one that does not match the data or the key gives Forged. Key list
 * parsing and the rules for package addresses are checked last.
 */
#include "core/update/ReleaseSignature.h"

#include "support/ReleaseSigning.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace signedrelease;

namespace {

// The package signatures are made over short words, not over real archives. That is enough for row
// checks, which take these values as fields of the row and read no package.
QJsonObject sampleRow()
{
    return {{"version_number", "1.6.0"}, {"is_mandatory", true}, {"release_notes", "Fixes.\nMore fixes."},
        {"download_url_macos", "https://releases.example/Ortivex-1.6.0.zip"},
        {"sha256_macos", QString(64, u'a')}, {"signature_macos", testsupport::signPackage("generic")},
        {"download_url_macos_arm64", "https://releases.example/arm.zip"},
        {"sha256_macos_arm64", QString(64, u'b')}, {"signature_macos_arm64", testsupport::signPackage("arm")},
        {"download_url_macos_x86_64", "https://releases.example/intel.zip"},
        {"sha256_macos_x86_64", QString(64, u'c')},
        {"signature_macos_x86_64", testsupport::signPackage("intel")}};
}

} // namespace

// Every value a release row's signature covers makes the row forged when it
// is changed; what it does not cover (the table's own time stamp) does not.
TEST(ReleaseSignature, RowSignatureCoversEveryFieldThatDecidesAnInstall)
{
    const PublicKeys keys = testsupport::testReleaseKeys();
    ASSERT_EQ(keys.size(), 1);
    const QJsonObject row = testsupport::signRelease(sampleRow());
    EXPECT_EQ(verifyReleaseRow(row, keys), RowTrust::Trusted);

    // The keys come from the row before signing, so release_signature itself is not among the
    // fields altered; its loss is checked further down with a different verdict.
    for (const QString& field : sampleRow().keys()) {
        QJsonObject changed = row;
        // The flag is flipped from true to false and stays a boolean, so its value alone makes the
        // difference.
        changed[field] = field == QLatin1String("is_mandatory") ? QJsonValue(false) : QJsonValue("x");
        EXPECT_EQ(verifyReleaseRow(changed, keys), RowTrust::Forged) << field.toStdString();
        QJsonObject removed = row;
        removed.remove(field);
        EXPECT_EQ(verifyReleaseRow(removed, keys), RowTrust::Forged) << field.toStdString();
    }
    QJsonObject stamped = row;
    stamped["created_at"] = "2026-01-01T00:00:00Z";
    EXPECT_EQ(verifyReleaseRow(stamped, keys), RowTrust::Trusted);

    QJsonObject unsignedRow = row;
    unsignedRow.remove("release_signature");
    EXPECT_EQ(verifyReleaseRow(unsignedRow, keys), RowTrust::Unsigned);
    // Text that cannot be a signature counts as none at all, hence Unsigned and not Forged.
    unsignedRow["release_signature"] = "not base64 of 64 bytes";
    EXPECT_EQ(verifyReleaseRow(unsignedRow, keys), RowTrust::Unsigned);
    EXPECT_EQ(verifyReleaseRow(testsupport::signRelease(sampleRow(), testsupport::foreignSecretKey()), keys),
        RowTrust::Forged);
    EXPECT_EQ(verifyReleaseRow(row, {}), RowTrust::Forged); // no key: nothing is trusted
}

TEST(ReleaseSignature, PackageFileVerifiesOnlyItsOwnBytesUnderAReleaseKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.zip");
    // The length of 20 takes in the literal's closing zero byte, so the file holds 20,000 bytes
    // with zeros among them.
    const QByteArray bytes = QByteArray("PK\x03\x04 package bytes ", 20).repeated(1000);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what QFile still buffers; verifyPackageFile opens the file by its path
    // and must find all the bytes.
    file.close();
    const PublicKeys keys = testsupport::testReleaseKeys();
    QByteArray flipped = bytes;
    // One bit changes: index 7 is the "c" of "package", which becomes "b".
    flipped[7] = char(flipped[7] ^ 0x01);

    struct Case {
        const char* name;
        QString signature;
        PackageCheck expected;
    };
    // The shortened signature keeps 40 base64 characters, at most 30 bytes of the 64 needed, so it
    // is Unsigned. Blanks and a line break around a full signature do no harm.
    for (const Case& c : {
             Case {"signed", testsupport::signPackage(bytes), PackageCheck::Verified},
             Case {"blanks around", QStringLiteral(" %1\n").arg(testsupport::signPackage(bytes)),
                 PackageCheck::Verified},
             Case {"other bytes", testsupport::signPackage(flipped), PackageCheck::Forged},
             Case {"other key", testsupport::signPackage(bytes, testsupport::foreignSecretKey()),
                 PackageCheck::Forged},
             Case {"none", QString(), PackageCheck::Unsigned},
             Case {"too short", testsupport::signPackage(bytes).left(40), PackageCheck::Unsigned},
         })
        EXPECT_EQ(verifyPackageFile(path, c.signature, keys), c.expected) << c.name;
    EXPECT_EQ(verifyPackageFile(dir.filePath("missing.zip"), testsupport::signPackage(bytes), keys),
        PackageCheck::Unreadable);
}

TEST(ReleaseSignature, KeysAndAddresses)
{
    const QByteArray a = testsupport::testReleaseKeys().first().toBase64();
    const QByteArray b = QByteArray(32, '\x07').toBase64();
    // Blanks, semicolons, commas and line breaks may separate keys. "AAAA" decodes to 3 bytes, too
    // few for a key, and is left out without spoiling the two others.
    EXPECT_EQ(parsePublicKeys(QString::fromLatin1(a + " ;" + b + ",\n" + "AAAA")).size(), 2);
    EXPECT_TRUE(parsePublicKeys(QStringLiteral("")).isEmpty());
    EXPECT_FALSE(builtInPublicKeys().isEmpty()); // the build always trusts a key
    EXPECT_NE(builtInPublicKeys(), testsupport::testReleaseKeys()); // and never the tests' one

    for (const char* good : {"https://releases.example/p.zip", " https://127.0.0.1:8443/p.zip "})
        EXPECT_TRUE(isSecurePackageUrl(QLatin1String(good))) << good;
    for (const char* bad : {"http://releases.example/p.zip", "HTTPS://releases.example/p.zip",
             "https:///p.zip", "https://", "file:///p.zip", ""})
        EXPECT_FALSE(isSecurePackageUrl(QLatin1String(bad))) << bad;
}
