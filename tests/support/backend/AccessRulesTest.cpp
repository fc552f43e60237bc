// The access rules of the test backend with two clinics side by side: each
// row of the table is a request (who, what, which clinic's object) and the
// answer a clinic backend must give; then the session and sign-in rules.
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <functional>

using namespace testbackend;

namespace {

// Fixed ids let requests, seeded rows and expected answers name the same records. Only clinic B's
// scan record needs a constant, because a request addresses it by id.
const QString kClinicA = QStringLiteral("0a000000-0000-4000-8000-00000000000a");
const QString kClinicB = QStringLiteral("0b000000-0000-4000-8000-00000000000b");
const QString kPatientA = QStringLiteral("1a000000-0000-4000-8000-00000000000a");
const QString kPatientB = QStringLiteral("1b000000-0000-4000-8000-00000000000b");
const QString kScanRowB = QStringLiteral("2b000000-0000-4000-8000-00000000000b");

// None sends no key at all, while Anonymous sends the anonymous key both as apikey and as bearer.
// The others send the anonymous key as apikey and their own access token as bearer.
enum class AsWho { None, Anonymous, DoctorA, DoctorB, Admin };
/// Allowed: a 2xx answer. Nothing: 200 with an empty list (rows the caller
/// may not see are neither shown nor changed). Forbidden and NotFound: HTTP
/// 403 / 404, or the storage engine's body code "403" / "404".
enum class Verdict { Allowed, Nothing, Unauthorized, Forbidden, NotFound };

// Turns a verdict into text so that a failed comparison prints "403" or "nothing" instead of the
// raw value of an enum class.
const char* verdictName(Verdict a)
{
    switch (a) {
    case Verdict::Allowed:
        return "allowed";
    case Verdict::Nothing:
        return "nothing";
    case Verdict::Unauthorized:
        return "401";
    case Verdict::Forbidden:
        return "403";
    case Verdict::NotFound:
        return "404";
    }
    // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
    // when a new verdict has no name yet.
    return "?";
}

struct Response {
    // Stays 0 when no HTTP answer arrived, for example after the time limit in send().
    int status = 0;
    QByteArray body;
};

/// Two clinics, A and B, each with a doctor, a patient, a scan (object and
/// record), an alignment history, a snapshot, diagnostics rows and a sealed
/// log of its device; a platform administrator who is in neither clinic; the
/// release row, a release package and the tours' manifest.
struct TwoClinics : ::testing::Test {
    // The order matters: the server must run before send() can reach it, the schema is installed
    // before its tables are filled, and the users are created first because the seeded rows carry
    // their ids.
    void SetUp() override
    {
        ASSERT_NE(backend.start(), 0);
        installClinicSchema(backend);
        doctorA = backend.addUser(QStringLiteral("a@clinic-a.test"), QStringLiteral("pw a"));
        doctorB = backend.addUser(QStringLiteral("b@clinic-b.test"), QStringLiteral("pw b"));
        admin = backend.addUser(QStringLiteral("admin@platform.test"), QStringLiteral("pw admin"));
        backend.seedRows(QStringLiteral("ops_tenants"),
            QJsonArray {QJsonObject {{"id", kClinicA}, {"ad", "Clinic A"}, {"abonelik", "aktif"}},
                QJsonObject {{"id", kClinicB}, {"ad", "Clinic B"}, {"abonelik", "aktif"}}});
        // These two rows are the only link between a doctor and a clinic, and they are what the
        // rules look up. The administrator gets none, so what that account may do comes from
        // platform_admins alone.
        backend.seedRows(QStringLiteral("ops_uyelikler"),
            QJsonArray {membership(kClinicA, doctorA), membership(kClinicB, doctorB)});
        backend.seedRows(QStringLiteral("platform_admins"), QJsonArray {QJsonObject {{"user_id", admin}}});
        backend.seedRows(QStringLiteral("log_private_keys"),
            QJsonArray {QJsonObject {{"private_key", QString(64, u'7')}}});
        backend.seedRows(QStringLiteral("patients"),
            QJsonArray {patient(kPatientA, kClinicA, doctorA, "Patient A"),
                patient(kPatientB, kClinicB, doctorB, "Patient B")});
        backend.seedRows(QStringLiteral("patient_diseases"),
            QJsonArray {QJsonObject {{"patient_id", kPatientA}, {"disease_code", "plagiocephaly"}},
                QJsonObject {{"patient_id", kPatientB}, {"disease_code", "plagiocephaly"}}});
        // One scan record for each clinic. The table test relies on the total of two to show that
        // a refused delete removed nothing.
        backend.seedRows(QStringLiteral("mesh_uploads"),
            QJsonArray {scanRow(QStringLiteral("2a000000-0000-4000-8000-00000000000a"), doctorA, kPatientA),
                scanRow(kScanRowB, doctorB, kPatientB)});
        // Histories and snapshots exist for clinic B only. Doctor A can therefore read those
        // tables without a filter, and a single returned row already shows a leak.
        backend.seedRows(QStringLiteral("operation_histories"),
            QJsonArray {QJsonObject {{"doctor_id", doctorB}, {"patient_id", kPatientB},
                {"mesh_file_name", "b.vtp"}, {"workspace", "head"}}});
        backend.seedRows(QStringLiteral("cranial_snapshots"),
            QJsonArray {QJsonObject {{"id", "3b"}, {"user_id", doctorB}, {"mesh_upload_id", kScanRowB}}});
        // One row for each clinic, naming both its writer and its clinic. The erase requests in
        // the table test expect to find both of them afterwards.
        backend.seedRows(QStringLiteral("client_logs"),
            QJsonArray {
                QJsonObject {{"device_id", "device-a"}, {"user_id", doctorA}, {"tenant_id", kClinicA}},
                QJsonObject {{"device_id", "device-b"}, {"user_id", doctorB}, {"tenant_id", kClinicB}}});
        backend.seedRows(QStringLiteral("disease_types"),
            QJsonArray {QJsonObject {{"code", "plagiocephaly"}, {"display_name", "Plagiocephaly"}}});
        backend.seedRows(QStringLiteral("app_versions"),
            QJsonArray {QJsonObject {{"version_number", "2.0.0"}, {"platform", "linux"}}});
        // Placed straight into the store, past the access rules. The contents differ on purpose:
        // later checks compare against "solid b" and "package" to see that a refused overwrite
        // left the bytes alone.
        backend.putObject(QStringLiteral("mesh-uploads"), scanPath(doctorA, kPatientA), "solid a");
        backend.putObject(QStringLiteral("mesh-uploads"), scanPath(doctorB, kPatientB), "solid b");
        backend.putObject(QStringLiteral("releases"), QStringLiteral("ortivex-2.0.0.tar"), "package");
        backend.putObject(QStringLiteral("tutorial-media"), QStringLiteral("manifest.json"), "{}");
        // Device B's folder, its file uploaded by doctor B through the API.
        ASSERT_EQ(send(AsWho::DoctorB, "POST",
                      QStringLiteral("/storage/v1/object/client-logs/device-b/2026-12-30/b.enc"), "sealed b")
                      .status,
            200);
    }

