#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QSslCertificate;
class QTcpSocket;

namespace testbackend {

/// One request as it reached the server, before any fault was applied.
struct RecordedRequest {
    QByteArray method; ///< "GET", "POST", ...
    QString path; ///< percent-decoded path, no query
    QList<QPair<QString, QString>> query; ///< decoded form-style ("+" is a space), in order
    QMap<QByteArray, QByteArray> headers; ///< names lower-cased
    QByteArray body;

    QString queryValue(const QString& key) const; ///< first value of the key, or a null string
};

/// An answer: status, extra headers and body (JSON unless a content type is given).
struct Reply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static Reply json(int status, const QJsonValue& value);
    static Reply empty(int status);
};

/// A scripted failure for the requests of one route. Everything but `count`
/// is optional; a fault without status answers what the route would have
/// answered, changed by the delay or the cut.
struct Fault {
    int status = 0; ///< 0: the route's own answer
    QByteArray body {}; ///< with a status: the answer's body
    QList<QPair<QByteArray, QByteArray>> headers {}; ///< with a status: extra headers
    int delayMs = 0; ///< wait this long before answering
    bool drop = false; ///< close the connection without an answer
    qint64 cutAfterBytes = -1; ///< >= 0: send only that much of the body, then close
    bool stall = false; ///< never answer (the connection stays open)
    int count = 1; ///< how many requests of the route it applies to
    bool endless = false; ///< answer 200 with a chunked body that never ends (last: positional lists stay valid)
};

/// What a table is: its rows, how rows are addressed and who sees them.
struct TableSpec {
    struct ForeignKey {
        QString column; ///< column of this table
        QString table; ///< referenced table
        QString targetColumn = QStringLiteral("id");
    };
    /// Whether the signed-in user (id, empty for the anonymous role) may see
    /// and write a row. Unset: every caller, the anonymous role included.
    using OwnerRule = std::function<bool(const QJsonObject& row, const QString& userId)>;

    /// Fills the columns the backend sets itself on a new row (a clinic, a
    /// time) before the owner rule is asked. Unset: none.
    using Defaults = std::function<void(QJsonObject& row, const QString& userId)>;

    QString name;
    QStringList uniqueKey; ///< columns that must be unique together (empty: none)
    QList<ForeignKey> foreignKeys;
    OwnerRule owner;
    bool generateId = true; ///< give new rows a UUID "id" when they have none
    Defaults defaults {};
    /// An insert's on_conflict must name exactly the unique key's columns (in
    /// any order), as a database with only that constraint requires; else
    /// 400 {"code":"42P10"}. Off: any column list is taken as a key.
    bool checkConflictTarget = false;
    /// Who may insert a row, and change or delete one (asked of the row as it
    /// stands and, for a change, as it would become). A visible row the caller
    /// may not write is left alone, as a database's row policy skips it; a new
    /// or changed row it refuses answers 403 {"code":"42501"}. Unset: `owner`.
    OwnerRule writer {};
    /// Who may delete a row the caller sees. Unset: `writer`.
    OwnerRule remover {};
    /// Columns a change may not give another value (403 {"code":"42501"}).
    QStringList fixedColumns {};
};

/// Who may read or write an object of a bucket: its path inside the bucket,
/// the signed-in user (empty for the anonymous role) and, for an object that
/// exists, the user who wrote it (empty for a seeded one); `owner` is empty
/// for an object still to be created.
using ObjectRule = std::function<bool(const QString& path, const QString& userId, const QString& owner)>;

/// A remote procedure call: arguments (the JSON body) and the caller.
struct RpcCall {
    QJsonValue args;
    QString userId; ///< empty for the anonymous role
    QJsonObject claims; ///< the access token's payload
};

