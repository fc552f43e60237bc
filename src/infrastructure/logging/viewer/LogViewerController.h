#pragma once

#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/viewer/LogEventCatalog.h"
#include "infrastructure/logging/viewer/LogRecordListModel.h"
#include "infrastructure/logging/viewer/LogRecordStore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

namespace infrastructure::logging::viewer {

/// The data behind the log viewer window: loads plain and sealed logs (local
/// files, or backend files decrypted into memory by the administration
/// service) into one record store and offers them to QML as two record
/// models, filters, a summary, the selected record's detail, a replay of one
/// session, remote browsing of the backend's client logs and export.
///
/// The controller never decrypts: sealed files go to the administration
/// service, which is not owned and may vanish at any time (guarded). Every
/// buffer that held a log's text is wiped after parsing, on clearAll and in
/// the destructor. Sealed files and remote browsing need `remoteAllowed` to
/// answer true (a confirmed platform administrator) and a live service.
///
/// Status texts use the application's interface language (Lang::tr); the
/// `language` property selects only the catalogue's texts ("tr" Turkish,
/// anything else English). Failures are status texts, never exceptions.
/// Threading: main thread only (the service delivers its signals there).
class LogViewerController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY dataChanged)
    Q_PROPERTY(QObject* records READ recordsObject CONSTANT)
    Q_PROPERTY(QObject* flow READ flowObject CONSTANT)

    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY dataChanged)
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY dataChanged)
    Q_PROPERTY(QStringList sourceNames READ sourceNames NOTIFY dataChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY dataChanged)
    Q_PROPERTY(QVariantList severities READ severities NOTIFY dataChanged)
    Q_PROPERTY(QStringList eventNames READ eventNames NOTIFY dataChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
    Q_PROPERTY(QString categoryFilter READ categoryFilter WRITE setCategoryFilter NOTIFY filterChanged)
    Q_PROPERTY(int minSeverity READ minSeverity WRITE setMinSeverity NOTIFY filterChanged)
    Q_PROPERTY(QString eventFilter READ eventFilter WRITE setEventFilter NOTIFY filterChanged)
    Q_PROPERTY(int sessionFilter READ sessionFilter WRITE setSessionFilter NOTIFY filterChanged)
    Q_PROPERTY(bool showNoise READ showNoise WRITE setShowNoise NOTIFY filterChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selectedDetail READ selectedDetail NOTIFY selectionChanged)

    Q_PROPERTY(int currentSession READ currentSession WRITE setCurrentSession NOTIFY currentSessionChanged)
    Q_PROPERTY(bool flowShowNoise READ flowShowNoise WRITE setFlowShowNoise NOTIFY currentSessionChanged)
    Q_PROPERTY(int replayLength READ replayLength NOTIFY currentSessionChanged)
    Q_PROPERTY(QVariantList replayMarks READ replayMarks NOTIFY currentSessionChanged)
    Q_PROPERTY(int meshPointTotal READ meshPointTotal NOTIFY currentSessionChanged)
    Q_PROPERTY(int replayPos READ replayPos NOTIFY replayChanged)
    Q_PROPERTY(int replaySourceIndex READ replaySourceIndex NOTIFY replayChanged)
    Q_PROPERTY(QVariantMap replayRecord READ replayRecord NOTIFY replayChanged)
    Q_PROPERTY(QVariantList replayState READ replayState NOTIFY replayChanged)
    Q_PROPERTY(QVariantList meshPoints READ meshPointList NOTIFY replayChanged)
    Q_PROPERTY(QString meshPlane READ meshPlane WRITE setMeshPlane NOTIFY replayChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int speed READ speed WRITE setSpeed NOTIFY playingChanged)
    Q_PROPERTY(bool skipGaps READ skipGaps WRITE setSkipGaps NOTIFY playingChanged)

    Q_PROPERTY(bool remoteAvailable READ remoteAvailable NOTIFY remoteChanged)
    Q_PROPERTY(bool remoteBusy READ remoteBusy NOTIFY remoteChanged)
    Q_PROPERTY(QString remoteStatus READ remoteStatus NOTIFY remoteChanged)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList dates READ dates NOTIFY datesChanged)
    Q_PROPERTY(QVariantList files READ files NOTIFY filesChanged)
    Q_PROPERTY(QString remoteDevice READ remoteDevice NOTIFY remoteChanged)
    Q_PROPERTY(QString remoteDate READ remoteDate NOTIFY remoteChanged)

