// The head alignment history on the local test backend: the upsert with its
// fallback insert, the fetch chain with the older storage form, and the sync
// service that condenses the command history and tracks the open scan.

#include "infrastructure/backend/HeadAlignmentHistoryManager.h"
#include "infrastructure/backend/HeadAlignmentHistorySyncService.h"

#include "SignedInBackend.h"
#include "StorageSchema.h"
#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/ICommand.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManager.h"
#include "scene/ShellEvents.h"
#include "scene/StorageEvents.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkPolyData.h>

namespace {

using testbackend::Fault;
using testsupport::EventRecorder;

const QString kHistories = QStringLiteral("/rest/v1/operation_histories");
const QString kLegacy = QStringLiteral("/rest/v1/patient_diseases");
const std::string kOperations = R"([{"markerType":0,"type":"PLACE_HEAD_MARKER","x":1,"y":2,"z":3}])";
const std::string kMatrix = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";

/// A command recorded in the history with the given parameters.
class RecordedCommand : public ICommand {
public:
    explicit RecordedCommand(QJsonObject parameters)
        : parameters_(std::move(parameters))
    {
    }
    bool execute() override { return true; }
    void undo() override { }
    void redo() override { }
    QJsonObject parameters() const override { return parameters_; }

private:
    QJsonObject parameters_;
};

QJsonObject jsonObject(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

class HeadAlignmentHistory : public testsupport::SignedInBackend {
protected:
    void SetUp() override
    {
        SignedInBackend::SetUp();
        history = std::make_unique<HeadAlignmentHistoryManager>(&bus, &users, nullptr, config());
        history->subscribeToEvents();
        recorder.watch<HeadAlignmentHistoryLoadedEvent>("loaded");
    }
    void TearDown() override
    {
        core::session::TrainingSession::setCompareSample({}, {});
        core::session::TrainingSession::setActive(false);
    }

    void save(const HeadAlignmentHistorySaveRequestedEvent& request, int requests = 1)
    {
        const qsizetype before = backend.requests().size();
        bus.publish(request);
        EXPECT_TRUE(backend.waitForRequests(static_cast<int>(before) + requests));
        testsupport::processEventsUntil([] { return false; }, 50); // the reply's handling
    }

    HeadAlignmentHistoryLoadedEvent fetch(const HeadAlignmentHistoryFetchRequestedEvent& request)
    {
        const std::size_t before = recorder.count<HeadAlignmentHistoryLoadedEvent>();
        bus.publish(request);
        EXPECT_TRUE(testsupport::processEventsUntil(
            [&] { return recorder.count<HeadAlignmentHistoryLoadedEvent>() > before; }, 5000));
        testsupport::processEventsUntil([] { return false; }, 50); // no second answer
        EXPECT_EQ(recorder.count<HeadAlignmentHistoryLoadedEvent>(), before + 1);
        return recorder.all<HeadAlignmentHistoryLoadedEvent>().back();
    }

    QJsonObject sentRow(int index = 0) const
    {
        const auto posts = backend.requestsTo("POST", kHistories);
        const QJsonArray body = QJsonDocument::fromJson(posts.value(index).body).array();
        EXPECT_EQ(body.size(), 1);
        return body.at(0).toObject();
    }

    std::unique_ptr<HeadAlignmentHistoryManager> history;
    EventRecorder recorder {bus};
    testsupport::KeptLog log;
};

TEST_F(HeadAlignmentHistory, ASaveSendsOneRowWithNullsForWhatIsUnknown)
{
    const struct {
        HeadAlignmentHistorySaveRequestedEvent request;
        QJsonValue patient, uuid, fileName, operations, matrix;
    } cases[] = {
        {{"up-1", "head.vtp", "p1", kOperations, kMatrix}, "p1", "up-1", "head.vtp",
            QJsonDocument::fromJson(QByteArray::fromStdString(kOperations)).array(),
            QJsonDocument::fromJson(QByteArray::fromStdString(kMatrix)).array()},
        {{{}, "head.vtp", {}, R"({"type":"x"})", {}}, QJsonValue::Null, QJsonValue::Null, "head.vtp",
            QJsonArray(), QJsonValue::Null},
        {{"up-2", {}, {}, {}, "not json"}, QJsonValue::Null, "up-2", "", QJsonArray(), QJsonValue::Null},
    };
    int index = 0;
    for (const auto& c : cases) {
        save(c.request);
        const QJsonObject row = sentRow(index++);
        EXPECT_EQ(row.value("doctor_id").toString(), doctorId);
        EXPECT_EQ(row.value("patient_id"), c.patient);
        EXPECT_EQ(row.value("mesh_uuid"), c.uuid);
        EXPECT_EQ(row.value("mesh_file_name"), c.fileName);
        EXPECT_EQ(row.value("operations"), c.operations);
        EXPECT_EQ(row.value("final_transform_matrix"), c.matrix);
        EXPECT_EQ(row.value("workspace"), "head");
        EXPECT_TRUE(row.value("schema_version").isDouble());
        EXPECT_EQ(row.value("schema_version").toInt(), 1);
    }
    // A second save of the same scan replaces its row.
    save({"up-1", "head.vtp", "p1", "[]", kMatrix});
    EXPECT_EQ(backend.rows("operation_histories").size(), 3);
    EXPECT_EQ(backend.requestsTo("POST", kHistories).at(0).headers.value("prefer"),
        "resolution=merge-duplicates,return=minimal");
}

TEST_F(HeadAlignmentHistory, SavesWithoutAUserAScanOrOutsideTrainingAreSkippedAndLogged)
{
    bus.publish(HeadAlignmentHistorySaveRequestedEvent {{}, {}, "p1", kOperations, {}});
    bus.publish(HeadAlignmentHistorySaveRequestedEvent {{}, "head.vtp", "training", kOperations, {}});
    core::session::TrainingSession::setActive(true);
    bus.publish(HeadAlignmentHistorySaveRequestedEvent {{}, "head.vtp", "p1", kOperations, {}});
    core::session::TrainingSession::setActive(false);
    HeadAlignmentHistoryManager withoutUsers {&bus, nullptr, nullptr, config()};
    withoutUsers.saveHistory({}, "head.vtp", "p1", kOperations, {});
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(backend.requests().isEmpty());
    std::vector<std::string> reasons;
    for (const auto& fields : log.entries("history_save_skipped"))
        reasons.push_back(fields.at("reason"));
    EXPECT_EQ(reasons,
        (std::vector<std::string> {"missing_user_or_mesh", "training", "training", "missing_user_or_mesh"}));
}

TEST_F(HeadAlignmentHistory, AMissingConstraintFallsBackToOnePlainInsert)
{
    testbackend::setOperationHistoryUpsertKey(backend, false);
    save({"up-1", "head.vtp", "p1", kOperations, kMatrix}, 2);
    const auto posts = backend.requestsTo("POST", kHistories);
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].queryValue("on_conflict"), "doctor_id,patient_id,mesh_file_name,workspace");
    EXPECT_TRUE(posts[1].query.isEmpty());
    EXPECT_EQ(posts[1].body, posts[0].body);
    EXPECT_EQ(posts[1].headers.value("prefer"), "return=minimal");
    EXPECT_EQ(backend.rows("operation_histories").size(), 1);
    EXPECT_EQ(log.entries("history_upsert_fallback").size(), 1u);