/// A stand-in of the clinic backend (token authentication under /auth/v1,
/// tables and procedures under /rest/v1, object storage under /storage/v1)
/// on 127.0.0.1 and an ephemeral port, with rows and objects in memory.
///
/// Tests create it on their main thread, seed it, point the client at
/// baseUrl() and spin the event loop (waitForRequests) while requests are
/// pending. Every request is recorded; faults scripted per route change the
/// answers; the clock can be advanced to expire tokens and signed URLs.
/// The anonymous key and the token secret are made per instance; passwords
/// are kept as libsodium password hashes only. Who may read and write what is
/// each schema's choice of the rules in AccessRules.h, the rules a clinic
/// backend must enforce. Not thread-safe.
class TestBackend : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit TestBackend(QObject* parent = nullptr);
    ~TestBackend() override;

    /// Starts listening on 127.0.0.1 (port 0: an ephemeral one). Returns the
    /// port, 0 when it could not listen.
    quint16 start(quint16 port = 0);
    /// "http://127.0.0.1:<port>" of the first listening port.
    QString baseUrl() const;
    /// A base URL on 127.0.0.1 whose port nothing listens on (connections are refused).
    static QString closedPortUrl();
    /// Serves the same routes over TLS on a second port of 127.0.0.1, with the
    /// test certificate (loopbackCertificate(), for 127.0.0.1 and localhost).
    /// Returns the port, 0 when it could not listen or read the certificate.
    quint16 startTls(quint16 port = 0);
    /// "https://127.0.0.1:<port>" of the TLS port (startTls).
    QString tlsBaseUrl() const;
    /// The self-signed test certificate the TLS port presents; a client
    /// trusts the port once it is in the request's CA certificates.
    static QSslCertificate loopbackCertificate();
    QByteArray anonKey() const { return m_anonKey; }

    // --- clock ---------------------------------------------------------------
    /// Seconds since the epoch on the server's clock (the system time plus
    /// what advanceClock added).
    qint64 now() const;
    void advanceClock(qint64 seconds) { m_clockOffset += seconds; }

    // --- users and sessions --------------------------------------------------
    /// Adds a user with a password (stored only as a hash). Returns its id
    /// (`id` when given, else a new UUID).
    QString addUser(const QString& email, const QString& password, const QString& id = {});
    /// Failed password grants of one e-mail address within `kFailedSignInWindowS`
    /// that are answered; later ones get 429 until the window has passed.
    static constexpr int kFailedSignInsAllowed = 5;
    static constexpr qint64 kFailedSignInWindowS = 300;
    /// Lifetime of new access tokens, seconds (default 3600).
    void setAccessTokenLifetime(qint64 seconds) { m_tokenLifetime = seconds; }
    /// A signed access token for the user, as the password grant gives it, of
    /// a new session (revoked by a logout with the token).
    QByteArray issueAccessToken(const QString& userId);
    /// The claims of a token signed by this server, empty when the signature
    /// or the shape is wrong. Does not look at `exp`.
    QJsonObject verifiedClaims(const QByteArray& token) const;

    // --- tables and procedures -----------------------------------------------
    void addTable(const TableSpec& spec);
    /// Appends rows as they stand (no id is generated, no rule applied).
    void seedRows(const QString& table, const QJsonArray& rows);
    /// Replaces all rows of the table with these (as seedRows).
    void setRows(const QString& table, const QJsonArray& rows);
    QJsonArray rows(const QString& table) const;
    using RpcHandler = std::function<Reply(const RpcCall&)>;
    void addRpc(const QString& name, RpcHandler handler);
    /// Owner rule: the row's column equals the caller's user id.
    static TableSpec::OwnerRule ownedBy(const QString& column);
    /// Owner rule: the caller has a membership of the clinic in the row's
    /// column (table "ops_uyelikler"), an active one unless `anyMembership`.
    TableSpec::OwnerRule clinicMember(const QString& column, bool anyMembership = false) const;

    // --- storage ---------------------------------------------------------------
    /// A bucket whose objects every signed-in user may read and write, until
    /// setBucketRules names who. A public bucket's objects are also served
    /// without key or bearer under object/public/.
    void addBucket(const QString& name, bool isPublic = false);
    /// Who may read (download, sign a URL, see in a listing) and who may write
    /// the bucket's objects through the API. With `createOnly` an object is
    /// never replaced (PUT and x-upsert "true" are refused). A read refused
    /// answers as for a missing object, a write refused 403.
    void setBucketRules(const QString& bucket, ObjectRule read, ObjectRule write, bool createOnly = false);
    /// Stores an object as it stands (no rule applied); `owner`: the user
    /// recorded as its writer (empty: a seeded object).
    void putObject(const QString& bucket, const QString& path, const QByteArray& bytes,
        const QByteArray& contentType = "application/octet-stream", const QString& owner = {});
    /// The object's bytes, or a null array when there is none.
    QByteArray object(const QString& bucket, const QString& path) const;
    /// The user who wrote the object through the API; empty for a seeded one or none.
    QString objectOwner(const QString& bucket, const QString& path) const;
    /// The paths of the bucket's objects, in order.
    QStringList objectPaths(const QString& bucket) const;

    // --- seed and state --------------------------------------------------------
    /// Loads {"users":[{id,email,password}], "tables":{name:[rows]},
    /// "buckets":{name:{"public":bool,"objects":{path:base64},
    /// "owners":{path:user id}}}} ("owners" optional: who wrote each object
    /// through the API). Tables must
    /// be declared first. Users without a password are skipped and listed in
    /// the result, so the caller can make them one.
    QStringList loadSeed(const QJsonObject& seed);
    /// Tables and objects in the seed's form (users are not written).
    QJsonObject state() const;
    /// The token secret, the anonymous key and the sessions with their
    /// refresh tokens, so that a later run signs and accepts the same tokens
    /// (restoreSecrets).
    QJsonObject secrets() const;
    /// Takes back what secrets() gave; false (nothing changed) when it is not
    /// in that form.
    bool restoreSecrets(const QJsonObject& secrets);
    /// Queues a fault given as JSON: {"method", "path" (a prefix), "status",
    /// "body", "headers" ({name: value}), "delayMs", "drop", "cutAfterBytes",
    /// "stall", "count"}, every
    /// member but "path" optional (defaults as Fault's). False with `error`
    /// set when it is not such an object.
    bool addFaultFromJson(const QJsonObject& fault, QString& error);

    // --- faults and recording ----------------------------------------------------
    /// Queues a fault for requests whose method (empty: any) and path prefix match.
    void addFault(const QByteArray& method, const QString& pathPrefix, const Fault& fault);
    void clearFaults() { m_faults.clear(); }
    const QList<RecordedRequest>& requests() const { return m_requests; }
    /// The recorded requests of one method (empty: any) whose path starts with the prefix.
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& pathPrefix) const;
    void clearRequests() { m_requests.clear(); }
    /// Spins the event loop until `count` requests are recorded in total, or
    /// the time-out. Returns whether they arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);

