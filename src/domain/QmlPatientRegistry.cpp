#include "domain/QmlPatientRegistry.h"

#include "domain/LocalRegistryProcedures.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "infrastructure/patients/PatientsManager.h"
#include "scene/Lang.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QStringList kIdentityFields {QStringLiteral("kimlik"), QStringLiteral("kimlik_no"),
    QStringLiteral("kimlik_turu"), QStringLiteral("tc"), QStringLiteral("tc_no"), QStringLiteral("tc_kimlik"),
    QStringLiteral("codice_fiscale")};

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariantMap registryError(const QString& code, const QString& detail = {})
{
    return {{QStringLiteral("http"), 0}, {QStringLiteral("kod"), code}, {QStringLiteral("mesaj"), detail}};
}

QString compactJson(const QJsonValue& value)
{
    QJsonObject wrapper {{QStringLiteral("v"), value}};
    return QString::fromUtf8(QJsonDocument(wrapper).toJson(QJsonDocument::Compact));
}

void invokeCallback(const QJSValue& callback, bool ok, const QVariant& data, const QVariantMap& error)
{
    if (!callback.isCallable())
        return;
    const QString dataText = compactJson(QJsonValue::fromVariant(data));
    const QString errorText
        = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(error)).toJson(QJsonDocument::Compact));
    QJSValue(callback).call({QJSValue(ok), QJSValue(dataText), QJSValue(errorText)});
}

// Years, months and days from `from` to `to`, or empty.
QString ageSpanText(const QDate& from, const QDate& to)
{
    if (!from.isValid() || from > to)
        return {};
    int years = to.year() - from.year();
    int months = to.month() - from.month();
    int days = to.day() - from.day();
    if (days < 0) {
        days += to.addMonths(-1).daysInMonth();
        months -= 1;
    }
    if (months < 0) {
        years -= 1;
        months += 12;
    }
    days = std::max(days, 0);
    const int totalMonths = years * 12 + months;
    if (totalMonths >= 36)
        return Lang::tr("hk_yas_yil").arg(years);
    if (totalMonths >= 1)
        return Lang::tr("hk_yas_ay_gun").arg(totalMonths).arg(days);
    return Lang::tr("hk_yas_gun").arg(days);
}

} // namespace

QmlPatientRegistry* QmlPatientRegistry::instance()
{
    static QmlPatientRegistry* registry = new QmlPatientRegistry;
    return registry;
}

QmlPatientRegistry::QmlPatientRegistry(QObject* parent)
    : QObject(parent)
{
}

void QmlPatientRegistry::setUserManager(UserManager* users)
{
    m_users = users;
    Q_EMIT sessionChanged();
}

void QmlPatientRegistry::setPatientsManager(domain::PatientsManager* patients)
{
    m_patients = patients;
}

void QmlPatientRegistry::setGateway(Gateway gateway)
{
    m_gateway = std::move(gateway);
}

QString QmlPatientRegistry::tenantId() const
{
    const User* user = m_users ? m_users->getCurrentUser() : nullptr;
    return user ? toQString(user->getTenantId()) : QString();
}

QString QmlPatientRegistry::clinicName() const
{
    const User* user = m_users ? m_users->getCurrentUser() : nullptr;
    return user ? toQString(user->getClinicName()) : QString();
}

QStringList QmlPatientRegistry::roles() const
{
    QStringList list;
    if (const User* user = m_users ? m_users->getCurrentUser() : nullptr) {
        for (const std::string& role : user->getRoles())
            list.append(toQString(role));
    }
    return list;
}

bool QmlPatientRegistry::canManageClinic() const
{
    const QStringList list = roles();
    return list.contains(QStringLiteral("sahip")) || list.contains(QStringLiteral("super_admin"));
}

QString QmlPatientRegistry::userEmail() const
{
    return m_users ? toQString(m_users->getCurrentUserEmail()) : QString();
}

QString QmlPatientRegistry::userId() const
{
    return m_users ? toQString(m_users->getCurrentUserId()) : QString();
}

void QmlPatientRegistry::refreshSession()
{
    if (!m_users || !m_users->isLoggedIn())
        clearCurrentPatient();
    Q_EMIT sessionChanged();
}

void QmlPatientRegistry::call(const QString& rpc, const QVariantMap& params, const QJSValue& callback)
{
    static const QRegularExpression validName(QStringLiteral("^ops_[a-z0-9_]+$"));
    if (!validName.match(rpc).hasMatch()) {
        invokeCallback(callback, false, {}, registryError(QStringLiteral("rpc_adi_gecersiz"), rpc));
        return;
    }
    QVariantMap sent = params;
    if (!sent.contains(QStringLiteral("p_tenant")) && rpc != QLatin1String("ops_goc_masaustu_v1")) {
        const QString tenant = tenantId();
        if (tenant.isEmpty()) {
            invokeCallback(callback, false, {}, registryError(QStringLiteral("klinik_atanmadi")));
            return;
        }
        sent.insert(QStringLiteral("p_tenant"), tenant);
    }
    dispatch(rpc, sent, [callback](bool ok, const QVariant& data, const QVariantMap& error) {
        invokeCallback(callback, ok, data, error);
    });
}

