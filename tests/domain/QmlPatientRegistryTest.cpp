// The patient registry of the QML pages against the local test backend:
// gateway refusals, requests and error objects, the current patient with its
// detail refresh and report record, and the age texts.
#include "domain/QmlPatientRegistry.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "domain/PatientsManagerImpl.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/Lang.h"
#include "scene/ShellEvents.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The rows are not in name order, so a sorted result can be told from the seeded order. One row
// has no id, and p9 would match a search for "kay" but belongs to another clinic.
const QByteArray kPatients = R"([
    {"id": "p2", "name": "Zeynep Ak", "tc_no": "10000000146", "disease_type": "plagio", "tenant_id": "local"},
    {"id": "p1", "name": "Ayse Kaya", "doctor_id": "d1", "tenant_id": "local"},
    {"name": "no id", "tenant_id": "local"},
    {"id": "p3", "name": "Ali Kayar", "tenant_id": "local"},
    {"id": "p9", "name": "Kaya of another clinic", "tenant_id": "elsewhere"}
])";

// The registry and the patients manager share one user manager and one backend, and nobody is
// signed in until a test calls signIn. Answers are gathered in a JavaScript array, since the
// registry takes its callbacks as script values.
class PatientRegistry : public testing::Test {
protected:
    void SetUp() override
    {
        testbackend::installClinicSchema(m_backend);
        ASSERT_NE(m_backend.start(), 0);
        m_backend.setRows(
            "ops_tenants", {QJsonObject {{"id", "local"}, {"ad", "Clinic"}, {"abonelik", "aktif"}}});
        m_backend.setRows(
            "ops_uyelikler", {QJsonObject {{"tenant_id", "local"}, {"user_id", "u1"}, {"aktif", true}}});
        m_backend.setRows("patients", QJsonDocument::fromJson(kPatients).array());
        m_patients = std::make_unique<domain::PatientsManagerImpl>(
            &m_bus, &m_users, nullptr, SupabaseConfig(m_backend.baseUrl(), m_backend.anonKey()));
        m_registry = std::make_unique<QmlPatientRegistry>(
            nullptr, SupabaseConfig(m_backend.baseUrl(), m_backend.anonKey()));
        // The registry is given plain pointers to the user manager and the patients manager.
        // Through them it reads the session and passes on the current patient; it does not own
        // either.
        m_registry->setUserManager(&m_users);
        m_registry->setPatientsManager(m_patients.get());
        // The outer parentheses make the function the value of the script. It looks up got by name
        // at each call, so a test can empty the list with "got = []" and go on using the same
        // callback.
        m_callback = m_engine.evaluate(
            "var got = []; (function(ok, data, error) { got.push({ ok: ok, data: data, error: error }) })");
        ASSERT_TRUE(m_callback.isCallable());
    }

    // The tenant is the clinic the application believes the user to be in, and an empty one stands
    // for a user without a clinic. The backend's membership row for u1 names "local" alone. A
    // further call replaces the signed-in user.
    void signIn(const std::string& tenant)
    {
        UserLoggedInEvent event {
            std::make_shared<User>("u1", "ayse@clinic.org", m_backend.issueAccessToken("u1").toStdString(),
                tenant, "Clinic", std::vector<std::string> {"sahip"}, "")};
        m_users.handleUserLoggedIn(event);
    }

    /// The answers so far, each as "ok|data text|error text".
    QStringList answers()
    {
        QStringList out;
        // The list is fetched again on each call because tests assign a new array to got; a stored
        // value would go on pointing at the old one.
        const QJSValue got = m_engine.globalObject().property(QStringLiteral("got"));
        for (int i = 0; i < got.property(QStringLiteral("length")).toInt(); ++i) {
            const QJSValue entry = got.property(i);
            // Data and error reach the callback as JSON text, which is why toString gives readable
            // content and not "[object Object]". The tests split these lines at the bar again, so
            // the data text must not contain one.
            out << QStringLiteral("%1|%2|%3")
                       .arg(entry.property("ok").toBool() ? "ok" : "failed",
                           entry.property("data").toString(), entry.property("error").toString());
        }
        return out;
    }
    // Waits for at least this many answers, up to 3 seconds, and then returns whatever is there. A
    // time-out is not reported, so callers check the size themselves.
    QStringList answersAfterEvents(int count)
    {
        testsupport::processEventsUntil([&] { return answers().size() >= count; }, 3000);
        return answers();
    }

