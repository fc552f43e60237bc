/*
 * Runs the in-process test backend against a client that sends real HTTP requests, and checks its
 * answers for sign-in, row access, procedures, storage, injected faults and TLS. The query helpers
 * are tested by direct calls on a JSON row, with no server. In the other tests the fixture starts
 * a fresh backend and seeds two clinics with one user each. Requests then go through the client,
 * whose public bearer token decides who is asking. Signing in replaces that token, so the order of
 * sign-ins and requests matters. Several tests also read the backend directly, to see stored rows
 * that the signed-in user would not be shown.
 */
#include "support/backend/TestBackend.h"
#include "support/backend/ClinicSchema.h"
#include "support/backend/RestQuery.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

using namespace testbackend;

namespace {

// What one request gave, copied out of the network reply so that it outlives it.
struct Answer {
    // Stays 0 when no HTTP answer arrived, for example after a failed TLS handshake, so a check
    // for 200 then fails as well.
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // A body that is not a JSON array, including an empty or malformed one, comes back as an
    // object. Calling toArray() on that gives an empty array, so an error answer and an empty list
    // look alike to a test that only counts rows; check the status where the difference matters.
    QJsonValue json() const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
};

/// A client over real HTTP: the server runs on this thread, so the call spins
/// the event loop until the reply finishes (or 5 s pass).
class Client {
public:
    // Keeps a reference, so the backend has to outlive the client.
    explicit Client(TestBackend& backend)
        : m_backend(backend)
    {
    }
    /// `target` is sent as it stands (path and an already encoded query).
    Answer send(const QByteArray& method, const QString& target, const QByteArray& body = {},
        QList<QPair<QByteArray, QByteArray>> headers = {}, int transferTimeoutMs = 0)
    {
        return sendTo(m_backend.baseUrl() + target, method, body, headers, transferTimeoutMs);
    }
    // Takes a full URL, which lets a test reach the TLS port while still sending this backend's
    // anonymous key. The 5 s limit always applies; `transferTimeoutMs` adds a shorter one that Qt
    // itself enforces, and 0 leaves that off.
    Answer sendTo(const QString& url, const QByteArray& method, const QByteArray& body = {},
        QList<QPair<QByteArray, QByteArray>> headers = {}, int transferTimeoutMs = 0,
        const QList<QSslCertificate>& caCertificates = {})
    {
        QNetworkRequest request(QUrl(url, QUrl::StrictMode));
        if (!caCertificates.isEmpty()) {
            // The extra certificates are added to a copy of the default configuration and set on
            // this request alone, so later requests do not inherit the trust.
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(caCertificates);
            request.setSslConfiguration(tls);
        }
        request.setRawHeader("apikey", m_backend.anonKey());
        request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? m_backend.anonKey() : bearer));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (transferTimeoutMs > 0)
            request.setTransferTimeout(transferTimeoutMs);
        // Applied after the defaults because setRawHeader replaces a header of the same name. That
        // is how a test sends a wrong "apikey" or another content type.
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so when the reply finishes first and the loop
        // goes out of scope, the pending shot is dropped with it.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An aborted reply is already closed, and reading a closed device only produces a Qt
        // warning, so the body is left empty then.
        answer.body = reply->isOpen() ? reply->readAll() : QByteArray();
        // A reply still running after 5 s reports NoError, which would look like success, so it is
        // turned into a timeout here.
        answer.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
        // Comes after the answer is filled in: aborting a running reply closes it and sets its own
        // error, which would hide the timeout and any partial body.
        reply->abort();
        reply->deleteLater();
        return answer;
    }
    // Stores the access token for all later requests. A refused sign-in has no token in its reply,
    // so `bearer` becomes empty and the client goes back to being anonymous, even if it was signed
    // in before.
    Answer signIn(const QString& email, const QString& password)
    {
        const Answer a = send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            QJsonDocument(
                QJsonObject {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
                .toJson(QJsonDocument::Compact));
        bearer = a.json().toObject().value(QStringLiteral("access_token")).toString().toLatin1();
        return a;
    }

    // Public so that tests can put in a forged or refreshed token, or clear it to act as an
    // anonymous caller.
    QByteArray bearer; ///< empty: the anonymous key

private:
    TestBackend& m_backend;
    QNetworkAccessManager m_network;
};

