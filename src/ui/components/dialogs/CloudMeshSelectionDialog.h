#pragma once

#include "ui/components/dialogs/AppDialog.h"
#include "ui/components/dialogs/MeshRecordEvents.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <string>
#include <vector>

class EventBus;
class QQuickWidget;

/// Lets the user pick one of the scans uploaded to the cloud: all of the
/// user's uploads or one patient's, optionally of one scan type, in a
/// filterable list drawn by "qrc:/src/ui/components/dialogs/CloudMeshSelectionDialog.qml".
///
/// Talks only over the bus: publishes FetchMeshRecordsRequestedEvent and takes
/// every MeshRecordsReceivedEvent for its patient (answers for another patient
/// are ignored). Without a bus it stays "Loading…". The caller reads the
/// selection after exec() returned Accepted. The bus must outlive the dialog.
/// Main thread only.
class CloudMeshSelectionDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QVariantList meshRecords READ meshRecords NOTIFY meshRecordsChanged)
    Q_PROPERTY(bool isLoading READ loading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString statusText READ status NOTIFY statusTextChanged)
    Q_PROPERTY(QString dialogTitle READ title CONSTANT)
public:
    CloudMeshSelectionDialog(EventBus* bus, const std::string& patientId, const std::string& scanType,
                             QWidget* parent = nullptr);
    ~CloudMeshSelectionDialog() override;

    /// One map per record, built on every read (file name, path, shown date,
    /// size in MB, type, status and the identifiers doAccept needs).
    QVariantList meshRecords() const;
    bool loading() const { return isLoading; }
    QString status() const { return statusText; }
    QString title() const { return dialogTitle; }

    QString selectedCloudUrlValue() const { return selectedCloudUrl; }
    QString selectedMeshUuidValue() const { return selectedMeshUuid; }
    QString selectedStoragePathValue() const { return selectedStoragePath; }
    QString selectedFileNameValue() const { return selectedFileName; }
    QDate selectedScanDate() const { return selectedScanDateValue; }
    QDateTime selectedUploadedAt() const { return selectedUploadedAtValue; }

    Q_INVOKABLE void requestRefresh();
    /// Takes the choice (dates filled in when the record is in the list) and accepts.
    Q_INVOKABLE void doAccept(const QString& cloudUrl, const QString& meshUuid, const QString& storagePath,
                              const QString& fileName);
    Q_INVOKABLE void doReject();

signals:
    void meshRecordsChanged();
    void isLoadingChanged();
    void statusTextChanged();

private:
    void applyAnswer(const MeshRecordsReceivedEvent& answer);

    EventBus* bus = nullptr;
    std::string patientId;
    std::string scanType;
    QString dialogTitle;
    bool isLoading = false;
    QString statusText;
    QString selectedCloudUrl;
    QString selectedMeshUuid;
    QString selectedStoragePath;
    QString selectedFileName;
    QDate selectedScanDateValue;
    QDateTime selectedUploadedAtValue;
    std::vector<MeshUploadRecord> records;
    std::uint64_t subscriptionId = 0;
    QQuickWidget* quickWidget = nullptr;
};