    // The order of the members matters on destruction, which runs from the last to the first. The
    // callback goes before its engine, the registry before the patients manager, and both of those
    // before the user manager and the bus.
    testbackend::TestBackend m_backend;
    EventBus m_bus;
    UserManager m_users {nullptr};
    std::unique_ptr<domain::PatientsManager> m_patients;
    std::unique_ptr<QmlPatientRegistry> m_registry;
    QJSEngine m_engine;
    QJSValue m_callback;
};

TEST_F(PatientRegistry, RefusesBadNamesAndCallsWithoutClinicAtOnce)
{
    QStringList sent;
    // With a gateway set, calls come here instead of going to the backend. It notes the name, the
    // tenant, and whether p_tenant was there at all, so "ops_goc_masaustu_v1 |0" means sent
    // without that parameter. It replies from inside the call.
    m_registry->setGateway(
        [&](const QString& rpc, const QVariantMap& params, QmlPatientRegistry::Reply reply) {
            sent << rpc + QLatin1Char(' ') + params.value("p_tenant").toString() + QLatin1Char('|')
                    + QString::number(params.contains("p_tenant"));
            reply(true, {}, {});
        });
    struct Case {
        const char* tenant;
        const char* rpc;
        QVariantMap params;
        const char* answer; // before the call returns; empty when it goes out
        const char* sentAs;
    };
    // The name is checked first: capitals, a hyphen and a space are refused. Without a clinic a
    // call is refused too, unless it is ops_goc_masaustu_v1 or already carries p_tenant, even an
    // empty one. With a clinic the missing p_tenant is filled in. The http value 0 means no reply
    // from a server was involved.
    const Case cases[] = {
        {"t1", "OPS_HASTA", {},
            R"(failed|{"v":null}|{"http":0,"kod":"rpc_adi_gecersiz","mesaj":"OPS_HASTA"})", ""},
        {"t1", "ops-hasta", {},
            R"(failed|{"v":null}|{"http":0,"kod":"rpc_adi_gecersiz","mesaj":"ops-hasta"})", ""},
        {"t1", "ops_hasta x", {},
            R"(failed|{"v":null}|{"http":0,"kod":"rpc_adi_gecersiz","mesaj":"ops_hasta x"})", ""},
        {"", "ops_hasta_listesi_v1", {}, R"(failed|{"v":null}|{"http":0,"kod":"klinik_atanmadi","mesaj":""})",
            ""},
        {"", "ops_goc_masaustu_v1", {}, "", "ops_goc_masaustu_v1 |0"},
        {"", "ops_hasta_detay_v1", {{"p_tenant", ""}}, "", "ops_hasta_detay_v1 |1"},
        {"t1", "ops_hasta_detay_v1", {}, "", "ops_hasta_detay_v1 t1|1"},
    };
    for (const Case& c : cases) {
        signIn(c.tenant);
        m_engine.evaluate("got = []");
        sent.clear();
        m_registry->call(QString::fromLatin1(c.rpc), c.params, m_callback);
        SCOPED_TRACE(c.rpc);
        // No events have run yet. Refusals must already be in the list at this point, while calls
        // that were passed on must not have been answered, although the gateway replied at once.
        EXPECT_EQ(answers().join(""), QString::fromUtf8(c.answer));
        EXPECT_EQ(sent.join(""), QString::fromLatin1(c.sentAs));
        if (*c.sentAs)
            EXPECT_EQ(answersAfterEvents(1).size(), 1) << "the answer arrives from the event loop";
    }
}