/// A backend with the clinic tables: clinic "c1" approved, "c2" pending;
/// "doc@clinic.test" is an active member of c1, "other@clinic.test" of c2.
struct TestBackendClinic : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_NE(backend.start(), 0);
        installClinicSchema(backend);
        // The users come before the membership rows, which need the ids returned here.
        doctorId = backend.addUser(QStringLiteral("doc@clinic.test"), QStringLiteral("right horse"));
        otherId = backend.addUser(QStringLiteral("other@clinic.test"), QStringLiteral("battery staple"));
        backend.seedRows(QStringLiteral("ops_tenants"),
            QJsonArray {QJsonObject {{"id", "c1"}, {"ad", "North Clinic"}, {"abonelik", "aktif"}},
                QJsonObject {{"id", "c2"}, {"ad", "South Clinic"}, {"abonelik", "beklemede"}}});
        backend.seedRows(QStringLiteral("ops_uyelikler"),
            QJsonArray {
                QJsonObject {{"tenant_id", "c1"}, {"user_id", doctorId}, {"roller", QJsonArray {"owner"}},
                    {"aktif", true}, {"created_at", "2026-01-02T00:00:00Z"}},
                QJsonObject {{"tenant_id", "c2"}, {"user_id", otherId}, {"roller", QJsonArray {"doctor"}},
                    {"aktif", true}, {"created_at", "2026-01-03T00:00:00Z"}}});
    }
    TestBackend backend;
    // Declared after `backend` on purpose: members are built in order and destroyed in reverse, so
    // the reference the client holds is valid for its whole life.
    Client client {backend};
    QString doctorId;
    QString otherId;
};

} // namespace

TEST(TestBackendQuery, FormDecodingReadsPlusAsSpaceAndKeepsOrder)
{
    // The pairs have to be split before percent-decoding, or the "%26" in `q` would end its value
    // early. Likewise "+" becomes a space before "%2B" is decoded, or both names would read "d e".
    // Repeated keys stay separate entries.
    const auto items = decodeFormQuery("name=eq.d+e&name=eq.d%2Be&q=x%26y&flag&e=");
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items.at(0), qMakePair(QStringLiteral("name"), QStringLiteral("eq.d e")));
    EXPECT_EQ(items.at(1), qMakePair(QStringLiteral("name"), QStringLiteral("eq.d+e")));
    EXPECT_EQ(items.at(2).second, QStringLiteral("x&y"));
    // A key without "=" and a key with nothing after it both give an empty value. QString treats
    // null and empty as equal, so these two checks do not tell them apart.
    EXPECT_EQ(items.at(3), qMakePair(QStringLiteral("flag"), QString()));
    EXPECT_EQ(items.at(4), qMakePair(QStringLiteral("e"), QString()));
}

TEST(TestBackendQuery, FiltersMatchRowsAsTheBackendWould)
{
    // The name holds a comma and double quotes, the characters that also delimit items inside an
    // "or" list, so the quoting cases below have something real to match.
    const QJsonObject row {{"name", "Ada, \"Lovelace\""}, {"code", "A_1"}, {"age", 36}, {"done", true},
        {"note", QJsonValue::Null}, {"data", QJsonObject {{"region", "Kuzey"}}}};
    struct Case {
        const char* key;
        const char* expression;
        bool expected;
    };
    // The strings are C++ escaped: "like.A\\_" is the filter `like.A\_`. It fails on "A_1" because
    // a pattern must cover the whole value, while "like.__1" matches since each bare underscore
    // stands for one character. "eq.36.0" matches 36, so numbers are compared by value and not as
    // text. "*" works as a wildcard like "%", as "ilike.kuz*" on "Kuzey" shows.
    const Case cases[] = {
        {"age", "eq.36", true},
        {"age", "eq.36.0", true},
        {"age", "gt.40", false},
        {"note", "is.null", true},
        {"note", "eq.null", false}, // eq never matches a null
        {"note", "not.eq.x", false}, // nor does its negation
        {"name", "not.is.null", true},
        {"done", "is.true", true},
        {"done", "is.false", false},
        {"code", "in.(B_2,\"A_1\")", true},
        {"code", "in.()", false},
        {"code", "like.A\\_1", true}, // an escaped "_" is a literal underscore
        {"code", "like.A\\_", false},
        {"code", "like.A_1", true},
        {"code", "like.__1", true},
        {"code", "ilike.a%", true},
        {"code", "like.a%", false},
        {"data->>region", "eq.Kuzey", true},
        {"data->region", "ilike.kuz*", true},
        {"missing", "eq.x", false},
        {"or", "(name.ilike.\"%ada, \\\"love%\",code.eq.zzz)", true}, // quoted comma and escaped quote
        {"or", "(name.ilike.\"%grace%\",data->>region.eq.Kuzey)", true},
        {"or", "(name.ilike.\"%grace%\",code.eq.A)", false},
    };
    for (const Case& c : cases) {
        Condition condition;
        QString error;
        const QString key = QString::fromLatin1(c.key);
        // "or" is not a column: its expression is a bracketed list whose items each name their own
        // column, so it has a parser of its own.
        const bool parsed = key == QStringLiteral("or")
            ? parseOrFilter(QString::fromUtf8(c.expression), condition, &error)
            : parseFilter(key, QString::fromUtf8(c.expression), condition, &error);
        // Fatal, because matching against a condition that failed to parse would say nothing. The
        // match itself uses EXPECT, so one wrong case does not hide the ones after it.
        ASSERT_TRUE(parsed) << c.key << "=" << c.expression << ": " << error.toStdString();
        EXPECT_EQ(matches(row, condition), c.expected) << c.key << "=" << c.expression;
    }
    Condition condition;
    // An unknown operator, an unknown value for "is" and an "or" list without brackets must be
    // refused rather than match nothing. A null error pointer is allowed when the message is not
    // wanted.
    EXPECT_FALSE(parseFilter(QStringLiteral("age"), QStringLiteral("approx.36"), condition, nullptr));
    EXPECT_FALSE(parseFilter(QStringLiteral("age"), QStringLiteral("is.maybe"), condition, nullptr));
    EXPECT_FALSE(parseOrFilter(QStringLiteral("name.eq.x"), condition, nullptr));
}

