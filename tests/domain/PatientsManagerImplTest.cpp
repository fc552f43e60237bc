// The patients manager against the local test backend: queries and their
// encoding, reply handling, writes, disease names and the current patient.
#include "domain/PatientsManagerImpl.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/Lang.h"
#include "scene/ShellEvents.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"

#include <QJsonArray>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testbackend::Fault;
using testbackend::TestBackend;

// The doctor's membership row, the login and the seeded patients p1 to p3 share this id. Change it
// in one place only and the backend would no longer treat the doctor as a member of the clinic
// that holds those patients.
const QString kClinicId = QStringLiteral("t-1");
const QString kPatientsPath = QStringLiteral("/rest/v1/patients");
const QString kDiseasesPath = QStringLiteral("/rest/v1/patient_diseases");
const QString kTypesPath = QStringLiteral("/rest/v1/disease_types");

/// A manager signed in as a doctor of clinic t-1, whose patients, disease
/// rows and disease types are seeded; a patient of another clinic is there
/// too and must never show.
class PatientsBackend : public testing::Test {
protected:
    // The order matters: the doctor is added before the rows because the membership and disease
    // rows hold doctorId, and the login comes before the manager so that its first request already
    // has a token. A zero from start() ends the set-up there.
    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        doctorId = backend.addUser(QStringLiteral("doc@clinic.invalid"), QStringLiteral("pw"));
        backend.setRows(
            "ops_tenants", {QJsonObject {{"id", kClinicId}, {"ad", "Klinik"}, {"abonelik", "aktif"}}});
        backend.setRows("ops_uyelikler",
            {QJsonObject {{"tenant_id", kClinicId}, {"user_id", doctorId}, {"aktif", true},
                {"created_at", "2026-01-01T00:00:00Z"}}});
        // Each row names another doctor, yet the tests expect the rows to be found. Visibility
        // therefore hangs on tenant_id alone, and a list narrowed to the signed-in doctor would
        // come back empty. The null notes serve the notes test.
        const auto patient = [&](const char* id, const char* name, const char* tcNo, const QString& clinic) {
            return QJsonObject {{"id", id}, {"name", QString::fromUtf8(name)}, {"tc_no", tcNo},
                {"tenant_id", clinic}, {"doctor_id", "someone-else"}, {"notes", QJsonValue::Null}};
        };
        // The names and numbers are picked for the searches. Ali is seeded after Ayse but listed
        // before her, p2's number holds a plus and a space, p3's name holds commas, brackets, a
        // colon and quotes, and p4 matches "kay" from the wrong clinic.
        backend.setRows("patients",
            {patient("p1", "Ayse Kaya", "10000000146", kClinicId),
                patient("p2", "Ali Kayar", "+90 532", kClinicId),
                patient("p3", "Smith, J. (Jr): \"Joe\"", "", kClinicId),
                patient("p4", "Kaya Other Clinic", "", QStringLiteral("t-2"))});
        // Newest first, the rows run p2 (4 January), p1 (3 January), p2 (2 January), so a recent
        // list has to drop the second p2. No disease type is seeded for unknown_code, which leaves
        // that code without a display name.
        backend.setRows("patient_diseases",
            {QJsonObject {{"patient_id", "p1"}, {"disease_code", "plagio"}, {"doctor_id", doctorId},
                 {"updated_at", "2026-01-03T00:00:00Z"}},
                QJsonObject {{"patient_id", "p2"}, {"disease_code", "scolio"}, {"doctor_id", doctorId},
                    {"updated_at", "2026-01-04T00:00:00Z"}},
                QJsonObject {{"patient_id", "p2"}, {"disease_code", "unknown_code"}, {"doctor_id", doctorId},
                    {"updated_at", "2026-01-02T00:00:00Z"}}});
        backend.setRows("disease_types",
            {QJsonObject {{"code", "plagio"}, {"display_name", "Plagiocephaly"}},
                QJsonObject {{"code", "scolio"}, {"display_name", "Scoliosis"}}});
        // The login is handed straight to the user manager, not published on the bus. The token is
        // issued by the same backend for the same doctorId, so requests sent with it count as this
        // doctor's.
        UserLoggedInEvent login {std::make_shared<User>(doctorId.toStdString(), "doc@clinic.invalid",
            backend.issueAccessToken(doctorId).toStdString(), kClinicId.toStdString(), "Klinik",
            std::vector<std::string> {"doktor"}, "")};
        users.handleUserLoggedIn(login);
        manager = makeManager(backend.baseUrl());
    }

    // The address is a parameter so that a test can point a second manager at a closed port. Such
    // a manager shares the bus and the signed-in user with the fixture's own, but has its own
    // state, such as its read failure handler.
    std::unique_ptr<domain::PatientsManagerImpl> makeManager(const QString& url)
    {
        return std::make_unique<domain::PatientsManagerImpl>(
            &bus, &users, nullptr, SupabaseConfig(url, backend.anonKey()));
    }

    // Runs the event loop until a callback has filled the slot, for 5 seconds at most. The slot is
    // taken by reference because it is filled while this waits. After a time-out the returned
    // optional is still empty, and the caller decides what that means.
    template <typename T> static std::optional<T> await(const std::optional<T>& slot)
    {
        testsupport::processEventsUntil([&] { return slot.has_value(); }, 5000);
        return slot;
    }

    /// Names of the patients a query delivers.
    std::vector<std::string> names(const std::function<void(domain::PatientsCallback)>& query)
    {
        std::optional<std::vector<std::string>> got;
        query([&](const std::vector<domain::Patient>& found) {
            // Fills the optional before the loop, so that an answer with no patients still counts
            // as an answer and ends the wait.
            got.emplace();
            for (const domain::Patient& p : found)
                got->push_back(p.getName());
        });
        return await(got).value_or(std::vector<std::string> {"<no answer>"});
    }

    // A missing answer reads as a failed write with the text "<no answer>". A test that expects a
    // failure should look at the text too, or it would pass without any callback.
    std::pair<bool, std::string> result(const std::function<void(domain::ResultCallback)>& write)
    {
        std::optional<std::pair<bool, std::string>> got;
        write([&](bool ok, const std::string& text) { got.emplace(ok, text); });
        return await(got).value_or(std::make_pair(false, std::string("<no answer>")));
    }

    // Members are destroyed in reverse order, so the manager goes before the user manager, the bus
    // and the backend. It holds plain pointers to the first two, and keeping it last keeps them
    // valid for its whole life.
    TestBackend backend;
    QString doctorId;
    EventBus bus;
    UserManager users {nullptr};
    std::unique_ptr<domain::PatientsManagerImpl> manager;
};