TEST_F(PatientRegistry, SendsCallsAndReadsToTheBackendWithTheUsersToken)
{
    signIn("local");
    m_registry->call(
        "ops_hasta_listesi_v1", {{"p_filtre", QVariantMap {{"metin", "kay"}}}, {"p_boyut", 20}}, m_callback);
    EXPECT_TRUE(answers().isEmpty()) << "answered later, not inside the call";
    m_registry->call("ops_pano_v1", {}, QJSValue(true)); // not a function: sent, the answer dropped
    // Only one answer can be expected for the two calls, because the second has no function to
    // receive it. That is why the wait that follows counts requests at the backend instead of
    // answers.
    ASSERT_EQ(answersAfterEvents(1).size(), 1);
    ASSERT_TRUE(m_backend.waitForRequests(2));

    const QStringList got = answers();
    ASSERT_TRUE(got[0].startsWith("ok|")) << got[0].toStdString();
    // The data text wraps the result in an object under "v". The search for "kay" leaves p3 and
    // p1: Ali comes first by name although he was seeded last, and p9 stays out because of its
    // clinic.
    const QJsonObject list = QJsonDocument::fromJson(got[0].section('|', 1, 1).toUtf8()).object();
    const QJsonArray rows = list.value("v").toObject().value("satirlar").toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value("ad").toString(), "Ali Kayar");
    EXPECT_EQ(rows[1].toObject().value("id").toString(), "p1");

    const auto sent = m_backend.requestsTo("POST", "/rest/v1/rpc/");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].path, "/rest/v1/rpc/ops_hasta_listesi_v1");
    EXPECT_EQ(sent[0].headers.value("apikey"), m_backend.anonKey());
    EXPECT_EQ(sent[0].headers.value("authorization"),
        "Bearer " + QByteArray::fromStdString(m_users.getCurrentUserAuthToken()));
    EXPECT_EQ(sent[0].headers.value("accept"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
    // The call did not pass p_tenant, so the registry took it from the signed-in user. The nested
    // filter map arrives as a nested JSON object.
    EXPECT_EQ(body.value("p_tenant").toString(), "local");
    EXPECT_EQ(body.value("p_filtre").toObject().value("metin").toString(), "kay");
    EXPECT_EQ(sent[1].path, "/rest/v1/rpc/ops_pano_v1");

    // Reads: nobody signed in goes with the anonymous key as bearer; bad paths never leave.
    UserLoggedInEvent signOut {nullptr};
    // A login event without a user signs the current user out. The recorded requests are then
    // cleared, so that the later count covers only the reads.
    m_users.handleUserLoggedIn(signOut);
    m_backend.clearRequests();
    m_engine.evaluate("got = []");
    // A leading slash and two dots in a row are each enough to refuse a path. Both answers are
    // compared without running events, so they have to come before fetchRest returns.
    m_registry->fetchRest("/patients", m_callback);
    m_registry->fetchRest("disease_types?select=code&code=eq.a..b", m_callback);
    EXPECT_EQ(answers(),
        (QStringList {R"(failed|{"v":null}|{"http":0,"kod":"yol_gecersiz","mesaj":"/patients"})",
            R"(failed|{"v":null}|{"http":0,"kod":"yol_gecersiz","mesaj":"disease_types?select=code&code=eq.a..b"})"}));
    // This is the third answer in the list, after the two refusals. Only this read shows up among
    // the recorded requests, which proves that the refused paths were not sent.
    m_registry->fetchRest("ops_bolge_profilleri?select=*", m_callback);
    EXPECT_EQ(answersAfterEvents(3).value(2), R"(ok|{"v":[]}|{})");
    ASSERT_EQ(m_backend.requests().size(), 1);
    const testbackend::RecordedRequest read = m_backend.requests().first();
    EXPECT_EQ(read.method, "GET");
    EXPECT_EQ(read.path, "/rest/v1/ops_bolge_profilleri");
    EXPECT_EQ(read.queryValue("select"), "*");
    EXPECT_EQ(read.headers.value("authorization"), "Bearer " + m_backend.anonKey());
}

TEST_F(PatientRegistry, TurnsFailedRepliesIntoErrorObjects)
{
    signIn("local");
    const auto json = [](const char* text) { return QByteArray(text); };
    struct Case {
        const char* what;
        testbackend::Fault fault; // status 0 and no drop: the backend's own answer
        QVariantMap params;
        const char* answer; // "?" in mesaj: the network layer's error text
    };
    // A message starting with "kod:" carries its own code: "kod:hasta_bulunamadi  p9" gives the
    // code hasta_bulunamadi and the trimmed text p9. The 401 is reported as oturum_suresi_doldu
    // instead of the code in its message. 42501 becomes yetki_yok only when there is a message;
    // with an empty one the general sunucu_hatasi is used.
    const Case cases[] = {
        {"401 in the kod form", {401, json(R"({"message":"kod:jwt_suresi token too old"})")}, {},
            R"(failed|{"http":401,"kod":"oturum_suresi_doldu","mesaj":"token too old"})"},
        {"own code", {400, json(R"({"code":"P0001","message":"kod:hasta_bulunamadi  p9"})")}, {},
            R"(failed|{"http":400,"kod":"hasta_bulunamadi","mesaj":"p9"})"},
        {"privilege", {403, json(R"({"code":"42501","message":"no access"})")}, {},
            R"(failed|{"http":403,"kod":"yetki_yok","mesaj":"no access"})"},
        {"privilege without a message", {403, json(R"({"code":"42501","message":""})")}, {},
            R"(failed|{"http":403,"kod":"sunucu_hatasi","mesaj":"?"})"},
        {"HTML error page", {500, json("<html><body>Bad gateway</body></html>")}, {},
            R"(failed|{"http":500,"kod":"sunucu_hatasi","mesaj":"?"})"},
        // The network layer tries a dropped request again: drop every try.
        {"connection dropped", {.drop = true, .count = 3}, {},
            R"(failed|{"http":0,"kod":"ag_hatasi","mesaj":"?"})"},
        // A cut or foreign answer is a failure, never an empty result.
        {"answer cut short", {.cutAfterBytes = 4}, {}, R"(failed|{"http":0,"kod":"ag_hatasi","mesaj":"?"})"},
        {"a portal's page as 200", {200, json("<html><body>Sign in to the Wi-Fi</body></html>")}, {},
            R"(failed|{"http":0,"kod":"ag_hatasi","mesaj":"?"})"},
        {"empty success", {204}, {}, R"(ok|{"v":null}|{})"},
        {"another clinic", {}, {{"p_tenant", "elsewhere"}},
            R"(failed|{"http":403,"kod":"yetki_yok","mesaj":"permission denied for clinic elsewhere"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults not used up by the previous case, such as spare drops, would otherwise spoil this
        // one.
        m_backend.clearFaults();
        // A case without a fault must reach the backend's own logic, as "another clinic" does for
        // its refusal. The cut length counts as set from 0 upwards, so it needs a separate test
        // beside the status.
        if (c.fault.status != 0 || c.fault.drop || c.fault.cutAfterBytes >= 0)
            m_backend.addFault("POST", "/rest/v1/rpc/ops_pano_v1", c.fault);
        m_engine.evaluate("got = []");
        m_registry->call("ops_pano_v1", c.params, m_callback);
        const QStringList got = answersAfterEvents(1);
        ASSERT_EQ(got.size(), 1);
        // Leaves out the data part, which is checked on its own below. The error is taken from the
        // second bar to the end, so a bar inside its text would not cut it short.
        const QString okAndError = got[0].section('|', 0, 0) + '|' + got[0].section('|', 2);
        const QString expected = QString::fromUtf8(c.answer);
        if (expected.contains(R"("mesaj":"?")")) {
            // The wording comes from the network layer, so only its presence is checked, and that
            // no HTML of an error page leaks into it. Then "?" replaces it and the rest is
            // compared as text, which works because QJsonObject keeps its keys sorted.
            const QJsonObject error = QJsonDocument::fromJson(got[0].section('|', 2).toUtf8()).object();
            EXPECT_FALSE(error.value("mesaj").toString().isEmpty());
            EXPECT_FALSE(error.value("mesaj").toString().contains("html"));
            QJsonObject withoutText = error;
            withoutText.insert("mesaj", "?");
            EXPECT_EQ(got[0].section('|', 0, 0) + '|'
                    + QString::fromUtf8(QJsonDocument(withoutText).toJson(QJsonDocument::Compact)),
                expected);
        } else if (expected.startsWith("ok")) {
            EXPECT_EQ(got[0], expected);
        } else {
            EXPECT_EQ(okAndError, expected);
            // A failure hands over a null value in the usual wrapper, so a script can read "v"
            // without first looking at ok.
            EXPECT_EQ(got[0].section('|', 1, 1), R"({"v":null})");
        }
    }
}

TEST_F(PatientRegistry, FillsTheReportRecordFromTheCurrentPatient)
{
    signIn("local");
    // The clinic name comes from the signed-in user, so a report has it even before a patient is
    // chosen.
    EXPECT_EQ(m_registry->currentPatientDemographics().clinicName, "Clinic") << "with nobody current";
    EXPECT_TRUE(m_registry->currentPatientDemographics().fullName.isEmpty());
    // The empty "ad" makes the name come from "adi" and "soyadi", trimmed and joined without a
    // stray space. The doctor's title and names are joined the same way, giving "Dr. Ali". A
    // lower-case "k" is accepted, and only the date part of the time stamp is used.
    m_registry->setCurrentPatient({{"id", "x1"}, {"ad", ""}, {"adi", " Ayse "}, {"soyadi", ""},
        {"cinsiyet", "k"}, {"dogum", "2024-01-05T08:00:00Z"}, {"tani_notu", " plagio "},
        {"sorumlu_doktor", QVariantMap {{"unvan", "Dr."}, {"ad", " Ali "}, {"soyad", ""}}}});
    CranialPatientDemographics record = m_registry->currentPatientDemographics();
    EXPECT_EQ(record.fullName, "Ayse");
    EXPECT_EQ(record.gender, "Kadın");
    EXPECT_EQ(record.birthDate, QDate(2024, 1, 5));
    EXPECT_EQ(record.doctorName, "Dr. Ali");
    EXPECT_EQ(record.diagnosis, "plagio");
    EXPECT_EQ(record.clinicName, "Clinic");
    EXPECT_TRUE(record.notes.isEmpty());

    // The new summary replaces the old one even though the id is the same. Its birth date is not
    // in ISO form and so gives an invalid date, not a guess at day and month.
    m_registry->setCurrentPatient({{"id", "x1"}, {"cinsiyet", "E"}, {"dogum", "05.01.2024"}});
    record = m_registry->currentPatientDemographics();
    EXPECT_EQ(record.gender, "Erkek");
    EXPECT_FALSE(record.birthDate.isValid());

    // Without a name in the summary, the patients manager's record of the same patient names it.
    m_registry->setCurrentPatient({{"id", "p1"}});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return m_patients->getCurrentPatient().has_value(); }));
    EXPECT_EQ(m_registry->currentPatientDemographics().fullName, "Ayse Kaya");
}