TEST_F(TestBackendClinic, PasswordGrantGivesASignedTokenAndRefusesAWrongPair)
{
    // Compared byte for byte, so the order of keys and the spacing in the body count too.
    EXPECT_EQ(client.signIn(QStringLiteral("doc@clinic.test"), QStringLiteral("wrong")).body,
        QByteArray(R"({"error":"invalid_grant","error_description":"Invalid login credentials"})"));
    // The password is a real one, but it belongs to another user, so the pair as a whole has to
    // match.
    EXPECT_EQ(client.signIn(QStringLiteral("nobody@clinic.test"), QStringLiteral("right horse")).status, 400);

    // Differs in case from the address given to addUser. The sign-in still works, and the token
    // carries the lower-case form.
    const Answer ok = client.signIn(QStringLiteral("Doc@Clinic.test"), QStringLiteral("right horse"));
    ASSERT_EQ(ok.status, 200) << ok.body.constData();
    const QJsonObject reply = ok.json().toObject();
    EXPECT_EQ(reply.value("token_type").toString(), QStringLiteral("bearer"));
    EXPECT_EQ(reply.value("expires_in").toInt(), 3600);
    EXPECT_EQ(reply.value("user").toObject().value("id").toString(), doctorId);
    const QJsonObject claims = backend.verifiedClaims(client.bearer);
    EXPECT_EQ(claims.value("sub").toString(), doctorId);
    EXPECT_EQ(claims.value("email").toString(), QStringLiteral("doc@clinic.test"));
    EXPECT_EQ(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 3600);

    // A token whose payload was changed fails the signature.
    QList<QByteArray> parts = client.bearer.split('.');
    // A token is header.payload.signature. Only the middle part is replaced, with the other user's
    // id as subject, so the old signature no longer covers the content.
    QJsonObject forged = claims;
    forged.insert("sub", otherId);
    // Tokens use the URL-safe base64 alphabet without padding. Encoding it the same way leaves the
    // signature as the reason for the refusal, not the format.
    parts[1] = QJsonDocument(forged)
                   .toJson(QJsonDocument::Compact)
                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // verifiedClaims reports a failed check as an empty object. The request below shows that the
    // REST routes refuse the same token.
    EXPECT_TRUE(backend.verifiedClaims(parts.join('.')).isEmpty());
    client.bearer = parts.join('.');
    EXPECT_EQ(client.send("GET", QStringLiteral("/rest/v1/ops_uyelikler")).status, 401);
}

TEST_F(TestBackendClinic, RefreshTokensRotateAndLogoutRevokesTheSession)
{
    const Answer signIn = client.signIn(QStringLiteral("doc@clinic.test"), QStringLiteral("right horse"));
    const QString first = signIn.json().toObject().value("refresh_token").toString();
    // Returns the answer without touching client.bearer, which keeps the token from the sign-in
    // until it is replaced further down.
    const auto refresh = [&](const QString& token) {
        return client.send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
            QJsonDocument(QJsonObject {{"refresh_token", token}}).toJson(QJsonDocument::Compact));
    };
    const Answer rotated = refresh(first);
    ASSERT_EQ(rotated.status, 200);
    const QString second = rotated.json().toObject().value("refresh_token").toString();
    EXPECT_NE(second, first);
    // Used once, but its successor never was: the answer may have been lost,
    // so it gets that successor again.
    const Answer again = refresh(first);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.json().toObject().value("refresh_token").toString(), second);
    const Answer third = refresh(second);
    ASSERT_EQ(third.status, 200);
    EXPECT_EQ(refresh(first).status, 400); // two generations old: spent
    EXPECT_EQ(refresh(QStringLiteral("never-issued")).status, 400);

    // Logs out with the access token from the first refresh, so it is the session that ends and
    // not just the token from the sign-in.
    client.bearer = rotated.json().toObject().value("access_token").toString().toLatin1();
    EXPECT_EQ(client.send("POST", QStringLiteral("/auth/v1/logout")).status, 204);
    // `second` has been used once and its successor has not, the same state in which `first` was
    // answered with 200 above. A 400 here therefore comes from the logout and not from the
    // rotation.
    const Answer afterLogout = refresh(second);
    EXPECT_EQ(afterLogout.status, 400);
    EXPECT_EQ(afterLogout.json().toObject().value("error").toString(), QStringLiteral("invalid_grant"));
}