public:
    /// One source to ingest: a local path or the service's source name, and its plain text.
    struct SourceBytes {
        QString name;
        QByteArray bytes;
    };

    /// The catalogue is read from ":/src/resources/log_event_catalog.json";
    /// a failed load leaves "catalog: <error>" in `status`. `service` may be
    /// null (local plain files only); an empty `remoteAllowed` counts as false.
    LogViewerController(
        ClientLogAdminService* service, std::function<bool()> remoteAllowed, QObject* parent = nullptr);
    /// Runs clearAll: aborts a running fetch and wipes every pending buffer.
    ~LogViewerController() override;

    // Sources and loading.
    Q_INVOKABLE void openLocalFiles();
    /// Plain files are read and parsed at once; ".enc" files (any case) go
    /// to the service's memory fetch together with the plain ones read.
    Q_INVOKABLE void loadLocalFiles(const QStringList& paths);
    /// Aborts the service's run, wipes buffers, empties the store and the
    /// replay; keeps status, filters, language and the remote lists.
    Q_INVOKABLE void clearAll();

    bool busy() const { return m_busy; }
    QString status() const { return m_status; }
    int recordCount() const { return static_cast<int>(m_store.records.size()); }
    QObject* recordsObject() const { return m_recordsModel; }
    QObject* flowObject() const { return m_flowModel; }
    LogRecordListModel* recordsModel() const { return m_recordsModel; }
    LogRecordListModel* flowModel() const { return m_flowModel; }
    const LogRecordStore& store() const { return m_store; }
    const LogEventCatalog& catalog() const { return m_catalog; }

    // Filters and lists.
    QString language() const { return m_language; }
    void setLanguage(const QString& language);
    QVariantMap summary() const { return m_summary; }
    QVariantList sessions() const { return m_sessions; }
    QStringList sourceNames() const;
    QVariantList categories() const;
    QVariantList severities() const;
    QStringList eventNames() const { return m_eventNames; }
    QString searchText() const { return m_filter.searchText; }
    void setSearchText(const QString& text);
    QString categoryFilter() const { return m_filter.category; }
    void setCategoryFilter(const QString& category);
    int minSeverity() const { return m_filter.minSeverity; }
    void setMinSeverity(int severity);
    QString eventFilter() const { return m_filter.eventName; }
    void setEventFilter(const QString& event);
    int sessionFilter() const { return m_filter.session; }
    void setSessionFilter(int session);
    bool showNoise() const { return m_filter.showNoise; }
    void setShowNoise(bool show);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);

    /// "—" for a negative time, else local "yyyy-MM-dd HH:mm:ss".
    Q_INVOKABLE QString formatTime(qint64 ms) const;
    /// "—", "N ms", "S.ts", "Mm Ss", "Hh Mm Ss" or "Dd Hh Mm".
    Q_INVOKABLE QString formatDuration(qint64 ms) const;

    // Selected-record detail and the flow view's session.
    /// Empty without a valid selection; rebuilt on every read.
    QVariantMap selectedDetail() const;
    int currentSession() const { return m_currentSession; }
    void setCurrentSession(int session);
    bool flowShowNoise() const { return m_flowShowNoise; }
    void setFlowShowNoise(bool show);

    // Replay of the current session.
    int replayLength() const;
    QVariantList replayMarks() const { return m_replayMarks; }
    int meshPointTotal() const { return static_cast<int>(m_sessionMeshPoints.size()); }
    int replayPos() const { return m_replayPos; }
    int replaySourceIndex() const;
    QVariantMap replayRecord() const;
    QVariantList replayState() const;
    /// At most the 1500 newest points up to the current record, projected to 0..1.
    QVariantList meshPointList() const;
    QString meshPlane() const { return m_meshPlane; }
    void setMeshPlane(const QString& plane);
    bool playing() const { return m_replayTimer.isActive(); }
    int speed() const { return m_speed; }
    void setSpeed(int speed);
    bool skipGaps() const { return m_skipGaps; }
    void setSkipGaps(bool skip);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void stepForward();
    Q_INVOKABLE void stepBack();
    Q_INVOKABLE void seek(int pos);
    Q_INVOKABLE void seekToSource(int sourceIndex);
    /// One replay step for `elapsedMs` of wall time (the timer calls it every
    /// 40 ms): advances through at most 4000 records of the session's own time.
    void replayTick(qint64 elapsedMs);

    // Remote browsing.
    bool remoteAvailable() const;
    bool remoteBusy() const { return m_remoteBusy; }
    /// The browsing status in the current interface language.
    QString remoteStatus() const { return m_remoteStatus ? m_remoteStatus() : QString(); }
    QVariantList devices() const { return m_devices; }
    QVariantList dates() const { return m_dates; }
    QVariantList files() const { return m_files; }
    QString remoteDevice() const { return m_remoteDevice; }
    QString remoteDate() const { return m_remoteDate; }
    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void selectDevice(const QString& device);
    Q_INVOKABLE void selectDate(const QString& date);
    Q_INVOKABLE void loadRemoteFiles(const QStringList& remotePaths);
    Q_INVOKABLE void loadRemoteDate();

    // Export of the records list as it is filtered.
    /// CSV when `format` is "csv" (any case), else JSON Lines. Written
    /// atomically: false leaves an existing file untouched.
    Q_INVOKABLE bool exportTo(const QString& path, const QString& format);
    /// Asks for the path (DialogProvider), exports and reports in `status`.
    Q_INVOKABLE void exportFiltered(const QString& format);

    /// The status text of an administration error code ("aborted": empty).
    static QString adminErrorText(const QString& code, const QString& detail);

    /// Test hook: called with every source buffer right after it was wiped,
    /// before it is released.
    std::function<void(const QByteArray& wiped)> wipeObserverForTesting;
    /// Test hook: called with every kept record text (raw line, search text)
    /// right after it was wiped, before it is released.
    std::function<void(const QString& wiped)> textWipeObserverForTesting;

