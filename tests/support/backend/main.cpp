// ortivex-test-backend: the local test backend on 127.0.0.1, started by hand
// (scripts/run-with-test-backend.sh) so that signing in and the clinic's
// records can be tried without a real backend.
//
//   ortivex-test-backend [--seed FILE]... [--state FILE] [--port N]
//
// --seed loads users, tables and buckets; given more than once, the files'
// users and rows are added in order (a bucket's objects are joined, a later
// file's object replacing an earlier one at the same path). Users without a password get one
// made for this run, printed and never written anywhere. --state loads the
// tables and objects of an earlier run (when the file exists) in place of the
// seed's, and writes them back on SIGINT or SIGTERM. Prints the base URL, the
// anonymous key and the demo account as KEY=value lines, then serves until
// stopped.

#include "ClinicSchema.h"
#include "TestBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSocketNotifier>

#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

bool readJson(const QString& path, QJsonObject& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    out = doc.object();
    return true;
}

/// Adds `more` to `seed`: users and table rows appended, buckets joined.
void mergeSeed(QJsonObject& seed, const QJsonObject& more)
{
    QJsonArray users = seed.value(QStringLiteral("users")).toArray();
    for (const QJsonValue& user : more.value(QStringLiteral("users")).toArray())
        users.append(user);
    seed.insert(QStringLiteral("users"), users);

    QJsonObject tables = seed.value(QStringLiteral("tables")).toObject();
    const QJsonObject moreTables = more.value(QStringLiteral("tables")).toObject();
    for (auto it = moreTables.begin(); it != moreTables.end(); ++it) {
        QJsonArray rows = tables.value(it.key()).toArray();
        for (const QJsonValue& row : it.value().toArray())
            rows.append(row);
        tables.insert(it.key(), rows);
    }
    seed.insert(QStringLiteral("tables"), tables);

    QJsonObject buckets = seed.value(QStringLiteral("buckets")).toObject();
    const QJsonObject moreBuckets = more.value(QStringLiteral("buckets")).toObject();
    for (auto it = moreBuckets.begin(); it != moreBuckets.end(); ++it) {
        QJsonObject bucket = buckets.value(it.key()).toObject();
        const QJsonObject added = it.value().toObject();
        if (added.contains(QStringLiteral("public")))
            bucket.insert(QStringLiteral("public"), added.value(QStringLiteral("public")));
        QJsonObject objects = bucket.value(QStringLiteral("objects")).toObject();
        const QJsonObject addedObjects = added.value(QStringLiteral("objects")).toObject();
        for (auto o = addedObjects.begin(); o != addedObjects.end(); ++o)
            objects.insert(o.key(), o.value());
        bucket.insert(QStringLiteral("objects"), objects);
        QJsonObject owners = bucket.value(QStringLiteral("owners")).toObject();
        const QJsonObject addedOwners = added.value(QStringLiteral("owners")).toObject();
        for (auto o = addedOwners.begin(); o != addedOwners.end(); ++o)
            owners.insert(o.key(), o.value());
        if (!owners.isEmpty())
            bucket.insert(QStringLiteral("owners"), owners);
        buckets.insert(it.key(), bucket);
    }
    seed.insert(QStringLiteral("buckets"), buckets);
}

bool writeState(const QString& path, const QJsonObject& state)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(state).toJson(QJsonDocument::Indented));
    return file.commit();
}

/// A password for one run: 16 random characters of the URL-safe base64 alphabet.
QString runPassword()
{
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ortivex-test-backend"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local test backend on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("Seed file (JSON); may be given more than once."), QStringLiteral("FILE"));
    const QCommandLineOption stateOption(QStringLiteral("state"),
        QStringLiteral("State file, read at start and written on exit."), QStringLiteral("FILE"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1 (0: any free one)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption tlsPortOption(QStringLiteral("tls-port"),
        QStringLiteral("Also serve HTTPS on this port of 127.0.0.1 with the loopback test certificate "
                       "(a release server for the updater; 0: any free one)."),
        QStringLiteral("N"));
    parser.addOptions({seedOption, stateOption, portOption, tlsPortOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "--port takes a number from 0 to 65535\n");
        return 2;
    }

    testbackend::TestBackend backend;
    testbackend::installClinicSchema(backend);

    QJsonObject seed;
    QString error;
    for (const QString& seedPath : parser.values(seedOption)) {
        QJsonObject part;
        if (!readJson(seedPath, part, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        mergeSeed(seed, part);
    }
    const QString statePath = parser.value(stateOption);
    if (!statePath.isEmpty() && QFile::exists(statePath)) {
        QJsonObject state;
        if (!readJson(statePath, state, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        seed.insert(QStringLiteral("tables"), state.value(QStringLiteral("tables")));
        seed.insert(QStringLiteral("buckets"), state.value(QStringLiteral("buckets")));
    }
    QJsonArray users = seed.value(QStringLiteral("users")).toArray();
    QStringList accounts;
    for (qsizetype i = 0; i < users.size(); ++i) {
        QJsonObject user = users.at(i).toObject();
        if (user.value(QStringLiteral("password")).toString().isEmpty()) {
            user.insert(QStringLiteral("password"), runPassword());
            users.replace(i, user);
        }
        accounts << user.value(QStringLiteral("email")).toString() + u' '
                + user.value(QStringLiteral("password")).toString();
    }
    seed.insert(QStringLiteral("users"), users);
    backend.loadSeed(seed);

    if (backend.start(static_cast<quint16>(port)) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }

    QString tlsUrl;
    if (parser.isSet(tlsPortOption)) {
        bool tlsOk = false;
        const uint tlsPort = parser.value(tlsPortOption).toUInt(&tlsOk);
        if (!tlsOk || tlsPort > 65535 || backend.startTls(static_cast<quint16>(tlsPort)) == 0) {
            std::fprintf(
                stderr, "cannot serve HTTPS on 127.0.0.1:%s\n", qPrintable(parser.value(tlsPortOption)));
            return 1;
        }
        tlsUrl = backend.tlsBaseUrl();
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    QSocketNotifier notifier(g_signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    std::printf("ORTIVEX_BACKEND_URL=%s\n", qPrintable(backend.baseUrl()));
    std::printf("ORTIVEX_BACKEND_ANON_KEY=%s\n", backend.anonKey().constData());
    if (!tlsUrl.isEmpty())
        std::printf("ORTIVEX_BACKEND_TLS_URL=%s\n", qPrintable(tlsUrl));
    for (const QString& account : std::as_const(accounts)) {
        const QStringList parts = account.split(u' ');
        std::printf("DEMO_ACCOUNT=%s\nDEMO_PASSWORD=%s\n", qPrintable(parts.at(0)), qPrintable(parts.at(1)));
    }
    std::printf("READY\n");
    std::fflush(stdout);

    const int code = QCoreApplication::exec();
    if (!statePath.isEmpty() && !writeState(statePath, backend.state())) {
        std::fprintf(stderr, "cannot write the state to %s\n", qPrintable(statePath));
        return 1;
    }
    return code;
}
