#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

/// One keychain operation at a time, as the system keychain runs them: a job
/// is started and reports back later through its callback.
///
/// The program uses the system keychain (systemKeychain()); tests put an
/// in-memory one in its place. Threading: main thread; `done` is called on
/// the main thread, never from inside start().
class KeychainAccess {
public:
    enum class Operation { Read, Write, Delete };
    enum class Outcome {
        Ok,
        EntryNotFound, ///< nothing stored under the key
        Failed ///< no keychain, access denied, cancelled prompt and the like
    };
    /// `text` is what was read (Read with Ok), else empty.
    using Done = std::function<void(Outcome outcome, const QString& text)>;

    virtual ~KeychainAccess() = default;
    /// Starts one job on the entry (service, key). `text` is the value of a
    /// Write. The job is owned by `context` and goes with it: `done` is then
    /// never called.
    virtual void start(Operation operation, const QString& service, const QString& key, const QString& text,
        QObject* context, Done done)
        = 0;
};

/// The operating system's keychain through QtKeychain, never with a
/// plain-text fallback.
std::shared_ptr<KeychainAccess> systemKeychain();

/// The refresh token of the signed-in user in the keychain (service
/// "ortivex-labs-app", key "refresh_token"). The access token is never
/// stored anywhere.
///
/// All three operations return at once; the optional callbacks run later on
/// the main thread. A save that comes while a delete runs waits for it, so a
/// clear followed by a save always ends with the new token stored; of several
/// waiting saves only the last one is made (the others' callbacks are never
/// called), and a clear drops a waiting save. Keychain errors reach the
/// caller only as false; nothing is logged.
/// Threading: main thread.
class SecureTokenStore : public QObject {
public:
    /// `keychain` null: the system keychain.
    explicit SecureTokenStore(QObject* parent, std::shared_ptr<KeychainAccess> keychain = nullptr);

    static bool isAvailable() { return true; }

    /// Callback: whether the keychain accepted the token.
    void saveRefreshToken(const QString& token, std::function<void(bool)> callback);
    /// Callback: (true, token) when read, (false, "") on any error or when nothing is stored.
    void loadRefreshToken(std::function<void(bool, const QString&)> callback);
    /// Callback: true when the entry was deleted or did not exist.
    void clearRefreshToken(std::function<void(bool)> callback);

private:
    void startWrite(const QString& token, std::function<void(bool)> callback);

    std::shared_ptr<KeychainAccess> m_keychain;
    int m_deleteInProgress = 0;
    QString m_pendingToken;
    std::function<void(bool)> m_pendingCallback;
};