Q_SIGNALS:
    void requestRecorded();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct User {
        QString id;
        QString email;
        QByteArray passwordHash;
    };
    struct Session {
        QString userId;
        bool revoked = false;
    };
    struct RefreshToken {
        QString sessionId;
        bool used = false;
        QString child; ///< the token its use gave out (empty while unused)
    };
    struct Table {
        TableSpec spec;
        QList<QJsonObject> rows;
    };
    struct StoredObject {
        QByteArray bytes;
        QByteArray contentType;
        QString id;
        QString owner; // the user who wrote it through the API; empty: seeded
        qint64 createdAt = 0;
        qint64 updatedAt = 0;
    };
    struct Bucket {
        bool isPublic = false;
        ObjectRule read;
        ObjectRule write;
        bool createOnly = false;
        std::map<QString, StoredObject> objects; // ordered by path
    };
    struct Caller {
        bool ok = false; // false: `refusal` says why
        Reply refusal;
        QString userId; // empty: anonymous role
        QJsonObject claims;
    };

    Reply route(const RecordedRequest& request);
    Reply auth(const RecordedRequest& request);
    Reply passwordGrant(const QJsonObject& body);
    Reply refreshGrant(const QJsonObject& body);
    /// A session's tokens: a new access token and `refreshToken`, or a new
    /// refresh token when it is empty.
    Reply tokenReply(const QString& userId, const QString& sessionId, const QString& refreshToken = {});
    Reply rest(const RecordedRequest& request, const Caller& caller);
    Reply restRead(const Table& table, const RecordedRequest& request, const Caller& caller);
    Reply restInsert(Table& table, const RecordedRequest& request, const Caller& caller);
    Reply restUpdate(Table& table, const RecordedRequest& request, const Caller& caller);
    Reply restDelete(Table& table, const RecordedRequest& request, const Caller& caller);
    Reply storage(const RecordedRequest& request);
    /// Checks the apikey and the bearer; `storageForm` picks the storage
    /// engine's form of the refusals.
    Caller caller(const RecordedRequest& request, bool storageForm) const;
    bool visible(const Table& table, const QJsonObject& row, const Caller& caller) const;
    bool writable(const Table& table, const QJsonObject& row, const Caller& caller) const;
    bool removable(const Table& table, const QJsonObject& row, const Caller& caller) const;
    bool mayRead(const Bucket& bucket, const QString& path, const Caller& caller) const;
    bool mayWrite(const Bucket& bucket, const QString& path, const Caller& caller) const;
    Reply storageList(const Bucket& bucket, const QString& prefixText, const RecordedRequest& request,
        const Caller& caller) const;
    /// 429 while the address has too many recent failed grants, else none.
    bool signInThrottled(const QString& email);
    QJsonObject project(
        const QString& tableName, const QJsonObject& row, const QString& select, const Caller& caller) const;
    QByteArray sign(const QByteArray& headerAndPayload) const;
    QByteArray makeToken(const QJsonObject& payload) const;
    void send(QTcpSocket* socket, const Reply& reply, qint64 cutAfterBytes);
    /// Answers 200 with chunks of 64 KiB for as long as the peer reads them.
    static void sendEndless(QTcpSocket* socket);

    class TlsFront;
    friend class TlsFront;

    QByteArray m_secret;
    QByteArray m_anonKey;
    qint64 m_clockOffset = 0;
    qint64 m_tokenLifetime = 3600;
    QList<User> m_users;
    QHash<QString, Session> m_sessions;
    QHash<QString, RefreshToken> m_refreshTokens;
    QString m_lastIssuedRefreshToken; ///< the refresh token tokenReply made last
    QHash<QString, QList<qint64>> m_failedSignIns; // e-mail -> times of recent failed grants
    std::map<QString, Table> m_tables;
    QHash<QString, RpcHandler> m_rpcs;
    std::map<QString, Bucket> m_buckets;
    struct RouteFaults {
        QByteArray method;
        QString pathPrefix;
        QList<Fault> queue;
    };
    QList<RouteFaults> m_faults;
    QList<RecordedRequest> m_requests;
    quint16 m_port = 0;
    TlsFront* m_tls = nullptr;
    quint16 m_tlsPort = 0;
};

} // namespace testbackend
