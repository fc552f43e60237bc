/*
 * Drives the cloud file picker against an in-process event bus, with canned answers in place of a
 * backend. The dialog publishes its fetch request while it is being constructed, a helper records
 * that request and publishes an answer on the same bus, and the test spins the event loop until
 * loading ends. The responder therefore has to exist before the dialog, and rows are read after
 * the wait. From there the tests look at rows, status, the stored choice and the QML card itself.
 */
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "shell/ShellQmlRegistration.h"
#include "support/TestUtils.h"

#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

MeshUploadRecord record(const char* id, const char* name, const char* path)
{
    MeshUploadRecord r;
    r.id = id;
    r.fileName = name;
    r.storagePath = path;
    r.cloudUrl = std::string("https://storage.example/") + path;
    // 1.5 * 1024 * 1024 bytes, which the row test expects to read as 1.50 MB.
    r.fileSize = 1572864;
    r.uploadedAt = "2026-03-04T09:15:00Z";
    return r;
}

/// Answers every fetch on the bus the way the cloud backend client does.
class CloudResponder {
public:
    // The answer is built from the request, so a test can echo the patient id that was asked for;
    // the dialog ignores answers carrying another one.
    CloudResponder(EventBus& bus, std::function<MeshRecordsReceivedEvent(const FetchMeshRecordsRequestedEvent&)> answer)
        : bus(bus)
    {
        // The handler holds a pointer to this object. It writes `this->bus` because a plain `bus`
        // would name the constructor parameter, which the lambda does not capture.
        id = bus.subscribe<FetchMeshRecordsRequestedEvent>([this, answer](FetchMeshRecordsRequestedEvent& e) {
            requests.push_back(e);
            this->bus.publish(answer(e));
        });
    }
    // The bus outlives the responder, so the subscription has to end here, or a later fetch would
    // call into a destroyed object.
    ~CloudResponder() { bus.unsubscribe(id); }
    std::vector<FetchMeshRecordsRequestedEvent> requests;

private:
    EventBus& bus;
    std::uint64_t id = 0;
};

class CloudMeshSelectionDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt wants the graphics API chosen before the first Quick window exists. The software
        // renderer draws the cards without needing a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }
    static bool loaded(CloudMeshSelectionDialog& d)
    {
        // Returns false if the dialog is still loading when the limit runs out, so callers assert
        // on it before they read results.
        return testsupport::processEventsUntil([&] { return !d.loading(); }, 2000);
    }
    EventBus bus;
};

TEST_F(CloudMeshSelectionDialogTest, ListsTheAnsweredRecordsForItsPatient)
{
    // The three records cover the three ways a row gets its date: the scan date, the parsed upload
    // time, or the raw upload text when it cannot be parsed.
    MeshUploadRecord dated = record("u1", "head.ply", "p7/head.ply");
    dated.scanDate = QDate(2026, 3, 1);
    dated.isProcessed = true;
    dated.scanType = "head_scan";
    MeshUploadRecord undated = record("u2", "foot.stl", "p7/foot.stl");
    MeshUploadRecord garbled = record("u3", "leg.obj", "p7/leg.obj");
    garbled.uploadedAt = "yesterday";
    CloudResponder responder(bus, [&](const FetchMeshRecordsRequestedEvent& e) {
        return MeshRecordsReceivedEvent {e.patientId, {dated, undated, garbled}, true, {}};
    });

    CloudMeshSelectionDialog dialog(&bus, "p7", "head_scan");
    // No events have been processed yet, so this shows that the request goes out from the
    // constructor, and just once.
    ASSERT_EQ(responder.requests.size(), 1u);
    EXPECT_EQ(responder.requests[0].patientId, "p7");
    EXPECT_EQ(responder.requests[0].scanType, "head_scan");
    EXPECT_EQ(dialog.title(), Lang::tr("dlg_cloudmesh_patient_files"));
    ASSERT_TRUE(loaded(dialog));
    EXPECT_EQ(dialog.status(), Lang::tr("dlg_cloudmesh_files_found").arg(3));

    const QVariantList rows = dialog.meshRecords();
    ASSERT_EQ(rows.size(), 3);
    const QVariantMap first = rows[0].toMap(), second = rows[1].toMap(), third = rows[2].toMap();
    const QString format = Lang::tr("ui_date_format");
    EXPECT_EQ(first["uploadedAt"].toString(), QDate(2026, 3, 1).toString(format));
    EXPECT_EQ(first["fileSizeMb"].toString(), QStringLiteral("1.50 MB"));
    EXPECT_EQ(first["scanType"].toString(), Lang::tr("dlg_cloudmesh_scan_type_head_scan")) << "its name, not the stored word";
    {
        // Inside this block the decimal separator is a comma. The rows are fetched again because
        // the size text is made when meshRecords() is called; the copy in `rows` still says 1.50
        // MB.
        const ortivex::measure::DecimalSeparatorScope italian(QStringLiteral(","));
        EXPECT_EQ(dialog.meshRecords()[0].toMap()["fileSizeMb"].toString().toStdString(), "1,50 MB");
    }
    EXPECT_EQ(first["status"].toString(), Lang::tr("dlg_cloudmesh_status_processed"));
    EXPECT_EQ(second["scanType"].toString(), QStringLiteral("-"));
    EXPECT_EQ(second["status"].toString(), Lang::tr("dlg_cloudmesh_status_raw"));
    // The expected text keeps the parsed UTC time, 09:15, with no conversion to the local zone.
    const QDateTime uploaded = QDateTime::fromString(QStringLiteral("2026-03-04T09:15:00Z"), Qt::ISODate);
    EXPECT_EQ(second["uploadedAt"].toString(),
              Lang::tr("dlg_cloudmesh_upload_date").arg(uploaded.toString(format + QStringLiteral(" HH:mm"))));
    EXPECT_EQ(third["uploadedAt"].toString(), Lang::tr("dlg_cloudmesh_upload_date").arg(QStringLiteral("yesterday")));
    EXPECT_EQ(second["meshUuid"].toString(), QStringLiteral("u2"));
}