TEST_F(TestBackendClinic, ExpiredTokensAndMissingKeysGetTheBackendsAnswers)
{
    backend.addBucket(QStringLiteral("mesh-uploads"));
    client.signIn(QStringLiteral("doc@clinic.test"), QStringLiteral("right horse"));
    EXPECT_EQ(client.send("GET", QStringLiteral("/rest/v1/ops_uyelikler")).status, 200);
    EXPECT_EQ(client.send("POST", QStringLiteral("/storage/v1/object/list/mesh-uploads"), "{}").status, 200);

    // One second past the 3600 s lifetime of the token. The backend's own clock is moved, so the
    // test does not wait.
    backend.advanceClock(3601);
    const Answer rest = client.send("GET", QStringLiteral("/rest/v1/ops_uyelikler"));
    EXPECT_EQ(rest.status, 401);
    EXPECT_EQ(rest.json().toObject().value("code").toString(), QStringLiteral("PGRST301"));
    EXPECT_EQ(rest.json().toObject().value("message").toString(), QStringLiteral("JWT expired"));
    // The same expired token gets a different answer here: storage replies 400 with a lower-case
    // message, REST 401 with a code. Client code that detects expiry has to know both forms.
    const Answer storage = client.send("POST", QStringLiteral("/storage/v1/object/list/mesh-uploads"), "{}");
    EXPECT_EQ(storage.status, 400);
    EXPECT_EQ(storage.json().toObject().value("message").toString(), QStringLiteral("jwt expired"));

    // The bearer token is still the expired one, yet the answer is about the key, so the key is
    // checked before the token.
    const Answer noKey
        = client.send("GET", QStringLiteral("/rest/v1/app_versions"), {}, {{"apikey", "wrong"}});
    EXPECT_EQ(noKey.status, 401);
    EXPECT_EQ(noKey.body, QByteArray(R"({"message":"Invalid API key"})"));
}

TEST_F(TestBackendClinic, SelectEmbedsRelatedRowsAndHidesForeignOnes)
{
    // p1 and p3 share the name "d e" but belong to different clinics, so the name filter further
    // down also shows that p3 stays hidden.
    backend.seedRows(QStringLiteral("patients"),
        QJsonArray {QJsonObject {{"id", "p1"}, {"tenant_id", "c1"}, {"doctor_id", doctorId}, {"name", "d e"}},
            QJsonObject {{"id", "p2"}, {"tenant_id", "c1"}, {"doctor_id", doctorId}, {"name", "d+e"}},
            QJsonObject {{"id", "p3"}, {"tenant_id", "c2"}, {"doctor_id", otherId}, {"name", "d e"}}});
    client.signIn(QStringLiteral("doc@clinic.test"), QStringLiteral("right horse"));

    const Answer memberships = client.send("GET",
        QStringLiteral(
            "/rest/v1/ops_uyelikler?select=tenant_id,roller,aktif,ops_tenants(ad,abonelik)&aktif=is.true"));
    ASSERT_EQ(memberships.status, 200) << memberships.body.constData();
    // A membership points to one clinic, so the clinic is embedded as an object and not as an
    // array. The other user's membership does not appear, although it is active too.
    EXPECT_EQ(memberships.json().toArray(),
        (QJsonArray {QJsonObject {{"tenant_id", "c1"}, {"roller", QJsonArray {"owner"}}, {"aktif", true},
            {"ops_tenants", QJsonObject {{"ad", "North Clinic"}, {"abonelik", "aktif"}}}}}));

    // An inactive membership still names its clinic, but opens none of its patients.
    backend.seedRows(QStringLiteral("ops_uyelikler"),
        QJsonArray {QJsonObject {{"tenant_id", "c2"}, {"user_id", doctorId}, {"aktif", false}}});
    // No filter on "aktif" this time, so the inactive row shows up as well. The check on index 1
    // relies on rows coming back in the order they were seeded.
    const QJsonArray all
        = client.send("GET", QStringLiteral("/rest/v1/ops_uyelikler?select=aktif,ops_tenants(abonelik)"))
              .json()
              .toArray();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(1).toObject().value("ops_tenants").toObject().value("abonelik").toString(),
        QStringLiteral("beklemede"));

    // One-to-many the other way.
    const Answer clinics
        = client.send("GET", QStringLiteral("/rest/v1/ops_tenants?select=ad,patients(id,name,doctor_id)"));
    ASSERT_EQ(clinics.status, 200);
    const QJsonArray clinicRows = clinics.json().toArray();
    // Both clinics are listed because the doctor now has a membership in each, even though the one
    // in c2 is inactive.
    ASSERT_EQ(clinicRows.size(), 2);
    EXPECT_EQ(clinicRows.at(0).toObject().value("patients").toArray().size(), 2);
    EXPECT_EQ(clinicRows.at(1).toObject().value("patients").toArray(), QJsonArray {}); // p3 stays hidden

    // "+" in a query value is a space; a literal plus travels as %2B.
    const auto names = [&](const QString& target) {
        QStringList out;
        for (const QJsonValue& row : client.send("GET", target).json().toArray())
            out << row.toObject().value("id").toString();
        return out;
    };
    EXPECT_EQ(names(QStringLiteral("/rest/v1/patients?select=id&name=eq.d+e")), QStringList {"p1"});
    EXPECT_EQ(names(QStringLiteral("/rest/v1/patients?select=id&name=eq.d%2Be")), QStringList {"p2"});
    // The visible ids in descending order are p2, p1, and skipping one leaves p1. If the hidden p3
    // were counted, the order would be p3, p2, p1 and the result p2, so rows must be hidden before
    // offset and limit apply.
    EXPECT_EQ(names(QStringLiteral("/rest/v1/patients?select=id&order=id.desc&limit=1&offset=1")),
        QStringList {"p1"});

    // A foreign row is invisible; deleting it answers 2xx and changes nothing.
    EXPECT_EQ(names(QStringLiteral("/rest/v1/patients?select=id&id=eq.p3")), QStringList {});
    EXPECT_EQ(client.send("DELETE", QStringLiteral("/rest/v1/patients?id=eq.p3")).status, 204);
    // Read from the backend itself, because the signed-in doctor could not see whether p3 is still
    // there.
    EXPECT_EQ(backend.rows(QStringLiteral("patients")).size(), 3);
    // An unknown relation and an unknown operator are answered with an error, not with an empty
    // list that a client could take for a real result.
    EXPECT_EQ(client.send("GET", QStringLiteral("/rest/v1/patients?select=id,nothing(id)")).status, 400);
    EXPECT_EQ(client.send("GET", QStringLiteral("/rest/v1/patients?age=approx.3")).status, 400);
}