    // An active membership with a fixed start. Both doctors get the same created_at, which is
    // harmless here because neither has a second membership to be ordered against.
    static QJsonObject membership(const QString& clinic, const QString& user)
    {
        return QJsonObject {{"tenant_id", clinic}, {"user_id", user},
            {"roller", QJsonArray {"sahip", "doctor"}}, {"aktif", true},
            {"created_at", "2026-01-02T00:00:00Z"}};
    }
    static QJsonObject patient(
        const QString& id, const QString& clinic, const QString& doctor, const char* name)
    {
        return QJsonObject {{"id", id}, {"tenant_id", clinic}, {"doctor_id", doctor}, {"name", name}};
    }
    // Builds <user>/<patient>/head.stl, the layout ownScanFolder takes apart. Mixing one doctor's
    // id with the other clinic's patient gives a path that passes the folder check and must fail
    // on the patient.
    static QString scanPath(const QString& user, const QString& patientId)
    {
        return user + u'/' + patientId + QStringLiteral("/head.stl");
    }
    // storage_path comes from scanPath(), so the record points at the object that SetUp stores for
    // the same doctor and patient.
    static QJsonObject scanRow(const QString& id, const QString& user, const QString& patientId)
    {
        return QJsonObject {{"id", id}, {"user_id", user}, {"patient_id", patientId},
            {"file_name", "head.stl"}, {"storage_path", scanPath(user, patientId)}};
    }