    // 409 is logged once and not repeated; another 400 is silent.
    backend.addFault("POST", kHistories, Fault {.status = 409, .body = R"({"code":"23505"})"});
    save({"up-1", "head.vtp", "p1", kOperations, kMatrix});
    backend.addFault("POST", kHistories, Fault {.status = 400, .body = R"({"code":"22P02"})"});
    save({"up-1", "head.vtp", "p1", kOperations, kMatrix});
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(backend.requestsTo("POST", kHistories).size(), 4);
    ASSERT_EQ(log.entries("history_save_conflict").size(), 1u);
    EXPECT_EQ(log.entries("history_save_conflict")[0].at("status"), "409");
    EXPECT_EQ(log.entries("history_upsert_fallback").size(), 1u);
}

TEST_F(HeadAlignmentHistory, AFetchFindsTheNewestRowByRecordIdOrMeshKey)
{
    backend.setRows("operation_histories",
        {QJsonObject {{"doctor_id", doctorId}, {"patient_id", "p1"}, {"mesh_uuid", QJsonValue::Null},
             {"mesh_file_name", "head.vtp"}, {"workspace", "head"}, {"recorded_at", "2026-01-01T00:00:00Z"},
             {"operations", QJsonArray()}, {"final_transform_matrix", QJsonValue::Null}},
            QJsonObject {{"doctor_id", doctorId}, {"patient_id", "p1"}, {"mesh_uuid", "up-1"},
                {"mesh_file_name", "head.vtp"}, {"workspace", "head"},
                {"recorded_at", "2026-02-01T00:00:00Z"},
                {"operations", QJsonDocument::fromJson(QByteArray::fromStdString(kOperations)).array()},
                {"final_transform_matrix",
                    QJsonDocument::fromJson(QByteArray::fromStdString(kMatrix)).array()}},
            QJsonObject {{"doctor_id", doctorId}, {"patient_id", QJsonValue::Null},
                {"mesh_uuid", QJsonValue::Null}, {"mesh_file_name", "loose.vtp"}, {"workspace", "head"},
                {"operations", QJsonArray()}},
            QJsonObject {{"doctor_id", otherId}, {"patient_id", "p1"}, {"mesh_uuid", "up-9"},
                {"mesh_file_name", "head.vtp"}, {"workspace", "head"}, {"operations", QJsonArray()}}});

    const HeadAlignmentHistoryLoadedEvent byUuid = fetch({"up-1", {}, {}, "compare_workspace"});
    EXPECT_TRUE(byUuid.success && byUuid.found);
    EXPECT_EQ(byUuid.operationsJson, kOperations);
    EXPECT_EQ(byUuid.finalTransformJson, kMatrix);
    EXPECT_EQ(byUuid.requester, "compare_workspace");
    EXPECT_TRUE(backend.requests().back().queryValue("patient_id").isNull());

    // An empty stored list is a history in this table; a null record id reads as none.
    const HeadAlignmentHistoryLoadedEvent loose = fetch({{}, "loose.vtp", {}, {}});
    EXPECT_TRUE(loose.found);
    EXPECT_EQ(loose.operationsJson, "[]");
    EXPECT_EQ(backend.requests().back().queryValue("patient_id"), "is.null");

    // Unknown record id, known key: the second query by key.
    backend.clearRequests();
    const HeadAlignmentHistoryLoadedEvent second = fetch({"up-new", "head.vtp", "p1", {}});
    EXPECT_EQ(backend.requestsTo("GET", kHistories).size(), 2);
    EXPECT_EQ(second.meshUuid, "up-1");
    EXPECT_TRUE(second.found);

    // Another doctor's row is never found; only a record id: no second query.
    backend.clearRequests();
    const HeadAlignmentHistoryLoadedEvent none = fetch({"up-9", {}, {}, {}});
    EXPECT_TRUE(none.success);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(backend.requests().size(), 1);

    signOut();
    EXPECT_EQ(fetch({"up-1", "head.vtp", {}, "compare_workspace"}).error, "missing_user_or_mesh");
}

