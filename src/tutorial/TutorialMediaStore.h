#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ortivex::tutorial {

/// A medium whose file is present and complete.
struct TutorialMediaEntry {
    std::string localPath; ///< absolute path of the file
    std::vector<double> alignment; ///< a mesh's 4x4 transform, row by row (16 numbers), or empty
    std::string kind; ///< "still", "clip" or "mesh"
    int frameWidth = 0; ///< a clip's frame in its strip, pixels
    int frameHeight = 0;
    int frameCount = 0;
    double fps = 0.0; ///< 0: the player's default
    int posterFrame = 0; ///< frame shown when motion is reduced
};

/// Where tutorial media and training sample scans come from, by media key
/// (for example "rur.sample.head"). Main thread only; ready listeners are
/// called on the main thread.
class ITutorialMediaStore {
public:
    virtual ~ITutorialMediaStore() = default;
    /// The entry of `key` when its file is present and complete; never downloads.
    virtual std::optional<TutorialMediaEntry> cachedEntry(const std::string& key) = 0;
    /// Asks for one key; listeners hear of it once it is available.
    virtual void fetch(const std::string& key) = 0;
    /// Asks for several keys in the background.
    virtual void prefetch(const std::vector<std::string>& keys) = 0;
    /// Adds a listener called with each key that becomes available; returns its id.
    virtual int addReadyListener(std::function<void(const std::string& key)> listener) = 0;
    /// Removes a listener; an unknown id does nothing.
    virtual void removeReadyListener(int id) = 0;
};

/// A media store that works offline from a local folder holding
/// "manifest.json" ({"items": {key: {"path", "kind", "alignment", and for a
/// clip "frameWidth", "frameHeight", "frameCount", "fps", "posterFrame"}}}) and the
/// files it names. An item is used only when its path is relative, free of
/// ".." and names an existing file; its kind is "still", "clip" or "mesh"; a
/// mesh's alignment counts only with exactly 16 numbers. With an empty or
/// missing folder the store has no media. Fetching a present key announces
/// it to the listeners in a later turn of the event loop; nothing is ever
/// downloaded. Main thread only.
class LocalTutorialMediaStore : public QObject, public ITutorialMediaStore {
    Q_OBJECT
public:
    explicit LocalTutorialMediaStore(const QString& folder, QObject* parent = nullptr);

    std::optional<TutorialMediaEntry> cachedEntry(const std::string& key) override;
    void fetch(const std::string& key) override;
    void prefetch(const std::vector<std::string>& keys) override;
    int addReadyListener(std::function<void(const std::string& key)> listener) override;
    void removeReadyListener(int id) override;

private:
    void loadManifest();
    void announce(const std::string& key);

    QString folder_;
    std::map<std::string, TutorialMediaEntry> entries_;
    std::map<int, std::function<void(const std::string&)>> listeners_;
    int nextListenerId_ = 1;
};

/// The process-wide media store (reading from the folder named by
/// ORTIVEX_TUTORIAL_MEDIA_DIR, none when unset); null without a Qt
/// application. The store belongs to the application object.
ITutorialMediaStore* sharedTutorialMediaStore();

} // namespace ortivex::tutorial