TEST_F(PatientsBackend, SearchFindsExactlyItsTextWhateverItHolds)
{
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // Matches ignore case and come sorted by name. "000001" is found inside the number
    // 10000000146, not in a name. "  kay" with two spaces finds nothing because the seeded names
    // have a single space before "Kay".
    const Case cases[] = {
        {"kay", {"Ali Kayar", "Ayse Kaya"}},
        {"000001", {"Ayse Kaya"}},
        {"+90", {"Ali Kayar"}}, // a bare "+" would arrive as a space
        {"Smith, J. (Jr): \"Joe\"", {"Smith, J. (Jr): \"Joe\""}},
        {"h, J", {"Smith, J. (Jr): \"Joe\""}},
        {"),id.eq.p1", {}}, // stays part of the pattern, adds no condition
        {"  kay", {}}, // searched as typed
        {"", {"Ali Kayar", "Ayse Kaya", "Smith, J. (Jr): \"Joe\""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names([&](auto cb) { manager->searchPatients(c.query, cb); }), c.expected) << c.query;
    }
    // Index 7 is the empty query, the last case in the table. A case added before it shifts that
    // index, and this line would then compare with the wrong list.
    EXPECT_EQ(names([&](auto cb) { manager->getAllPatients(cb); }), cases[7].expected);
    // The last two requests are the empty search and the full list, in that order. Comparing their
    // query strings shows that both ask the backend for the same thing, not merely that the
    // results happen to agree.
    const auto sent = backend.requestsTo("GET", kPatientsPath);
    EXPECT_EQ(sent.last().query, sent.at(sent.size() - 2).query) << "an empty search is the list of all";
}

TEST_F(PatientsBackend, RequestsCarryTheUsersTokenAndTheTransferTimeOut)
{
    // The request is only built and inspected here, not sent, so the 30000 ms limit can be checked
    // without waiting for it.
    const QNetworkRequest request = manager->buildRequest(QUrl(backend.baseUrl() + kPatientsPath));
    EXPECT_EQ(request.transferTimeout(), 30000);
    EXPECT_EQ(request.rawHeader("apikey"), backend.anonKey());
    EXPECT_EQ(request.rawHeader("Authorization"),
        "Bearer " + QByteArray::fromStdString(users.getCurrentUserAuthToken()));
    // A user manager without a login has no token, so the anonymous key takes its place as the
    // bearer. The manager is also built without a bus here.
    UserManager nobody {nullptr};
    domain::PatientsManagerImpl anonymous(
        nullptr, &nobody, nullptr, SupabaseConfig(backend.baseUrl(), "anon"));
    EXPECT_EQ(anonymous.buildRequest(QUrl(backend.baseUrl())).rawHeader("Authorization"), "Bearer anon");
}

TEST_F(PatientsBackend, ParsesPatientRowsOnlyFromArraysOfObjects)
{
    // Of the four elements, the object without an id and the bare 42 are dropped, which leaves
    // two. The id has to be present but need not be a string: the numeric 5 keeps its row and
    // reads as an empty id, just as the numeric tc_no reads as empty text.
    const auto parsed = domain::PatientsManagerImpl::parsePatients(
        R"([{"id": "a", "name": "A", "tc_no": 7}, {"name": "no id"}, 42, {"id": 5, "name": "N", "doctor_id": "d"}])");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].getId(), "a");
    EXPECT_EQ(parsed[0].getTcNo(), "") << "only strings are taken";
    EXPECT_EQ(parsed[0].getDoctorId(), "");
    EXPECT_EQ(parsed[1].getId(), "") << "a numeric id is present but not a string";
    EXPECT_EQ(parsed[1].getDoctorId(), "d");
    // The third body is an array that lacks its closing bracket. Its first patient is complete,
    // yet nothing is taken from it, so a cut answer cannot pass for a shorter list.
    for (const char* body :
        {"", "{\"id\": \"a\", \"name\": \"A\"}", "[{\"id\": \"a\", \"name\": \"A\"", "null"})
        EXPECT_TRUE(domain::PatientsManagerImpl::parsePatients(body).empty()) << body;
}

