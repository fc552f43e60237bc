// ortivex-test-backend: the local test backend on 127.0.0.1, started by hand
// (scripts/run-with-test-backend.sh) so that signing in and the clinic's
// records can be tried without a real backend.
//
//   ortivex-test-backend [--seed FILE]... [--state FILE] [--port N]
//                        [--fault JSON]... [--control-port N]
//
// --seed loads users, tables and buckets; given more than once, the files'
// users and rows are added in order (a bucket's objects are joined, a later
// file's object replacing an earlier one at the same path). Users without a
// password get one made for the run, printed; without --state it is never
// written anywhere. --state loads the tables and objects of an earlier run
// (when the file exists) in place of the seed's, with its token secret,
// anonymous key, sessions and made passwords, and writes them all back on
// SIGINT or SIGTERM (the file readable by its owner only): a program signed
// in before a restart stays signed in, and the demo password stays the same.
//
// Faults, as the C++ tests queue them, for a program under test:
//   --fault '{"method":"POST","path":"/auth/v1/token","status":503,"count":2}'
// queues one at start (may be given more than once); --control-port N also
// serves, on 127.0.0.1:N only (0: any free port, printed as
// ORTIVEX_TEST_BACKEND_CONTROL), a control address that queues them while the
// program runs:
//   curl -X POST --data '{"path":"/storage/v1/object/","stall":true}' $CONTROL/faults
//   curl -X DELETE $CONTROL/faults
// A fault names a path prefix and optionally a method; "status" with "body"
// and "headers" ({"Location": "..."} for a redirect) replaces the answer, "delayMs" delays it, "drop" closes the connection,
// "cutAfterBytes" sends only that much of the body, "stall" never answers,
// "endless" answers 200 with a body that never ends,
// "count" is how many requests it applies to (default 1).
//
// Prints the base URL, the anonymous key and the demo account as KEY=value
// lines, then serves until stopped.

#include "ClinicSchema.h"
#include "TestBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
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
    // It holds the token secret and the made passwords: its owner's only.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(state).toJson(QJsonDocument::Indented));
    return file.commit();
}

/// Queues a fault given as JSON text; false with a message on stderr.
bool queueFault(testbackend::TestBackend& backend, const QByteArray& text)
{
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    QString error = doc.isObject() ? QString() : QStringLiteral("a fault is a JSON object");
    if (error.isEmpty() && backend.addFaultFromJson(doc.object(), error))
        return true;
    std::fprintf(stderr, "fault refused: %s\n", qPrintable(error));
    return false;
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
    const QCommandLineOption faultOption(QStringLiteral("fault"),
        QStringLiteral("Queues a fault (JSON, see the source's head); may be given more than once."),
        QStringLiteral("JSON"));
    const QCommandLineOption controlPortOption(QStringLiteral("control-port"),
        QStringLiteral("Serves the fault control address on this port of 127.0.0.1 (0: any free one)."),
        QStringLiteral("N"));
    parser.addOptions({seedOption, stateOption, portOption, tlsPortOption, faultOption, controlPortOption});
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
    QJsonObject state;
    if (!statePath.isEmpty() && QFile::exists(statePath)) {
        if (!readJson(statePath, state, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        seed.insert(QStringLiteral("tables"), state.value(QStringLiteral("tables")));
        seed.insert(QStringLiteral("buckets"), state.value(QStringLiteral("buckets")));
        if (state.contains(QStringLiteral("secrets"))
            && !backend.restoreSecrets(state.value(QStringLiteral("secrets")).toObject())) {
            std::fprintf(stderr, "%s: the secrets are damaged\n", qPrintable(statePath));
            return 2;
        }
    }
    // Passwords made for an earlier run, by e-mail address.
    QJsonObject madePasswords = state.value(QStringLiteral("madePasswords")).toObject();
    QJsonArray users = seed.value(QStringLiteral("users")).toArray();
    QStringList accounts;
    for (qsizetype i = 0; i < users.size(); ++i) {
        QJsonObject user = users.at(i).toObject();
        if (user.value(QStringLiteral("password")).toString().isEmpty()) {
            const QString email = user.value(QStringLiteral("email")).toString();
            QString password = madePasswords.value(email).toString();
            if (password.isEmpty())
                password = runPassword();
            madePasswords.insert(email, password);
            user.insert(QStringLiteral("password"), password);
            users.replace(i, user);
        }
        accounts << user.value(QStringLiteral("email")).toString() + u' '
                + user.value(QStringLiteral("password")).toString();
    }
    seed.insert(QStringLiteral("users"), users);
    backend.loadSeed(seed);

    for (const QString& fault : parser.values(faultOption)) {
        if (!queueFault(backend, fault.toUtf8()))
            return 2;
    }

    if (backend.start(static_cast<quint16>(port)) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }

    QHttpServer control;
    QString controlUrl;
    if (parser.isSet(controlPortOption)) {
        bool controlOk = false;
        const uint controlPort = parser.value(controlPortOption).toUInt(&controlOk);
        control.route(QStringLiteral("/faults"), QHttpServerRequest::Method::Post,
            [&backend](const QHttpServerRequest& request) {
                QString refusal;
                QJsonParseError parseError {};
                const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &parseError);
                if (!doc.isObject())
                    refusal = QStringLiteral("a fault is a JSON object");
                else if (backend.addFaultFromJson(doc.object(), refusal))
                    return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
                return QHttpServerResponse(refusal.toUtf8() + '\n', QHttpServerResponse::StatusCode::BadRequest);
            });
        control.route(QStringLiteral("/faults"), QHttpServerRequest::Method::Delete, [&backend] {
            backend.clearFaults();
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
        });
        const int listening = controlOk && controlPort <= 65535
            ? control.listen(QHostAddress::LocalHost, static_cast<quint16>(controlPort))
            : 0;
        if (listening == 0) {
            std::fprintf(stderr, "cannot serve the control address on 127.0.0.1:%s\n",
                qPrintable(parser.value(controlPortOption)));
            return 1;
        }
        controlUrl = QStringLiteral("http://127.0.0.1:%1").arg(listening);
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
    if (!controlUrl.isEmpty())
        std::printf("ORTIVEX_TEST_BACKEND_CONTROL=%s\n", qPrintable(controlUrl));
    for (const QString& account : std::as_const(accounts)) {
        const QStringList parts = account.split(u' ');
        std::printf("DEMO_ACCOUNT=%s\nDEMO_PASSWORD=%s\n", qPrintable(parts.at(0)), qPrintable(parts.at(1)));
    }
    std::printf("READY\n");
    std::fflush(stdout);

    const int code = QCoreApplication::exec();
    QJsonObject kept = backend.state();
    kept.insert(QStringLiteral("secrets"), backend.secrets());
    kept.insert(QStringLiteral("madePasswords"), madePasswords);
    if (!statePath.isEmpty() && !writeState(statePath, kept)) {
        std::fprintf(stderr, "cannot write the state to %s\n", qPrintable(statePath));
        return 1;
    }
    return code;
}