TEST_F(HeadAlignmentHistory, AMissingTableAsksTheOlderFormOnce)
{
    backend.setRows("patients", {QJsonObject {{"id", "p1"}, {"doctor_id", doctorId}, {"tenant_id", "t-1"}}});
    backend.setRows("patient_diseases",
        {QJsonObject {{"patient_id", "p1"}, {"doctor_id", doctorId},
             {"disease_code", "head_alignment_history"}, {"created_at", "2026-01-01T00:00:00Z"},
             {"data",
                 QJsonObject {{"mesh_uuid", "up-1"}, {"mesh_file_name", "head.vtp"}, {"patient_id", "p1"},
                     {"operations", QJsonDocument::fromJson(QByteArray::fromStdString(kOperations)).array()},
                     {"final_transform_matrix", QJsonArray()}}}},
            QJsonObject {{"patient_id", "p1"}, {"doctor_id", doctorId},
                {"disease_code", "head_alignment_history"}, {"created_at", "2026-01-01T00:00:00Z"},
                {"data",
                    QJsonObject {{"mesh_file_name", "empty.vtp"}, {"patient_id", "p1"},
                        {"operations", QJsonArray()}}}}});
    backend.addFault("GET", kHistories, Fault {.status = 404, .body = R"({"code":"42P01"})", .count = 2});

    const HeadAlignmentHistoryLoadedEvent legacy = fetch({"up-1", {}, "p1", "compare_workspace"});
    EXPECT_TRUE(legacy.success && legacy.found);
    EXPECT_EQ(legacy.operationsJson, kOperations);
    EXPECT_TRUE(legacy.finalTransformJson.empty());
    EXPECT_EQ(legacy.requester, "compare_workspace");
    const auto asked = backend.requestsTo("GET", kLegacy);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue("disease_code"), "eq.head_alignment_history");
    EXPECT_EQ(asked[0].queryValue("order"), "created_at.desc");
    EXPECT_EQ(asked[0].queryValue("data->>patient_id"), "eq.p1");

    // An empty list in the older form is no history.
    const HeadAlignmentHistoryLoadedEvent empty = fetch({{}, "empty.vtp", "p1", {}});
    EXPECT_TRUE(empty.success);
    EXPECT_FALSE(empty.found);
    EXPECT_EQ(empty.operationsJson, "[]");

    // Another failure is the network's text.
    backend.addFault("GET", kHistories, Fault {.status = 500, .body = "{}"});
    const HeadAlignmentHistoryLoadedEvent failed = fetch({"up-1", {}, {}, {}});
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(backend.requestsTo("GET", kLegacy).size(), 2);
}