TEST_F(PatientsBackend, RecentAndFilteredListsDeliverEachPatientOnce)
{
    // The three disease rows lead to two patients: p2 has the newest row and comes first, p1
    // follows, and p2's older row adds nothing.
    EXPECT_EQ(names([&](auto cb) { manager->getRecentPatients(0, cb); }),
        (std::vector<std::string> {"Ali Kayar", "Ayse Kaya"}));
    EXPECT_TRUE(backend.requestsTo("GET", kDiseasesPath).last().queryValue("limit").isNull())
        << "no limit for 0";
    EXPECT_EQ(
        names([&](auto cb) { manager->getRecentPatients(1, cb); }), (std::vector<std::string> {"Ali Kayar"}));
    EXPECT_EQ(names([&](auto cb) { manager->searchPatientsFiltered("", "scolio", cb); }),
        (std::vector<std::string> {"Ali Kayar"}));
    // Both conditions must hold, and the text is compared without regard to case. The next query
    // shows the other side: plagio alone would find Ayse, but a text that fits nobody leaves the
    // list empty.
    EXPECT_EQ(names([&](auto cb) { manager->searchPatientsFiltered("AYSE", "plagio", cb); }),
        (std::vector<std::string> {"Ayse Kaya"}));
    EXPECT_EQ(names([&](auto cb) { manager->searchPatientsFiltered("zzz", "plagio", cb); }),
        (std::vector<std::string> {}));
}