Q_SIGNALS:
    void languageChanged();
    void busyChanged();
    void statusChanged();
    void dataChanged();
    void filterChanged();
    void selectionChanged();
    void currentSessionChanged();
    void replayChanged();
    void playingChanged();
    void remoteChanged();
    // Each list of the remote browser is told apart: a view rebuilds only the
    // list whose rows changed, so a click on another list is never lost to it.
    void devicesChanged();
    void datesChanged();
    void filesChanged();

private:
    bool remoteAllowedNow() const;
    void setStatus(const QString& text);
    void setBusy(bool busy);
    void wipe(QByteArray& bytes);
    void wipeAll(std::vector<SourceBytes>& sources);
    void wipe(QString& text);
    /// Wipes the records' raw lines in place (the store still holds them).
    void wipeRecordTexts();
    /// Wipes and empties the search texts.
    void wipeSearchTexts();
    void startMemoryFetch(const QStringList& remotePaths, const QStringList& sealedLocalPaths,
        std::vector<SourceBytes> unsealed);
    void ingestSources(const std::vector<SourceBytes>& sources);
    void onFetchProgress(int done, int total);
    void onMemoryLogReady(const QString& source, const QByteArray& plaintext, bool truncatedTail, int notes);
    void onMemoryFetchFinished(const ClientLogAdminService::Result& result);
    void onBrowsed(const QString& prefix, const QVariantList& entries);
    void onBrowseFailed(const QString& prefix, const QString& code, const QString& detail);

    void rebuildDerived();
    void rebuildSearchIndex();
    void rebuildSessions();
    void rebuildSummary();
    void applyFilter();
    /// Stores a changed filter field, refilters the records and emits filterChanged.
    template <typename T> void updateFilter(T& field, const T& value);
    void applyFlowFilter();

    const LogSession* replaySession() const;
    void resetReplay();
    void clearReplay();
    void moveTo(int pos);

    QPointer<ClientLogAdminService> m_adminService;
    std::function<bool()> m_remoteAllowed;
    LogEventCatalog m_catalog;
    LogRecordStore m_store;
    QStringList m_titles;
    QStringList m_searchTexts;
    LogRecordListModel* m_recordsModel = nullptr;
    LogRecordListModel* m_flowModel = nullptr;
    LogRecordFilter m_filter;
    QString m_language = QStringLiteral("tr");
    bool m_busy = false;
    QString m_status;
    QVariantMap m_summary;
    QVariantList m_sessions;
    QStringList m_eventNames;
    int m_selectedIndex = -1;
    int m_currentSession = -1;
    bool m_flowShowNoise = false;

    int m_replayPos = 0;
    LogState m_replayState;
    QVariantList m_replayMarks;
    std::vector<LogMeshPoint> m_sessionMeshPoints;
    double m_bounds[6] = {0, 0, 0, 0, 0, 0}; ///< min x, max x, min y, max y, min z, max z
    QString m_meshPlane = QStringLiteral("xy");
    int m_speed = 1;
    bool m_skipGaps = false;
    std::int64_t m_replayBudget = 0;
    QTimer m_replayTimer;
    QElapsedTimer m_tickClock;

    bool m_remoteBusy = false;
    // Made on each read, so that a language change shows the status in the
    // new language instead of the one it was set in.
    std::function<QString()> m_remoteStatus;
    QVariantList m_devices;
    QVariantList m_dates;
    QVariantList m_files;
    QString m_remoteDevice;
    QString m_remoteDate;

    std::vector<SourceBytes> m_pendingLocal;
    std::vector<SourceBytes> m_decryptedSources;
    QHash<QString, bool> m_truncatedSources;
    QHash<QString, int> m_sourceNotes; ///< ClientLogAdminService::SourceNote bits per source
};

} // namespace infrastructure::logging::viewer