TEST_F(HeadAlignmentHistory, TrainingCasesAreAnsweredWithoutARequest)
{
    EXPECT_EQ(fetch({{}, "head.vtp", "training", {}}).error, "training");
    core::session::TrainingSession::setCompareSample("/samples/compare_sample.vtp", kMatrix);
    const HeadAlignmentHistoryLoadedEvent sample = fetch({{}, "compare_sample.vtp", {}, "compare_workspace"});
    EXPECT_TRUE(sample.success && sample.found);
    EXPECT_EQ(sample.operationsJson, R"([{"type":"TRAINING_SAMPLE_ALIGNMENT"}])");
    EXPECT_EQ(sample.finalTransformJson, kMatrix);
    EXPECT_TRUE(backend.requests().isEmpty());
}

// --- the sync service --------------------------------------------------------------------

class HeadAlignmentSync : public testing::Test {
protected:
    void SetUp() override
    {
        sync.setFileManager(&commands, &files);
        sync.subscribeToEvents();
        recorder.watch<HeadAlignmentHistoryFetchRequestedEvent>("fetch")
            .watch<HeadAlignmentHistorySaveRequestedEvent>("save");
    }

    void run(const char* parameters)
    {
        commands.executeCommand(std::make_unique<RecordedCommand>(jsonObject(parameters)));
    }

    /// The operations of the one save the persist request publishes.
    QJsonArray persistedOperations()
    {
        const std::size_t before = recorder.count<HeadAlignmentHistorySaveRequestedEvent>();
        bus.publish(HeadAlignmentPersistRequestedEvent {});
        EXPECT_EQ(recorder.count<HeadAlignmentHistorySaveRequestedEvent>(), before + 1);
        return QJsonDocument::fromJson(
            QByteArray::fromStdString(
                recorder.all<HeadAlignmentHistorySaveRequestedEvent>().back().operationsJson))
            .array();
    }

    EventBus bus;
    FileManager files {&bus};
    CommandManager commands;
    HeadAlignmentHistorySyncService sync {&bus, nullptr};
    EventRecorder recorder {bus};
};