TEST_F(PatientRegistry, KeepsTheCurrentPatientWithoutIdentityItemsAndTellsTheManager)
{
    signIn("local");
    testsupport::EventRecorder events(m_bus);
    events.watch<CurrentPatientChangedEvent>("patient");
    // Counts the change signals over the whole test. The final count of 3 stands for p1, p2 and
    // the cleared patient.
    QSignalSpy changed(m_registry.get(), &QmlPatientRegistry::currentPatientChanged);
    // Items about identity numbers are removed, whether named in "alan" or, when that is absent,
    // in "kod". That drops tc_no and codice_fiscale, and two of the four stay: "adres" and the one
    // with an empty "alan".
    const QVariantList missing {QVariantMap {{"alan", "tc_no"}, {"seviye", "engelleyici"}},
        QVariantMap {{"alan", "adres"}, {"seviye", "uyari"}}, QVariantMap {{"kod", "codice_fiscale"}},
        QVariantMap {{"alan", ""}, {"kod", "tc"}}};
    const QVariantMap summary {{"id", "p1"}, {"ad", "Ayse Kaya"}, {"eksik", missing}};

    m_registry->setCurrentPatient(summary);
    // The stored summary lacks two items that this one still has, yet the two must count as equal.
    // A plain comparison of the given map with the stored one would signal a change on each call.
    m_registry->setCurrentPatient(summary);
    EXPECT_EQ(changed.count(), 1) << "an equal summary changes nothing";
    const QVariantList kept = m_registry->currentPatient().value("eksik").toList();
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].toMap().value("alan"), "adres");
    EXPECT_EQ(kept[1].toMap().value("kod"), "tc") << "an empty field name is not an identity field";
    EXPECT_EQ(m_patients->getCurrentPatientId(), "p1");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return m_patients->getCurrentPatient().has_value(); }));
    EXPECT_EQ(m_patients->getCurrentPatient()->getName(), "Ayse Kaya");

    // A null "eksik" is stored as an empty list, so a page can go through it without checking for
    // null first.
    m_registry->setCurrentPatient({{"id", "p2"}, {"eksik", QVariant()}});
    EXPECT_EQ(m_registry->currentPatient().value("eksik").toList().size(), 0);
    EXPECT_TRUE(m_registry->currentPatient().value("eksik").canConvert<QVariantList>());

    // Without an id there is no patient, whatever else the map holds. The whole map is dropped,
    // and the manager is told with an empty id.
    m_registry->setCurrentPatient({{"id", ""}, {"ad", "full map"}});
    EXPECT_TRUE(m_registry->currentPatient().isEmpty());
    EXPECT_EQ(m_patients->getCurrentPatientId(), "");
    std::vector<std::string> published;
    for (const auto& e : events.all<CurrentPatientChangedEvent>())
        published.push_back(e.patientId);
    EXPECT_EQ(published, (std::vector<std::string> {"p1", "p2", ""}));

    // After signing out, a session refresh clears the current patient. It is empty already, so
    // this must not send another signal.
    UserLoggedInEvent signOut {nullptr};
    m_users.handleUserLoggedIn(signOut);
    m_registry->refreshSession();
    EXPECT_EQ(changed.count(), 3) << "nobody signed in: clearing an empty patient changes nothing";
}

