/*
 * Runs a request and answer exchange over the event bus and turns the records received into rows
 * for a QML list. The constructor subscribes before it publishes the first request, so an answer
 * sent during that publish is not missed. Answers are filtered by patient and then queued to the
 * dialog, where they replace the records and the status text. The scene hands the user's choice to
 * doAccept, which stores it before closing the dialog, so the caller can read it once exec() has
 * returned.
 */
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

namespace {

/// The record's scan type as the user reads it: its name in the interface
/// language where the table has one, else the stored word; "-" when empty.
QString scanTypeText(const std::string& scanType)
{
    if (scanType.empty())
        return QStringLiteral("-");
    // Getting the key itself back counts as having no translation: "head" looks up
    // "dlg_cloudmesh_scan_type_head", and if that same text returns, "head" is shown.
    const std::string key = "dlg_cloudmesh_scan_type_" + scanType;
    const QString text = Lang::tr(key.c_str());
    return text == QString::fromStdString(key) ? QString::fromStdString(scanType) : text;
}

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

/// The date shown for a record: its scan date, else its upload time marked as such.
QString shownDate(const MeshUploadRecord& r)
{
    const QString format = Lang::tr("ui_date_format");
    if (r.scanDate.isValid())
        return r.scanDate.toString(format);
    // An upload time that does not parse as ISO 8601 is shown as stored, so the user still sees
    // something.
    const QDateTime uploaded = QDateTime::fromString(fromUtf8(r.uploadedAt), Qt::ISODate);
    const QString when = uploaded.isValid() ? uploaded.toString(format + QStringLiteral(" HH:mm")) : fromUtf8(r.uploadedAt);
    return Lang::tr("dlg_cloudmesh_upload_date").arg(when);
}
} // namespace

CloudMeshSelectionDialog::CloudMeshSelectionDialog(EventBus* eventBus, const std::string& patient,
                                                   const std::string& type, QWidget* parent)
    : AppDialog(parent)
    , bus(eventBus)
    , patientId(patient)
    , scanType(type)
    , dialogTitle(Lang::tr(patient.empty() ? "dlg_cloudmesh_all_files" : "dlg_cloudmesh_patient_files"))
    , statusText(Lang::tr("cloudmesh_yukleniyor"))
{
    setWindowTitle(Lang::tr("dlg_cloudmesh_window_title"));
    setModal(true);
    if (bus) {
        subscriptionId = bus->subscribe<MeshRecordsReceivedEvent>([this](MeshRecordsReceivedEvent& e) {
            if (e.patientId != patientId)
                return;
            // The answer is copied because the queued call runs after this handler has returned.
            // With the dialog as its context, the call is dropped if the dialog is destroyed
            // first.
            QMetaObject::invokeMethod(
                this, [this, answer = e] { applyAnswer(answer); }, Qt::QueuedConnection);
        });
    }
    quickWidget = buildQmlCard(QStringLiteral("qrc:/src/ui/components/dialogs/CloudMeshSelectionDialog.qml"), true);
    // The dialog covers the whole window instead of fitting its card, so a press on the dark area
    // lies inside it and is left to the scene.
    if (QWidget* owner = parentWidget())
        setGeometry(owner->window()->geometry());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    requestRefresh();
}

CloudMeshSelectionDialog::~CloudMeshSelectionDialog()
{
    // Zero means that nothing was subscribed. The handler captures this dialog, so it has to leave
    // the bus before the dialog is gone.
    if (bus && subscriptionId != 0)
        bus->unsubscribe(subscriptionId);
}

void CloudMeshSelectionDialog::requestRefresh()
{
    isLoading = true;
    Q_EMIT isLoadingChanged();
    // The old rows go at once, so none of them can be picked while the new answer is awaited.
    records.clear();
    statusText = Lang::tr("cloudmesh_yukleniyor");
    Q_EMIT meshRecordsChanged();
    Q_EMIT statusTextChanged();
    if (bus)
        bus->publish(FetchMeshRecordsRequestedEvent {patientId, scanType});
}

void CloudMeshSelectionDialog::applyAnswer(const MeshRecordsReceivedEvent& answer)
{
    isLoading = false;
    Q_EMIT isLoadingChanged();
    if (answer.success) {
        records = answer.records;
        statusText = Lang::tr("dlg_cloudmesh_files_found").arg(records.size());
    } else {
        records.clear();
        statusText = Lang::tr("dlg_cloudmesh_error").arg(fromUtf8(answer.errorMessage));
    }
    Q_EMIT meshRecordsChanged();
    Q_EMIT statusTextChanged();
}

QVariantList CloudMeshSelectionDialog::meshRecords() const
{
    QVariantList list;
    for (const MeshUploadRecord& r : records) {
        QVariantMap row;
        row.insert(QStringLiteral("fileName"), fromUtf8(r.fileName));
        row.insert(QStringLiteral("storagePath"), fromUtf8(r.storagePath));
        // This is display text and may be the scan date, so doAccept goes back to the record for
        // the real dates.
        row.insert(QStringLiteral("uploadedAt"), shownDate(r));
        // One MB is 1024 * 1024 bytes here: 1572864 bytes give 1.5.
        row.insert(QStringLiteral("fileSizeMb"),
                   ortivex::measure::number(static_cast<double>(r.fileSize) / 1048576.0, 2) + QStringLiteral(" MB"));
        row.insert(QStringLiteral("scanType"), scanTypeText(r.scanType));
        row.insert(QStringLiteral("isProcessed"), r.isProcessed);
        row.insert(QStringLiteral("status"),
                   Lang::tr(r.isProcessed ? "dlg_cloudmesh_status_processed" : "dlg_cloudmesh_status_raw"));
        row.insert(QStringLiteral("cloudUrl"), fromUtf8(r.cloudUrl));
        row.insert(QStringLiteral("meshUuid"), fromUtf8(r.id));
        list.append(row);
    }
    return list;
}

void CloudMeshSelectionDialog::doAccept(const QString& cloudUrl, const QString& meshUuid,
                                        const QString& storagePath, const QString& fileName)
{
    selectedCloudUrl = cloudUrl;
    selectedMeshUuid = meshUuid;
    selectedStoragePath = storagePath;
    selectedFileName = fileName;
    // Cleared first, so a choice that matches no record leaves invalid dates, not those of an
    // earlier choice.
    selectedScanDateValue = QDate();
    selectedUploadedAtValue = QDateTime();
    for (const MeshUploadRecord& r : records) {
        // The path is compared only when no identifier is given; an unknown identifier is not
        // retried by path. With both empty nothing matches, not even a record whose own path is
        // empty.
        const bool match = !meshUuid.isEmpty() ? fromUtf8(r.id) == meshUuid
                                               : (!storagePath.isEmpty() && fromUtf8(r.storagePath) == storagePath);
        if (match) {
            selectedScanDateValue = r.scanDate;
            selectedUploadedAtValue = QDateTime::fromString(fromUtf8(r.uploadedAt), Qt::ISODate);
            break;
        }
    }
    accept();
}

void CloudMeshSelectionDialog::doReject() { reject(); }