TEST_F(TestBackendClinic, PatientTablesKeepEachClinicsRowsAndStampNewOnes)
{
    // p1 has no doctor_id, so the doctor can see it only through the clinic.
    backend.seedRows(QStringLiteral("patients"),
        QJsonArray {QJsonObject {{"id", "p1"}, {"tenant_id", "c1"}, {"name", "Own"}},
            QJsonObject {{"id", "p3"}, {"tenant_id", "c2"}, {"doctor_id", otherId}, {"name", "Foreign"}}});
    backend.seedRows(QStringLiteral("patient_diseases"),
        QJsonArray {QJsonObject {{"patient_id", "p1"}, {"disease_code", "a"}},
            QJsonObject {{"patient_id", "p3"}, {"disease_code", "b"}}});
    backend.seedRows(
        QStringLiteral("disease_types"), QJsonArray {QJsonObject {{"code", "a"}, {"display_name", "A"}}});
    // Must run before the sign-in, while the client still sends the anonymous key as its token.
    EXPECT_EQ(client.send("GET", QStringLiteral("/rest/v1/disease_types")).json().toArray().size(), 0)
        << "the catalogue is for signed-in users";
    client.signIn(QStringLiteral("doc@clinic.test"), QStringLiteral("right horse"));
    EXPECT_EQ(client.send("GET", QStringLiteral("/rest/v1/disease_types")).json().toArray().size(), 1);

    // A disease row shows with its patient only, also embedded.
    const QJsonArray rows
        = client.send("GET", QStringLiteral("/rest/v1/patient_diseases?select=disease_code,patients(name)"))
              .json()
              .toArray();
    EXPECT_EQ(rows,
        (QJsonArray {QJsonObject {{"disease_code", "a"}, {"patients", QJsonObject {{"name", "Own"}}}}}));
    // The disease code is a known one, so it is the patient's clinic that causes the 403.
    EXPECT_EQ(client
                  .send("POST", QStringLiteral("/rest/v1/patient_diseases"),
                      R"({"patient_id": "p3", "disease_code": "a"})")
                  .status,
        403)
        << "no disease rows on another clinic's patient";

    // A new patient is the writer's clinic's, with its times.
    const Answer created = client.send("POST", QStringLiteral("/rest/v1/patients"), R"({"name": "New"})",
        {{"Prefer", "return=representation"}});
    ASSERT_EQ(created.status, 201) << created.body.constData();
    // With "return=representation" the reply is an array even for a single new row.
    const QJsonObject row = created.json().toArray().at(0).toObject();
    // The request named no clinic; c1 comes from the doctor's membership.
    EXPECT_EQ(row.value("tenant_id"), "c1");
    EXPECT_FALSE(row.value("updated_at").toString().isEmpty());
}

