// The QML patient service over the patients manager: fallbacks without a
// manager, queued answers, follow-up requests and a service destroyed while
// its answer is on the way.
#include "shell/QmlPatientService.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "domain/PatientsManagerImpl.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/Lang.h"
#include "support/TestUtils.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using testbackend::TestBackend;

/// A service over a manager signed in to a clinic with three patients, of
/// whom p3 has no disease.
class PatientService : public testing::Test {
protected:
    // Seeds three cases for the disease lookups: p1 has the codes a and b, p2 has no disease row,
    // and p3 has the code x, which is absent from disease_types. A fatal failure in here keeps the
    // test body from running.
    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        backend.setRows("ops_tenants", {QJsonObject {{"id", "t"}, {"ad", "Klinik"}, {"abonelik", "aktif"}}});
        backend.setRows(
            "ops_uyelikler", {QJsonObject {{"tenant_id", "t"}, {"user_id", "u1"}, {"aktif", true}}});
        backend.setRows("patients",
            {QJsonObject {{"id", "p1"}, {"name", "Ayse"}, {"tc_no", "1"}, {"tenant_id", "t"}},
                QJsonObject {{"id", "p2"}, {"name", "Ali"}, {"tenant_id", "t"}},
                QJsonObject {{"id", "p3"}, {"name", "Can"}, {"tenant_id", "t"}}});
        // Every row belongs to the signed-in doctor u1. The dates put p1 ahead of p3 when the
        // newest comes first, which is the order the recent list test expects.
        const auto row = [](const char* patient, const char* code, const char* when) {
            return QJsonObject {
                {"patient_id", patient}, {"disease_code", code}, {"doctor_id", "u1"}, {"updated_at", when}};
        };
        backend.setRows("patient_diseases",
            {row("p1", "a", "2026-01-05"), row("p1", "b", "2026-01-04"), row("p3", "x", "2026-01-03")});
        backend.setRows("disease_types",
            {QJsonObject {{"code", "a"}, {"display_name", "A"}},
                QJsonObject {{"code", "b"}, {"display_name", "B"}}});
        UserLoggedInEvent login {std::make_shared<User>("u1", "u1@clinic.invalid",
            backend.issueAccessToken("u1").toStdString(), "t", "Klinik", std::vector<std::string> {}, "")};
        users.handleUserLoggedIn(login);
        manager = std::make_unique<domain::PatientsManagerImpl>(
            nullptr, &users, nullptr, SupabaseConfig(backend.baseUrl(), backend.anonKey()));
        service = std::make_unique<QmlPatientService>();
        service->setPatientsManager(manager.get());
    }

    // Members are destroyed in reverse order: the service goes first, then the manager, the users
    // and the backend. The service and the manager hold plain pointers to the ones before them, so
    // changing this order would leave them dangling during teardown.
    TestBackend backend;
    UserManager users {nullptr};
    std::unique_ptr<domain::PatientsManagerImpl> manager;
    std::unique_ptr<QmlPatientService> service;
};

// No event loop runs in this test, so each counted signal must have been emitted inside the call
// itself. Requests that have an error signal report the connection text, while searches and notes
// answer with empty data.
TEST_F(PatientService, WithoutAManagerAnswersAtOnce)
{
    QmlPatientService bare;
    QSignalSpy recentError(&bare, &QmlPatientService::recentPatientsError);
    QSignalSpy search(&bare, &QmlPatientService::patientSearchResults);
    QSignalSpy createFailed(&bare, &QmlPatientService::patientCreateFailed);
    QSignalSpy notes(&bare, &QmlPatientService::patientNotesLoaded);
    QSignalSpy notesFailed(&bare, &QmlPatientService::patientNotesUpdateFailed);
    QSignalSpy diseases(&bare, &QmlPatientService::patientDiseasesLoaded);
    QSignalSpy selected(&bare, &QmlPatientService::patientSelected);
    bare.getRecentPatients(5);
    bare.searchPatientsFiltered("a", "x");
    bare.createPatient("n", "1");
    bare.getPatientNotes("p1");
    bare.updatePatientNotes("p1", "x");
    bare.getPatientDiseases("p1");
    bare.selectPatient("p1");
    bare.addPatientDisease("p1", "a");
    const QString connError = Lang::tr("conn_error");
    ASSERT_EQ(recentError.count(), 1);
    EXPECT_EQ(recentError[0][0].toString(), connError);
    ASSERT_EQ(search.count(), 1);
    EXPECT_TRUE(search[0][0].toList().isEmpty());
    EXPECT_EQ(createFailed[0][0].toString(), connError);
    EXPECT_EQ(notes[0][0].toString(), "p1");
    EXPECT_EQ(notes[0][1].toString(), "");
    EXPECT_EQ(notesFailed[0][0].toString(), connError);
    // The one answer belongs to getPatientDiseases; the later addPatientDisease does not cause a
    // reload without a manager.
    EXPECT_EQ(diseases.count(), 1);
    EXPECT_EQ(selected.count(), 0);
}