TEST_F(PatientsBackend, FailedReadsAnswerEmptyNeverPartiallyAndSayWhy)
{
    std::vector<std::string> told;
    // The callback of a failed read gets an empty list, the same as for a clinic without patients.
    // The reason travels only through this handler, and the count of four further down means one
    // call for each failed read.
    manager->setReadFailureHandler([&](const std::string& reason) { told.push_back(reason); });
    // The body is a well-formed patient row, so only the status can make this read fail. If the
    // row were parsed regardless of the 500, patient X would appear in the list.
    backend.addFault("GET", kPatientsPath, Fault {.status = 500, .body = R"([{"id":"x","name":"X"}])"});
    EXPECT_TRUE(names([&](auto cb) { manager->getAllPatients(cb); }).empty());
    // Here the status is fine and the body lacks its closing bracket, so the failure has to be
    // found while reading the JSON. It gets its own text, without an HTTP status.
    backend.addFault("GET", kPatientsPath, Fault {.status = 200, .body = R"([{"id":"x","name":"X"})"});
    EXPECT_TRUE(names([&](auto cb) { manager->getAllPatients(cb); }).empty()) << "a cut body";
    backend.addFault("GET", kPatientsPath, Fault {.cutAfterBytes = 20});
    EXPECT_TRUE(names([&](auto cb) { manager->searchPatients("kay", cb); }).empty()) << "a cut answer";
    backend.addFault("GET", kDiseasesPath, Fault {.status = 503});
    EXPECT_TRUE(names([&](auto cb) { manager->getRecentPatients(5, cb); }).empty());
    ASSERT_EQ(told.size(), 4u) << "an outage is never \"no patients\"";
    EXPECT_EQ(told[0], Lang::tr("sys_net_server_error").toStdString() + " (HTTP 500)");
    EXPECT_EQ(told[1], Lang::tr("sys_net_answer_cut").toStdString());
    EXPECT_FALSE(told[2].empty());
    EXPECT_EQ(told[3], Lang::tr("sys_net_server_failed").toStdString() + " (HTTP 503)");

    // The handler belongs to one manager, so this one needs its own. It writes to the same list,
    // and its reason is therefore the last entry.
    auto refused = makeManager(TestBackend::closedPortUrl());
    refused->setReadFailureHandler([&](const std::string& reason) { told.push_back(reason); });
    EXPECT_TRUE(names([&](auto cb) { refused->searchPatients("a", cb); }).empty());
    EXPECT_EQ(told.back(), Lang::tr("sys_net_connection_refused").toStdString());

    // A read that succeeds tells nothing, an empty clinic included.
    told.clear();
    // The faults above were used up by their requests, so this read reaches the rows themselves.
    // An empty result with no reason told is what sets an empty clinic apart from an outage.
    backend.setRows("patients", {});
    EXPECT_TRUE(names([&](auto cb) { manager->getAllPatients(cb); }).empty());
    EXPECT_TRUE(told.empty());
}

TEST_F(PatientsBackend, ACreateWhoseAnswerIsCutIsConfirmedByItsIdAndNeverDuplicated)
{
    const std::size_t before = backend.rows("patients").size();
    // The backend stores the row and then breaks off its reply after 3 bytes, too few to hold an
    // id. The id in the result must therefore be known from somewhere other than this reply, and
    // it has to equal the id of the stored row.
    backend.addFault("POST", kPatientsPath, Fault {.cutAfterBytes = 3});
    const auto [ok, id] = result([&](auto cb) { manager->createPatient("Cut Answer", "42", cb); });
    EXPECT_TRUE(ok) << id;
    const QJsonArray rows = backend.rows("patients");
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.last().toObject().value("id").toString().toStdString(), id);
    EXPECT_EQ(backend.requestsTo("POST", kPatientsPath).size(), 1) << "never sent twice";

    // Lost before it was written: the lookup finds nothing and the create fails.
    backend.addFault("POST", kPatientsPath, Fault {.drop = true, .count = 3});
    const auto [lost, why] = result([&](auto cb) { manager->createPatient("Dropped", "43", cb); });
    EXPECT_FALSE(lost);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(backend.rows("patients").size(), before + 1);
}