TEST_F(TestBackendClinic, UpsertMergesOnTheConflictColumnsAndPreferPicksTheReply)
{
    backend.addTable(
        TableSpec {QStringLiteral("operation_histories"), {}, {}, TestBackend::ownedBy("doctor_id")});
    client.signIn(QStringLiteral("doc@clinic.test"), QStringLiteral("right horse"));
    // The two columns together form the key: the same doctor may have many rows, but one for each
    // patient.
    const QString target = QStringLiteral("/rest/v1/operation_histories?on_conflict=doctor_id,patient_id");
    const auto row = [&](const char* patient, int ops) {
        return QJsonDocument(QJsonObject {{"doctor_id", doctorId}, {"patient_id", patient}, {"ops", ops}})
            .toJson(QJsonDocument::Compact);
    };
    const QList<QPair<QByteArray, QByteArray>> merge {
        {"Prefer", "resolution=merge-duplicates,return=representation"}};

    const Answer created = client.send("POST", target, row("p1", 1), merge);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    // The request sent no id, so the backend made this one. The merge below must keep it, which
    // shows that the row was updated and not replaced.
    const QString id = created.json().toArray().at(0).toObject().value("id").toString();
    EXPECT_FALSE(id.isEmpty());
    const Answer merged = client.send("POST", target, row("p1", 2), merge);
    // A merge also answers 201, so the status does not tell an insert from an update. The row
    // count and the "ops" value do.
    EXPECT_EQ(merged.status, 201);
    EXPECT_EQ(merged.json().toArray().at(0).toObject().value("id").toString(), id);
    ASSERT_EQ(backend.rows("operation_histories").size(), 1);
    EXPECT_EQ(backend.rows("operation_histories").at(0).toObject().value("ops").toInt(), 2);

    // Sends the same key without the Prefer header: naming the conflict columns alone does not
    // merge, and the duplicate is refused.
    const Answer duplicate = client.send("POST", target, row("p1", 3));
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.json().toObject().value("code").toString(), QStringLiteral("23505"));
    // A new patient, so this adds the second row that the later count of 2 relies on.
    const Answer minimal = client.send("POST", target, row("p2", 1), {{"Prefer", "return=minimal"}});
    EXPECT_EQ(minimal.status, 201);
    EXPECT_TRUE(minimal.body.isEmpty());
    EXPECT_EQ(client
                  .send("PATCH", QStringLiteral("/rest/v1/operation_histories?patient_id=eq.p2"),
                      R"({"ops":5})", {{"Prefer", "return=minimal"}})
                  .status,
        204);

    // A row owned by someone else is refused whole.
    const QByteArray foreign
        = QJsonDocument(QJsonArray {QJsonObject {{"doctor_id", doctorId}, {"patient_id", "p9"}},
                            QJsonObject {{"doctor_id", otherId}, {"patient_id", "p9"}}})
              .toJson(QJsonDocument::Compact);
    // The first of the two rows would be allowed by itself. The count staying at 2 shows that it
    // was not stored either, so a batch is taken or refused as a unit.
    EXPECT_EQ(client.send("POST", QStringLiteral("/rest/v1/operation_histories"), foreign).status, 403);
    EXPECT_EQ(backend.rows("operation_histories").size(), 2);
    // So is a change that would hand a row over.
    const QByteArray handOver
        = QJsonDocument(QJsonObject {{"doctor_id", otherId}}).toJson(QJsonDocument::Compact);
    // With no filter the change is aimed at all rows the doctor can reach, and none of them may be
    // altered, which the loop below checks.
    EXPECT_EQ(client.send("PATCH", QStringLiteral("/rest/v1/operation_histories"), handOver).status, 403);
    for (const QJsonValue& stored : backend.rows("operation_histories"))
        EXPECT_EQ(stored.toObject().value("doctor_id").toString(), doctorId);
}

TEST_F(TestBackendClinic, ProceduresDispatchByName)
{
    // The handler gets the caller's id from the token and the JSON body as its arguments, and
    // echoes both, so the test can see what a procedure receives.
    backend.addRpc(QStringLiteral("ops_echo"), [](const RpcCall& call) {
        return Reply::json(200, QJsonObject {{"user", call.userId}, {"args", call.args}});
    });
    client.signIn(QStringLiteral("doc@clinic.test"), QStringLiteral("right horse"));
    const Answer echo = client.send("POST", QStringLiteral("/rest/v1/rpc/ops_echo"), R"({"p_id":"x"})");
    EXPECT_EQ(
        echo.json().toObject(), (QJsonObject {{"user", doctorId}, {"args", QJsonObject {{"p_id", "x"}}}}));
    const Answer unknown = client.send("POST", QStringLiteral("/rest/v1/rpc/ops_nothing"), "{}");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.json().toObject().value("code").toString(), QStringLiteral("PGRST202"));
}

