// ortivex-release-sign: the release manager's signing step. Makes a release
// key pair, or signs a release's packages and its row with the private key and
// prints the row the "app_versions" table receives (README, "Signing a release").
//
//   ortivex-release-sign keygen KEYFILE
//   ortivex-release-sign release --key KEYFILE --version X.Y.Z [--mandatory]
//       [--notes-file FILE] [--package URL FILE] [--package-arm64 URL FILE]
//       [--package-x86_64 URL FILE]
//
// Exit code 0 on success, 1 on a refused input (the reason on standard error),
// 2 on a usage error.

#include "core/update/ReleaseSignature.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage:\n"
               "  ortivex-release-sign keygen KEYFILE\n"
               "  ortivex-release-sign release --key KEYFILE --version X.Y.Z [--mandatory]\n"
               "      [--notes-file FILE] [--package URL FILE] [--package-arm64 URL FILE]\n"
               "      [--package-x86_64 URL FILE]\n",
        stderr);
    return 2;
}

// Returns the exit code, so callers can report and leave in one statement. The reason goes to
// standard error, which keeps standard output free for the row.
int refuse(const QString& reason)
{
    std::fprintf(stderr, "ortivex-release-sign: %s\n", qPrintable(reason));
    return 1;
}

int keygen(const QString& keyFile)
{
    // This check gives the clear message; NewOnly below also refuses a file that appears between
    // the check and the opening.
    if (QFile::exists(keyFile))
        return refuse(QStringLiteral("%1 exists; a key file is never overwritten").arg(keyFile));
    const auto [seed, publicKey] = signedrelease::generateKeyPair();
    QFile file(keyFile);
    // Readable by its owner only, from the moment it exists.
    if (seed.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(seed + '\n') != seed.size() + 1 || !file.flush())
        return refuse(QStringLiteral("cannot write %1").arg(keyFile));
    // Reached only after the seed and its newline were written in full and flushed, so a public
    // key is not handed out when saving its private half failed.
    std::printf("public key (ORTIVEX_RELEASE_PUBLIC_KEYS): %s\n", publicKey.constData());
    return 0;
}

// Adds one package's address, SHA-256 and signature to `row`.
bool addPackage(QJsonObject& row, const QString& suffix, const QString& url, const QString& path,
    const QByteArray& secretKey, QString* error)
{
    // Both checks come before the first insert, so a refused package leaves the row untouched.
    if (!signedrelease::isSecurePackageUrl(url)) {
        *error = QStringLiteral("%1 is no https address with a host").arg(url);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // Hash and signature are made from the same bytes in memory and therefore agree even if the
    // file changes on disk meanwhile. The signature covers the package itself, not its hash.
    const QByteArray bytes = file.readAll();
    // The suffix "_arm64" gives "download_url_macos_arm64"; an empty one gives the general field.
    row.insert(QStringLiteral("download_url_macos") + suffix, url);
    row.insert(QStringLiteral("sha256_macos") + suffix,
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    row.insert(QStringLiteral("signature_macos") + suffix, signedrelease::signDetached(bytes, secretKey));
    return true;
}

// Reads all options first, then the key, then the packages, and signs the row at the end. A
// repeated --key or --version replaces the earlier one.
int signRelease(const QStringList& args)
{
    QJsonObject row;
    QString keyFile;
    QString version;
    bool mandatory = false;
    bool anyPackage = false;
    // Packages are only collected while parsing, because --key may follow them on the command
    // line. Two entries with the same suffix are both processed, and the later one's fields
    // replace the earlier one's.
    QList<std::tuple<QString, QString, QString>> packages;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // An option that lacks its value matches no branch and ends in the usage text, as with
        // "release --key".
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--key") && hasValue) {
            keyFile = args.at(++i);
        } else if (a == QLatin1String("--version") && hasValue) {
            version = args.at(++i).trimmed();
        } else if (a == QLatin1String("--mandatory")) {
            mandatory = true;
        } else if (a == QLatin1String("--notes-file") && hasValue) {
            QFile notes(args.at(++i));
            if (!notes.open(QIODevice::ReadOnly))
                return refuse(QStringLiteral("cannot read %1").arg(notes.fileName()));
            row.insert(QStringLiteral("release_notes"), QString::fromUtf8(notes.readAll()));
        } else if (a.startsWith(QLatin1String("--package")) && i + 2 < args.size()) {
            // "--package" has nine characters, so "--package-arm64" leaves "-arm64", which becomes
            // "_arm64" below. "--packages" leaves "s" and is a usage error.
            const QString kind = a.mid(9);
            if (!kind.isEmpty() && kind != QLatin1String("-arm64") && kind != QLatin1String("-x86_64"))
                return usage();
            const QString suffix = kind.isEmpty() ? QString() : u'_' + kind.mid(1);
            packages.append({suffix, args.at(i + 1), args.at(i + 2)});
            // Skips the address and the file: with the option at 4 they are at 5 and 6, and the
            // loop goes on at 7.
            i += 2;
        } else {
            return usage();
        }
    }
    // The version was trimmed, so one made of blanks counts as missing too.
    if (keyFile.isEmpty() || version.isEmpty())
        return usage();
    QFile key(keyFile);
    if (!key.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot read %1").arg(keyFile));
    const std::optional<QByteArray> secret = signedrelease::secretKeyFromText(key.readAll());
    if (!secret)
        return refuse(QStringLiteral("%1 holds no release key").arg(keyFile));
    row.insert(QStringLiteral("version_number"), version);
    row.insert(QStringLiteral("is_mandatory"), mandatory);
    for (const auto& [suffix, url, path] : packages) {
        QString error;
        if (!addPackage(row, suffix, url, path, *secret, &error))
            return refuse(error);
        anyPackage = true;
    }
    // A row without a package is refused with code 1, since the command line itself was well
    // formed.
    if (!anyPackage)
        return refuse(QStringLiteral("no package given"));
    // Signing comes last, on the complete row; a field inserted afterwards would not be part of
    // what was signed. Until here nothing has gone to standard output, so a refused release prints
    // no partial row.
    const QJsonObject signedRow = signedrelease::signRow(row, *secret);
    std::fputs(QJsonDocument(signedRow).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    // keygen takes exactly one file name; any other count falls through to the usage text. A bare
    // "release" gets there as well, through the empty key file in signRelease.
    if (args.size() == 2 && args.first() == QLatin1String("keygen"))
        return keygen(args.at(1));
    if (!args.isEmpty() && args.first() == QLatin1String("release"))
        return signRelease(args.mid(1));
    return usage();
}
