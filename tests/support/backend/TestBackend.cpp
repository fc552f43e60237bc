/*
 * Answers authentication, table, procedure and object storage requests from memory, so that a
 * client can be tested over real HTTP or TLS. A request is recorded, checked against the queued
 * faults and, unless one of them replaces the answer, routed by path prefix to the part that
 * builds a Reply, which is then written to the socket by hand. Tables, buckets, users, sessions
 * and refresh tokens are shared by both ports. Access tokens and signed URLs are signed with one
 * secret and timed by one adjustable clock. Rules attached to tables and buckets decide what the
 * caller may see or change.
 */
#include "TestBackend.h"

#include "RestQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QSslSocket>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <sodium.h>

#include <algorithm>

namespace testbackend {

namespace {

// The URL alphabet without "=" padding, as JSON Web Tokens need it, so a token can stand in a
// query string unescaped. A 32-byte MAC becomes 43 characters.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The length counts random bytes, not characters: 18 bytes give a text of 24. libsodium must be
// initialised before, which the constructor sees to.
QByteArray randomToken(int bytes)
{
    QByteArray buffer(bytes, Qt::Uninitialized);
    randombytes_buf(buffer.data(), static_cast<size_t>(buffer.size()));
    return base64Url(buffer);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // Statuses outside the list, such as the 429 of a throttled sign-in, go out with this neutral
    // phrase; the number is what HTTP clients act on.
    default:
        return "Status";
    }
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// The error shape of the table interface: all four members are present, with details and hint as
// null, so a client can read them without testing for their presence.
Reply restError(int status, const QString& code, const QString& message)
{
    return Reply::json(status,
        QJsonObject {{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
            {QStringLiteral("details"), QJsonValue::Null}, {QStringLiteral("hint"), QJsonValue::Null}});
}

// Storage errors carry two codes: the HTTP status and, as text in the body, statusCode. They can
// differ; a missing object is sent as HTTP 400 with statusCode "404", so a client has to read the
// body to tell the cases apart.
Reply storageError(int status, const QString& code, const QString& error, const QString& message)
{
    return Reply::json(status,
        QJsonObject {{QStringLiteral("statusCode"), code}, {QStringLiteral("error"), error},
            {QStringLiteral("message"), message}});
}

Reply authError(const QString& error, const QString& description)
{
    return Reply::json(400,
        QJsonObject {{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}});
}

// Anything that is not a JSON object, an empty or broken body included, reads as an empty object.
// The callers then see missing members and not a parse error.
QJsonObject jsonBody(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

/// The tokens of the Prefer header ("return=representation, resolution=merge-duplicates").
QStringList preferences(const RecordedRequest& request)
{
    QStringList out;
    for (const QByteArray& part : request.headers.value("prefer").split(','))
        out << QString::fromLatin1(part.trimmed());
    return out;
}

// Query keys that steer a request and do not name a column. A key left out of this list would be
// read by rowFilters as a filter on a column of that name.
const QStringList& reservedQueryKeys()
{
    static const QStringList keys {QStringLiteral("select"), QStringLiteral("order"), QStringLiteral("limit"),
        QStringLiteral("offset"), QStringLiteral("on_conflict"), QStringLiteral("columns")};
    return keys;
}

/// The row filters of a table request; false with a PostgREST error reply when one cannot be read.
bool rowFilters(const RecordedRequest& request, QList<Condition>& out, Reply& error)
{
    // Each remaining pair is one filter and all of them must hold, so a repeated column narrows
    // the result: age=gte.5 with age=lt.9 keeps 5 up to 8 for whole numbers. The key "or" takes
    // the whole group as one condition.
    for (const auto& [key, value] : request.query) {
        if (reservedQueryKeys().contains(key))
            continue;
        Condition condition;
        QString message;
        const bool ok = key == QStringLiteral("or") ? parseOrFilter(value, condition, &message)
                                                    : parseFilter(key, value, condition, &message);
        if (!ok) {
            error = restError(400, QStringLiteral("PGRST100"), message);
            return false;
        }
        out << condition;
    }
    return true;
}

/// The answer to a PATCH or DELETE: the changed rows with
/// "Prefer: return=representation", else 204 without a body.
Reply changedRows(const RecordedRequest& request, const QJsonArray& rows)
{
    if (!preferences(request).contains(QStringLiteral("return=representation")))
        return Reply::empty(204);
    return Reply::json(200, rows);
}

/// What a write of a row that the caller may not own gets.
Reply rowPolicyRefusal(const QString& table)
{
    return restError(403, QStringLiteral("42501"),
        QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
}

/// Parses `select`; false with a PostgREST error reply when it cannot be read.
bool parsedSelect(const QString& select, QList<SelectItem>& items, Reply& error)
{
    QString message;
    if (!parseSelect(select, items, &message)) {
        error = restError(400, QStringLiteral("PGRST100"), message);
        return false;
    }
    return true;
}

/// Whether `changed` keeps the values of the table's fixed columns that `row` has.
bool keepsFixedColumns(const TableSpec& spec, const QJsonObject& row, const QJsonObject& changed)
{
    // Compares the values from before and after a change. A column missing from both counts as
    // unchanged, while adding or dropping a fixed column counts as a change.
    return std::all_of(spec.fixedColumns.cbegin(), spec.fixedColumns.cend(),
        [&](const QString& column) { return changed.value(column) == row.value(column); });
}

bool matchesAll(const QJsonObject& row, const QList<Condition>& filters)
{
    // With no filters this is true for each row, so an unfiltered PATCH or DELETE reaches
    // everything the caller may change.
    return std::all_of(filters.begin(), filters.end(), [&](const Condition& c) { return matches(row, c); });
}

} // namespace

QString RecordedRequest::queryValue(const QString& key) const
{
    // The first of several equal keys wins. A missing key and an empty value both come back as
    // empty text, so callers cannot tell them apart.
    for (const auto& [k, v] : query) {
        if (k == key)
            return v;
    }
    return {};
}

Reply Reply::json(int status, const QJsonValue& value)
{
    Reply reply;
    reply.status = status;
    // Only arrays and objects survive: any other value, such as a plain number or text, is sent as
    // {}.
    reply.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return reply;
}

Reply Reply::empty(int status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

/// The TLS port: a second server whose requests the backend answers.
class TestBackend::TlsFront : public QAbstractHttpServer {
public:
    // Being a child of the backend, the front is deleted with it, which keeps the plain back
    // pointer valid for as long as requests can arrive.
    explicit TlsFront(TestBackend* backend)
        : QAbstractHttpServer(backend)
        , m_backend(backend)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        // Both ports run the same pipeline, so faults, recorded requests and stored data do not
        // depend on which port was used.
        return m_backend->handleRequest(request, socket);
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        m_backend->missingHandler(request, socket);
    }

private:
    TestBackend* m_backend;
};

TestBackend::TestBackend(QObject* parent)
    : QAbstractHttpServer(parent)
{
    // Has to come before every other libsodium call here. A result of 1 means that it was already
    // initialised, by an earlier backend for instance, and is fine.
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
    // The secret must exist before makeToken signs the key below. It is random, so tokens of one
    // backend are refused by another unless restoreSecrets carries the secret over.
    m_secret = QByteArray(crypto_auth_hmacsha256_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(m_secret.data(), static_cast<size_t>(m_secret.size()));
    // The anonymous key is a signed token of the same form, but it has no exp and no sub. It is
    // recognised by comparing its whole text and is never checked for expiry.
    m_anonKey = makeToken(QJsonObject {{QStringLiteral("role"), QStringLiteral("anon")},
        {QStringLiteral("iss"), QStringLiteral("ortivex-test-backend")}, {QStringLiteral("iat"), now()},
        {QStringLiteral("ref"), QString::fromLatin1(randomToken(8))}});
}

TestBackend::~TestBackend() = default;

quint16 TestBackend::start(quint16 port)
{
    // Binds to the loopback address only. Port 0 lets the system choose a free port, and the
    // result is the port in use, or 0 when listening failed.
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port;
}

QString TestBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

quint16 TestBackend::startTls(quint16 port)
{
    // Certificate and key are read from the data directory compiled in through the macro. A
    // missing or unreadable file gives 0, the same result as a failed listen.
    QFile keyFile(QStringLiteral(ORTIVEX_TEST_BACKEND_DATA "/loopback-tls.key"));
    const QSslCertificate certificate = loopbackCertificate();
    if (certificate.isNull() || !keyFile.open(QIODevice::ReadOnly))
        return 0;
    const QSslKey key(&keyFile, QSsl::Rsa);
    if (key.isNull())
        return 0;
    // A second call reuses the front and its TLS set-up and only listens on another port;
    // tlsBaseUrl then names the newest one.
    if (!m_tls) {
        m_tls = new TlsFront(this);
        m_tls->sslSetup(certificate, key);
    }
    m_tlsPort = m_tls->listen(QHostAddress::LocalHost, port);
    return m_tlsPort;
}

QString TestBackend::closedPortUrl()
{
    QTcpServer probe;
    // The system hands out a free port, and closing the probe leaves it without a listener, so a
    // client that connects there is refused at once.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QString TestBackend::tlsBaseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort);
}

QSslCertificate TestBackend::loopbackCertificate()
{
    // The first certificate of the file counts. A null certificate stands for a file that is
    // missing or holds none, and startTls tests for that.
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromPath(QStringLiteral(ORTIVEX_TEST_BACKEND_DATA "/loopback-tls.crt"));
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

qint64 TestBackend::now() const
{
    // Whole seconds plus the adjustable offset. Token expiry, signed URLs, the sign-in window and
    // object times all use this clock, so moving the offset lets tests reach an expiry without
    // waiting.
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset;
}

// --- tokens -------------------------------------------------------------------

QByteArray TestBackend::sign(const QByteArray& headerAndPayload) const
{
    // HMAC-SHA-256 over the encoded text exactly as it is sent. Header and payload are never
    // encoded again for a check, so the order of JSON members cannot break a signature.
    QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(mac.data()),
        reinterpret_cast<const unsigned char*>(headerAndPayload.constData()),
        static_cast<unsigned long long>(headerAndPayload.size()),
        reinterpret_cast<const unsigned char*>(m_secret.constData()));
    return base64Url(mac);
}

QByteArray TestBackend::makeToken(const QJsonObject& payload) const
{
    // The token is header.payload.signature, and the signature covers the first two parts with the
    // dot between them. The payload is taken as given: expiry and session have to be put in by the
    // caller.
    const QByteArray head = base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.'
        + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return head + '.' + sign(head);
}

QJsonObject TestBackend::verifiedClaims(const QByteArray& token) const
{
    // Returns the claims only if the signature matches; an empty object means refused. Expiry and
    // session are not looked at here, so each caller has to check exp itself where it matters. The
    // algorithm named in the header is not read: the MAC is always HMAC-SHA-256.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return {};
    const QByteArray expected = sign(parts.at(0) + '.' + parts.at(1));
    // sodium_memcmp compares a given number of bytes in constant time, so the lengths have to be
    // equal before it may read the second buffer.
    if (expected.size() != parts.at(2).size()
        || sodium_memcmp(expected.constData(), parts.at(2).constData(), static_cast<size_t>(expected.size()))
            != 0)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding))
        .object();
}

// Gives a token without a password grant. It opens a session, because caller() refuses a token
// whose session is unknown, but it creates no refresh token. An unknown user id still gets a
// token, with an empty email.
QByteArray TestBackend::issueAccessToken(const QString& userId)
{
    const auto user
        = std::find_if(m_users.cbegin(), m_users.cend(), [&](const User& u) { return u.id == userId; });
    const qint64 issued = now();
    const QString sessionId = newUuid();
    m_sessions.insert(sessionId, Session {userId, false});
    return makeToken(QJsonObject {{QStringLiteral("sub"), userId},
        {QStringLiteral("email"), user == m_users.cend() ? QString() : user->email},
        {QStringLiteral("role"), QStringLiteral("authenticated")}, {QStringLiteral("iat"), issued},
        {QStringLiteral("exp"), issued + m_tokenLifetime}, {QStringLiteral("session_id"), sessionId}});
}

QString TestBackend::addUser(const QString& email, const QString& password, const QString& id)
{
    User user {
        id.isEmpty() ? newUuid() : id, email.trimmed().toLower(), QByteArray(crypto_pwhash_STRBYTES, '\0')};
    const QByteArray utf8 = password.toUtf8();
    if (crypto_pwhash_str(user.passwordHash.data(), utf8.constData(),
            static_cast<unsigned long long>(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        qFatal("crypto_pwhash_str ran out of memory");
    m_users.append(user);
    return user.id;
}

// --- tables, procedures, buckets ------------------------------------------------

void TestBackend::addTable(const TableSpec& spec)
{
    // Replaces the description and keeps the rows, so a table may be seeded first and described
    // later, or described again while it holds data.
    m_tables[spec.name].spec = spec;
}

void TestBackend::seedRows(const QString& table, const QJsonArray& rows)
{
    for (const QJsonValue& row : rows)
        m_tables[table].rows.append(row.toObject());
    // A table that is only seeded has no spec yet. Its name must still be set, since project()
    // finds the table again through spec.name. An empty list of rows is enough to create the
    // table, and without rules it is open to every caller.
    if (m_tables[table].spec.name.isEmpty())
        m_tables[table].spec.name = table;
}

void TestBackend::setRows(const QString& table, const QJsonArray& rows)
{
    // Clears the rows first and then seeds; the spec and with it the rules stay as they are. No
    // defaults are filled in and no rule is asked.
    m_tables[table].rows.clear();
    seedRows(table, rows);
}

QJsonArray TestBackend::rows(const QString& table) const
{
    // An unknown table gives an empty array, the same as a table without rows. Rules are not
    // applied, so tests see what is really stored.
    QJsonArray out;
    const auto it = m_tables.find(table);
    if (it != m_tables.end()) {
        for (const QJsonObject& row : it->second.rows)
            out.append(row);
    }
    return out;
}

void TestBackend::addRpc(const QString& name, RpcHandler handler)
{
    m_rpcs.insert(name, std::move(handler));
}

TableSpec::OwnerRule TestBackend::ownedBy(const QString& column)
{
    return [column](const QJsonObject& row, const QString& userId) {
        // An anonymous caller has an empty id. Without the first test such a caller would own
        // every row whose column is missing or empty, because both read as "".
        return !userId.isEmpty() && row.value(column).toString() == userId;
    };
}

TableSpec::OwnerRule TestBackend::clinicMember(const QString& column, bool anyMembership) const
{
    // The rule keeps a pointer to this backend and must not outlive it. Memberships are looked up
    // at each call, so a change to the ops_uyelikler rows takes effect with the next request.
    return [this, column, anyMembership](const QJsonObject& row, const QString& userId) {
        if (userId.isEmpty())
            return false;
        const auto memberships = m_tables.find(QStringLiteral("ops_uyelikler"));
        if (memberships == m_tables.end())
            return false;
        const QString clinic = row.value(column).toString();
        return std::any_of(
            memberships->second.rows.cbegin(), memberships->second.rows.cend(), [&](const QJsonObject& m) {
                // User and tenant must match in the same membership row. A row without "aktif"
                // counts as active; with anyMembership an inactive one is enough as well.
                return m.value(QStringLiteral("user_id")).toString() == userId
                    && m.value(QStringLiteral("tenant_id")).toString() == clinic
                    && (anyMembership || m.value(QStringLiteral("aktif")).toBool(true));
            });
    };
}

void TestBackend::addBucket(const QString& name, bool isPublic)
{
    // Creates the bucket if needed and changes only its visibility; objects and rules of an
    // existing one stay.
    m_buckets[name].isPublic = isPublic;
}

void TestBackend::setBucketRules(const QString& bucket, ObjectRule read, ObjectRule write, bool createOnly)
{
    // Also creates a missing bucket. An empty function is allowed and means the fallback of
    // mayRead and mayWrite: any signed-in user.
    Bucket& b = m_buckets[bucket];
    b.read = std::move(read);
    b.write = std::move(write);
    b.createOnly = createOnly;
}

void TestBackend::putObject(const QString& bucket, const QString& path, const QByteArray& bytes,
    const QByteArray& contentType, const QString& owner)
{
    StoredObject& object = m_buckets[bucket].objects[path];
    // An empty id marks an entry that was created just now. Overwriting keeps id and creation time
    // and changes the bytes, type, owner and update time, so the owner is the last writer.
    if (object.id.isEmpty()) {
        object.id = newUuid();
        object.createdAt = now();
    }
    object.bytes = bytes;
    object.contentType = contentType;
    object.owner = owner;
    object.updatedAt = now();
}

QByteArray TestBackend::object(const QString& bucket, const QString& path) const
{
    // An unknown bucket, an unknown path and a stored object without content all come back as
    // empty bytes; objectPaths tells them apart.
    const auto b = m_buckets.find(bucket);
    if (b == m_buckets.end())
        return {};
    const auto o = b->second.objects.find(path);
    return o == b->second.objects.end() ? QByteArray() : o->second.bytes;
}

QString TestBackend::objectOwner(const QString& bucket, const QString& path) const
{
    const auto b = m_buckets.find(bucket);
    if (b == m_buckets.end())
        return {};
    const auto o = b->second.objects.find(path);
    return o == b->second.objects.end() ? QString() : o->second.owner;
}

QStringList TestBackend::objectPaths(const QString& bucket) const
{
    QStringList out;
    const auto b = m_buckets.find(bucket);
    if (b != m_buckets.end()) {
        for (const auto& [path, o] : b->second.objects)
            out << path;
    }
    return out;
}

// --- seed and state ---------------------------------------------------------------

QStringList TestBackend::loadSeed(const QJsonObject& seed)
{
    QStringList withoutPassword;
    for (const QJsonValue& value : seed.value(QStringLiteral("users")).toArray()) {
        const QJsonObject u = value.toObject();
        const QString email = u.value(QStringLiteral("email")).toString();
        if (u.value(QStringLiteral("password")).toString().isEmpty())
            withoutPassword << email;
        else
            addUser(email, u.value(QStringLiteral("password")).toString(),
                u.value(QStringLiteral("id")).toString());
    }
    const QJsonObject tables = seed.value(QStringLiteral("tables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it)
        seedRows(it.key(), it.value().toArray());
    const QJsonObject buckets = seed.value(QStringLiteral("buckets")).toObject();
    for (auto it = buckets.begin(); it != buckets.end(); ++it) {
        // Object contents are base64 text, and "owners" is a separate map from path to user id. A
        // path missing from it gets an empty owner. The seed names no content type, so each object
        // is stored as application/octet-stream.
        const QJsonObject b = it.value().toObject();
        addBucket(it.key(), b.value(QStringLiteral("public")).toBool());
        const QJsonObject objects = b.value(QStringLiteral("objects")).toObject();
        const QJsonObject owners = b.value(QStringLiteral("owners")).toObject();
        for (auto o = objects.begin(); o != objects.end(); ++o)
            putObject(it.key(), o.key(), QByteArray::fromBase64(o.value().toString().toLatin1()),
                "application/octet-stream", owners.value(o.key()).toString());
    }
    return withoutPassword;
}

// Writes tables and buckets in the form that loadSeed reads, so the result can serve as a seed.
// Users, sessions and tokens are not part of it: the token side is in secrets(), and accounts have
// to be added again.
QJsonObject TestBackend::state() const
{
    QJsonObject tables;
    for (const auto& [name, table] : m_tables)
        tables.insert(name, rows(name));
    QJsonObject buckets;
    for (const auto& [name, bucket] : m_buckets) {
        QJsonObject objects;
        QJsonObject owners;
        for (const auto& [path, object] : bucket.objects) {
            objects.insert(path, QString::fromLatin1(object.bytes.toBase64()));
            if (!object.owner.isEmpty())
                owners.insert(path, object.owner);
        }
        QJsonObject entry {{QStringLiteral("public"), bucket.isPublic}, {QStringLiteral("objects"), objects}};
        // Left out when no object has an owner; loadSeed reads a missing member as no owners.
        if (!owners.isEmpty())
            entry.insert(QStringLiteral("owners"), owners);
        buckets.insert(name, entry);
    }
    return QJsonObject {{QStringLiteral("tables"), tables}, {QStringLiteral("buckets"), buckets}};
}

// Holds what a new backend needs to honour tokens that clients already have: the signing secret,
// the anonymous key, the sessions and the refresh chain. "child" is the token that replaced a used
// one and is needed to repeat a lost answer.
QJsonObject TestBackend::secrets() const
{
    QJsonObject sessions;
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
        sessions.insert(it.key(),
            QJsonObject {{QStringLiteral("userId"), it->userId}, {QStringLiteral("revoked"), it->revoked}});
    QJsonObject refreshTokens;
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end(); ++it)
        refreshTokens.insert(it.key(),
            QJsonObject {{QStringLiteral("sessionId"), it->sessionId}, {QStringLiteral("used"), it->used},
                {QStringLiteral("child"), it->child}});
    return QJsonObject {{QStringLiteral("tokenSecret"), QString::fromLatin1(m_secret.toBase64())},
        {QStringLiteral("anonKey"), QString::fromLatin1(m_anonKey)}, {QStringLiteral("sessions"), sessions},
        {QStringLiteral("refreshTokens"), refreshTokens}};
}

bool TestBackend::restoreSecrets(const QJsonObject& secrets)
{
    const QByteArray secret = QByteArray::fromBase64(secrets.value(QStringLiteral("tokenSecret")).toString().toLatin1());
    const QByteArray anonKey = secrets.value(QStringLiteral("anonKey")).toString().toLatin1();
    // Checked before anything is changed, so a refused set leaves this backend as it was. The key
    // length must fit exactly, because sign() reads that many bytes from the secret.
    if (secret.size() != crypto_auth_hmacsha256_KEYBYTES || anonKey.isEmpty())
        return false;
    m_secret = secret;
    // The key has to come along with the secret: clients send the old text, and it is compared
    // with this one as a whole.
    m_anonKey = anonKey;
    m_sessions.clear();
    const QJsonObject sessions = secrets.value(QStringLiteral("sessions")).toObject();
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        const QJsonObject session = it.value().toObject();
        m_sessions.insert(it.key(),
            Session {session.value(QStringLiteral("userId")).toString(),
                session.value(QStringLiteral("revoked")).toBool()});
    }
    m_refreshTokens.clear();
    const QJsonObject tokens = secrets.value(QStringLiteral("refreshTokens")).toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        const QJsonObject token = it.value().toObject();
        m_refreshTokens.insert(it.key(),
            RefreshToken {token.value(QStringLiteral("sessionId")).toString(),
                token.value(QStringLiteral("used")).toBool(), token.value(QStringLiteral("child")).toString()});
    }
    return true;
}

bool TestBackend::addFaultFromJson(const QJsonObject& json, QString& error)
{
    const QString path = json.value(QStringLiteral("path")).toString();
    if (!path.startsWith(QLatin1Char('/'))) {
        error = QStringLiteral("a fault needs a \"path\" starting with \"/\"");
        return false;
    }
    static const QStringList known {QStringLiteral("method"), QStringLiteral("path"), QStringLiteral("status"),
        QStringLiteral("body"), QStringLiteral("delayMs"), QStringLiteral("drop"),
        QStringLiteral("cutAfterBytes"), QStringLiteral("stall"), QStringLiteral("endless"),
        QStringLiteral("count"), QStringLiteral("headers")};
    // Unknown members are refused and not skipped, so a misspelt "delayms" gives an error and not
    // a fault that does nothing.
    for (const QString& key : json.keys()) {
        if (!known.contains(key)) {
            error = QStringLiteral("unknown fault member \"%1\"").arg(key);
            return false;
        }
    }
    Fault fault;
    // Status 0 means that the normal answer is kept; a fault can then still delay or cut it.
    fault.status = json.value(QStringLiteral("status")).toInt(0);
    const QJsonValue body = json.value(QStringLiteral("body"));
    // Text is sent as it stands, which allows a body that is broken JSON; an object or array is
    // written as compact JSON.
    fault.body = body.isString() ? body.toString().toUtf8()
        : body.isUndefined()      ? QByteArray()
                                  : QJsonDocument::fromVariant(body.toVariant()).toJson(QJsonDocument::Compact);
    const QJsonObject headers = json.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        fault.headers.append({it.key().toLatin1(), it.value().toString().toUtf8()});
    fault.delayMs = json.value(QStringLiteral("delayMs")).toInt(0);
    fault.drop = json.value(QStringLiteral("drop")).toBool(false);
    // -1 stands for no cut, since 0 has a meaning of its own: headers only, then the connection
    // closes.
    fault.cutAfterBytes = static_cast<qint64>(json.value(QStringLiteral("cutAfterBytes")).toDouble(-1));
    fault.stall = json.value(QStringLiteral("stall")).toBool(false);
    fault.endless = json.value(QStringLiteral("endless")).toBool(false);
    fault.count = json.value(QStringLiteral("count")).toInt(1);
    // A count of 0 would make no sense, as a queued fault is used at least once. Status 599 is
    // still accepted and 600 is not.
    if (fault.count < 1 || fault.delayMs < 0 || fault.status < 0 || fault.status > 599) {
        error = QStringLiteral("a fault's count must be at least 1, its delay and status in range");
        return false;
    }
    // An empty method stands for any method. It is put in upper case because the recorded method
    // names are.
    addFault(json.value(QStringLiteral("method")).toString().toUpper().toLatin1(), path, fault);
    return true;
}

// --- faults and recording -------------------------------------------------------

void TestBackend::addFault(const QByteArray& method, const QString& pathPrefix, const Fault& fault)
{
    // Faults for the same method and prefix wait in one queue and are used in order. Another pair
    // opens a route of its own at the end, and earlier routes are asked first, so a broad prefix
    // added first wins over a narrower one added later.
    for (RouteFaults& route : m_faults) {
        if (route.method == method && route.pathPrefix == pathPrefix) {
            route.queue.append(fault);
            return;
        }
    }
    m_faults.append(RouteFaults {method, pathPrefix, {fault}});
}

QList<RecordedRequest> TestBackend::requestsTo(const QByteArray& method, const QString& pathPrefix) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : m_requests) {
        // An empty method matches any. The path is compared in decoded form and without the query,
        // and the order of arrival is kept.
        if ((method.isEmpty() || r.method == method) && r.path.startsWith(pathPrefix))
            out.append(r);
    }
    return out;
}

bool TestBackend::waitForRequests(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The count covers all requests recorded so far, not only those since this call. The loop
    // handles events in slices of about 10 ms, so the backend can receive and answer while a test
    // waits in the same thread.
    while (m_requests.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not carry out deleteLater for objects posted at this loop level, so
        // finished replies and sockets would pile up during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return m_requests.size() >= count;
}

// --- the request pipeline -----------------------------------------------------------

bool TestBackend::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    const QUrl url = request.url();
    // Decoded once here, so that routes, fault prefixes and object paths compare as plain text:
    // "a%20b.ply" becomes "a b.ply". The query is decoded separately, since "+" means a space only
    // there.
    recorded.path = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    recorded.query = decodeFormQuery(url.query(QUrl::FullyEncoded).toLatin1());
    for (const auto& [name, value] : request.headers())
        recorded.headers.insert(name.toLower(), value);
    recorded.body = request.body();
    // Recorded before any fault is applied, so dropped and stalled requests are counted too. The
    // signal comes before the faults are searched, so a directly connected slot can still queue
    // one for this very request.
    m_requests.append(recorded);
    Q_EMIT requestRecorded();

    Fault fault;
    bool faulted = false;
    for (RouteFaults& route : m_faults) {
        if (route.queue.isEmpty() || (!route.method.isEmpty() && route.method != recorded.method)
            || !recorded.path.startsWith(route.pathPrefix))
            continue;
        // Copied before the count goes down, because the entry may be removed at once. With counts
        // 2 and 1 in a queue, requests 1 and 2 get the first fault, request 3 the second, and
        // request 4 goes on to later routes or the normal answer.
        fault = route.queue.front();
        faulted = true;
        if (--route.queue.front().count <= 0)
            route.queue.pop_front();
        break;
    }
    // Drop, stall and endless end the request before routing, so nothing is stored or changed by
    // it. Drop resets the connection without a byte of an answer.
    if (faulted && fault.drop) {
        socket->abort();
        return true;
    }
    // Claims the request and never writes, which leaves the connection open until the client gives
    // up.
    if (faulted && fault.stall)
        return true;
    if (faulted && fault.endless) {
        sendEndless(socket);
        return true;
    }

    Reply reply;
    // A fault with a status replaces the routed answer, and the request has no effect on the
    // stored data. With status 0 it is carried out in full and only the delivery below is
    // disturbed, as when a server has saved a row but its answer is lost.
    if (faulted && fault.status != 0) {
        reply.status = fault.status;
        reply.body = fault.body;
        reply.headers = fault.headers;
    } else {
        reply = route(recorded);
    }
    const qint64 cut = faulted ? fault.cutAfterBytes : -1;
    if (faulted && fault.delayMs > 0) {
        // The answer is already built at this point, so later changes do not show in it. The
        // client may hang up during the delay and the socket be deleted, which the QPointer
        // notices.
        QTimer::singleShot(fault.delayMs, this, [this, socket = QPointer<QTcpSocket>(socket), reply, cut] {
            if (socket)
                send(socket, reply, cut);
        });
    } else {
        send(socket, reply, cut);
    }
    return true;
}

void TestBackend::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    // handleRequest answers or claims each request itself; this covers only what the server base
    // passes on outside it.
    send(socket, restError(404, QStringLiteral("PGRST000"), QStringLiteral("no route")), -1);
}

void TestBackend::send(QTcpSocket* socket, const Reply& reply, qint64 cutAfterBytes)
{
    // The response is written by hand so that a body can be cut short and any header or status
    // sent, which a regular responder would keep consistent.
    QByteArray head
        = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasContentType = false;
    for (const auto& [name, value] : reply.headers) {
        // A Content-Type given by the reply wins; without one a body is announced as JSON. An
        // empty body gets no type.
        hasContentType = hasContentType || name.toLower() == "content-type";
        head += name + ": " + value + "\r\n";
    }
    if (!hasContentType && !reply.body.isEmpty())
        head += "Content-Type: application/json; charset=utf-8\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    // Content-Length above still names the full size, so a client can notice the loss: cut at 10
    // of a 100-byte body, it receives 10 bytes and then the end of the connection. A cut at or
    // beyond the size changes nothing.
    if (cutAfterBytes >= 0 && cutAfterBytes < reply.body.size()) {
        socket->write(head + reply.body.left(cutAfterBytes));
        // Pushes the partial body out before the orderly close, which lets written data go first,
        // unlike abort().
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    socket->write(head + reply.body);
}

void TestBackend::sendEndless(QTcpSocket* socket)
{
    // Chunked transfer needs no length in advance. The closing chunk of size zero is never sent,
    // so the download has no end until the client breaks it off.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QPointer<QTcpSocket> guarded(socket);
    const auto feed = [guarded] {
        // A chunk is its size in hexadecimal, a line break, the data and another line break: 64 *
        // 1024 is 65536, written as "10000". It is built once and reused.
        static const QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
        // Kept a few chunks ahead of what the peer took, the encrypted bytes
        // of the TLS port included: the peer's reading paces it.
        const auto pending = [&guarded] {
            const auto* tls = qobject_cast<const QSslSocket*>(guarded.data());
            return guarded->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
        };
        // Fills the buffers up to 256 KiB and stops; each report of bytes written calls this
        // again. Without the limit the loop would never return and memory would grow until the
        // process failed.
        while (guarded && guarded->state() == QAbstractSocket::ConnectedState && pending() < 256 * 1024)
            guarded->write(chunk);
    };
    // On TLS the plain buffer can be empty while encrypted bytes still wait, so the feed also runs
    // when those have left. The socket is the context of both connections, so they end with it.
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, tls, feed);
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
    // The first fill has to be started by hand, since bytesWritten comes only after something was
    // written.
    feed();
}

// Decides who is asking. A refused request returns with ok unset and a ready answer in the form of
// the storage or the table interface. An accepted one without a user token is anonymous: userId
// stays empty, and the rules have to treat that as nobody.
TestBackend::Caller TestBackend::caller(const RecordedRequest& request, bool storageForm) const
{
    Caller c;
    // The key is required on every call that comes here, with a user token as well.
    if (request.headers.value("apikey") != m_anonKey) {
        c.refusal = storageForm
            ? storageError(
                401, QStringLiteral("401"), QStringLiteral("Unauthorized"), QStringLiteral("Invalid API key"))
            : Reply::json(401, QJsonObject {{QStringLiteral("message"), QStringLiteral("Invalid API key")}});
        return c;
    }
    const QByteArray authorization = request.headers.value("authorization");
    if (authorization.isEmpty()) {
        c.ok = true;
        return c;
    }
    // Another scheme than Bearer leaves this empty; it then fails the signature check below and is
    // not treated as anonymous.
    const QByteArray bearer
        = authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
    if (bearer == m_anonKey) {
        c.ok = true;
        return c;
    }
    c.claims = verifiedClaims(bearer);
    // The sub test keeps out tokens that are signed with the same secret but name no user, such as
    // those of signed download URLs.
    if (c.claims.isEmpty() || c.claims.value(QStringLiteral("sub")).toString().isEmpty()) {
        c.refusal = storageForm ? storageError(400, QStringLiteral("403"), QStringLiteral("Unauthorized"),
                        QStringLiteral("invalid signature"))
                                : restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT invalid"));
        return c;
    }
    // The second named by exp no longer counts: issued at 1000 with a lifetime of 3600, a token
    // works up to 4599 and is refused at 4600.
    if (static_cast<qint64>(c.claims.value(QStringLiteral("exp")).toDouble()) <= now()) {
        c.refusal = storageForm ? storageError(400, QStringLiteral("403"), QStringLiteral("Unauthorized"),
                        QStringLiteral("jwt expired"))
                                : restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"));
        return c;
    }
    // A token outlives neither its expiry nor its session: a logout ends both.
    const auto session = m_sessions.constFind(c.claims.value(QStringLiteral("session_id")).toString());
    if (session == m_sessions.cend() || session->revoked) {
        c.refusal = storageForm
            ? storageError(
                400, QStringLiteral("403"), QStringLiteral("Unauthorized"), QStringLiteral("session revoked"))
            : restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT session revoked"));
        return c;
    }
    c.ok = true;
    c.userId = c.claims.value(QStringLiteral("sub")).toString();
    return c;
}

Reply TestBackend::route(const RecordedRequest& request)
{
    // Authentication and storage do their own key checks, because sign-in has no user yet and some
    // downloads need no key at all. Table requests are checked here, once for all methods.
    if (request.path.startsWith(QStringLiteral("/auth/v1/")))
        return auth(request);
    if (request.path.startsWith(QStringLiteral("/rest/v1/"))) {
        const Caller c = caller(request, false);
        return c.ok ? rest(request, c) : c.refusal;
    }
    if (request.path.startsWith(QStringLiteral("/storage/v1/")))
        return storage(request);
    return restError(404, QStringLiteral("PGRST000"), QStringLiteral("no route for %1").arg(request.path));
}

// --- authentication ---------------------------------------------------------------

Reply TestBackend::auth(const RecordedRequest& request)
{
    if (request.headers.value("apikey") != m_anonKey)
        return Reply::json(401, QJsonObject {{QStringLiteral("message"), QStringLiteral("Invalid API key")}});
    const QString endpoint = request.path.mid(QStringLiteral("/auth/v1/").size());
    if (request.method == "POST" && endpoint == QStringLiteral("token")) {
        const QString grant = request.queryValue(QStringLiteral("grant_type"));
        const QJsonObject body = jsonBody(request.body);
        if (grant == QStringLiteral("password"))
            return passwordGrant(body);
        if (grant == QStringLiteral("refresh_token"))
            return refreshGrant(body);
        return authError(QStringLiteral("unsupported_grant_type"), QStringLiteral("Unsupported grant type"));
    }
    if (request.method == "POST" && endpoint == QStringLiteral("logout")) {
        const QByteArray authorization = request.headers.value("authorization");
        // Only the signature counts here, so a client can still sign out with an access token that
        // has just expired.
        const QJsonObject claims
            = verifiedClaims(authorization.startsWith("Bearer ") ? authorization.mid(7) : QByteArray());
        if (claims.value(QStringLiteral("sub")).toString().isEmpty())
            return Reply::json(
                401, QJsonObject {{QStringLiteral("message"), QStringLiteral("Invalid token")}});
        const QString sessionId = claims.value(QStringLiteral("session_id")).toString();
        // The session is marked and not removed. That ends all its access and refresh tokens
        // together, and other sessions of the same user go on. Signing out twice gives 204 again.
        if (m_sessions.contains(sessionId))
            m_sessions[sessionId].revoked = true;
        return Reply::empty(204);
    }
    return Reply::json(404, QJsonObject {{QStringLiteral("message"), QStringLiteral("Not found")}});
}

Reply TestBackend::passwordGrant(const QJsonObject& body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QByteArray password = body.value(QStringLiteral("password")).toString().toUtf8();
    // Asked before the password is checked, so during the block even the right one is refused and
    // no costly hash is computed.
    if (signInThrottled(email))
        return Reply {429,
            QJsonDocument(QJsonObject {{QStringLiteral("error"), QStringLiteral("over_request_rate_limit")},
                              {QStringLiteral("error_description"),
                                  QStringLiteral("Too many failed sign-in attempts, try again later")}})
                .toJson(QJsonDocument::Compact),
            {{"Retry-After", QByteArray::number(kFailedSignInWindowS)}}};
    for (const User& user : std::as_const(m_users)) {
        // An empty address never matches, even if a user was stored with one.
        if (user.email != email || email.isEmpty())
            continue;
        if (crypto_pwhash_str_verify(user.passwordHash.constData(), password.constData(),
                static_cast<unsigned long long>(password.size()))
            != 0)
            break;
        const QString sessionId = newUuid();
        m_sessions.insert(sessionId, Session {user.id, false});
        // A successful sign-in clears the count, so only failures since the last success add up.
        m_failedSignIns.remove(email);
        return tokenReply(user.id, sessionId);
    }
    // Unknown addresses are counted too, so throttling does not depend on whether an account
    // exists.
    m_failedSignIns[email].append(now());
    return authError(QStringLiteral("invalid_grant"), QStringLiteral("Invalid login credentials"));
}

// Rule "failed sign-ins are slowed": after kFailedSignInsAllowed failed
// password grants of one address within kFailedSignInWindowS, every further
// grant of that address (a right password too) is answered 429 until the
// oldest of them leaves the window.
bool TestBackend::signInThrottled(const QString& email)
{
    QList<qint64>& failures = m_failedSignIns[email];
    const qint64 since = now() - kFailedSignInWindowS;
    // Failures that are no longer in the window are dropped on each call, so the list stays short.
    // With a window of 60 s, a failure at 100 still counts at 159 and is gone at 160.
    failures.removeIf([since](qint64 t) { return t <= since; });
    return failures.size() >= kFailedSignInsAllowed;
}

Reply TestBackend::refreshGrant(const QJsonObject& body)
{
    // Refresh tokens work once: each use marks the token and issues a successor. If A gives B,
    // sending A again returns B for as long as B is unused; after B has given C, A is refused and
    // B may be repeated.
    const QString token = body.value(QStringLiteral("refresh_token")).toString();
    const auto it = m_refreshTokens.find(token);
    if (token.isEmpty() || it == m_refreshTokens.end())
        return authError(QStringLiteral("invalid_grant"),
            QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const Session session = m_sessions.value(it->sessionId);
    // An unknown session reads as a default one with an empty user and is refused like a revoked
    // one.
    if (session.revoked || session.userId.isEmpty())
        return authError(QStringLiteral("invalid_grant"),
            QStringLiteral("Invalid Refresh Token: Session Expired (Revoked)"));
    if (it->used) {
        // Rule "a lost answer to a refresh is forgiven": a used token whose
        // successor was never used is the one a client holds whose answer
        // did not arrive; it gets that successor again, as the hosted
        // backend does. Any older token stays refused.
        const auto child = m_refreshTokens.constFind(it->child);
        if (it->child.isEmpty() || child == m_refreshTokens.constEnd() || child->used)
            return authError(
                QStringLiteral("invalid_grant"), QStringLiteral("Invalid Refresh Token: Already Used"));
        // Passing the successor on makes tokenReply reuse it, so a repeated request does not grow
        // the chain; only the access token is new.
        return tokenReply(session.userId, it->sessionId, it->child);
    }
    it->used = true;
    // Copied because tokenReply adds to m_refreshTokens, which can move the entries and leave the
    // iterator invalid. For the same reason the entry is looked up again by its text below.
    const QString sessionId = it->sessionId;
    Reply reply = tokenReply(session.userId, sessionId);
    // Links the old token to the one just issued, which is what allows a lost answer to be
    // repeated.
    m_refreshTokens[token].child = m_lastIssuedRefreshToken;
    return reply;
}

Reply TestBackend::tokenReply(const QString& userId, const QString& sessionId, const QString& refreshToken)
{
    const auto user
        = std::find_if(m_users.cbegin(), m_users.cend(), [&](const User& u) { return u.id == userId; });
    const qint64 issued = now();
    const QByteArray access
        = makeToken(QJsonObject {{QStringLiteral("sub"), userId}, {QStringLiteral("email"), user->email},
            {QStringLiteral("role"), QStringLiteral("authenticated")}, {QStringLiteral("iat"), issued},
            {QStringLiteral("exp"), issued + m_tokenLifetime}, {QStringLiteral("session_id"), sessionId}});
    QString refresh = refreshToken;
    // Without a given token a new one is made and remembered as the last issued, so that
    // refreshGrant can link it. A given token is only repeated and nothing is recorded.
    if (refresh.isEmpty()) {
        refresh = QString::fromLatin1(randomToken(18));
        m_refreshTokens.insert(refresh, RefreshToken {sessionId, false, {}});
        m_lastIssuedRefreshToken = refresh;
    }
    return Reply::json(200,
        QJsonObject {{QStringLiteral("access_token"), QString::fromLatin1(access)},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_in"), m_tokenLifetime},
            {QStringLiteral("expires_at"), issued + m_tokenLifetime},
            {QStringLiteral("refresh_token"), refresh},
            {QStringLiteral("user"),
                QJsonObject {{QStringLiteral("id"), userId}, {QStringLiteral("email"), user->email},
                    {QStringLiteral("role"), QStringLiteral("authenticated")}}}});
}

// --- tables and procedures ------------------------------------------------------------

bool TestBackend::visible(const Table& table, const QJsonObject& row, const Caller& c) const
{
    // A table without an owner rule is open to every caller, the anonymous one included.
    return !table.spec.owner || table.spec.owner(row, c.userId);
}

bool TestBackend::writable(const Table& table, const QJsonObject& row, const Caller& c) const
{
    // Each right falls back to the wider one: without a writer rule whoever sees a row may write
    // it, and without a remover rule whoever may write it may delete it.
    return table.spec.writer ? table.spec.writer(row, c.userId) : visible(table, row, c);
}

bool TestBackend::removable(const Table& table, const QJsonObject& row, const Caller& c) const
{
    return table.spec.remover ? table.spec.remover(row, c.userId) : writable(table, row, c);
}

Reply TestBackend::rest(const RecordedRequest& request, const Caller& c)
{
    const QString rest = request.path.mid(QStringLiteral("/rest/v1/").size());
    if (rest.startsWith(QStringLiteral("rpc/"))) {
        const QString name = rest.mid(4);
        const auto handler = m_rpcs.constFind(name);
        if (handler == m_rpcs.cend())
            return restError(404, QStringLiteral("PGRST202"),
                QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name));
        const QJsonDocument args = QJsonDocument::fromJson(request.body);
        // Procedures run for anonymous callers too, so a handler that needs a user has to test
        // userId itself. A missing or unreadable body arrives as an empty object.
        return (*handler)(RpcCall {
            args.isArray() ? QJsonValue(args.array()) : QJsonValue(args.object()), c.userId, c.claims});
    }
    // Everything after the prefix is the table name, so a deeper path finds no table and gets this
    // 404.
    const auto it = m_tables.find(rest);
    if (it == m_tables.end())
        return restError(
            404, QStringLiteral("42P01"), QStringLiteral("relation \"public.%1\" does not exist").arg(rest));
    Table& table = it->second;
    if (request.method == "GET" || request.method == "HEAD")
        return restRead(table, request, c);
    if (request.method == "POST")
        return restInsert(table, request, c);
    if (request.method == "PATCH")
        return restUpdate(table, request, c);
    if (request.method == "DELETE")
        return restDelete(table, request, c);
    return restError(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method"));
}

// Builds the answer form of one row from the select text, embedded tables included. The table name
// must be a key of m_tables, because at() throws on an unknown one.
QJsonObject TestBackend::project(
    const QString& tableName, const QJsonObject& row, const QString& select, const Caller& c) const
{
    QList<SelectItem> items;
    parseSelect(select, items, nullptr);
    // A std::function because the lambda calls itself for the items of an embedded table, which
    // may embed others in turn. It captures by reference and is used only within this call.
    const std::function<QJsonObject(const QString&, const QJsonObject&, const QList<SelectItem>&)> apply
        = [&](const QString& name, const QJsonObject& source, const QList<SelectItem>& list) {
              QJsonObject out;
              const Table& table = m_tables.at(name);
              for (const SelectItem& item : list) {
                  if (item.column == QStringLiteral("*")) {
                      for (auto f = source.begin(); f != source.end(); ++f)
                          out.insert(f.key(), f.value());
                  } else if (!item.column.isEmpty()) {
                      // An item may rename its column: "title:name" puts the value of name under
                      // title. Without a colon both parts are the whole text.
                      const QString key = item.column.section(u':', 0, 0);
                      const QString column = item.column.section(u':', -1);
                      bool isNull = false;
                      // A JSON path is delivered as text, while a plain column keeps its JSON
                      // type.
                      if (column.contains(QStringLiteral("->")))
                          out.insert(key, columnText(source, column, &isNull));
                      else
                          out.insert(key, source.value(column));
                  } else if (m_tables.count(item.embed) != 0) {
                      const Table& other = m_tables.at(item.embed);
                      // Many-to-one: this table refers to the other; one-to-many: the other refers here.
                      const auto outgoing
                          = std::find_if(table.spec.foreignKeys.cbegin(), table.spec.foreignKeys.cend(),
                              [&](const TableSpec::ForeignKey& fk) { return fk.table == item.embed; });
                      if (outgoing != table.spec.foreignKeys.cend()) {
                          // A single object, or null when no visible row is referred to.
                          // Visibility is checked for the embedded table on its own, so a join
                          // does not show rows that a direct read would hide.
                          QJsonValue embedded = QJsonValue::Null;
                          for (const QJsonObject& candidate : other.rows) {
                              if (candidate.value(outgoing->targetColumn) == source.value(outgoing->column)
                                  && visible(other, candidate, c)) {
                                  embedded = apply(item.embed, candidate, item.children);
                                  break;
                              }
                          }
                          out.insert(item.embed, embedded);
                          continue;
                      }
                      // The other direction gives an array, which stays empty when no row refers
                      // here or no foreign key links the two tables.
                      QJsonArray many;
                      const auto incoming
                          = std::find_if(other.spec.foreignKeys.cbegin(), other.spec.foreignKeys.cend(),
                              [&](const TableSpec::ForeignKey& fk) { return fk.table == name; });
                      if (incoming != other.spec.foreignKeys.cend()) {
                          for (const QJsonObject& candidate : other.rows) {
                              if (candidate.value(incoming->column) == source.value(incoming->targetColumn)
                                  && visible(other, candidate, c))
                                  many.append(apply(item.embed, candidate, item.children));
                          }
                      }
                      out.insert(item.embed, many);
                  }
              }
              return out;
          };
    return apply(tableName, row, items);
}

Reply TestBackend::restRead(const Table& table, const RecordedRequest& request, const Caller& c)
{
    QList<Condition> filters;
    Reply error;
    const QString select = request.queryValue(QStringLiteral("select"));
    QList<SelectItem> items;
    if (!rowFilters(request, filters, error) || !parsedSelect(select, items, error))
        return error;
    // Only the outermost items are tested. An unknown table is an error here, because project()
    // would silently leave it out.
    for (const SelectItem& item : items) {
        if (!item.embed.isEmpty() && m_tables.count(item.embed) == 0)
            return restError(400, QStringLiteral("PGRST200"),
                QStringLiteral("Could not find a relationship between '%1' and '%2'")
                    .arg(table.spec.name, item.embed));
    }
    QList<QJsonObject> found;
    for (const QJsonObject& row : table.rows) {
        // Hidden rows are dropped before filters, order and paging, so neither counts nor offsets
        // tell of them.
        if (visible(table, row, c) && matchesAll(row, filters))
            found.append(row);
    }
    const QString order = request.queryValue(QStringLiteral("order"));
    if (!order.isEmpty())
        std::stable_sort(found.begin(), found.end(),
            [&](const QJsonObject& a, const QJsonObject& b) { return lessInOrder(a, b, order); });
    // Text that is no number reads as 0, and negative values are raised to 0. Of 5 rows, offset 2
    // with limit 2 gives those at index 2 and 3.
    const qsizetype offset
        = std::max<qsizetype>(0, request.queryValue(QStringLiteral("offset")).toLongLong());
    const QString limitText = request.queryValue(QStringLiteral("limit"));
    const qsizetype limit
        = limitText.isEmpty() ? found.size() : std::max<qsizetype>(0, limitText.toLongLong());
    QJsonArray out;
    for (qsizetype i = offset; i < found.size() && i < offset + limit; ++i)
        out.append(project(table.spec.name, found.at(i), select, c));
    if (request.headers.value("accept").contains("application/vnd.pgrst.object+json")) {
        // With this Accept header the client wants one bare object, so both no row and several
        // rows are errors. The count is taken after the limit: limit=1 turns several matches into
        // a valid answer.
        if (out.size() != 1)
            return restError(406, QStringLiteral("PGRST116"),
                QStringLiteral("JSON object requested, multiple (or no) rows returned"));
        return Reply::json(200, out.first());
    }
    return Reply::json(200, out);
}

Reply TestBackend::restInsert(Table& table, const RecordedRequest& request, const Caller& c)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    // Stops here on anything but an array or object; an empty array is valid and inserts nothing.
    if (!doc.isArray() && !doc.isObject())
        return restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    QList<QJsonObject> incoming;
    if (doc.isArray()) {
        for (const QJsonValue& v : doc.array())
            incoming.append(v.toObject());
    } else {
        incoming.append(doc.object());
    }
    const QStringList prefer = preferences(request);
    const bool merge = prefer.contains(QStringLiteral("resolution=merge-duplicates"));
    const bool ignore = prefer.contains(QStringLiteral("resolution=ignore-duplicates"));
    const QString onConflict = request.queryValue(QStringLiteral("on_conflict"));
    // Without on_conflict the table's own key decides what a duplicate is.
    const QStringList conflictColumns = onConflict.isEmpty() ? table.spec.uniqueKey : onConflict.split(u',');
    if (table.spec.checkConflictTarget && !onConflict.isEmpty()) {
        // Sorted copies are compared, so the order in which the client names the columns does not
        // matter, but a missing or extra column does.
        QStringList named = conflictColumns;
        QStringList key = table.spec.uniqueKey;
        named.sort();
        key.sort();
        if (named != key)
            return restError(400, QStringLiteral("42P10"),
                QStringLiteral(
                    "there is no unique or exclusion constraint matching the ON CONFLICT specification"));
    }

    // Check everything first, so a refused batch changes nothing.
    QList<QJsonObject> result = table.rows;
    QList<QJsonObject> written;
    for (QJsonObject row : incoming) {
        // Defaults come before the rule, so the rule judges the row as it would be stored. The id
        // is added after it, so a rule cannot rely on a generated id.
        if (table.spec.defaults)
            table.spec.defaults(row, c.userId);
        if (!writable(table, row, c))
            return rowPolicyRefusal(table.spec.name);
        if (table.spec.generateId && !row.contains(QStringLiteral("id")))
            row.insert(QStringLiteral("id"), newUuid());
        const auto sameKey = [&](const QJsonObject& other, const QStringList& columns) {
            // An empty column list matches nothing. Without this test all_of would be true for it,
            // and every row would count as a duplicate in a table without a key.
            return !columns.isEmpty()
                && std::all_of(columns.cbegin(), columns.cend(),
                    [&](const QString& col) { return other.value(col) == row.value(col); });
        };
        // The search runs over the working copy, so two rows of one batch with the same key meet
        // as well. The contains test keeps two rows without an id from matching on their missing
        // values.
        auto existing = std::find_if(result.begin(), result.end(), [&](const QJsonObject& other) {
            return sameKey(other, conflictColumns) || sameKey(other, table.spec.uniqueKey)
                || (other.contains(QStringLiteral("id"))
                    && other.value(QStringLiteral("id")) == row.value(QStringLiteral("id")));
        });
        if (existing == result.end()) {
            result.append(row);
            written.append(row);
            continue;
        }
        // Skipped rows are not added to the written ones, so the returned list can be shorter than
        // the batch.
        if (ignore)
            continue;
        // Merging needs rights on the stored row as it is now. Otherwise the answer is the plain
        // duplicate error, as without a merge request.
        if (!merge || !visible(table, *existing, c) || !writable(table, *existing, c))
            return restError(409, QStringLiteral("23505"),
                QStringLiteral("duplicate key value violates unique constraint \"%1_key\"")
                    .arg(table.spec.name));
        QJsonObject merged = *existing;
        for (auto f = row.begin(); f != row.end(); ++f) {
            // The stored id survives the merge, even though the incoming row may have been given a
            // new one above; references to the row stay valid.
            if (f.key() != QStringLiteral("id") || !merged.contains(QStringLiteral("id")))
                merged.insert(f.key(), f.value());
        }
        // The merged row is tested again, since the change could move it to another owner or alter
        // a fixed column.
        if (!keepsFixedColumns(table.spec, *existing, merged) || !writable(table, merged, c))
            return rowPolicyRefusal(table.spec.name);
        *existing = merged;
        written.append(*existing);
    }
    // The only point where the table changes; all refusals above return before it.
    table.rows = result;
    if (!prefer.contains(QStringLiteral("return=representation")))
        return Reply::empty(201);
    QJsonArray out;
    for (const QJsonObject& row : written)
        out.append(project(table.spec.name, row, request.queryValue(QStringLiteral("select")), c));
    return Reply::json(201, out);
}

Reply TestBackend::restUpdate(Table& table, const RecordedRequest& request, const Caller& c)
{
    QList<Condition> filters;
    Reply error;
    if (!rowFilters(request, filters, error))
        return error;
    const QJsonObject changes = jsonBody(request.body);
    QJsonArray out;
    // Changed on a copy, so a refused row leaves the table as it was.
    QList<QJsonObject> rows = table.rows;
    for (QJsonObject& row : rows) {
        // Rows the caller may not change are passed over in silence, so a PATCH that reaches none
        // of them succeeds with an empty result and not with 403.
        if (!visible(table, row, c) || !writable(table, row, c) || !matchesAll(row, filters))
            continue;
        QJsonObject changed = row;
        for (auto f = changes.begin(); f != changes.end(); ++f)
            changed.insert(f.key(), f.value());
        // A row the caller may change could still be given away by the new values, so the result
        // is judged as well. One refusal ends the whole request.
        if (!keepsFixedColumns(table.spec, row, changed) || !writable(table, changed, c))
            return rowPolicyRefusal(table.spec.name);
        row = changed;
        out.append(project(table.spec.name, row, request.queryValue(QStringLiteral("select")), c));
    }
    table.rows = rows;
    return changedRows(request, out);
}

Reply TestBackend::restDelete(Table& table, const RecordedRequest& request, const Caller& c)
{
    QList<Condition> filters;
    Reply error;
    if (!rowFilters(request, filters, error))
        return error;
    QJsonArray out;
    QList<QJsonObject> kept;
    for (const QJsonObject& row : table.rows) {
        // A row that fails one of the three tests is kept without an error. Nothing can fail after
        // the filters are read, so the rows are split in one pass and swapped in at the end.
        if (visible(table, row, c) && removable(table, row, c) && matchesAll(row, filters))
            out.append(project(table.spec.name, row, request.queryValue(QStringLiteral("select")), c));
        else
            kept.append(row);
    }
    table.rows = kept;
    return changedRows(request, out);
}

// --- storage ---------------------------------------------------------------------------

Reply TestBackend::storage(const RecordedRequest& request)
{
    const QString rest = request.path.mid(QStringLiteral("/storage/v1/").size());
    const auto bucketAndPath = [this](const QString& text, Bucket** bucket, QString* path) {
        // Splits at the first slash: "mesh-uploads/u1/p1/a.ply" gives that bucket and the path
        // "u1/p1/a.ply". Without a slash the whole text is the bucket and the path is empty. The
        // bucket pointer is null for an unknown name.
        const qsizetype slash = text.indexOf(u'/');
        const QString name = slash < 0 ? text : text.left(slash);
        *path = slash < 0 ? QString() : text.mid(slash + 1);
        const auto it = m_buckets.find(name);
        *bucket = it == m_buckets.end() ? nullptr : &it->second;
        return name;
    };
    const auto notFound = [] {
        return storageError(
            400, QStringLiteral("404"), QStringLiteral("not_found"), QStringLiteral("Object not found"));
    };
    const auto noBucket = [] {
        return storageError(400, QStringLiteral("404"), QStringLiteral("Bucket not found"),
            QStringLiteral("Bucket not found"));
    };
    Bucket* bucket = nullptr;
    QString path;

    // Signed and public downloads need neither the key nor a bearer.
    if (request.method == "GET" && rest.startsWith(QStringLiteral("object/sign/"))) {
        const QString name = bucketAndPath(rest.mid(12), &bucket, &path);
        const QJsonObject claims = verifiedClaims(request.queryValue(QStringLiteral("token")).toLatin1());
        // The token is bound to one bucket and path, so it opens no other object. An access token
        // has no url claim and fails here, since the expected text holds at least a slash.
        if (claims.isEmpty() || claims.value(QStringLiteral("url")).toString() != name + u'/' + path)
            return storageError(400, QStringLiteral("403"), QStringLiteral("Unauthorized"),
                QStringLiteral("invalid signature"));
        // The signature stands in for the caller's rights: no read rule is asked again, and the
        // link works until exp even if the rights change.
        if (static_cast<qint64>(claims.value(QStringLiteral("exp")).toDouble()) <= now())
            return storageError(
                400, QStringLiteral("400"), QStringLiteral("InvalidJWT"), QStringLiteral("jwt expired"));
        if (!bucket || bucket->objects.count(path) == 0)
            return notFound();
        const StoredObject& o = bucket->objects.at(path);
        return Reply {200, o.bytes, {{"Content-Type", o.contentType}}};
    }
    if (request.method == "GET" && rest.startsWith(QStringLiteral("object/public/"))) {
        bucketAndPath(rest.mid(14), &bucket, &path);
        // A private bucket gets the same answer as a missing one.
        if (!bucket || !bucket->isPublic)
            return noBucket();
        if (bucket->objects.count(path) == 0)
            return notFound();
        const StoredObject& o = bucket->objects.at(path);
        return Reply {200, o.bytes, {{"Content-Type", o.contentType}}};
    }

    const Caller c = caller(request, true);
    if (!c.ok)
        return c.refusal;
    const auto refused = [] {
        return storageError(400, QStringLiteral("403"), QStringLiteral("Unauthorized"),
            QStringLiteral("new row violates row-level security policy"));
    };

    // The sign and list routes have to be tested before the general POST below, which would take
    // "sign" or "list" for a bucket name and treat the request as an upload.
    if (request.method == "POST" && rest.startsWith(QStringLiteral("object/sign/"))) {
        const QString name = bucketAndPath(rest.mid(12), &bucket, &path);
        if (!bucket)
            return noBucket();
        // An object that may not be read looks the same as one that does not exist.
        if (bucket->objects.count(path) == 0 || !mayRead(*bucket, path, c))
            return notFound();
        const qint64 expiresIn = jsonBody(request.body).value(QStringLiteral("expiresIn")).toInteger(0);
        if (expiresIn <= 0)
            return storageError(400, QStringLiteral("400"), QStringLiteral("Invalid"),
                QStringLiteral("expiresIn must be positive"));
        const QByteArray token = makeToken(QJsonObject {{QStringLiteral("url"), name + u'/' + path},
            {QStringLiteral("iat"), now()}, {QStringLiteral("exp"), now() + expiresIn}});
        // The slashes stay as they are and the rest is percent-encoded, while the claim holds the
        // plain path. Decoding on arrival makes the two equal again. The URL is relative to the
        // storage root.
        const QString encodedPath = QString::fromLatin1(QUrl::toPercentEncoding(name + u'/' + path, "/"));
        return Reply::json(200,
            QJsonObject {{QStringLiteral("signedURL"),
                QStringLiteral("/object/sign/%1?token=%2").arg(encodedPath, QString::fromLatin1(token))}});
    }
    if (request.method == "POST" && rest.startsWith(QStringLiteral("object/list/"))) {
        bucketAndPath(rest.mid(12), &bucket, &path);
        if (!bucket)
            return noBucket();
        // Only the bucket of the path is used; the folder to list comes from the "prefix" member
        // of the body.
        return storageList(
            *bucket, jsonBody(request.body).value(QStringLiteral("prefix")).toString(), request, c);
    }
    if ((request.method == "POST" || request.method == "PUT") && rest.startsWith(QStringLiteral("object/"))) {
        const QString name = bucketAndPath(rest.mid(7), &bucket, &path);
        if (!bucket)
            return noBucket();
        if (path.isEmpty())
            return storageError(
                400, QStringLiteral("400"), QStringLiteral("Invalid"), QStringLiteral("object path missing"));
        // PUT always overwrites and POST only with the x-upsert header; a plain POST to an
        // existing path is answered as a duplicate.
        const bool upsert = request.method == "PUT" || request.headers.value("x-upsert").toLower() == "true";
        // In a create-only bucket even the first upload of a path is refused if it asks to
        // overwrite. Rights are tested before the duplicate check, so a caller without them does
        // not learn that the path exists.
        if ((upsert && bucket->createOnly) || !mayWrite(*bucket, path, c))
            return refused();
        if (!upsert && bucket->objects.count(path) != 0)
            return storageError(400, QStringLiteral("409"), QStringLiteral("Duplicate"),
                QStringLiteral("The resource already exists"));
        const QByteArray type = request.headers.value("content-type", "application/octet-stream");
        putObject(name, path, request.body, type, c.userId);
        return Reply::json(200,
            QJsonObject {{QStringLiteral("Key"), name + u'/' + path},
                {QStringLiteral("Id"), bucket->objects.at(path).id}});
    }
    if (request.method == "GET" && rest.startsWith(QStringLiteral("object/"))) {
        const QString target
            = rest.startsWith(QStringLiteral("object/authenticated/")) ? rest.mid(21) : rest.mid(7);
        // The two download forms, with and without "authenticated", are the same request; the
        // signed and public ones were handled above.
        bucketAndPath(target, &bucket, &path);
        if (!bucket)
            return noBucket();
        if (bucket->objects.count(path) == 0 || !mayRead(*bucket, path, c))
            return notFound();
        const StoredObject& o = bucket->objects.at(path);
        return Reply {200, o.bytes, {{"Content-Type", o.contentType}}};
    }
    return storageError(400, QStringLiteral("404"), QStringLiteral("not_found"), QStringLiteral("no route"));
}

// A bucket without rules: every signed-in user, the anonymous role never.
bool TestBackend::mayRead(const Bucket& bucket, const QString& path, const Caller& c) const
{
    // The rule receives the owner of the stored object, or an empty text when there is none, so a
    // rule based on the owner has to decide what that means.
    const auto o = bucket.objects.find(path);
    const QString owner = o == bucket.objects.end() ? QString() : o->second.owner;
    return bucket.read ? bucket.read(path, c.userId, owner) : !c.userId.isEmpty();
}

bool TestBackend::mayWrite(const Bucket& bucket, const QString& path, const Caller& c) const
{
    // For a first upload there is no object yet and the owner is empty; for an overwrite it is the
    // previous writer.
    const auto o = bucket.objects.find(path);
    const QString owner = o == bucket.objects.end() ? QString() : o->second.owner;
    return bucket.write ? bucket.write(path, c.userId, owner) : !c.userId.isEmpty();
}

/// One level of the bucket below the prefix: the objects the caller may read
/// and the folders that hold at least one of them. An object's entry names
/// the user who wrote it ("owner", null for a seeded one).
Reply TestBackend::storageList(
    const Bucket& bucket, const QString& prefixText, const RecordedRequest& request, const Caller& c) const
{
    const QJsonObject body = jsonBody(request.body);
    QString prefix = prefixText;
    // Completing the slash makes the prefix a whole folder: "u1" lists "u1/x.ply" but not
    // "u10/x.ply". An empty prefix lists the top level.
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
    const qint64 limit = body.value(QStringLiteral("limit")).toInteger(100);
    const qint64 offset = body.value(QStringLiteral("offset")).toInteger(0);
    const QJsonObject sortBy = body.value(QStringLiteral("sortBy")).toObject();
    QList<QJsonObject> entries;
    QStringList folders;
    for (const auto& [objectPath, o] : bucket.objects) {
        if (!objectPath.startsWith(prefix) || !mayRead(bucket, objectPath, c))
            continue;
        // With prefix "u1/", the objects "u1/p1/a.ply", "u1/p1/b.ply" and "u1/x.ply" give the
        // folder p1 once and the object x.ply. Deeper levels need a request of their own.
        const QString rel = objectPath.mid(prefix.size());
        const qsizetype slash = rel.indexOf(u'/');
        if (slash >= 0) {
            if (!folders.contains(rel.left(slash))) {
                folders << rel.left(slash);
                // A folder is not stored anywhere; the null id and metadata are how a client tells
                // it from an object.
                entries.append(QJsonObject {{QStringLiteral("name"), rel.left(slash)},
                    {QStringLiteral("id"), QJsonValue::Null},
                    {QStringLiteral("updated_at"), QJsonValue::Null},
                    {QStringLiteral("created_at"), QJsonValue::Null},
                    {QStringLiteral("metadata"), QJsonValue::Null}});
            }
            continue;
        }
        const auto iso
            = [](qint64 s) { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC).toString(Qt::ISODate); };
        entries.append(QJsonObject {{QStringLiteral("name"), rel}, {QStringLiteral("id"), o.id},
            {QStringLiteral("owner"), o.owner.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(o.owner)},
            {QStringLiteral("created_at"), iso(o.createdAt)},
            {QStringLiteral("updated_at"), iso(o.updatedAt)},
            {QStringLiteral("metadata"),
                QJsonObject {{QStringLiteral("size"), o.bytes.size()},
                    {QStringLiteral("mimetype"), QString::fromLatin1(o.contentType)}}}});
    }
    const QString sortColumn = sortBy.value(QStringLiteral("column")).toString(QStringLiteral("name"));
    const QString sortOrder = sortBy.value(QStringLiteral("order")).toString(QStringLiteral("asc"));
    // Sorted before paging, by name ascending unless the body says otherwise. Folders have null
    // times, so ordering by updated_at places them according to the null rule of lessInOrder.
    std::stable_sort(entries.begin(), entries.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        return lessInOrder(a, b, sortColumn + u'.' + sortOrder);
    });
    QJsonArray out;
    // Folders count as entries for offset and limit as well; without a limit in the body at most
    // 100 entries are returned.
    for (qint64 i = std::max<qint64>(0, offset); i < entries.size() && i < offset + limit; ++i)
        out.append(entries.at(i));
    return Reply::json(200, out);
}

} // namespace testbackend