TEST_F(HeadAlignmentSync, TheOpenScanIsTrackedFromLoadsUploadsAndDownloads)
{
    bus.publish(CurrentPatientChangedEvent {"p1"});
    Q_EMIT files.fileLoaded("/scans/Head scan (1).ply", vtkSmartPointer<vtkPolyData>::New());
    ASSERT_EQ(recorder.count<HeadAlignmentHistoryFetchRequestedEvent>(), 1u);
    const auto asked = recorder.all<HeadAlignmentHistoryFetchRequestedEvent>()[0];
    EXPECT_EQ(asked.meshFileName, "Head_scan_1.vtp");
    EXPECT_EQ(asked.patientId, "p1");
    EXPECT_TRUE(asked.meshUuid.empty());

    // Only loaded, nothing aligned since: not stored again.
    commands.setBaseHistory(QJsonDocument::fromJson(QByteArray::fromStdString(kOperations)).array());
    bus.publish(HeadAlignmentPersistRequestedEvent {});
    EXPECT_EQ(recorder.count<HeadAlignmentHistorySaveRequestedEvent>(), 0u);
    run(R"({"type":"TRANSLATE_MESH","tx":4})");
    persistedOperations();
    auto saved = recorder.all<HeadAlignmentHistorySaveRequestedEvent>().back();
    EXPECT_EQ(saved.meshFileName, "Head_scan_1.vtp");
    EXPECT_EQ(saved.patientId, "p1");
    EXPECT_TRUE(saved.meshUuid.empty());

    bus.publish(MeshUploadedEvent {"url", "Head scan (1).ply", "hash", "up-1", true, {}, false, "p2"});
    persistedOperations();
    saved = recorder.all<HeadAlignmentHistorySaveRequestedEvent>().back();
    EXPECT_EQ(saved.meshUuid, "up-1");
    EXPECT_EQ(saved.patientId, "p2");
    bus.publish(MeshUploadedEvent {"url", "other.ply", "hash", {}, false, "failed", false, "p3"});
    bus.publish(MeshDownloadedEvent {
        "http://h/storage/v1/object/sign/b/u/head%20scan.ply?token=a.b", "up-7", "/tmp/x", 1, true, {}});
    persistedOperations();
    saved = recorder.all<HeadAlignmentHistorySaveRequestedEvent>().back();
    EXPECT_EQ(saved.meshUuid, "up-7");
    EXPECT_EQ(saved.meshFileName, "head20scan.vtp");
    EXPECT_EQ(saved.patientId, "p2");
    // A scan another requester downloaded (a comparison panel) is not the scene's.
    bus.publish(MeshDownloadedEvent {"http://h/storage/v1/object/sign/b/u/other.ply?token=a.b", "up-9",
        "/tmp/y", 0, true, {}, "compare_workspace"});
    persistedOperations();
    saved = recorder.all<HeadAlignmentHistorySaveRequestedEvent>().back();
    EXPECT_EQ(saved.meshUuid, "up-7");
    EXPECT_EQ(saved.meshFileName, "head20scan.vtp");

    // After the workspace's teardown its command manager and file manager are let go.
    bus.publish(WorkspaceTeardownEvent {});
    Q_EMIT files.fileLoaded("/scans/next.ply", vtkSmartPointer<vtkPolyData>::New());
    bus.publish(HeadAlignmentPersistRequestedEvent {});
    EXPECT_EQ(recorder.count<HeadAlignmentHistoryFetchRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.count<HeadAlignmentHistorySaveRequestedEvent>(), 4u);
}

TEST_F(HeadAlignmentSync, WithoutAScanNothingIsStored)
{
    run(R"({"type":"TRANSLATE_MESH","tx":4})");
    bus.publish(HeadAlignmentPersistRequestedEvent {});
    EXPECT_EQ(recorder.count<HeadAlignmentHistorySaveRequestedEvent>(), 0u);
}

TEST_F(HeadAlignmentSync, TheNewestMarkersAndTheAlignmentThatMattersAreSent)
{
    Q_EMIT files.fileLoaded("/scans/head.ply", vtkSmartPointer<vtkPolyData>::New());
    const char* identity
        = R"({"type":"APPLY_HEAD_ALIGNMENT","finalTransformMatrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1.0004]})";
    run(R"({"type":"PLACE_HEAD_MARKER","markerType":2,"x":1})");
    run(R"({"type":"PLACE_HEAD_MARKER","markerType":2,"x":2})");
    run(R"({"type":"PLACE_HEAD_MARKER","markerType":7})");
    run(R"({"type":"PLACE_HEAD_MARKER"})");
    run(R"({"type":"PLACE_HEAD_MARKER","markerType":0})");
    run(identity);
    // Only the identity: it is sent after the newest markers of the whole history.
    QJsonArray ops = persistedOperations();
    ASSERT_EQ(ops.size(), 3);
    EXPECT_EQ(ops[0].toObject().value("markerType").toInt(), 0);
    EXPECT_EQ(ops[1].toObject().value("x").toInt(), 2);
    EXPECT_EQ(ops[2].toObject(), jsonObject(identity));

    // A real alignment in the middle wins over a newer identity; later markers are not sent.
    const char* real
        = R"({"type":"APPLY_HEAD_ALIGNMENT","finalTransformMatrix":[0,-1,0,0,1,0,0,0,0,0,1,0,0,0,0,1]})";
    run(real);
    run(R"({"type":"PLACE_HEAD_MARKER","markerType":1})");
    run(identity);
    ops = persistedOperations();
    ASSERT_EQ(ops.size(), 3);
    EXPECT_EQ(ops[2].toObject(), jsonObject(real));
}