TEST_F(TestBackendClinic, StorageUploadsListsAndSignsUntilExpiry)
{
    backend.addBucket(QStringLiteral("mesh-uploads"));
    client.signIn(QStringLiteral("doc@clinic.test"), QStringLiteral("right horse"));
    // The first folder below the bucket is the owner's user id; the upload rules checked at the
    // end depend on it.
    const QString object = QStringLiteral("/storage/v1/object/mesh-uploads/");
    const Answer upload
        = client.send("POST", object + doctorId + "/scan.stl", "solid a", {{"Content-Type", "model/stl"}});
    ASSERT_EQ(upload.status, 200) << upload.body.constData();
    EXPECT_EQ(upload.json().toObject().value("Key").toString(),
        QStringLiteral("mesh-uploads/") + doctorId + "/scan.stl");
    const Answer duplicate
        = client.send("POST", object + doctorId + "/scan.stl", "solid b", {{"x-upsert", "false"}});
    // Storage reports a duplicate as HTTP 400 and puts the real code in the body, as the string
    // "409". A client that looks only at the HTTP status would miss the conflict.
    EXPECT_EQ(duplicate.status, 400);
    EXPECT_EQ(duplicate.json().toObject().value("statusCode").toString(), QStringLiteral("409"));
    EXPECT_EQ(
        client.send("POST", object + doctorId + "/scan.stl", "solid b", {{"x-upsert", "true"}}).status, 200);
    // An object one folder deeper, there to show how the listing treats subfolders.
    client.send("POST", object + doctorId + "/deep/more.stl", "x");
    EXPECT_EQ(
        client
            .send("GET",
                QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + doctorId + "/scan.stl")
            .body,
        QByteArray("solid b"));

    const Answer list = client.send("POST", QStringLiteral("/storage/v1/object/list/mesh-uploads"),
        QJsonDocument(QJsonObject {{"prefix", doctorId}, {"limit", 10}, {"offset", 0},
                          {"sortBy", QJsonObject {{"column", "name"}, {"order", "asc"}}}})
            .toJson(QJsonDocument::Compact));
    const QJsonArray entries = list.json().toArray();
    // The listing covers a single level: more.stl is not listed by itself but appears as the
    // folder "deep".
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).toObject().value("name").toString(), QStringLiteral("deep"));
    // isNull() is false for a missing key, so the folder entry has to carry an explicit null id.
    // That is how it differs from a file.
    EXPECT_TRUE(entries.at(0).toObject().value("id").isNull());
    // The 7 bytes of "solid b", the content after the overwrite.
    EXPECT_EQ(entries.at(1).toObject().value("metadata").toObject().value("size").toInt(), 7);

    const Answer signedUrl = client.send("POST",
        QStringLiteral("/storage/v1/object/sign/mesh-uploads/") + doctorId + "/scan.stl",
        R"({"expiresIn":60})");
    const QString path = signedUrl.json().toObject().value("signedURL").toString();
    // Keeps the token but names another object, to show that a signature cannot be moved to a
    // different path.
    QString otherPath = path;
    otherPath.replace(QStringLiteral("scan.stl"), QStringLiteral("more.stl"));
    ASSERT_TRUE(path.startsWith(QStringLiteral("/object/sign/mesh-uploads/") + doctorId + "/scan.stl?token="))
        << path.toStdString();
    // Without a user token, it is the signature in the URL that grants the download. The signed
    // path comes without "/storage/v1", so the caller has to put that in front.
    client.bearer.clear();
    EXPECT_EQ(client.send("GET", QStringLiteral("/storage/v1") + path).body, QByteArray("solid b"));
    EXPECT_EQ(client.send("GET", QStringLiteral("/storage/v1") + otherPath).status, 400);
    // One second past the 60 s asked for, so the link that worked above is now refused.
    backend.advanceClock(61);
    EXPECT_EQ(client.send("GET", QStringLiteral("/storage/v1") + path).status, 400);
    // The anonymous role stores nothing, a user nothing in another's folder.
    EXPECT_EQ(client.send("POST", object + doctorId + "/anon.stl", "x").status, 400);
    client.signIn(QStringLiteral("other@clinic.test"), QStringLiteral("battery staple"));
    EXPECT_EQ(client.send("POST", object + doctorId + "/other.stl", "x").status, 400);
    // scan.stl and deep/more.stl. The overwrite added no entry, and the refused uploads left
    // nothing behind.
    EXPECT_EQ(backend.objectPaths(QStringLiteral("mesh-uploads")).size(), 2);
}

