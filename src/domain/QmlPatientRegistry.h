#pragma once

#include "infrastructure/backend/BackendRequest.h"
#include "infrastructure/backend/SupabaseConfig.h"
#include "ui/dialogs/CranialPatientDemographics.h"

#include <QDate>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class AuthManager;
class UserManager;

namespace domain {
class PatientsManager;
}

/// The QML pages' one door to the clinic's patient records, registered as the
/// singleton "PatientRegistry" of the module OrtivexBridge 1.0: the signed-in
/// user's clinic, a gateway to the registry procedures ("ops_…", always scoped
/// to the user's clinic), the current patient, the record of recent work and
/// age texts.
///
/// Gateway callbacks are QML functions called with (ok, data, error): data is
/// the JSON text {"v": result} ({"v":null} without one), error the JSON text of
/// {http, kod, mesaj} ({} on success). Refusals call back before `call`
/// returns; answers arrive later from the event loop. The registry never shows
/// a message; the pages turn error codes into texts ("hk_err_" + kod).
///
/// Procedures go as POST to <base>/rest/v1/rpc/<name>, reads as GET to
/// <base>/rest/v1/<path>, on the registry's own network manager with the
/// "apikey" header, the user's access token as bearer (the anonymous key when
/// nobody is signed in) and a 20 s transfer time-out. Failures map to
/// {http, kod, mesaj}: "ag_hatasi" without an HTTP status (time-out
/// included), "sunucu_hatasi" from 400 on, the backend's own code of a
/// message "kod:<code> <detail>", "yetki_yok" for PostgreSQL's 42501 with a
/// message, and "oturum_suresi_doldu" for every 401 that a renewal did not
/// mend. A 2xx answer that is not JSON (cut short, a stranger's page) fails
/// as "ag_hatasi" with the cut-answer sentence, never as an empty result. A
/// request refused because the access token expired has the token renewed
/// once by a refresh grant (backendsession::renewSession, through the
/// authentication client; the session is kept whatever the outcome) and is
/// sent once more. Nothing else is retried, queued or logged.
///
/// Threading: main thread only.
class QmlPatientRegistry : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString tenantId READ tenantId NOTIFY sessionChanged)
    Q_PROPERTY(QString clinicName READ clinicName NOTIFY sessionChanged)
    Q_PROPERTY(QStringList roles READ roles NOTIFY sessionChanged)
    Q_PROPERTY(bool canManageClinic READ canManageClinic NOTIFY sessionChanged)
    Q_PROPERTY(QVariantMap currentPatient READ currentPatient NOTIFY currentPatientChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY sessionChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY sessionChanged)
    /// The clinic's web administration panel (https).
    Q_PROPERTY(QString webPanelUrl READ webPanelUrl CONSTANT)