TEST_F(HeadAlignmentSync, RotationsAndTranslationsOnlySendTheComposedMatrix)
{
    Q_EMIT files.fileLoaded("/scans/head.ply", vtkSmartPointer<vtkPolyData>::New());
    run(R"({"type":"ROTATE_MESH","axisId":2,"angleDegrees":90,"centerX":10,"centerY":0,"centerZ":0})");
    run(R"({"type":"TRANSLATE_MESH","tx":1,"ty":2})");
    EXPECT_TRUE(persistedOperations().isEmpty());
    const QJsonArray matrix = QJsonDocument::fromJson(
        QByteArray::fromStdString(
            recorder.all<HeadAlignmentHistorySaveRequestedEvent>().back().finalTransformMatrixJson))
                                  .array();
    ASSERT_EQ(matrix.size(), 16);
    EXPECT_NEAR(matrix[3].toDouble(), 11.0, 1e-9); // (0,0,0) -> rotated (10,-10,0) -> translated (11,-8,0)
    EXPECT_NEAR(matrix[7].toDouble(), -8.0, 1e-9);
}

TEST(HeadAlignmentCompose, RotationsTurnAboutTheirCentreAndUnknownAxesDoNothing)
{
    const auto apply = [](const QJsonArray& m, double x, double y, double z) {
        const auto at = [&m](int i) { return m[i].toDouble(); };
        return std::array<double, 3> {at(0) * x + at(1) * y + at(2) * z + at(3),
            at(4) * x + at(5) * y + at(6) * z + at(7), at(8) * x + at(9) * y + at(10) * z + at(11)};
    };
    const QJsonArray aboutZ = HeadAlignmentHistorySyncService::composeFinalTransform({jsonObject(
        R"({"type":"ROTATE_MESH","axisId":2,"angleDegrees":90,"centerX":10,"centerY":0,"centerZ":0})")});
    const auto fixed = apply(aboutZ, 10, 0, 0);
    const auto moved = apply(aboutZ, 11, 0, 0);
    EXPECT_NEAR(fixed[0], 10, 1e-9);
    EXPECT_NEAR(fixed[1], 0, 1e-9);
    EXPECT_NEAR(moved[0], 10, 1e-9);
    EXPECT_NEAR(moved[1], 1, 1e-9);

    // Oldest first: translate then turn about X maps (0,1,0) + (0,0,0) to (0,0,1).
    const QJsonArray ordered = HeadAlignmentHistorySyncService::composeFinalTransform(
        {jsonObject(R"({"type":"TRANSLATE_MESH","ty":1})"),
            jsonObject(R"({"type":"ROTATE_MESH","axisId":0,"angleDegrees":90})"),
            jsonObject(R"({"type":"ROTATE_MESH","axisId":5,"angleDegrees":90})"),
            jsonObject(R"({"type":"APPLY_HEAD_ALIGNMENT","finalTransformMatrix":[1,2,3]})")});
    const auto p = apply(ordered, 0, 0, 0);
    EXPECT_NEAR(p[0], 0, 1e-9);
    EXPECT_NEAR(p[1], 0, 1e-9);
    EXPECT_NEAR(p[2], 1, 1e-9);
}

TEST(HeadAlignmentHistoryKeys, MeshKeysAreFileNamesOfTheirOwn)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/Users/x/Hasta Çağrı Öz.ply", "Hasta_Cagri_Oz.vtp"},
        {"/scans/scan (1).stl", "scan_1.vtp"},
        {"/a/b/a.b.ply", "a.b.vtp"},
        {"https://host/o/head%20scan.ply?token=abc/../x", "head20scan.vtp"},
        {"/scans/()!.ply", "mesh.vtp"},
        {"/scans/.ply", ".ply.vtp"},
        {"/scans/C\u0327ene.ply", "Cene.vtp"},
        {"/scans/ñandu ß.ply", "ñandu_ß.vtp"},
        {"/scans/..\\..\\evil.ply", "....evil.vtp"},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(HeadAlignmentHistorySyncService::meshKeyForPath(path), key) << path;
}

} // namespace