TEST_F(PatientRegistry, EnsuredPatientIsSetAtOnceAndDetailedByItsOwnReplyOnly)
{
    signIn("local");
    // The patient becomes current at once, with nothing but its id, and the details follow when
    // the backend replies. Code that reads the summary in between must cope with a map holding
    // only "id".
    m_registry->ensureCurrentPatient("p1");
    EXPECT_EQ(m_registry->currentPatient(), (QVariantMap {{"id", "p1"}}));
    m_registry->ensureCurrentPatient("p2"); // before p1's details arrive
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return m_registry->currentPatient().contains("ad"); }));
    // Leaves time for a late reply about p1. If that were merged in, the id or the name checked
    // below would be Ayse's.
    testsupport::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(m_registry->currentPatient().value("id"), "p2");
    EXPECT_EQ(m_registry->currentPatient().value("ad"), "Zeynep Ak");
    EXPECT_TRUE(m_registry->currentPatient().contains("sorumlu_doktor"));
    EXPECT_EQ(m_patients->getCurrentPatientId(), "p2");

    const testbackend::RecordedRequest detail
        = m_backend.requestsTo("POST", "/rest/v1/rpc/ops_hasta_detay_v1").last();
    // The whole body is compared, so exactly these two parameters may be sent. Unlike the calls
    // made by scripts, this request carries no accept header.
    EXPECT_EQ(QJsonDocument::fromJson(detail.body).object(),
        (QJsonObject {{"p_tenant", "local"}, {"p_hasta", "p2"}}));
    EXPECT_FALSE(detail.headers.contains("accept"));

    // The spy is created only after the details have arrived, so it counts nothing but what the
    // repeated call causes.
    QSignalSpy changed(m_registry.get(), &QmlPatientRegistry::currentPatientChanged);
    m_registry->ensureCurrentPatient("p2");
    testsupport::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(changed.count(), 0) << "the current patient is not loaded again";

    // A failed refresh keeps the summary as it is.
    m_backend.addFault("POST", "/rest/v1/rpc/ops_hasta_detay_v1", {404, R"({"message":"gone"})"});
    // Both faults sit on the same path and are used in the order they were added. The refresh for
    // p1 meets the 404, and the one for p3 meets the dropped connection, with three drops to cover
    // repeated tries.
    m_backend.addFault("POST", "/rest/v1/rpc/ops_hasta_detay_v1", {.drop = true, .count = 3});
    for (int i = 0; i < 2; ++i) {
        // The backend counts requests from the start, so the wait needs the present number plus
        // one. The 100 ms after it let the failed reply arrive, which must leave the summary with
        // only its id.
        const qsizetype before = m_backend.requests().size();
        m_registry->ensureCurrentPatient(i == 0 ? "p1" : "p3");
        ASSERT_TRUE(m_backend.waitForRequests(static_cast<int>(before) + 1));
        testsupport::processEventsUntil([] { return false; }, 100);
        EXPECT_EQ(m_registry->currentPatient(), (QVariantMap {{"id", i == 0 ? "p1" : "p3"}}));
    }
}