TEST_F(CloudMeshSelectionDialogTest, FailuresOtherPatientsAndNoBus)
{
    CloudResponder failing(bus, [](const FetchMeshRecordsRequestedEvent& e) {
        return MeshRecordsReceivedEvent {e.patientId, {}, false, "Sign in first"};
    });
    CloudMeshSelectionDialog failed(&bus, "", "");
    EXPECT_EQ(failed.title(), Lang::tr("dlg_cloudmesh_all_files"));
    ASSERT_TRUE(loaded(failed));
    EXPECT_EQ(failed.status(), Lang::tr("dlg_cloudmesh_error").arg(QStringLiteral("Sign in first")));
    EXPECT_TRUE(failed.meshRecords().isEmpty());

    EventBus quiet; // nobody answers here but the test
    CloudMeshSelectionDialog waiting(&quiet, "p1", "");
    // Events are processed before and after the publishes so that queued work gets its turn. If
    // loading() is still true at the end, the answers were dropped and not merely delayed.
    QCoreApplication::processEvents();
    quiet.publish(MeshRecordsReceivedEvent {"p2", {record("x", "x.ply", "x")}, true, {}});
    quiet.publish(MeshRecordsReceivedEvent {"", {record("x", "x.ply", "x")}, true, {}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(waiting.loading()) << "answers for another patient, or for all files, are ignored";

    // With no bus there is nobody to ask. The dialog can still be built, and it stays in its
    // loading state without reporting an error.
    CloudMeshSelectionDialog offline(nullptr, "p1", "");
    QCoreApplication::processEvents();
    EXPECT_TRUE(offline.loading());
    EXPECT_EQ(offline.status(), Lang::tr("cloudmesh_yukleniyor"));
}

TEST_F(CloudMeshSelectionDialogTest, AcceptStoresTheChoiceWithDatesWhenKnown)
{
    MeshUploadRecord known = record("u1", "head.ply", "p/head.ply");
    known.scanDate = QDate(2025, 12, 24);
    CloudResponder responder(bus, [&](const FetchMeshRecordsRequestedEvent& e) {
        return MeshRecordsReceivedEvent {e.patientId, {known}, true, {}};
    });
    CloudMeshSelectionDialog dialog(&bus, "p", "");
    ASSERT_TRUE(loaded(dialog));
    // exec() blocks in its own event loop, so the choice is queued beforehand and runs once that
    // loop turns.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.doAccept(QStringLiteral("url"), QString(), QStringLiteral("p/head.ply"), QStringLiteral("head.ply"));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedScanDate(), QDate(2025, 12, 24)) << "matched by storage path without an id";
    EXPECT_TRUE(dialog.selectedUploadedAt().isValid());
    EXPECT_EQ(dialog.selectedCloudUrlValue(), QStringLiteral("url"));

    // An id that matches no loaded record clears both dates, so nothing is left over from the
    // first choice, and the dialog still counts as accepted.
    dialog.doAccept(QStringLiteral("u"), QStringLiteral("missing"), QString(), QString());
    EXPECT_FALSE(dialog.selectedScanDate().isValid());
    EXPECT_FALSE(dialog.selectedUploadedAt().isValid());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CloudMeshSelectionDialogTest, CardFiltersIgnoringCaseAndShowsBackendTextsPlain)
{
    CloudResponder responder(bus, [](const FetchMeshRecordsRequestedEvent& e) {
        return MeshRecordsReceivedEvent {e.patientId,
                                         {record("a", "<b>Scan</b><img src='http://evil/x.png'>", "p/a.ply"),
                                          record("b", "foot.stl", "P/SCANS/foot.stl"), record("c", "leg.obj", "p/leg")},
                                         true,
                                         {}};
    });
    CloudMeshSelectionDialog dialog(&bus, "p", "");
    ASSERT_TRUE(loaded(dialog));
    QQuickItem* root = dialog.findChild<QQuickWidget*>()->rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->property("filteredRecords").toList().size(), 3);
    // Record a matches by file name and b by its path, P/SCANS/foot.stl; c has the word in
    // neither, which leaves 2 of 3.
    root->setProperty("filterText", QStringLiteral("SCAN"));
    EXPECT_EQ(root->property("filteredRecords").toList().size(), 2) << "file name or path, any case";

    dialog.show();
    QQuickItem* nameText = nullptr;
    // Walks the visual tree, because items made by a view's delegate need not be QObject children
    // that findChild() would reach. The std::function lets the lambda call itself.
    std::function<void(QQuickItem*)> search = [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && item->property("text").toString().startsWith(QStringLiteral("<b>Scan")))
            nameText = item;
        for (QQuickItem* child : item->childItems())
            search(child);
    };
    // Searches again on each round, as row items may appear only after the shown card is laid out.
    // Record a passes the filter set above, so its text is there to find.
    ASSERT_TRUE(testsupport::processEventsUntil([&] {
        search(root);
        return nameText != nullptr;
    }, 2000));
    // As plain text the name shows its tags literally; a rich text format would render the bold
    // and try to load the image.
    EXPECT_EQ(nameText->property("textFormat").toInt(), 0) << "Text.PlainText";
}

} // namespace
