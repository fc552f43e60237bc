#include "infrastructure/backend/SecureTokenStore.h"

#include <qt6keychain/keychain.h>

#include <utility>

namespace {

const QString kService = QStringLiteral("ortivex-labs-app");
const QString kRefreshTokenKey = QStringLiteral("refresh_token");

class QtKeychainAccess final : public KeychainAccess {
public:
    void start(Operation operation, const QString& service, const QString& key, const QString& text,
        QObject* context, Done done) override
    {
        QKeychain::Job* job = nullptr;
        QKeychain::ReadPasswordJob* read = nullptr;
        switch (operation) {
        case Operation::Read:
            job = read = new QKeychain::ReadPasswordJob(service, context);
            break;
        case Operation::Write: {
            auto* write = new QKeychain::WritePasswordJob(service, context);
            write->setTextData(text);
            job = write;
            break;
        }
        case Operation::Delete:
            job = new QKeychain::DeletePasswordJob(service, context);
            break;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(
            job, &QKeychain::Job::finished, context, [read, done = std::move(done)](QKeychain::Job* j) {
                const QKeychain::Error error = j->error();
                const Outcome outcome = error == QKeychain::NoError ? Outcome::Ok
                    : error == QKeychain::EntryNotFound             ? Outcome::EntryNotFound
                                                                    : Outcome::Failed;
                done(outcome, outcome == Outcome::Ok && read ? read->textData() : QString());
            });
        job->start();
    }
};

} // namespace

std::shared_ptr<KeychainAccess> systemKeychain()
{
    return std::make_shared<QtKeychainAccess>();
}

SecureTokenStore::SecureTokenStore(QObject* parent, std::shared_ptr<KeychainAccess> keychain)
    : QObject(parent)
    , m_keychain(keychain ? std::move(keychain) : systemKeychain())
{
}

void SecureTokenStore::saveRefreshToken(const QString& token, std::function<void(bool)> callback)
{
    if (m_deleteInProgress != 0) {
        m_pendingToken = token;
        m_pendingCallback = std::move(callback);
        return;
    }
    startWrite(token, std::move(callback));
}

void SecureTokenStore::startWrite(const QString& token, std::function<void(bool)> callback)
{
    m_keychain->start(KeychainAccess::Operation::Write, kService, kRefreshTokenKey, token, this,
        [callback = std::move(callback)](KeychainAccess::Outcome outcome, const QString&) {
            if (callback)
                callback(outcome == KeychainAccess::Outcome::Ok);
        });
}

void SecureTokenStore::loadRefreshToken(std::function<void(bool, const QString&)> callback)
{
    m_keychain->start(KeychainAccess::Operation::Read, kService, kRefreshTokenKey, QString(), this,
        [callback = std::move(callback)](KeychainAccess::Outcome outcome, const QString& text) {
            if (!callback)
                return;
            if (outcome == KeychainAccess::Outcome::Ok)
                callback(true, text);
            else
                callback(false, QString());
        });
}

void SecureTokenStore::clearRefreshToken(std::function<void(bool)> callback)
{
    m_pendingToken.clear();
    m_pendingCallback = nullptr;
    m_deleteInProgress = 1;
    m_keychain->start(KeychainAccess::Operation::Delete, kService, kRefreshTokenKey, QString(), this,
        [this, callback = std::move(callback)](KeychainAccess::Outcome outcome, const QString&) {
            m_deleteInProgress = 0;
            if (!m_pendingToken.isEmpty()) {
                const QString token = std::exchange(m_pendingToken, QString());
                startWrite(token, std::exchange(m_pendingCallback, nullptr));
            }
            if (callback)
                callback(outcome != KeychainAccess::Outcome::Failed);
        });
}