TEST_F(TestBackendClinic, FaultQueueAppliesPerRouteAndCount)
{
    const QString versions = QStringLiteral("/rest/v1/app_versions");
    // The first two GETs use up this fault and the third gets the normal answer. The POST fault
    // added next must not affect any of them.
    backend.addFault("GET", versions, Fault {.status = 503, .body = "busy", .count = 2});
    backend.addFault("POST", versions, Fault {.status = 500});
    EXPECT_EQ(client.send("GET", versions).status, 503);
    EXPECT_EQ(client.send("GET", versions).status, 503);
    EXPECT_EQ(client.send("GET", versions).status, 200);
    EXPECT_EQ(client.send("GET", QStringLiteral("/rest/v1/patients")).status, 200); // other route

    // A dropped connection: the network layer repeats an idempotent request
    // once, so a single drop costs two attempts and a second one is answered.
    backend.clearRequests();
    // The record was cleared just before, so the count of 2 below covers only the dropped attempt
    // and the repeat by Qt.
    backend.addFault("GET", versions, Fault {.drop = true, .count = 1});
    EXPECT_EQ(client.send("GET", versions).status, 200);
    EXPECT_EQ(backend.requestsTo("GET", versions).size(), 2);

    // 407 once: a client that repeats exactly once sees the second answer.
    backend.addFault(
        {}, versions, Fault {.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"t\""}}});
    // An empty method makes the fault apply to any method, and without a count it is used once.
    // Here the mapped Qt error is checked, not the status.
    EXPECT_EQ(client.send("GET", versions).error, QNetworkReply::ProxyAuthenticationRequiredError);
    EXPECT_EQ(client.send("GET", versions).status, 200);
    backend.addFault({}, versions, Fault {.status = 401});
    EXPECT_EQ(client.send("GET", versions).error, QNetworkReply::AuthenticationRequiredError);
    EXPECT_EQ(client.send("GET", versions).status, 200);

    // A body cut short, a stall, a delay.
    backend.addFault("GET", versions, Fault {.status = 200, .body = "[1,2,3,4]", .cutAfterBytes = 3});
    // The full body "[1,2,3,4]" is 9 bytes and the connection ends after 3. The client must see an
    // error as well as the short body, or it could take the fragment for a complete answer.
    const Answer cut = client.send("GET", versions);
    EXPECT_NE(cut.error, QNetworkReply::NoError);
    EXPECT_LT(cut.body.size(), 9);
    backend.addFault("GET", versions, Fault {.stall = true});
    // The stalled request is ended by the 300 ms transfer timeout, which Qt reports as a cancelled
    // operation, well before the client's own 5 s limit.
    EXPECT_EQ(client.send("GET", versions, {}, {}, 300).error, QNetworkReply::OperationCanceledError);
    backend.addFault("GET", versions, Fault {.delayMs = 50});
    EXPECT_EQ(client.send("GET", versions).status, 200);

    // Every request is recorded as sent, decoded.
    backend.clearRequests();
    // The answer is not looked at; what counts is what the backend recorded. "a+b" must arrive as
    // "a b" and "%2B" as "+".
    client.send("POST", versions + QStringLiteral("?select=a+b&x=%2B"), R"({"v":1})");
    ASSERT_TRUE(backend.waitForRequests(1));
    const RecordedRequest& r = backend.requests().first();
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.path, versions);
    EXPECT_EQ(r.query, (QList<QPair<QString, QString>> {{"select", "a b"}, {"x", "+"}}));
    EXPECT_EQ(r.headers.value("apikey"), backend.anonKey());
    EXPECT_EQ(r.body, QByteArray(R"({"v":1})"));
}

TEST_F(TestBackendClinic, TlsPortServesTheSameRoutesToAClientThatTrustsTheTestCertificate)
{
    const quint16 port = backend.startTls();
    ASSERT_NE(port, 0);
    // TLS gets a port of its own, so plain HTTP keeps working next to it, as the last request
    // confirms.
    ASSERT_NE(port, QUrl(backend.baseUrl()).port());
    const QString url = backend.tlsBaseUrl() + QStringLiteral("/rest/v1/app_versions");
    // Its own client: a connection that passed the handshake would be reused.
    Client untrusting(backend);
    EXPECT_EQ(untrusting.sendTo(url, "GET").error, QNetworkReply::SslHandshakeFailedError);
    // The certificate is passed for this one request. The 0 before it only fills the place of the
    // transfer timeout.
    const Answer trusted = client.sendTo(url, "GET", {}, {}, 0, {TestBackend::loopbackCertificate()});
    EXPECT_EQ(trusted.status, 200) << trusted.error;
    EXPECT_EQ(
        client.send("GET", QStringLiteral("/rest/v1/app_versions")).status, 200); // plain port unchanged
}
