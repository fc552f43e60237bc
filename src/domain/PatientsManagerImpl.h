#pragma once

#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/SupabaseConfig.h"
#include "infrastructure/patients/PatientsManager.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class AuthManager;
class QNetworkReply;
class QUrl;
class UserManager;

namespace domain {

/// The patients manager over the backend tables "patients",
/// "patient_diseases" and "disease_types" (PostgREST under /rest/v1).
///
/// Every request carries the "apikey" header, the signed-in user's access
/// token as bearer (the anonymous key when nobody is signed in) and a 30 s
/// transfer time-out; it is sent on the manager's own network access manager
/// (the backend request rules: secure origin, same-origin redirects, answer
/// size limit) and finished by handlePatientsReply. Query values are
/// percent-encoded. Nothing is logged. A call the server refuses because the
/// access token expired (401, "JWT expired") has the token renewed once by a
/// refresh grant (backendsession::renewSession; never the password) and is
/// sent once more with the new one; when no new token comes, the call fails
/// with the session-expired text and the session is kept. Nothing else is
/// retried. A create
/// sends an id of its own; when its answer is lost, cut or unreadable the id
/// is looked up before the create is answered. Updates and deletes ask for
/// the changed rows back and fail when there are none. Disease display names are read once per
/// manager and shared by every caller that arrives while they load.
/// The training patient ("training") is served locally, never fetched.
///
/// Threading: main thread; every callback runs there.
class PatientsManagerImpl : public QObject, public PatientsManager {
    Q_OBJECT
public:
    /// `bus`, `users` and `auth` may be null and are not owned (without
    /// `auth` an expired token is not renewed); `config` unset reads
    /// SupabaseConfig::instance(). The URL and key are copied now.
    PatientsManagerImpl(EventBus* bus, UserManager* users, QObject* parent,
        std::optional<SupabaseConfig> config = std::nullopt, AuthManager* auth = nullptr);
    ~PatientsManagerImpl() override;

    void searchPatients(const std::string& query, PatientsCallback callback) override;
    void searchPatientsFiltered(
        const std::string& query, const std::string& diseaseCode, PatientsCallback callback) override;
    void getAllPatients(PatientsCallback callback) override;
    void getRecentPatients(int limit, PatientsCallback callback) override;
    void getPatientById(const std::string& patientId, PatientsCallback callback) override;
    void getPatientDiseases(const std::string& patientId, StringListCallback callback) override;
    void getPatientName(const std::string& patientId, StringCallback callback) override;
    void getPatientDiseaseDisplayNames(const std::string& patientId, StringListCallback callback) override;
    /// One request for all ids (patient_id=in.(...)), after the disease names.
    void getPatientDiseaseDisplayNamesBatch(
        const std::vector<std::string>& patientIds, StringListMapCallback callback) override;
    void mapDiseaseCodesToDisplayNames(
        const std::vector<std::string>& codes, StringListCallback callback) override;
    void getDiseaseTypes(DiseaseTypesCallback callback) override;

    void createPatient(const std::string& name, const std::string& tcNo, ResultCallback callback) override;
    void updatePatient(const std::string& patientId, const std::string& name, const std::string& tcNo,
        ResultCallback callback) override;
    void deletePatient(const std::string& patientId, ResultCallback callback) override;
    void addPatientDisease(
        const std::string& patientId, const std::string& diseaseCode, ResultCallback callback) override;
    void removePatientDisease(
        const std::string& patientId, const std::string& diseaseCode, ResultCallback callback) override;
    void getPatientNotes(const std::string& patientId, StringCallback callback) override;
    void updatePatientNotes(
        const std::string& patientId, const std::string& notes, ResultCallback callback) override;

    void setCurrentPatientId(const std::string& patientId) override;
    std::string getCurrentPatientId() const override { return currentPatientId_; }
    std::optional<Patient> getCurrentPatient() const override { return currentPatient_; }
    void subscribeToEvents(EventBus& bus) override;
    void setReadFailureHandler(std::function<void(const std::string&)> handler) override;

    /// The request for a complete backend URL: JSON content type, "apikey",
    /// "Authorization: Bearer" with the user's token (else the anonymous
    /// key), 30 000 ms transfer time-out.
    QNetworkRequest buildRequest(const QUrl& url) const;
    /// Calls `waiter` once the disease names can be used: at once when they
    /// are loaded, else after the one disease-types request.
    void ensureDiseaseMap(std::function<void()> waiter);