TEST_F(PatientRegistry, NeverAsksForThePatientsDetailWithoutASignedInUser)
{
    // Setting the patient needs no session, only the detail request does. The refresh further down
    // has to hold back for the same reason.
    m_registry->ensureCurrentPatient("p1");
    EXPECT_EQ(m_registry->currentPatient(), (QVariantMap {{"id", "p1"}})) << "the summary is still set";
    m_registry->refreshCurrentPatient();
    // A read sent after them marks when anything sent before has arrived.
    m_registry->fetchRest("ops_bolge_profilleri?select=*", m_callback);
    ASSERT_EQ(answersAfterEvents(1).size(), 1);
    // The paths are searched, not counted, because the patients manager may send its own read for
    // the new current patient. Only the detail call is ruled out here.
    QStringList paths;
    for (const testbackend::RecordedRequest& request : m_backend.requests())
        paths << request.path;
    EXPECT_FALSE(paths.contains("/rest/v1/rpc/ops_hasta_detay_v1")) << paths.join(' ').toStdString();
    EXPECT_EQ(m_registry->currentPatient(), (QVariantMap {{"id", "p1"}}));
}

TEST(PatientsManagerCurrentPatient, FollowsTheBusAndAnnouncesTheCurrentPatientPerWorkspace)
{
    EventBus bus;
    testsupport::EventRecorder events(bus);
    events.watch<CurrentPatientChangedEvent>("patient");
    // Built through the factory, without a user manager, as the steps below need neither a session
    // nor a reply.
    auto patients = domain::createPatientsManager(&bus, nullptr, nullptr);

    patients->setCurrentPatientId("training");
    ASSERT_TRUE(patients->getCurrentPatient().has_value()) << "the training patient needs no lookup";
    EXPECT_EQ(patients->getCurrentPatient()->getDiseaseType(), "head");
    // Setting the same id again must not publish again, so the count stays at 1.
    patients->setCurrentPatientId("training");
    EXPECT_EQ(events.count<CurrentPatientChangedEvent>(), 1u);

    // An id that arrives over the bus is taken over, and the old record goes with it straight
    // away: the check runs before any events, so the training patient must not linger until some
    // lookup ends.
    bus.publish(CurrentPatientChangedEvent {"elsewhere"});
    EXPECT_EQ(patients->getCurrentPatientId(), "elsewhere");
    EXPECT_FALSE(patients->getCurrentPatient().has_value());
    EXPECT_EQ(events.count<CurrentPatientChangedEvent>(), 2u) << "followed without a second publication";

    bus.clearSubscriptions();
    // The cleared bus no longer reaches the manager, so it has to subscribe anew. On the workspace
    // event it then publishes the current id once more, although that id has not changed.
    patients->subscribeToEvents(bus);
    bus.publish(WorkspaceSelectedEvent {});
    ASSERT_EQ(events.count<CurrentPatientChangedEvent>(), 3u);
    EXPECT_EQ(events.all<CurrentPatientChangedEvent>().back().patientId, "elsewhere");
}