TEST_F(PatientsBackend, WritesAnswerWithTheOutcomeOfTheirReply)
{
    const std::string created
        = result([&](auto cb) { manager->createPatient("Yeni Hasta", "+90 1", cb); }).second;
    // The row is looked up by the id the create returned, which checks that id as well as the
    // stored values. The plus in "+90 1" must arrive unchanged, and doctor_id is the signed-in
    // doctor although the call does not pass it.
    const QJsonArray rows = backend.rows("patients");
    const auto row = std::find_if(rows.begin(), rows.end(),
        [&](const QJsonValue& v) { return v.toObject().value("id").toString().toStdString() == created; });
    ASSERT_NE(row, rows.end()) << created;
    EXPECT_EQ(row->toObject().value("tc_no"), "+90 1");
    EXPECT_EQ(row->toObject().value("doctor_id"), doctorId);
    EXPECT_EQ(row->toObject().value("tenant_id"), kClinicId) << "the backend gives it the writer's clinic";

    const std::string refusedText = Lang::tr("sys_net_connection_refused").toStdString();
    // Without a fault the backend gives its own answer. With refused set, the write goes to a
    // manager on a closed port instead, so no request reaches the backend.
    struct Case {
        const char* label;
        std::optional<Fault> fault;
        bool refused;
        std::function<void(domain::PatientsManager&, domain::ResultCallback)> write;
        bool ok;
        std::string text; // exact, or the suffix when it starts with "…"
    };
    const auto create
        = [](domain::PatientsManager& m, domain::ResultCallback cb) { m.createPatient("N", "", cb); };
    const auto update
        = [](domain::PatientsManager& m, domain::ResultCallback cb) { m.updatePatient("p1", "A", "1", cb); };
    // A success status is not enough for a write to count. A create needs a non-empty array whose
    // first object has a string id, and the two texts tell which part was lacking. An update or
    // delete that touches no row also fails, with its own text.
    const Case cases[] = {
        {"201 empty array", Fault {.status = 201, .body = "[]"}, false, create, false,
            "Invalid response format"},
        {"201 numeric id", Fault {.status = 201, .body = R"([{"id": 5}])"}, false, create, false,
            "Patient ID not returned"},
        {"201 object", Fault {.status = 201, .body = R"({"id": "x"})"}, false, create, false,
            "Invalid response format"},
        {"update 204", std::nullopt, false, update, true, ""},
        {"delete of no row", std::nullopt, false,
            [](domain::PatientsManager& m, domain::ResultCallback cb) { m.deletePatient("nobody", cb); },
            false, Lang::tr("sys_patients_nothing_changed").toStdString()},
        {"update of no row", std::nullopt, false,
            [](domain::PatientsManager& m, domain::ResultCallback cb) { m.updatePatient("nobody", "A", "1", cb); },
            false, Lang::tr("sys_patients_nothing_changed").toStdString()},
        {"add disease", std::nullopt, false,
            [](domain::PatientsManager& m, domain::ResultCallback cb) {
                m.addPatientDisease("p3", "scolio", cb);
            },
            true, ""},
        {"remove disease", std::nullopt, false,
            [](domain::PatientsManager& m, domain::ResultCallback cb) {
                m.removePatientDisease("p2", "scolio", cb);
            },
            true, ""},
        {"notes", std::nullopt, false,
            [](domain::PatientsManager& m, domain::ResultCallback cb) {
                m.updatePatientNotes("p1", "a+b & c", cb);
            },
            true, ""},
        {"refused", std::nullopt, true, update, false, refusedText},
        {"404", Fault {.status = 404}, false, update, false,
            Lang::tr("sys_net_content_not_found").toStdString() + " (HTTP 404)"},
        {"500", Fault {.status = 500}, false, create, false,
            Lang::tr("sys_net_server_error").toStdString() + " (HTTP 500)"},
        {"409", Fault {.status = 409}, false, update, false, "… (HTTP 409)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The empty method and the short path make the fault fit whatever request the case sends,
        // so creates and updates can share this line.
        if (c.fault)
            backend.addFault({}, "/rest/v1/", *c.fault);
        auto refused = c.refused ? makeManager(TestBackend::closedPortUrl()) : nullptr;
        domain::PatientsManager& target = refused ? *refused : *manager;
        const auto [ok, text] = result([&](auto cb) { c.write(target, cb); });
        EXPECT_EQ(ok, c.ok);
        // The ellipsis takes several bytes in UTF-8, so its length is measured instead of assumed
        // to be 1. For "… (HTTP 409)" the suffix is " (HTTP 409)", and the size check demands some
        // text in front of it.
        if (c.text.rfind("…", 0) == 0) {
            const std::string suffix = c.text.substr(std::string("…").size());
            EXPECT_TRUE(text.size() > suffix.size() && text.ends_with(suffix)) << text;
        } else {
            EXPECT_EQ(text, c.text);
        }
        // A fault that its case did not use up would otherwise hit the first request of the next
        // case.
        backend.clearFaults();
    }
    // The single request comes from the "remove disease" case. The delete of patient "nobody" ran
    // earlier in the same table and must not add a second one.
    EXPECT_EQ(backend.requestsTo("DELETE", kDiseasesPath).size(), 1)
        << "deleting a patient sends no disease request";
}

TEST_F(PatientsBackend, NotesAreReadBackAndEmptyOnEveryFailure)
{
    std::optional<std::string> notes;
    // The slot is emptied before each read, otherwise the answer of the previous read would end
    // the wait at once and be returned again.
    const auto read = [&](domain::PatientsManager& m, const char* id) {
        notes.reset();
        m.getPatientNotes(id, [&](const std::string& n) { notes = n; });
        return await(notes).value_or("<no answer>");
    };
    EXPECT_EQ(read(*manager, "p1"), "") << "null notes";
    // Plus, ampersand, equals sign and quotes have a meaning of their own in URLs or in JSON. The
    // text has to come back exactly as written, which shows that it was encoded properly on the
    // way out.
    ASSERT_TRUE(result([&](auto cb) { manager->updatePatientNotes("p1", "a+b & c=\"d\"", cb); }).first);
    EXPECT_EQ(read(*manager, "p1"), "a+b & c=\"d\"");
    EXPECT_EQ(read(*manager, "nobody"), "");
    auto refused = makeManager(TestBackend::closedPortUrl());
    EXPECT_EQ(read(*refused, "p1"), "");
}

TEST_F(PatientsBackend, DiseaseNamesComeFromOneTypesRequestSharedByEarlyCallers)
{
    std::vector<std::vector<std::string>> answers;
    // Both calls are made before any event runs, so the types have not arrived when the second one
    // comes. It has to wait for the request of the first instead of starting another.
    manager->getPatientDiseaseDisplayNames("p2", [&](const auto& n) { answers.push_back(n); });
    manager->getPatientDiseaseDisplayNames("p1", [&](const auto& n) { answers.push_back(n); });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(backend.requestsTo("GET", kTypesPath).size(), 1);
    // The codes are asked for after the types arrived, in call order.
    const auto sent = backend.requestsTo("GET", "/rest/v1/");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].path, kTypesPath);
    EXPECT_EQ(sent[1].queryValue("patient_id"), "eq.p2");
    EXPECT_EQ(sent[2].queryValue("patient_id"), "eq.p1");
    EXPECT_EQ(answers[0], (std::vector<std::string> {"Scoliosis", "unknown_code"}));

    std::optional<std::unordered_map<std::string, std::vector<std::string>>> batch;
    // p3 has no disease rows and is absent from the resulting map, not present with an empty list.
    // Callers have to treat a missing id as "no diseases".
    manager->getPatientDiseaseDisplayNamesBatch({"p2", "p3", "p1"}, [&](const auto& m) { batch = m; });
    ASSERT_TRUE(await(batch).has_value());
    EXPECT_EQ(*batch,
        (std::unordered_map<std::string, std::vector<std::string>> {
            {"p2", {"Scoliosis", "unknown_code"}}, {"p1", {"Plagiocephaly"}}}));
    EXPECT_EQ(backend.requestsTo("GET", kDiseasesPath).last().queryValue("patient_id"), "in.(p2,p3,p1)");
    EXPECT_EQ(backend.requestsTo("GET", kTypesPath).size(), 1) << "one types request per manager";

    bool answeredInside = false;
    // No events run between the call and the check, so an empty list of ids has to be answered
    // before the call returns. Callers must be ready for that.
    manager->getPatientDiseaseDisplayNamesBatch({}, [&](const auto& m) { answeredInside = m.empty(); });
    EXPECT_TRUE(answeredInside);
}