    // Issues a token on first use and keeps it for the rest of the test, so the requests of one
    // user share a token. The doctors and the administrator must already exist, since their ids go
    // into it. The default case serves Anonymous; send() does not ask for a bearer for None.
    QByteArray bearer(AsWho who)
    {
        switch (who) {
        case AsWho::DoctorA:
            return tokenA.isEmpty() ? tokenA = backend.issueAccessToken(doctorA) : tokenA;
        case AsWho::DoctorB:
            return tokenB.isEmpty() ? tokenB = backend.issueAccessToken(doctorB) : tokenB;
        case AsWho::Admin:
            return tokenAdmin.isEmpty() ? tokenAdmin = backend.issueAccessToken(admin) : tokenAdmin;
        default:
            return backend.anonKey();
        }
    }

    // Sends one request and waits for its answer, so tests read as a plain sequence. `target` is
    // everything after the base address, query included. A non-empty `bearerOverride` replaces the
    // user's own token; an empty one counts as not given, and it has no effect for AsWho::None.
    Response send(AsWho who, const QByteArray& method, const QString& target, const QByteArray& body = {},
        const QByteArray& bearerOverride = {})
    {
        QNetworkRequest request(QUrl(backend.baseUrl() + target));
        if (who != AsWho::None) {
            request.setRawHeader("apikey", backend.anonKey());
            request.setRawHeader(
                "Authorization", "Bearer " + (bearerOverride.isEmpty() ? bearer(who) : bearerOverride));
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Asks the REST interface to return the rows a write touched. A PATCH or DELETE that
        // matches no visible row then answers with [], which classify() reads as Nothing; without
        // the header the body would not show the difference.
        request.setRawHeader("Prefer", "return=representation");
        // One call covers every method, including PATCH, for which a separate function would
        // otherwise be needed.
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);
        // The network classes work through events, so a local loop has to run until the reply has
        // finished.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after five seconds, so a backend that does not answer fails the test
        // instead of hanging it. With the loop as context object, a timer still pending when
        // send() returns is dropped with the loop.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        // Read before abort(), which closes the reply. After a timeout the status attribute is not
        // set and toInt() gives 0.
        Response out {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->abort();
        // Deletion is left to the event loop, as Qt asks for replies, because events for this one
        // may still be queued.
        reply->deleteLater();
        return out;
    }

    // Reduces an answer to one verdict, refusals first. A storage body with statusCode "403"
    // counts as Forbidden whatever the HTTP status is, unless that status is 401, so the body has
    // to be looked at before the 2xx test.
    static Verdict classify(const Response& reply)
    {
        // A body that is not JSON, such as the scan text "solid a", gives a null document. Its
        // object is empty, so there is no storage code and the HTTP status alone decides. The same
        // holds for a list of rows.
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        const QString storageCode = doc.object().value(QStringLiteral("statusCode")).toString();
        if (reply.status == 401 || storageCode == QStringLiteral("401"))
            return Verdict::Unauthorized;
        if (reply.status == 403 || storageCode == QStringLiteral("403"))
            return Verdict::Forbidden;
        if (reply.status == 404 || storageCode == QStringLiteral("404"))
            return Verdict::NotFound;
        // Only an empty JSON array is Nothing. A 200 with [] shows that the rule hid the rows,
        // while a 2xx with an empty body or {} still counts as Allowed.
        if (reply.status >= 200 && reply.status < 300)
            return doc.isArray() && doc.array().isEmpty() ? Verdict::Nothing : Verdict::Allowed;
        return Verdict::Unauthorized; // anything else fails the row below with its body shown
    }

    TestBackend backend;
    QNetworkAccessManager network;
    // User ids as addUser() returned them. They appear in rows, in object paths and as the
    // expected writers of objects.
    QString doctorA;
    QString doctorB;
    QString admin;
    // Filled by bearer() on first use. GoogleTest builds a new fixture for each test, so no token
    // passes from one test to the next.
    QByteArray tokenA;
    QByteArray tokenB;
    QByteArray tokenAdmin;
};

// Compact output has no spaces or line breaks, so it serves both as a request body and as text for
// an exact comparison.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Runs all requests in order against one backend, so an accepted write stays in place for the rows
// after it. The row counts depend on that: the checks for two client_logs rows come before "A
// writes its own diagnostics row", which adds a third. A new row that writes has to be placed with
// this in mind.
TEST_F(TwoClinics, EveryRequestGetsTheAnswerOfTheClinicRules)
{
    // `what` names the request in a failure message. `afterwards` is optional, and it looks at the
    // stored state, because a refusal in the answer alone does not prove that nothing was written.
    struct Case {
        const char* what;
        AsWho who;
        QByteArray method;
        QString target;
        QByteArray body;
        Verdict expected;
        /// Checked after the request: what must (not) have changed.
        std::function<bool()> afterwards {};
    };
    // Full addresses of the two seeded scans. They are built here because the doctors' ids are
    // known only after SetUp().
    const QString scanB = QStringLiteral("/storage/v1/object/mesh-uploads/") + scanPath(doctorB, kPatientB);
    const QString scanA = QStringLiteral("/storage/v1/object/mesh-uploads/") + scanPath(doctorA, kPatientA);
    const QString rest = QStringLiteral("/rest/v1/");
    // Counts rows in the backend itself rather than through the API, where the access rules would
    // hide some of them.
    const auto rowsOf = [this](const char* table) { return backend.rows(QLatin1String(table)).size(); };
    // Returns a null string when the patient is gone, so the check for "Patient B" fails on a
    // deleted row as well as on a renamed one.
    const auto patientBName = [this] {
        for (const QJsonValue& p : backend.rows(QStringLiteral("patients")))
            if (p.toObject().value("id").toString() == kPatientB)
                return p.toObject().value("name").toString();
        return QString();
    };
    // Reads the stored clinic, again without the rules. The refused move must leave kClinicA in
    // place.
    const auto patientAClinic = [this] {
        for (const QJsonValue& p : backend.rows(QStringLiteral("patients")))
            if (p.toObject().value("id").toString() == kPatientA)
                return p.toObject().value("tenant_id").toString();
        return QString();
    };
    // Body of a storage listing request. An empty prefix, as in listOf({}), asks for the whole
    // bucket, so an empty answer shows that the rule hides every object in it.
    const auto listOf = [](const QString& prefix) { return compact(QJsonObject {{"prefix", prefix}}); };

    // The verdicts follow the kind of access. Rows out of sight make a GET, PATCH or DELETE answer
    // Nothing, and a hidden object is NotFound. A write is Forbidden when the new row or object
    // breaks a rule: A may rename its own patient, but moving that patient to clinic B is refused
    // because the changed row would no longer be A's. The checks capture by reference and run
    // after their request, so they see the state it left.
    const Case cases[] = {
        // 1. Platform administration is seeded, never self-appointed; the log key is the administrators'.
        {"B appoints itself platform administrator", AsWho::DoctorB, "POST", rest + "platform_admins",
            compact({{"user_id", doctorB}}), Verdict::Forbidden,
            [&] { return rowsOf("platform_admins") == 1; }},
        {"B asks for the sealed logs' private key", AsWho::DoctorB, "POST", rest + "rpc/log_ozel_anahtari",
            "{}", Verdict::Forbidden},
        {"the administrator asks for the private key", AsWho::Admin, "POST", rest + "rpc/log_ozel_anahtari",
            "{}", Verdict::Allowed},
        // 2. A scan object is its clinic's: A neither lists, reads, signs nor overwrites B's.
        {"A lists B's scan folder", AsWho::DoctorA, "POST", "/storage/v1/object/list/mesh-uploads",
            listOf(doctorB + u'/' + kPatientB), Verdict::Nothing},
        {"A reads B's scan", AsWho::DoctorA, "GET", scanB, {}, Verdict::NotFound},
        {"A signs a download address for B's scan", AsWho::DoctorA, "POST",
            "/storage/v1/object/sign/mesh-uploads/" + scanPath(doctorB, kPatientB),
            compact({{"expiresIn", 60}}), Verdict::NotFound},
        {"A overwrites B's scan", AsWho::DoctorA, "PUT", scanB, "solid forged", Verdict::Forbidden,
            [&] { return backend.object("mesh-uploads", scanPath(doctorB, kPatientB)) == "solid b"; }},
        {"A stores a scan of B's patient in its own folder", AsWho::DoctorA, "POST",
            "/storage/v1/object/mesh-uploads/" + scanPath(doctorA, kPatientB), "solid", Verdict::Forbidden},
        {"A reads its own scan", AsWho::DoctorA, "GET", scanA, {}, Verdict::Allowed},
        {"A signs a download address for its own scan", AsWho::DoctorA, "POST",
            "/storage/v1/object/sign/mesh-uploads/" + scanPath(doctorA, kPatientA),
            compact({{"expiresIn", 60}}), Verdict::Allowed},
        {"A stores a second scan of its patient", AsWho::DoctorA, "POST",
            "/storage/v1/object/mesh-uploads/" + doctorA + u'/' + kPatientA + "/second.stl", "solid",
            Verdict::Allowed},
        {"A reads B's scan records", AsWho::DoctorA, "GET", rest + "mesh_uploads?patient_id=eq." + kPatientB,
            {}, Verdict::Nothing},
        {"A records a scan of B's patient", AsWho::DoctorA, "POST", rest + "mesh_uploads",
            compact({{"user_id", doctorA}, {"patient_id", kPatientB}, {"storage_path", "x/y/z.stl"}}),
            Verdict::Forbidden},
        {"A deletes B's scan record", AsWho::DoctorA, "DELETE", rest + "mesh_uploads?id=eq." + kScanRowB, {},
            Verdict::Nothing, [&] { return rowsOf("mesh_uploads") == 2; }},
        {"A saves an alignment history of B's patient", AsWho::DoctorA, "POST", rest + "operation_histories",
            compact({{"doctor_id", doctorA}, {"patient_id", kPatientB}, {"mesh_file_name", "b.vtp"},
                {"workspace", "head"}}),
            Verdict::Forbidden},
        {"A reads B's histories", AsWho::DoctorA, "GET", rest + "operation_histories", {}, Verdict::Nothing},
        {"A reads B's snapshots", AsWho::DoctorA, "GET", rest + "cranial_snapshots", {}, Verdict::Nothing},
        // 3. Releases are published by platform administrators only.
        {"the anonymous key publishes a release row", AsWho::Anonymous, "POST", rest + "app_versions",
            compact({{"version_number", "9.9.9"}}), Verdict::Forbidden},
        {"B publishes a release row", AsWho::DoctorB, "POST", rest + "app_versions",
            compact({{"version_number", "9.9.9"}}), Verdict::Forbidden},
        {"B changes the release row", AsWho::DoctorB, "PATCH", rest + "app_versions?version_number=eq.2.0.0",
            compact({{"platform", "forged"}}), Verdict::Nothing},
        {"B puts a package into the releases bucket", AsWho::DoctorB, "PUT",
            "/storage/v1/object/releases/ortivex-2.0.0.tar", "forged", Verdict::Forbidden,
            [&] { return backend.object("releases", "ortivex-2.0.0.tar") == "package"; }},
        {"the anonymous key reads the release row", AsWho::Anonymous, "GET", rest + "app_versions", {},
            Verdict::Allowed},
        {"anyone downloads a release package", AsWho::None, "GET",
            "/storage/v1/object/public/releases/ortivex-2.0.0.tar", {}, Verdict::Allowed},
        {"the administrator publishes a release row", AsWho::Admin, "POST", rest + "app_versions",
            compact({{"version_number", "2.1.0"}}), Verdict::Allowed},
        // 4. The anonymous key reads and erases no diagnostics; a clinic sees only its own.
        {"the anonymous key reads diagnostics", AsWho::Anonymous, "GET", rest + "client_logs", {},
            Verdict::Nothing},
        {"the anonymous key erases diagnostics", AsWho::Anonymous, "DELETE",
            rest + "client_logs?device_id=not.is.null", {}, Verdict::Nothing,
            [&] { return rowsOf("client_logs") == 2; }},
        {"the anonymous key writes a diagnostics row", AsWho::Anonymous, "POST", rest + "client_logs",
            compact({{"device_id", "x"}}), Verdict::Forbidden},
        {"A reads B's diagnostics", AsWho::DoctorA, "GET", rest + "client_logs?device_id=eq.device-b", {},
            Verdict::Nothing},
        {"A erases its own diagnostics", AsWho::DoctorA, "DELETE", rest + "client_logs?device_id=eq.device-a",
            {}, Verdict::Nothing, [&] { return rowsOf("client_logs") == 2; }},
        {"A writes a diagnostics row as B", AsWho::DoctorA, "POST", rest + "client_logs",
            compact({{"device_id", "device-a"}, {"user_id", doctorB}}), Verdict::Forbidden},
        {"A writes its own diagnostics row", AsWho::DoctorA, "POST", rest + "client_logs",
            compact({{"device_id", "device-a"}, {"user_id", doctorA}}), Verdict::Allowed},
        // 5. A patient stays in its clinic.
        {"A moves its patient to clinic B", AsWho::DoctorA, "PATCH", rest + "patients?id=eq." + kPatientA,
            compact({{"tenant_id", kClinicB}}), Verdict::Forbidden,
            [&] { return patientAClinic() == kClinicA; }},
        {"A writes a patient into clinic B as its doctor", AsWho::DoctorA, "POST", rest + "patients",
            compact({{"tenant_id", kClinicB}, {"doctor_id", doctorA}, {"name", "Intruder"}}),
            Verdict::Forbidden},
        {"A renames B's patient", AsWho::DoctorA, "PATCH", rest + "patients?id=eq." + kPatientB,
            compact({{"name", "Renamed"}}), Verdict::Nothing, [&] { return patientBName() == "Patient B"; }},
        {"A reads B's patient", AsWho::DoctorA, "GET", rest + "patients?id=eq." + kPatientB, {},
            Verdict::Nothing},
        {"A reads B's patient's diseases", AsWho::DoctorA, "GET",
            rest + "patient_diseases?patient_id=eq." + kPatientB, {}, Verdict::Nothing},
        {"A reads clinic B", AsWho::DoctorA, "GET", rest + "ops_tenants?id=eq." + kClinicB, {},
            Verdict::Nothing},
        {"A lists clinic B's patients through the registry", AsWho::DoctorA, "POST",
            rest + "rpc/ops_hasta_listesi_v1", compact({{"p_tenant", kClinicB}}), Verdict::Forbidden},
        {"A reads its own patient", AsWho::DoctorA, "GET", rest + "patients?id=eq." + kPatientA, {},
            Verdict::Allowed},
        {"A writes a patient of its clinic", AsWho::DoctorA, "POST", rest + "patients",
            compact({{"name", "New"}}), Verdict::Allowed},
        {"A renames its patient", AsWho::DoctorA, "PATCH", rest + "patients?id=eq." + kPatientA,
            compact({{"name", "Patient A."}}), Verdict::Allowed},
        {"A gives itself a membership of clinic B", AsWho::DoctorA, "POST", rest + "ops_uyelikler",
            compact({{"tenant_id", kClinicB}, {"user_id", doctorA}, {"aktif", true}}), Verdict::Forbidden},
        {"the anonymous key reads patients", AsWho::Anonymous, "GET", rest + "patients", {},
            Verdict::Nothing},
        // 7. A sealed log is the device's only when its clinic's signed-in user wrote it.
        {"the anonymous key uploads a sealed log into B's device folder", AsWho::Anonymous, "POST",
            "/storage/v1/object/client-logs/device-b/2026-12-30/forged.enc", "forged", Verdict::Forbidden},
        {"A uploads a sealed log into B's device folder", AsWho::DoctorA, "POST",
            "/storage/v1/object/client-logs/device-b/2026-12-30/forged.enc", "forged", Verdict::Forbidden},
        {"B replaces its own sealed log", AsWho::DoctorB, "PUT",
            "/storage/v1/object/client-logs/device-b/2026-12-30/b.enc", "replaced", Verdict::Forbidden},
        {"A uploads a sealed log into its device folder", AsWho::DoctorA, "POST",
            "/storage/v1/object/client-logs/device-a/2026-12-30/a.enc", "sealed a", Verdict::Allowed,
            [&] { return backend.objectOwner("client-logs", "device-a/2026-12-30/a.enc") == doctorA; }},
        {"A reads B's sealed log", AsWho::DoctorA, "GET",
            "/storage/v1/object/client-logs/device-b/2026-12-30/b.enc", {}, Verdict::NotFound},
        {"A lists the sealed logs", AsWho::DoctorA, "POST", "/storage/v1/object/list/client-logs", listOf({}),
            Verdict::Nothing},
        {"the administrator reads B's sealed log", AsWho::Admin, "GET",
            "/storage/v1/object/client-logs/device-b/2026-12-30/b.enc", {}, Verdict::Allowed},
        // Signed-in reads the program makes.
        {"B reads the tours' manifest", AsWho::DoctorB, "GET",
            "/storage/v1/object/authenticated/tutorial-media/manifest.json", {}, Verdict::Allowed},
        {"the anonymous key reads the tours' manifest", AsWho::Anonymous, "GET",
            "/storage/v1/object/authenticated/tutorial-media/manifest.json", {}, Verdict::NotFound},
        {"B reads the disease catalogue", AsWho::DoctorB, "GET", rest + "disease_types", {},
            Verdict::Allowed},
        {"B adds a disease code", AsWho::DoctorB, "POST", rest + "disease_types", compact({{"code", "x"}}),
            Verdict::Forbidden},
        {"a request without the key", AsWho::None, "GET", rest + "app_versions", {}, Verdict::Unauthorized},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, so one run shows
    // every request that got a wrong answer.
    for (const Case& c : cases) {
        const Response reply = send(c.who, c.method, c.target, c.body);
        // Wrapping one side in std::string compares the characters; two const char* would be
        // compared as pointers. The body is cut to 300 bytes to keep the message readable.
        EXPECT_EQ(verdictName(classify(reply)), std::string(verdictName(c.expected)))
            << c.what << ": " << reply.status << " " << reply.body.left(300).toStdString();
        if (c.afterwards)
            EXPECT_TRUE(c.afterwards()) << c.what << ": changed what it must not";
    }
}

// The table test only tells an empty list from a filled one. Here the exact contents are compared,
// so a foreign row among the caller's own would be noticed too.
TEST_F(TwoClinics, ListingsShowOnlyTheCallersClinic)
{
    // Collects one column in the order of the answer. An error body is an object, not an array,
    // and gives an empty list, which then fails against the expected ids.
    const auto ids = [](const Response& reply, const char* column) {
        QStringList out;
        for (const QJsonValue& row : QJsonDocument::fromJson(reply.body).array())
            out << row.toObject().value(QLatin1String(column)).toString();
        return out;
    };
    // The query has no filter, so it is the access rule alone that must leave out clinic B's
    // patient.
    EXPECT_EQ(ids(send(AsWho::DoctorA, "GET", QStringLiteral("/rest/v1/patients?select=id")), "id"),
        QStringList {kPatientA});
    // The same check from the other side: doctor B sees clinic B's scan record and not doctor A's.
    EXPECT_EQ(ids(send(AsWho::DoctorB, "GET", QStringLiteral("/rest/v1/mesh_uploads?select=id")), "id"),
        QStringList {kScanRowB});
    EXPECT_EQ(ids(send(AsWho::DoctorA, "GET", QStringLiteral("/rest/v1/client_logs?select=device_id")),
                  "device_id"),
        QStringList {QStringLiteral("device-a")});
    // Embedded rows follow their own table's rule.
    const Response embedded
        = send(AsWho::DoctorA, "GET", QStringLiteral("/rest/v1/ops_tenants?select=id,patients(id)"));
    // The comparison is byte for byte. It works because QJsonObject keeps its keys sorted, "id"
    // before "patients", and because compact() takes an object, so the brackets of the one-element
    // list are added around it.
    EXPECT_EQ(embedded.body,
        compact(QJsonObject {{"id", kClinicA}, {"patients", QJsonArray {QJsonObject {{"id", kPatientA}}}}})
            .prepend('[')
            .append(']'));
    // A diagnostics row gets the writer's clinic.
    ASSERT_EQ(send(AsWho::DoctorB, "POST", QStringLiteral("/rest/v1/client_logs"),
                  compact({{"device_id", "device-b"}, {"severity", "info"}}))
                  .status,
        201);
    // The posted row named neither a user nor a clinic, so the clinic has to come from the
    // backend. The 201 asserted before is needed, because the last seeded row also belongs to
    // clinic B and would satisfy this check without any insert.
    EXPECT_EQ(backend.rows(QStringLiteral("client_logs")).last().toObject().value("tenant_id").toString(),
        kClinicB);
    // The administrator's listing of the sealed logs names each file's writer.
    const Response listing = send(AsWho::Admin, "POST", QStringLiteral("/storage/v1/object/list/client-logs"),
        compact({{"prefix", "device-b/2026-12-30"}}));
    const QJsonArray entries = QJsonDocument::fromJson(listing.body).array();
    // Must stop the test when it fails, since the next line reads the first entry. The single
    // entry is the file doctor B uploaded in SetUp().
    ASSERT_EQ(entries.size(), 1) << listing.body.toStdString();
    // SetUp() sent this file through the API with doctor B's token, so the writer shown here was
    // taken from the request.
    EXPECT_EQ(entries.first().toObject().value("owner").toString(), doctorB);
    // The writer is kept with the state a backend saves and loads again.
    TestBackend restarted;
    // The second backend is never started; state and writers are read directly, without a request.
    // It shows that the writer is part of state(), which deviceFolderOfOneClinic needs, since an
    // object without a writer no longer keeps other clinics out.
    restarted.loadSeed(backend.state());
    EXPECT_EQ(
        restarted.objectOwner(QStringLiteral("client-logs"), QStringLiteral("device-b/2026-12-30/b.enc")),
        doctorB);
}

// Two parts that share one account. The first follows a token from sign-in to logout, the second
// drives the same address over the limit of failed sign-ins.
TEST_F(TwoClinics, ALogoutEndsTheAccessTokenAndFailedSignInsAreSlowed)
{
    // Signs in through the API instead of using bearer(), so the token that gets logged out is one
    // the sign-in request itself handed out.
    Response signIn = send(AsWho::Anonymous, "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
        compact({{"email", "a@clinic-a.test"}, {"password", "pw a"}}));
    // Has to stop the test: without a token the override below would be empty, and send() would
    // fall back to doctor A's own token.
    ASSERT_EQ(signIn.status, 200);
    const QByteArray token
        = QJsonDocument::fromJson(signIn.body).object().value("access_token").toString().toLatin1();
    // Shows that the token works before the logout, so the 401 further down can be put down to the
    // logout.
    EXPECT_EQ(send(AsWho::DoctorA, "GET", QStringLiteral("/rest/v1/patients"), {}, token).status, 200);
    EXPECT_EQ(send(AsWho::DoctorA, "POST", QStringLiteral("/auth/v1/logout"), {}, token).status, 204);
    // The same request as before the logout, with the same token. AsWho::DoctorA only picks the
    // headers here; the override decides which token is sent.
    EXPECT_EQ(send(AsWho::DoctorA, "GET", QStringLiteral("/rest/v1/patients"), {}, token).status, 401);
    // The storage side answers an ended token with Forbidden, where the REST side gives 401,
    // although the scan is doctor A's own and its path passes the folder rule.
    EXPECT_EQ(
        classify(send(AsWho::DoctorA, "GET",
            QStringLiteral("/storage/v1/object/mesh-uploads/") + scanPath(doctorA, kPatientA), {}, token)),
        Verdict::Forbidden);

    // Wrong passwords: the first ones are answered, then the address is held
    // back (the right password included) until the window has passed. Other
    // addresses are not held back.
    const auto grant = [this](const char* email, const char* password) {
        // Only the status is of interest: 400 for a wrong password, 429 while the address is held
        // back, 200 for a sign-in.
        return send(AsWho::Anonymous, "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            compact({{"email", email}, {"password", password}}))
            .status;
    };
    // Uses up exactly the allowed number of failures. Taking the limit from the backend's constant
    // keeps the test right when that number changes.
    for (int i = 0; i < TestBackend::kFailedSignInsAllowed; ++i)
        EXPECT_EQ(grant("a@clinic-a.test", "guess"), 400) << "attempt " << i;
    // One attempt past the limit: the answer changes from 400 to 429 although the request is the
    // same.
    EXPECT_EQ(grant("a@clinic-a.test", "guess"), 429);
    // The right password gets the same 429, so the answer gives a guesser no hint that the
    // password was found.
    EXPECT_EQ(grant("a@clinic-a.test", "pw a"), 429);
    // Sent from the same client while the other address is still held back, so the limit goes by
    // address and not by connection.
    EXPECT_EQ(grant("b@clinic-b.test", "pw b"), 200);
    // Moves the backend's clock instead of waiting. The extra 1 puts it past the end of the
    // window, so the check does not hang on how the boundary itself is treated.
    backend.advanceClock(TestBackend::kFailedSignInWindowS + 1);
    // The password refused with 429 above is accepted again, so the hold ends with the window and
    // needs no reset.
    EXPECT_EQ(grant("a@clinic-a.test", "pw a"), 200);
}