TEST(PatientAge, TextsAtAFixedDay)
{
    const QDate day(2026, 3, 15);
    // Gives the birth date as so many days before the fixed day, in ISO form, which is the form
    // the age function accepts.
    const auto before = [&](int daysBack) { return day.addDays(-daysBack).toString(Qt::ISODate); };
    // The expected texts are built from the same language entries as the result, so the cases
    // check the numbers and the choice of form, whatever language is active.
    const auto years = [](int n) { return Lang::tr("hk_yas_yil").arg(n); };
    const auto monthsDays = [](int m, int d) { return Lang::tr("hk_yas_ay_gun").arg(m).arg(d); };
    const auto days = [](int n) { return Lang::tr("hk_yas_gun").arg(n); };
    const auto corrected = [](const QString& text) {
        return QStringLiteral(" · ") + Lang::tr("hk_yas_duzeltilmis").arg(text);
    };
    struct Case {
        QDate today;
        QString birth;
        int weeks;
        QString expected;
    };
    // Full years start at the third birthday; one day earlier the age is still 35 months and 30
    // days. At 30 weeks, 10 weeks are missing from 40, hence the 70 days: birth on 5 December
    // counts from 13 February, 1 month and 2 days ago. At 37 weeks, or at 24 months of age,
    // nothing is corrected. Future, empty and non-ISO dates give no text.
    const Case cases[] = {
        {day, "2023-03-15", 0, years(3)},
        {QDate(2026, 3, 31), "2023-04-01", 0, monthsDays(35, 30)},
        {day, "2026-03-15", 0, days(0)},
        {day, "2026-03-15T10:20:00Z", 0, days(0)},
        // Born at 30 weeks 100 days ago: the corrected age counts from 70 days after birth.
        {day, before(100), 30, monthsDays(3, 10) + corrected(monthsDays(1, 2))},
        {day, before(100), 37, monthsDays(3, 10)},
        {day, before(730), 30, monthsDays(24, 0)},
        {day, before(60), 30, monthsDays(2, 1)}, // the corrected birth is still ahead
        {day, "2026-03-16", 0, ""},
        {day, "15.03.2020", 0, ""},
        {day, "", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QmlPatientRegistry::formatAgeAt(c.birth, c.weeks, c.today), c.expected)
            << c.birth.toStdString();
}

TEST(PatientAge, TextsInTheAskedLanguageWhateverTheInterfaceSpeaks)
{
    const QDate day(2026, 3, 15);
    const QString premature = day.addDays(-100).toString(Qt::ISODate);
    // The numbers are those of the 30-week case above, 3 months 10 days and 1 month 2 days. Both
    // parts of the text have to follow the language passed in, including the age inside the
    // corrected part.
    for (const char* language : {"tr", "en", "it"}) {
        const QString lang = QString::fromLatin1(language);
        EXPECT_EQ(QmlPatientRegistry::formatAgeAt(premature, 30, day, lang),
            Lang::tr(lang, "hk_yas_ay_gun").arg(3).arg(10) + QStringLiteral(" · ")
                + Lang::tr(lang, "hk_yas_duzeltilmis").arg(Lang::tr(lang, "hk_yas_ay_gun").arg(1).arg(2)))
            << language;
    }
}

TEST(PatientRegistryRegions, ComeFromTheRegionTableOfBothCountries)
{
    // No user and an empty configuration: the region lists and the decoding must work without a
    // backend.
    QmlPatientRegistry registry(nullptr, SupabaseConfig());
    const QStringList provinces = registry.bolge1Listesi("TR");
    ASSERT_EQ(provinces.size(), 81);
    EXPECT_EQ(provinces.first(), "Adana");
    // Sorting by character code would put "Ç" after "Z", and so Çanakkale after Denizli.
    EXPECT_LT(provinces.indexOf("Çanakkale"), provinces.indexOf("Denizli")) << "Turkish alphabetical order";
    // The province is found whatever its case, by name for Turkey and by its two-letter code for
    // Italy, as "rm" shows below.
    EXPECT_TRUE(registry.bolge2Listesi("TR", "ankara").contains("Çankaya"));
    EXPECT_EQ(registry.postaKodu("TR", "Ankara", "Çankaya"), "");
    EXPECT_EQ(registry.bolge1Listesi("IT").size(), 107);
    EXPECT_TRUE(registry.bolge2Listesi("IT", "rm").contains("Tivoli"));
    EXPECT_TRUE(registry.bolge1Listesi("EN").isEmpty());
    // In an Italian tax code the letter T stands for December, and a woman's day of birth is
    // raised by 40, so 50 means the 10th. The second code ends in a wrong check letter, and an
    // empty map is returned instead of a doubtful date.
    EXPECT_EQ(registry.decodeCodiceFiscale("RSSMRA85T50A562W"),
        (QVariantMap {{"dogum", "1985-12-10"}, {"cinsiyet", "K"}}));
    EXPECT_TRUE(registry.decodeCodiceFiscale("RSSMRA85T10A562T").isEmpty());
}

} // namespace