TEST_F(PatientsBackend, TheInterfacesBatchAsksPerIdAndAnswersOnceAfterTheLast)
{
    int calls = 0;
    std::unordered_map<std::string, std::vector<std::string>> got;
    // The interface's own body, over this manager's single lookups.
    manager->domain::PatientsManager::getPatientDiseaseDisplayNamesBatch(
        {"p2", "p3", "p2"}, [&](const auto& m) {
            ++calls;
            got = m;
        });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return calls > 0; }));
    // The condition is never true, so this simply runs events for 100 ms. A second answer would
    // arrive in that time and raise the count above 1.
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got,
        (std::unordered_map<std::string, std::vector<std::string>> {{"p2", {"Scoliosis", "unknown_code"}}}));
    EXPECT_EQ(backend.requestsTo("GET", kDiseasesPath).size(), 3) << "an id listed twice is looked up twice";
}

TEST_F(PatientsBackend, WithoutDiseaseTypesEveryCodeStandsForItself)
{
    auto fresh = makeManager(backend.baseUrl());
    // When the types cannot be read, the codes come back as they were given, in the same order and
    // with the repeated "scolio" kept.
    backend.addFault("GET", kTypesPath, Fault {.status = 503});
    std::optional<std::vector<std::string>> names;
    fresh->mapDiseaseCodesToDisplayNames({"scolio", "plagio", "scolio"}, [&](const auto& n) { names = n; });
    EXPECT_EQ(await(names), (std::vector<std::string> {"scolio", "plagio", "scolio"}));
    std::optional<std::string> name;
    fresh->getPatientName("nobody", [&](const std::string& n) { name = n; });
    EXPECT_EQ(await(name), std::string());
}