public:
    /// (ok, result, error map {http, kod, mesaj}); called once per request.
    using Reply = std::function<void(bool ok, const QVariant& data, const QVariantMap& error)>;
    /// Answers one procedure call whose name and clinic were checked.
    using Gateway = std::function<void(const QString& rpc, const QVariantMap& params, Reply reply)>;

    /// The process-wide registry, created on first use and never destroyed.
    static QmlPatientRegistry* instance();

    /// `config` unset reads SupabaseConfig::instance(); the URL and key are copied now.
    explicit QmlPatientRegistry(
        QObject* parent = nullptr, std::optional<SupabaseConfig> config = std::nullopt);

    /// Stores the user manager (not owned), then emits sessionChanged.
    void setUserManager(UserManager* users);
    /// Stores the authentication client (not owned; null: an expired token is
    /// not renewed).
    void setAuthManager(AuthManager* auth) { m_auth = auth; }
    /// Stores the patients manager (not owned; told about current-patient
    /// changes; its current record names a patient whose summary has no name).
    void setPatientsManager(domain::PatientsManager* patients);
    /// Replaces where checked procedure calls go (tests); empty restores the
    /// backend. REST reads and the detail refresh always go to the backend.
    void setGateway(Gateway gateway);
    /// For the end of the program whose pages and services the registry
    /// served (the registry itself stays with the process): forgets the user
    /// manager, the authentication client and the patients manager, and ends
    /// every request still out without an answer, with any renewal it waits
    /// for. An answer arriving later would call a page and a client that are
    /// gone.
    void detachProgram();

    QString tenantId() const;
    QString clinicName() const;
    QStringList roles() const;
    bool canManageClinic() const;
    QVariantMap currentPatient() const { return m_currentPatient; }
    QString userEmail() const;
    QString userId() const;
    QString webPanelUrl() const;

    /// Empties the current patient when nobody is signed in; then sessionChanged.
    Q_INVOKABLE void refreshSession();
    /// First-level regions (provinces) of a region code ("TR", "IT"); empty
    /// for a code without regions ("EN") or while the region table is unreadable.
    Q_INVOKABLE QStringList bolge1Listesi(const QString& bolge) const;
    /// Districts or municipalities under a province (name or code, any case).
    Q_INVOKABLE QStringList bolge2Listesi(const QString& bolge, const QString& bolge1) const;
    /// Postal code of a municipality; empty where none is known.
    Q_INVOKABLE QString postaKodu(const QString& bolge, const QString& bolge1, const QString& bolge2) const;
    /// Calls the registry procedure `rpc` with `params` (the clinic added as
    /// "p_tenant" unless present); refused with kod "rpc_adi_gecersiz" for a
    /// name other than "ops_" and [a-z0-9_], "klinik_atanmadi" without a clinic.
    Q_INVOKABLE void call(const QString& rpc, const QVariantMap& params, const QJSValue& callback);
    /// Reads a table through the REST interface: "table?query" relative to
    /// /rest/v1/ (values already percent-encoded by the caller); refused with
    /// kod "yol_gecersiz" for a path with ".." or a leading "/". No clinic is added.
    Q_INVOKABLE void fetchRest(const QString& pathAndQuery, const QJSValue& callback);
    /// Makes `summary` the current patient (missing items without the identity
    /// fields); an empty id clears it. An equal summary changes nothing.
    Q_INVOKABLE void setCurrentPatient(const QVariantMap& summary);
    Q_INVOKABLE void clearCurrentPatient();
    /// Reloads the current patient's details (ops_hasta_detay_v1); a failure
    /// or a reply for a patient no longer current changes nothing.
    Q_INVOKABLE void refreshCurrentPatient();
    /// Records that `workspace` (a workspace code) was opened for the patient;
    /// the outcome is dropped. Nothing without a clinic.
    Q_INVOKABLE void rememberWork(
        const QString& patientId, const QString& workspace, const QString& scanId = {});
    /// The age at today of an ISO birth date ("%1 years", "%1 months %2 days"
    /// or "%1 days"), with the corrected age of a premature baby under two
    /// years; empty for an empty, malformed or future date. In `language`
    /// ("tr", "en", "it"; the interface language when empty): QML passes its
    /// language, so that its bindings make the text again when it changes.
    Q_INVOKABLE QString formatAge(
        const QString& isoBirthDate, int gestationalWeeks = 0, const QString& language = QString()) const;
    Q_INVOKABLE bool isValidCodiceFiscale(const QString& value) const;
    /// {dogum: ISO date, cinsiyet: "K" or "E"} of a valid fiscal code, else empty.
    Q_INVOKABLE QVariantMap decodeCodiceFiscale(const QString& value) const;
    /// The number in one international form (see patientid::normalizePhone).
    Q_INVOKABLE QString normalizePhone(const QString& value, const QString& defaultPrefix) const;
    /// Opens an https address with the desktop's default handler; any other
    /// scheme is ignored.
    Q_INVOKABLE void openUrl(const QString& url) const;
    /// formatAge at `today`.
    static QString formatAgeAt(const QString& isoBirthDate, int gestationalWeeks, const QDate& today,
        const QString& language = QString());

    /// Called by the shell when a workspace opens for `patientId` (not for
    /// training cases or "dev"): makes it current and loads its details,
    /// unless it already is current.
    void ensureCurrentPatient(const QString& patientId);

    /// The cranial report's patient record from the current patient: full
    /// name, birth date, gender ("Kadın", "Erkek"), responsible doctor,
    /// diagnosis note, and the signed-in clinic's name; other members empty.
    CranialPatientDemographics currentPatientDemographics() const;

    /// The missing items without those naming an identity field.
    static QVariantList withoutIdentityItems(const QVariantList& items);

signals:
    void sessionChanged();
    void currentPatientChanged();

private:
    /// The region table, read from the resource on first use; empty (and
    /// tried again next time) while it cannot be read.
    const QJsonObject& regions() const;
    QString authToken() const;
    /// Sends one request; `renewed`: already sent again after a renewal.
    void sendRequest(
        const QByteArray& method, const QString& path, const QByteArray& body, Reply reply, bool renewed = false);
    void dispatch(const QString& rpc, const QVariantMap& params, Reply reply);

    UserManager* m_users = nullptr;
    AuthManager* m_auth = nullptr;
    domain::PatientsManager* m_patients = nullptr;
    backendrequest::BackendNetwork m_network;
    /// Context of the answers, renewals and stand-in answers of the requests
    /// of the program now served; replaced by detachProgram.
    QObject* m_requests = nullptr;
    Gateway m_gateway;
    QVariantMap m_currentPatient;
    QString m_baseUrl;
    QString m_apiKey;
    mutable QJsonObject m_regionsCache;
};
