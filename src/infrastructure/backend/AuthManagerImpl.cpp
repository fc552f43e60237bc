#include "infrastructure/backend/AuthManagerImpl.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "scene/Lang.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <sodium.h>

#include <memory>

namespace {

const QString kLocalAccountsGroup = QStringLiteral("auth/localAccounts");

/// The settings key of an account: the hexadecimal UTF-8 of the trimmed,
/// lower-cased e-mail, so that no character of the address can reach the
/// settings' own syntax (groups, escapes).
QString accountKey(const std::string& email)
{
    const QString normalised = QString::fromStdString(email).trimmed().toLower();
    return QString::fromLatin1(normalised.toUtf8().toHex());
}

} // namespace

AuthManagerImpl::AuthManagerImpl(EventBus* bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void AuthManagerImpl::restoreSession()
{
    if (m_bus)
        m_bus->publish(SessionRestoreFinishedEvent{false});
}

void AuthManagerImpl::login(const std::string& email, const std::string& password)
{
    if (!m_bus)
        return;
    const auto fail = [this](const char* key) { m_bus->publish(LoginFailedEvent{Lang::tr(key).toStdString()}); };
    if (QString::fromStdString(email).trimmed().isEmpty() || password.empty() || sodium_init() < 0) {
        fail("auth_local_wrong_credentials");
        return;
    }

    QSettings settings;
    settings.beginGroup(kLocalAccountsGroup);
    const QString key = accountKey(email);
    const QByteArray stored = settings.value(key).toString().toLatin1();
    if (stored.isEmpty()) {
        if (!settings.childKeys().isEmpty()) {
            fail("auth_local_wrong_credentials");
            return;
        }
        char hash[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0) {
            fail("auth_local_wrong_credentials");
            return;
        }
        settings.setValue(key, QString::fromLatin1(hash));
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            fail("auth_local_account_not_saved");
            return;
        }
    } else if (crypto_pwhash_str_verify(stored.constData(), password.data(), password.size()) != 0) {
        fail("auth_local_wrong_credentials");
        return;
    }

    const std::string normalised = QString::fromStdString(email).trimmed().toLower().toStdString();
    // The account belongs to the clinic of this computer ("local"), whose patient
    // records the patient registry keeps here too.
    m_bus->publish(UserLoggedInEvent{std::make_shared<User>(
        "local-" + key.toStdString(), normalised, std::string(), std::string("local"), std::string(),
        std::vector<std::string>{}, std::string())});
}

void AuthManagerImpl::logout() {}
