#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QNetworkAccessManager;

namespace infrastructure::logging {

/// Uploads closed sealed log files to the backend's log bucket.
///
/// Stand-in until sealed files exist: there is never a file to upload, so it
/// sends nothing; the API and its completion promises are kept so that callers
/// (the composition root, the shell window's close) behave as they will later.
///
/// Threading: requestScan from any thread; the rest on the main thread.
class SealedLogUploader : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString logFolder;
        QString filePrefix;
        QString deviceId;
        QString uploadUrl;
        QByteArray apiKey;
        std::function<bool(qint64 ms)> rotate;
        std::function<QString()> currentFile;
    };

    explicit SealedLogUploader(Config config, QObject* parent = nullptr,
                               QNetworkAccessManager* network = nullptr);
    ~SealedLogUploader() override;

    void start();
    /// Asks for a scan of the log folder; callable from any thread.
    void requestScan();
    /// Uploads what is pending, then calls `done` on the main thread (at most
    /// after `timeoutMs`). With nothing pending, `done` runs on the next
    /// event-loop turn.
    void uploadBeforeClose(std::function<void()> done, int timeoutMs);

    const Config& config() const { return m_config; }
    bool isStarted() const { return m_started; }
    int scanRequests() const { return m_scanRequests.load(); }

private:
    Config m_config;
    bool m_started = false;
    std::atomic<int> m_scanRequests{0};
};

} // namespace infrastructure::logging