    /// The user's text for a finished reply's network error, with
    /// " (HTTP n)" when the server answered (backendrequest::failureText).
    static QString networkErrorText(QNetworkReply* reply);
    /// Patient rows of a body: objects with "id" and "name", string values
    /// only (others empty), in array order; anything else gives no patients.
    static std::vector<Patient> parsePatients(const QByteArray& body);
    /// The training patient, named in the current language.
    static Patient makeTrainingPatient();

    static constexpr int kTransferTimeoutMs = 30000;

private Q_SLOTS:
    void handlePatientsReply(QNetworkReply* reply);

private:
    struct PendingRequest {
        PatientsCallback onPatients;
        StringListCallback onDiseaseCodes;
        DiseaseTypesCallback onDiseaseTypes;
        ResultCallback onResult;
        StringCallback onNotes;
        StringListMapCallback onDiseaseCodesByPatient;
        bool expectsCreatedId = false;
        std::string createdId; ///< the id the create chose for its row
        bool expectsChangedRow = false; ///< an update or delete: no row back means nothing changed
        bool confirmingCreate = false; ///< the lookup after a create whose answer was lost
        bool embeddedRecentRows = false;
        bool embeddedDiseaseRows = false;
        QString filterText;
        /// What was sent, for the one repeat after a session renewal.
        int verb = 0;
        QString path;
        QList<QPair<QString, QString>> query;
        QByteArray prefer;
        QByteArray body;
        std::string bearer; ///< the user's token it went with (empty: the anonymous key)
        bool renewed = false; ///< already sent again after a renewal
    };
    enum class Verb { Get, Post, Patch, Delete };

    /// Sends one request on `network_` and registers `pending` for its reply.
    void send(Verb verb, const QString& path, const QList<QPair<QString, QString>>& query,
        PendingRequest pending, const QByteArray& prefer = {}, const QByteArray& body = {});
    /// Sends `pending`'s request again, as it was described.
    void resend(PendingRequest pending);
    /// A reply refused as an expired session, not yet repeated: renews the
    /// token and sends the request once more, or fails it. False otherwise.
    bool renewedAndRepeated(const PendingRequest& pending, QNetworkReply* reply, const QByteArray& body);
    /// Answers `pending` as failed with `text` (a read also tells the read
    /// failure handler).
    void failPending(const PendingRequest& pending, const std::string& text);
    /// Follows `patientId` as the current patient; false when it already was.
    bool follow(const std::string& patientId);
    void loadCurrentPatient(const std::string& patientId);
    std::vector<std::string> displayNames(const std::vector<std::string>& codes) const;
    std::string signedInUserId() const;
    void serve(const PendingRequest& pending, QNetworkReply* reply);
    /// Whether a create's reply settles it: a clear refusal, or a 2xx with
    /// the new row. A lost, cut or unreadable answer does not.
    static bool createAnswered(QNetworkReply* reply, const QByteArray& body);
    /// What is wrong with a create's 2xx body, empty when it names the new row.
    static std::string createAnswerProblem(const QByteArray& body);
    /// Looks the created id up and answers the create by what it finds:
    /// (true, id) when the row exists, else (false, `problem`).
    void confirmCreated(const PendingRequest& created, const std::string& problem);

    std::string currentPatientId_;
    std::optional<Patient> currentPatient_;
    backendrequest::BackendNetwork network_;
    UserManager* userManager_ = nullptr;
    AuthManager* authManager_ = nullptr;
    QString baseUrl_;
    QString apiKey_;
    std::map<QNetworkReply*, PendingRequest> pendingRequests_;
    std::unordered_map<std::string, std::string> diseaseMap_;
    bool diseaseMapLoaded_ = false;
    std::vector<std::function<void()>> pendingDiseaseMapCallbacks_;
    EventBus* subscribedBus_ = nullptr;
    std::vector<std::uint64_t> subscriptions_;
    std::function<void(const std::string&)> readFailureHandler_;
};

/// Creates the patients manager over the configured backend; the caller owns
/// it. `auth` renews an expired token (null: not renewed).
std::unique_ptr<PatientsManager> createPatientsManager(
    EventBus* bus, UserManager* users, QObject* parent, AuthManager* auth = nullptr);

} // namespace domain