void QmlPatientRegistry::dispatch(const QString& rpc, const QVariantMap& params, Reply reply)
{
    // Every answer reaches its caller from the event loop, and only while the registry lives.
    QPointer<QmlPatientRegistry> self(this);
    Reply later = [self, reply = std::move(reply)](bool ok, const QVariant& data, const QVariantMap& error) {
        if (!self)
            return;
        QTimer::singleShot(0, self, [reply, ok, data, error] { reply(ok, data, error); });
    };
    if (m_gateway)
        m_gateway(rpc, params, std::move(later));
    else
        domain::localRegistryProcedure(m_patients, rpc, params, std::move(later));
}

QVariantList QmlPatientRegistry::withoutIdentityItems(const QVariantList& items)
{
    QVariantList kept;
    for (const QVariant& item : items) {
        const QVariantMap map = item.toMap();
        const QString field = map.contains(QStringLiteral("alan"))
            ? map.value(QStringLiteral("alan")).toString()
            : map.value(QStringLiteral("kod")).toString();
        if (!kIdentityFields.contains(field))
            kept.append(item);
    }
    return kept;
}

void QmlPatientRegistry::setCurrentPatient(const QVariantMap& summary)
{
    QVariantMap copy = summary;
    if (copy.contains(QStringLiteral("eksik")))
        copy.insert(
            QStringLiteral("eksik"), withoutIdentityItems(copy.value(QStringLiteral("eksik")).toList()));
    const QString id = copy.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) {
        clearCurrentPatient();
        return;
    }
    if (m_currentPatient == copy)
        return;
    m_currentPatient = copy;
    Q_EMIT currentPatientChanged();
    if (m_patients)
        m_patients->setCurrentPatientId(id.toStdString());
}

void QmlPatientRegistry::clearCurrentPatient()
{
    if (m_currentPatient.isEmpty())
        return;
    m_currentPatient.clear();
    Q_EMIT currentPatientChanged();
    if (m_patients)
        m_patients->setCurrentPatientId(std::string());
}

void QmlPatientRegistry::ensureCurrentPatient(const QString& patientId)
{
    if (patientId.isEmpty() || m_currentPatient.value(QStringLiteral("id")).toString() == patientId)
        return;
    setCurrentPatient({{QStringLiteral("id"), patientId}});
    refreshCurrentPatient();
}

void QmlPatientRegistry::refreshCurrentPatient()
{
    const QString id = m_currentPatient.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return;
    const QVariantMap params {{QStringLiteral("p_tenant"), tenantId()}, {QStringLiteral("p_hasta"), id}};
    dispatch(QStringLiteral("ops_hasta_detay_v1"), params,
        [this, id](bool ok, const QVariant& data, const QVariantMap&) {
            if (!ok || m_currentPatient.value(QStringLiteral("id")).toString() != id)
                return;
            const QVariantMap root = data.toMap();
            QVariantMap patient = root.value(QStringLiteral("hasta")).toMap();
            if (patient.isEmpty())
                return;
            for (const char* key : {"sorumlu_doktor", "tanilar", "hekimler", "eksik"})
                patient.insert(QLatin1String(key), root.value(QLatin1String(key)));
            setCurrentPatient(patient);
        });
}

void QmlPatientRegistry::rememberWork(
    const QString& patientId, const QString& workspace, const QString& scanId)
{
    if (patientId.isEmpty() || workspace.isEmpty() || tenantId().isEmpty())
        return;
    QVariantMap params {{QStringLiteral("p_hasta"), patientId}, {QStringLiteral("p_workspace"), workspace}};
    if (!scanId.isEmpty())
        params.insert(QStringLiteral("p_tarama"), scanId);
    call(QStringLiteral("ops_son_calisilanlar_yaz_v1"), params, QJSValue());
}

QString QmlPatientRegistry::formatAge(const QString& isoBirthDate, int gestationalWeeks) const
{
    return formatAgeAt(isoBirthDate, gestationalWeeks, QDate::currentDate());
}

QString QmlPatientRegistry::formatAgeAt(const QString& isoBirthDate, int gestationalWeeks, const QDate& today)
{
    const QDate birth = QDate::fromString(isoBirthDate.left(10), Qt::ISODate);
    const QString text = ageSpanText(birth, today);
    if (text.isEmpty())
        return {};
    if (gestationalWeeks >= 1 && gestationalWeeks <= 36 && birth.daysTo(today) < 730) {
        const QString corrected = ageSpanText(birth.addDays((40 - gestationalWeeks) * 7), today);
        if (!corrected.isEmpty())
            return text + QStringLiteral(" · ") + Lang::tr("hk_yas_duzeltilmis").arg(corrected);
    }
    return text;
}