// The counts in this test are cumulative: 1 and 2 come from blank searches answered inside the
// call, 3 and 4 from answers that need the event loop.
TEST_F(PatientService, BlankSearchesAnswerAtOnceAndOthersAreQueued)
{
    QSignalSpy search(service.get(), &QmlPatientService::patientSearchResults);
    service->searchPatients("   ");
    ASSERT_EQ(search.count(), 1) << "answered before the call returns";
    service->searchPatientsFiltered("   ", "");
    ASSERT_EQ(search.count(), 2) << "an empty code is the plain search";
    EXPECT_TRUE(backend.requests().isEmpty());

    // The leading space is deliberate. It shows that the blank check does not alter the text
    // passed on: the pattern becomes "% Ay%" with the space kept, matched against either the name
    // or tc_no.
    service->searchPatients(" Ay");
    EXPECT_EQ(search.count(), 2) << "an answer of the manager comes from the event loop";
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return search.count() == 3; }));
    EXPECT_EQ(backend.requests().last().queryValue("or"), R"((name.ilike."% Ay%",tc_no.ilike."% Ay%"))")
        << "the query reaches the manager untrimmed";

    // An empty text with a code is still a real search, unlike an empty text without one. Only p1
    // has the code a, so one patient is found, and diseaseType stays empty in the result although
    // p1 has diseases.
    service->searchPatientsFiltered("", "a");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return search.count() == 4; }));
    const QVariantList found = search[3][0].toList();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(
        found[0].toMap(), (QVariantMap {{"id", "p1"}, {"name", "Ayse"}, {"diseaseType", ""}, {"tcNo", "1"}}));
}

TEST_F(PatientService, RecentPatientsAreFollowedByTheirDiseaseNamesInListOrder)
{
    QSignalSpy recent(service.get(), &QmlPatientService::recentPatientsLoaded);
    QSignalSpy names(service.get(), &QmlPatientService::patientDiseaseNamesLoaded);
    // A limit of 0 still gives a list. It is built from the disease rows, so the three rows
    // collapse into two patients, p1 and p3, and p2 is left out because it has none.
    service->getRecentPatients(0);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return names.count() == 2; }));
    ASSERT_EQ(recent.count(), 1);
    EXPECT_EQ(recent[0][0].toList().size(), 2);
    // The codes a and b of p1 are translated through disease_types and joined into one string, so
    // each patient gets a single names signal however many diseases it has.
    EXPECT_EQ(names[0], (QVariantList {"p1", "A, B"}));
    EXPECT_EQ(names[1], (QVariantList {"p3", "x"})) << "an unknown code stands for itself";

    backend.setRows("patient_diseases", {});
    // Forgetting the earlier requests lets the size check below count this call alone.
    backend.clearRequests();
    service->getRecentPatients(5);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return recent.count() == 2; }));
    // The predicate never holds, so this keeps handling events for its whole time limit. An
    // unwanted names request gets the chance to show up before the count is taken.
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(recent[1][0].toList().isEmpty());
    EXPECT_EQ(backend.requests().size(), 1) << "no names request for an empty list";
}

