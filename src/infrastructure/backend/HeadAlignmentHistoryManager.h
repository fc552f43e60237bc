#pragma once

#include "infrastructure/backend/SupabaseConfig.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class EventBus;
class QNetworkAccessManager;
class QJsonObject;
class QNetworkReply;
class UserManager;
struct HeadAlignmentHistoryLoadedEvent;

/// Stores and loads the head-alignment histories of scans on the clinic
/// backend, one `operation_histories` row per doctor, patient, mesh key and
/// workspace ("head").
///
/// Save (HeadAlignmentHistorySaveRequestedEvent): an upsert on those four
/// columns; a backend whose table lacks that unique constraint (400 with
/// "42P10") gets one plain insert of the same row instead. Training cases and
/// requests without a signed-in user or without any identity of the scan are
/// not sent; skips, conflicts and the fallback are logged through the log
/// manager. Nobody is answered.
///
/// Fetch (HeadAlignmentHistoryFetchRequestedEvent): answered by exactly one
/// HeadAlignmentHistoryLoadedEvent. The newest row of the signed-in doctor
/// for the record id or the mesh key; when a record id finds nothing and the
/// key is known, a second query by key; when the table answers 404, the
/// older form (a `patient_diseases` row "head_alignment_history", read
/// only). A training case is answered without a request (the compare
/// sample's registered alignment, or the error "training").
/// Threading: main thread.
class HeadAlignmentHistoryManager : public QObject {
    Q_OBJECT
public:
    /// `bus` and `users` may be null and are not owned; `config` unset reads
    /// SupabaseConfig::instance(). The URL and key are copied now.
    HeadAlignmentHistoryManager(EventBus* bus, UserManager* users, QObject* parent,
        std::optional<SupabaseConfig> config = std::nullopt);
    /// Ends the subscriptions (the bus outlives the manager).
    ~HeadAlignmentHistoryManager() override;

    /// Subscribes (workspace lifetime) to the fetch and save requests; those
    /// of an earlier call are ended first.
    void subscribeToEvents();

    void saveHistory(const std::string& meshUuid, const std::string& meshFileName,
        const std::string& patientId, const std::string& operationsJson,
        const std::string& finalTransformMatrixJson);
    void fetchHistory(const std::string& meshUuid, const std::string& meshFileName,
        const std::string& patientId, const std::string& requestSource);

private:
    void fetchHistoryByFileName(
        const std::string& meshFileName, const std::string& patientId, const std::string& requestSource);
    void fetchLegacyHistory(const std::string& meshUuid, const std::string& meshFileName,
        const std::string& patientId, const std::string& requestSource);
    void handleSaveReply(QNetworkReply* reply, const QByteArray& body);
    /// Publishes `answer` when the reply finishes: with the network's error
    /// text, filled by `readRow` from the first row, or (no rows) as a
    /// success without a history.
    void answerFromFirstRow(QNetworkReply* reply, HeadAlignmentHistoryLoadedEvent answer,
        const std::function<void(const QJsonObject&, HeadAlignmentHistoryLoadedEvent&)>& readRow);
    /// GET of the table `table` with the query items in order (values percent-encoded).
    QNetworkReply* get(const QString& table, const QList<QPair<QString, QString>>& query);
    QByteArray bearer() const;
    std::string currentUserId() const;
    void publish(const HeadAlignmentHistoryLoadedEvent& answer);

    EventBus* m_bus = nullptr;
    UserManager* m_users = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    std::string m_baseUrl;
    std::string m_anonKey;
    std::vector<std::uint64_t> m_subscriptions;
};