TEST_F(PatientsBackend, TheCurrentPatientKeepsOnlyTheAnswerForItsOwnId)
{
    testsupport::EventRecorder events(bus);
    events.watch<CurrentPatientChangedEvent>("patient");
    // Two lookups are now under way. Whichever reply comes first, the one for p1 must be dropped,
    // because p2 is current by the time it arrives.
    manager->setCurrentPatientId("p1");
    manager->setCurrentPatientId("p2"); // before p1's answer
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return backend.requestsTo("GET", kPatientsPath).size() == 2; }));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return manager->getCurrentPatient().has_value(); }));
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(manager->getCurrentPatient()->getName(), "Ali Kayar");
    manager->setCurrentPatientId("p2");
    EXPECT_EQ(backend.requestsTo("GET", kPatientsPath).size(), 2) << "the same id again fetches nothing";

    manager->setCurrentPatientId("training");
    ASSERT_TRUE(manager->getCurrentPatient().has_value()) << "no lookup for the training patient";
    EXPECT_EQ(manager->getCurrentPatient()->getName(), Lang::tr("training_patient_name").toStdString());
    manager->setCurrentPatientId("nobody");
    // The count of 3 is p1, p2 and "nobody", so the training patient in between sent nothing.
    // After the empty reply the training record is gone while the id stays "nobody": an id can be
    // current without a record.
    testsupport::processEventsUntil([&] { return backend.requestsTo("GET", kPatientsPath).size() == 3; });
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(manager->getCurrentPatient().has_value());
    EXPECT_EQ(manager->getCurrentPatientId(), "nobody");

    bus.publish(CurrentPatientChangedEvent {""});
    EXPECT_EQ(manager->getCurrentPatientId(), "");
    // Clearing the bus cuts the manager off, so it has to subscribe again before the workspace
    // event. The last entry of the list below is its announcement of the id, which is empty at
    // that point.
    bus.clearSubscriptions();
    manager->subscribeToEvents(bus);
    bus.publish(WorkspaceSelectedEvent {});
    std::vector<std::string> published;
    for (const auto& e : events.all<CurrentPatientChangedEvent>())
        published.push_back(e.patientId);
    EXPECT_EQ(published, (std::vector<std::string> {"p1", "p2", "training", "nobody", "", ""}))
        << "followed without a second publication, then announced for the workspace";
}

TEST_F(PatientsBackend, AStalledRequestWaitsAndADestroyedManagerCallsNothingBack)
{
    // The 30 s transfer time-out ends a stall (checked on the request above); here it only must not answer
    // early.
    backend.addFault("GET", kPatientsPath, Fault {.stall = true});
    bool called = false;
    manager->getAllPatients([&](const auto&) { called = true; });
    // Waits until the request has reached the backend, so that the manager is later destroyed with
    // a request really open and not before it was sent.
    ASSERT_TRUE(backend.waitForRequests(1));
    testsupport::processEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(called);
    // Destroying the manager ends the open request. The events run afterwards give the aborted
    // reply its chance to be delivered, and the callback must still stay silent.
    manager.reset();
    testsupport::processEventsUntil([] { return false; }, 200);
    EXPECT_FALSE(called) << "the aborted reply is not answered";
}

} // namespace
