#pragma once

#include <QDate>
#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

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
/// Stand-in until the backend client exists: the procedures are answered on
/// this computer from the patients manager (localRegistryProcedure), not sent
/// to the backend.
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
    /// True while the records are the ones kept on this computer (no clinic server).
    Q_PROPERTY(bool localRecords READ localRecords CONSTANT)
public:
    /// (ok, result, error map {http, kod, mesaj}); called once per request.
    using Reply = std::function<void(bool ok, const QVariant& data, const QVariantMap& error)>;
    /// Answers one procedure call whose name and clinic were checked.
    using Gateway = std::function<void(const QString& rpc, const QVariantMap& params, Reply reply)>;

    /// The process-wide registry, created on first use and never destroyed.
    static QmlPatientRegistry* instance();

    explicit QmlPatientRegistry(QObject* parent = nullptr);

    /// Stores the user manager (not owned), then emits sessionChanged.
    void setUserManager(UserManager* users);
    /// Stores the patients manager (not owned; told about current-patient
    /// changes) and answers the procedures from it.
    void setPatientsManager(domain::PatientsManager* patients);
    /// Replaces where checked procedure calls go (tests); empty restores the default.
    void setGateway(Gateway gateway);

    QString tenantId() const;
    QString clinicName() const;
    QStringList roles() const;
    bool canManageClinic() const;
    QVariantMap currentPatient() const { return m_currentPatient; }
    QString userEmail() const;
    QString userId() const;
    bool localRecords() const { return true; }

    /// Empties the current patient when nobody is signed in; then sessionChanged.
    Q_INVOKABLE void refreshSession();
    /// Calls the registry procedure `rpc` with `params` (the clinic added as
    /// "p_tenant" unless present); refused with kod "rpc_adi_gecersiz" for a
    /// name other than "ops_" and [a-z0-9_], "klinik_atanmadi" without a clinic.
    Q_INVOKABLE void call(const QString& rpc, const QVariantMap& params, const QJSValue& callback);
    /// Makes `summary` the current patient (missing items without the identity
    /// fields); an empty id clears it. An equal summary changes nothing.
    Q_INVOKABLE void setCurrentPatient(const QVariantMap& summary);
    Q_INVOKABLE void clearCurrentPatient();
    /// Reloads the current patient's details; a failure or a reply for a
    /// patient no longer current changes nothing.
    Q_INVOKABLE void refreshCurrentPatient();
    /// Records that `workspace` (a workspace code) was opened for the patient;
    /// the outcome is dropped. Nothing without a clinic.
    Q_INVOKABLE void rememberWork(
        const QString& patientId, const QString& workspace, const QString& scanId = {});
    /// The age at today of an ISO birth date ("%1 years", "%1 months %2 days"
    /// or "%1 days"), with the corrected age of a premature baby under two
    /// years; empty for an empty, malformed or future date.
    Q_INVOKABLE QString formatAge(const QString& isoBirthDate, int gestationalWeeks = 0) const;
    /// formatAge at `today`.
    static QString formatAgeAt(const QString& isoBirthDate, int gestationalWeeks, const QDate& today);

    /// Called by the shell when a workspace opens for `patientId` (not for
    /// training cases or "dev"): makes it current and loads its details,
    /// unless it already is current.
    void ensureCurrentPatient(const QString& patientId);

    /// The missing items without those naming an identity field.
    static QVariantList withoutIdentityItems(const QVariantList& items);

signals:
    void sessionChanged();
    void currentPatientChanged();

private:
    void dispatch(const QString& rpc, const QVariantMap& params, Reply reply);

    UserManager* m_users = nullptr;
    domain::PatientsManager* m_patients = nullptr;
    Gateway m_gateway;
    QVariantMap m_currentPatient;
};