// Runs as one story on shared data: p2 is selected, updated, given a disease and then fails to be
// deleted. The spies live on between the steps, so each expected count includes the signals of the
// steps before it.
TEST_F(PatientService, SelectionAndWritesFollowUpWithTheirRefreshes)
{
    QSignalSpy selected(service.get(), &QmlPatientService::patientSelected);
    QSignalSpy names(service.get(), &QmlPatientService::patientDiseaseNamesLoaded);
    QSignalSpy info(service.get(), &QmlPatientService::patientInfoLoaded);
    // One selection leads to two answers, the disease names and the record itself. With no disease
    // row p2 gets the translated placeholder instead of an empty string.
    service->selectPatient("p2");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return names.count() == 1; }));
    EXPECT_EQ(names[0], (QVariantList {"p2", Lang::tr("no_disease_parens")}));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return selected.count() == 1; }));
    EXPECT_EQ(selected[0][1].toString(), "Ali");
    service->selectPatient("nobody");
    // The selection of an unknown patient is expected to stay silent, so there is no signal to
    // wait for. This lookup does answer, with empty fields, and serves as the marker before the
    // extra waiting time.
    service->getPatientInfo("nobody");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return info.count() == 1; }));
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(info[0], (QVariantList {"nobody", "", ""}));
    EXPECT_EQ(selected.count(), 1) << "a selection without a record says nothing";

    QSignalSpy created(service.get(), &QmlPatientService::patientCreated);
    QSignalSpy recent(service.get(), &QmlPatientService::recentPatientsLoaded);
    // The recent list is read with a limit of 5. The disease reads of the
    // selections above may reach the server after it, so it is counted
    // among them rather than taken as the last one.
    const auto recentReads = [this] {
        const auto reads = backend.requestsTo("GET", "/rest/v1/patient_diseases");
        return std::count_if(
            reads.begin(), reads.end(), [](const auto& r) { return r.queryValue("limit") == "5"; });
    };
    // Taken as a baseline because only the difference matters: creating a patient must cause
    // exactly one more read of the recent list.
    const auto recentReadsBefore = recentReads();
    service->createPatient("Yeni", "+1");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return recent.count() == 1; }));
    ASSERT_EQ(created.count(), 1);
    EXPECT_FALSE(created[0][0].toString().isEmpty());
    EXPECT_EQ(recentReads(), recentReadsBefore + 1);

    QSignalSpy updated(service.get(), &QmlPatientService::patientUpdated);
    service->updatePatient("p2", "Ali Veli", "2");
    // An update refreshes the recent list and selects the patient again. The two answers are
    // separate, so the wait needs both before the new name is checked.
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return recent.count() == 2 && selected.count() == 2; }));
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(selected[1][1].toString(), "Ali Veli");

    QSignalSpy added(service.get(), &QmlPatientService::patientDiseaseAdded);
    QSignalSpy diseases(service.get(), &QmlPatientService::patientDiseasesLoaded);
    // The fault is used up by one request: the first add below gets the 409, and the identical
    // second add goes through.
    backend.addFault("POST", "/rest/v1/patient_diseases", testbackend::Fault {.status = 409});
    service->addPatientDisease("p2", "a");
    testsupport::processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(added.count() + diseases.count(), 0) << "a failed add says nothing and reloads nothing";
    service->addPatientDisease("p2", "a");
    // A successful add is announced and then followed by a reload, so the list already holds the
    // new code a when it arrives for p2.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return diseases.count() == 1; }));
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(diseases[0], (QVariantList {"p2", QVariantList {"a"}}));

    QSignalSpy deleteFailed(service.get(), &QmlPatientService::patientDeleteFailed);
    backend.addFault("DELETE", "/rest/v1/patients", testbackend::Fault {.status = 500});
    service->deletePatient("p2");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return deleteFailed.count() == 1; }));
    EXPECT_EQ(deleteFailed[0][0].toString(), Lang::tr("patient_delete_failed"));
}

TEST_F(PatientService, ADestroyedServiceReadsAndEmitsNothing)
{
    // Holding the answer back leaves a gap in which the service can be destroyed while its request
    // is still open.
    backend.addFault("GET", "/rest/v1/patients", testbackend::Fault {.delayMs = 150});
    service->getPatientInfo("p1");
    // The request must have reached the server before the reset; otherwise the service could be
    // gone before there is an answer on the way.
    ASSERT_TRUE(backend.waitForRequests(1));
    service.reset();
    // This waits well past the delay of 150, so the late answer is delivered while the service no
    // longer exists.
    testsupport::processEventsUntil([] { return false; }, 400);
    // Nothing to observe but that the answer ran against no freed service;
    // the manager still takes new work.
    std::optional<std::string> name;
    // Asks the manager directly, since there is no service left to go through. The callback writes
    // to a local, which stays alive because the loop below waits for the value.
    manager->getPatientName("p1", [&](const std::string& n) { name = n; });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return name.has_value(); }));
    EXPECT_EQ(*name, "Ayse");
}

} // namespace
