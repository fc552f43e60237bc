#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace infrastructure::logging {

/// Retrieval of other installations' sealed client logs for platform
/// administrators: the administrator check, the log download into a folder and
/// the abort at sign-out. Results carry the error codes of LogAdminCodes.h.
///
/// Stand-in until the backend client exists: nobody is a platform
/// administrator (checkAdmin always answers false, at once without an access
/// token, otherwise on the next turn of the event loop), and a download creates
/// its folder and then fails with the code "network", since there is no
/// backend to fetch from. Nothing is sent over the network; the API key and
/// the access token are never logged.
/// Threading: main thread.
class ClientLogAdminService : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString baseUrl;
        QByteArray apiKey;
        /// The signed-in user's access token; empty when nobody is signed in.
        std::function<QString()> accessToken;
    };

    struct Result {
        bool success = false;
        int filesWritten = 0;
        int filesFailed = 0;
        QString folder;
        QString errorCode; ///< one of the logadmin codes; empty on success
        QString errorDetail; ///< the text that goes with the code
    };

    ClientLogAdminService(Config config, QObject* parent, QNetworkAccessManager* network);

    /// Asks whether the signed-in user is a platform administrator; answers
    /// through adminChecked.
    void checkAdmin();
    /// Downloads the logs of the last `days` days (clamped to 1..366) of the
    /// devices matching `deviceFilter` (trimmed) into `folder`, which it creates.
    /// False, with nothing started, while a run is active.
    bool download(const QString& deviceFilter, int days, const QString& folder);
    /// Ends a running job as failed with the code "aborted"; late answers are
    /// ignored. Without a job, forgets the cached log key.
    void abort();
    /// True from the start of a download until its finished signal.
    bool isRunning() const { return m_running; }

    const Config& config() const { return m_config; }

Q_SIGNALS:
    void adminChecked(bool isAdmin);
    void progress(int done, int total);
    void finished(infrastructure::logging::ClientLogAdminService::Result result);

private:
    void finish(Result result);

    Config m_config;
    QNetworkAccessManager* m_network = nullptr;
    bool m_running = false;
    /// Bumped by abort(): a queued answer of an older generation is dropped.
    int m_generation = 0;
};

} // namespace infrastructure::logging

Q_DECLARE_METATYPE(infrastructure::logging::ClientLogAdminService::Result)
