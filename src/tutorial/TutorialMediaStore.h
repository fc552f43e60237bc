#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace ortivex::tutorial {

enum class TutorialMediaKind : int { Still = 0, Clip = 1, Mesh = 2 };

/// A medium whose file is present and sound.
struct TutorialMediaDescriptor {
    std::string id; ///< the media id, for example "rur.sample.head"
    TutorialMediaKind kind = TutorialMediaKind::Still;
    std::string localPath; ///< absolute path of the file
    int frameWidth = 0; ///< pixels of one frame; 0 when not given
    int frameHeight = 0;
    int frameCount = 0; ///< 1 for a still, >= 1 for a clip, 0 for a mesh
    double fps = 12.0;
    int posterFrame = 0; ///< frame shown while a clip does not play
    std::vector<double> alignment; ///< a mesh's 4x4 transform, row by row (16 numbers), or empty
};

/// One usable item of a media manifest.
struct TutorialMediaManifestEntry {
    TutorialMediaDescriptor descriptor; ///< localPath empty
    QString path; ///< object path in the bucket, relative
    QString sha256; ///< lower case, 64 hex digits
    qint64 bytes = 0;
};
using TutorialMediaManifest = QHash<QString, TutorialMediaManifestEntry>;

/// Parses "manifest.json" ({"items": {id: {"path", "sha256", "bytes", "kind", ...}}}).
/// Items with an absolute path or "..", a digest not 64 long, no positive size,
/// an unknown kind, or (a clip) no positive frame size, count and rate are
/// left out. Null when the document is unreadable or no item is usable.
std::shared_ptr<const TutorialMediaManifest> parseTutorialMediaManifest(const QByteArray& bytes);

/// Where a store finds its media.
struct TutorialMediaStoreConfig {
    QString baseUrl; ///< backend base URL; no request while empty
    QString apiKey; ///< sent as "apikey"
    QString bucket; ///< "tutorial-media"
    QString cacheDir; ///< download cache
    QString localDir; ///< when set: offline from this folder, nothing downloaded
};

/// Tutorial media and training sample scans by media id. Main thread only;
/// ready listeners are called on the main thread.
class ITutorialMediaStore {
public:
    virtual ~ITutorialMediaStore() = default;
    /// The medium when its file is present and sound; never downloads.
    virtual std::optional<TutorialMediaDescriptor> resolve(const std::string& id) = 0;
    /// Asks for several media; missing ones are downloaded in the background.
    virtual void prefetch(const std::vector<std::string>& ids) = 0;
    /// Whether the manifest lists the id as a still or a clip (present or not).
    virtual bool hasVisualMedia(const std::string& id) = 0;
    /// Asks for one medium that is needed now, ahead of the others.
    virtual void prioritize(const std::string& id) = 0;
    /// Called with each id that becomes available; returns the listener's id (1, 2, ...).
    virtual int addReadyListener(std::function<void(const std::string& id)> listener) = 0;
    /// An unknown id is ignored.
    virtual void removeReadyListener(int id) = 0;
};

/// Media from the backend's private storage bucket, described by its
/// manifest: downloaded one at a time with the signed-in user's token,
/// streamed to disk while hashed, and kept only when the SHA-256 and size
/// match (the file gets its final name, sha256 + "." + suffix, last). The
/// last manifest is cached, so media resolve at once after a restart. With
/// a local folder the store reads the manifest and files from there and
/// sends nothing.
///
/// Failure: nothing is sent without token or base URL; failed media stay
/// wanted for a later request; failures go to the telemetry sink
/// ("tutorial_media_fetch_failed" with stage manifest/get/hash/write,
/// "tutorial_media_missing"). Threading: main thread only.
class SupabaseTutorialMediaStore : public QObject, public ITutorialMediaStore {
    Q_OBJECT
public:
    using TokenProvider = std::function<QString()>;
    using TelemetrySink
        = std::function<void(const std::string& event, const std::map<std::string, std::string>& fields)>;

    SupabaseTutorialMediaStore(TutorialMediaStoreConfig config, TokenProvider accessTokenProvider,
        QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);
    ~SupabaseTutorialMediaStore() override;

    void setTelemetrySink(TelemetrySink sink) { telemetrySink_ = std::move(sink); }

    std::optional<TutorialMediaDescriptor> resolve(const std::string& id) override;
    bool hasVisualMedia(const std::string& id) override;
    void prefetch(const std::vector<std::string>& ids) override;
    void prioritize(const std::string& id) override;
    int addReadyListener(std::function<void(const std::string& id)> listener) override;
    void removeReadyListener(int id) override;

    /// For tests: ids asked for and not yet available, most urgent first.
    QStringList wanted() const { return wanted_; }

private:
    enum ManifestState { NotLoaded = 0, Loading = 1, Ready = 2, Failed = 3 };

    bool localMode() const { return !config_.localDir.isEmpty(); }
    QString localFile(const TutorialMediaManifestEntry& entry) const;
    QNetworkReply* get(const QString& objectPath);
    bool requestManifest();
    void onManifestFinished(QNetworkReply* reply);
    void queueWanted();
    void runDownloads();
    void startDownload(const QString& id);
    void announce(const QString& id);
    void report(const std::string& event, std::map<std::string, std::string> fields) const;

    TutorialMediaStoreConfig config_;
    TokenProvider accessTokenProvider_;
    TelemetrySink telemetrySink_;
    QNetworkAccessManager* network_ = nullptr;
    std::unique_ptr<QNetworkAccessManager> ownedNetwork_;
    std::shared_ptr<const TutorialMediaManifest> manifest_;
    int manifestState_ = NotLoaded;
    QStringList wanted_;
    QSet<QString> queued_;
    std::deque<QString> downloadQueue_;
    bool downloading_ = false;
    QString downloadingId_;
    std::map<int, std::function<void(const std::string&)>> readyListeners_;
    int nextListenerId_ = 1;
};

/// The process-wide store (backend settings installed with
/// setSharedTutorialMediaSource; local folder from ORTIVEX_TUTORIAL_MEDIA_DIR);
/// null without a Qt application. The store belongs to the application object.
ITutorialMediaStore* sharedTutorialMediaStore();

/// What the shared store is built with: the backend's base URL and key, the
/// signed-in user's token and the telemetry sink. The address and key count
/// from the store's first use; token and telemetry are asked at each use, so
/// their owner clears them (an empty source) before it goes.
struct SharedTutorialMediaSource {
    QString baseUrl;
    QString apiKey;
    SupabaseTutorialMediaStore::TokenProvider accessToken;
    SupabaseTutorialMediaStore::TelemetrySink telemetry;
};
void setSharedTutorialMediaSource(SharedTutorialMediaSource source);

} // namespace ortivex::tutorial
