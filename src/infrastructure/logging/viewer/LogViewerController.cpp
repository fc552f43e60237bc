/*
 * Loads logs into the viewer's record store, reports the outcome as a status text and erases the
 * plaintext buffers used on the way. Plain local files are read and ingested directly; a batch
 * with sealed files goes through startMemoryFetch, whose results arrive by signal, gather in
 * m_decryptedSources and are ingested when the run finishes. Both paths meet in ingestSources,
 * which replaces the store's contents and refreshes what depends on them. m_busy marks a run in
 * progress: it blocks new local loads and lets late results be ignored. Texts have to be wiped
 * before the containers holding them are cleared.
 */
#include "infrastructure/logging/viewer/LogViewerController.h"

#include "infrastructure/logging/LogAdminCodes.h"
#include "infrastructure/logging/SealedLog.h"
#include "scene/Lang.h"
#include "ui/dialogs/DialogProvider.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace infrastructure::logging::viewer {

namespace {
const QString kCatalogPath = QStringLiteral(":/src/resources/log_event_catalog.json");
const QString kSeparator = QStringLiteral(" \u00B7 ");
} // namespace

LogViewerController::LogViewerController(
    ClientLogAdminService* service, std::function<bool()> remoteAllowed, QObject* parent)
    : QObject(parent)
    , m_adminService(service)
    , m_remoteAllowed(std::move(remoteAllowed))
{
    QString error;
    // A failed load does not stop construction. The status is written directly, because nothing
    // can be connected to statusChanged yet.
    if (!m_catalog.loadFromFile(kCatalogPath, &error))
        m_status = QStringLiteral("catalog: ") + error;

    m_recordsModel = new LogRecordListModel(this);
    m_flowModel = new LogRecordListModel(this);
    // Both models receive the addresses of these members and so read the same store and texts. The
    // members are therefore refilled in place.
    m_recordsModel->bind(&m_store, &m_catalog, &m_titles, &m_searchTexts);
    m_flowModel->bind(&m_store, &m_catalog, &m_titles, &m_searchTexts);
    m_filter.showNoise = false;

    m_replayTimer.setInterval(40);
    // restart() returns the milliseconds since the previous tick and starts the next measurement,
    // so a late tick advances the replay by the time that really passed, not by the nominal 40 ms.
    connect(&m_replayTimer, &QTimer::timeout, this, [this] { replayTick(m_tickClock.restart()); });

    if (m_adminService) {
        connect(m_adminService, &ClientLogAdminService::browsed, this, &LogViewerController::onBrowsed);
        connect(
            m_adminService, &ClientLogAdminService::browseFailed, this, &LogViewerController::onBrowseFailed);
        connect(
            m_adminService, &ClientLogAdminService::progress, this, &LogViewerController::onFetchProgress);
        connect(m_adminService, &ClientLogAdminService::memoryLogReady, this,
            &LogViewerController::onMemoryLogReady);
        connect(m_adminService, &ClientLogAdminService::memoryFetchFinished, this,
            &LogViewerController::onMemoryFetchFinished);
    }
}

// Clearing here, in the destructor's body, lets a completion that runs inside abort() still find
// every member alive.
LogViewerController::~LogViewerController()
{
    clearAll();
}

// Asked anew on each call, so a permission that changes takes effect at the next load. Both the
// service and the callback are tested first, since calling an empty std::function throws.
bool LogViewerController::remoteAllowedNow() const
{
    return m_adminService && m_remoteAllowed && m_remoteAllowed();
}

void LogViewerController::setStatus(const QString& text)
{
    // An unchanged text emits nothing. The new one is stored before the signal, as listeners read
    // it back through status().
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT statusChanged();
}

void LogViewerController::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void LogViewerController::wipe(QByteArray& bytes)
{
    // Wiped in place, without detaching: a copy made now would be one more
    // plaintext left behind. Every holder of this buffer is about to drop it.
    if (!bytes.isEmpty())
        secureWipe(const_cast<char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    // Called between wipe and clear, the only moment when the overwritten buffer still has its
    // length and can be inspected.
    if (wipeObserverForTesting)
        wipeObserverForTesting(bytes);
    bytes.clear();
}

void LogViewerController::wipeAll(std::vector<SourceBytes>& sources)
{
    for (SourceBytes& source : sources)
        wipe(source.bytes);
    sources.clear();
}

void LogViewerController::wipe(QString& text)
{
    // data() detaches: a copy still held elsewhere (a QML value) keeps its
    // text, and no shared or read-only buffer is written.
    if (!text.isEmpty())
        secureWipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    if (textWipeObserverForTesting)
        textWipeObserverForTesting(text);
    text.clear();
}

void LogViewerController::wipeRecordTexts()
{
    // Every field read from a decrypted line, not the raw line alone.
    const auto wipeText = [this](QString& text) {
        // Empty strings are passed over, so the test hook is not called for them; rawLine goes to
        // wipe() directly and is reported even when empty.
        if (!text.isEmpty())
            wipe(text);
    };
    // Has to run while the store is still filled: m_store.clear() would release these strings with
    // their text intact.
    for (LogRecord& record : m_store.records) {
        wipe(record.rawLine);
        wipeText(record.rawTs);
        wipeText(record.event);
        for (auto& [key, value] : record.fields) {
            wipeText(key);
            wipeText(value);
        }
        record.fields.clear();
    }
    for (LogSession& session : m_store.sessions) {
        wipeText(session.version);
        wipeText(session.os);
        wipeText(session.arch);
    }
}

void LogViewerController::wipeSearchTexts()
{
    for (QString& text : m_searchTexts)
        wipe(text);
    m_searchTexts.clear();
}

void LogViewerController::openLocalFiles()
{
    const QStringList paths = ortivex::ui::DialogProvider::instance().getOpenFileNames(
        QApplication::activeWindow(), Lang::tr("lv_open_dialog_title"),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), Lang::tr("lv_open_filter"));
    // A cancelled dialog returns no paths and leaves the loaded logs as they are.
    if (!paths.isEmpty())
        loadLocalFiles(paths);
}

void LogViewerController::loadLocalFiles(const QStringList& paths)
{
    // A load during a running fetch is dropped without a status text, leaving the buffers of that
    // run alone.
    if (m_busy)
        return;
    QStringList sealed;
    QStringList unreadable;
    std::vector<SourceBytes> read;
    for (const QString& path : paths) {
        // A running program's own log is still being written (".enc.part"):
        // it is read up to its last whole chunk like a finished one.
        if (path.endsWith(QLatin1String(".enc"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".enc.part"), Qt::CaseInsensitive)) {
            // Only the path is collected; the service gets it and the sealed bytes are not read
            // here.
            sealed.append(path);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable.append(QFileInfo(path).fileName());
            continue;
        }
        read.push_back({path, file.readAll()});
    }
    if (!sealed.isEmpty()) {
        if (remoteAllowedNow()) {
            // The plain files already read travel with the sealed ones, so that the whole batch is
            // ingested at once instead of the second part replacing the first.
            startMemoryFetch({}, sealed, std::move(read));
        } else {
            // The refusal covers the whole batch: plain files already read are wiped instead of
            // loaded, and the store keeps its earlier contents.
            wipeAll(read);
            setStatus(Lang::tr("lv_status_enc_needs_admin"));
        }
        return;
    }
    if (!read.empty()) {
        // Comes first because it leaves its own report in m_status, to which the names of
        // unreadable files are then appended.
        ingestSources(read);
        wipeAll(read);
        if (!unreadable.isEmpty())
            setStatus(m_status + kSeparator + Lang::tr("lv_status_read_failed").arg(unreadable.join(", ")));
        return;
    }
    if (!unreadable.isEmpty())
        setStatus(Lang::tr("lv_status_read_failed").arg(unreadable.join(", ")));
}

void LogViewerController::startMemoryFetch(
    const QStringList& remotePaths, const QStringList& sealedLocalPaths, std::vector<SourceBytes> unsealed)
{
    // unsealed was passed by value, so this method owns the plaintext and has to wipe it when it
    // turns the run down.
    if (!m_adminService || m_adminService->isRunning()) {
        wipeAll(unsealed);
        setStatus(Lang::tr("st_accountpanel_logs_err_busy"));
        return;
    }
    // Leftovers of an earlier run are wiped before the new buffers take their place.
    wipeAll(m_pendingLocal);
    m_pendingLocal = std::move(unsealed);
    wipeAll(m_decryptedSources);
    m_truncatedSources.clear();
    m_sourceNotes.clear();
    // Set before the fetch starts, because the handlers discard whatever arrives while m_busy is
    // false.
    setBusy(true);
    setStatus(Lang::tr("lv_status_loading"));
    if (!m_adminService->fetchToMemory(remotePaths, sealedLocalPaths)) {
        wipeAll(m_pendingLocal);
        setBusy(false);
        setStatus(Lang::tr("st_accountpanel_logs_err_busy"));
    }
}

void LogViewerController::onFetchProgress(int done, int total)
{
    if (m_busy)
        setStatus(Lang::tr("lv_status_decrypting").arg(done).arg(total));
}

void LogViewerController::onMemoryLogReady(
    const QString& source, const QByteArray& plaintext, bool truncatedTail, int notes)
{
    // Reached when the run is no longer wanted; the text is then not stored.
    if (!m_busy)
        return;
    m_decryptedSources.push_back({source, plaintext});
    // The flags wait under the source's name until ingestSources looks them up by that same name.
    if (truncatedTail)
        m_truncatedSources.insert(source, true);
    if (notes != 0)
        m_sourceNotes.insert(source, notes);
}

void LogViewerController::onMemoryFetchFinished(const ClientLogAdminService::Result& result)
{
    if (!m_busy)
        return;
    // The buffers are moved, not copied, so no second plaintext is left for wiping. Plain local
    // files come first, decrypted ones after them.
    std::vector<SourceBytes> sources = std::move(m_pendingLocal);
    m_pendingLocal.clear();
    for (SourceBytes& source : m_decryptedSources)
        sources.push_back(std::move(source));
    m_decryptedSources.clear();
    setBusy(false);
    m_remoteBusy = false;
    Q_EMIT remoteChanged();
    // A failed run still shows what it did deliver. Only a failure with nothing to show leaves the
    // earlier records in place; a successful run without sources empties the store.
    if (result.ok || !sources.empty()) {
        ingestSources(sources);
        wipeAll(sources);
        // Both additions extend the load report that ingestSources has just written, so they have
        // to follow it.
        if (result.ok && result.failed > 0)
            setStatus(m_status + kSeparator + Lang::tr("lv_status_fetch_partial").arg(result.failed));
        if (!result.ok)
            setStatus(m_status + kSeparator + adminErrorText(result.code, result.detail));
        return;
    }
    setStatus(adminErrorText(result.code, result.detail));
}

void LogViewerController::ingestSources(const std::vector<SourceBytes>& sources)
{
    // Replay stops and the old texts are wiped before the store is emptied, since none of them can
    // be reached afterwards.
    m_replayTimer.stop();
    wipeRecordTexts();
    wipeSearchTexts();
    m_store.clear();
    for (const SourceBytes& source : sources)
        m_store.addSource(source.name, source.bytes, m_truncatedSources.value(source.name, false),
            m_sourceNotes.value(source.name, 0));
    // Used up by addSource. Left in place, they would mark a later load of a source with the same
    // name.
    m_truncatedSources.clear();
    m_sourceNotes.clear();
    m_store.buildSessions(m_catalog);

    m_selectedIndex = -1;
    m_currentSession = -1;
    // Opens on the first session with errors, or on the first one if there are none: error counts
    // 0, 0, 3, 1 select session 2.
    if (!m_store.sessions.empty()) {
        m_currentSession = 0;
        for (std::size_t i = 0; i < m_store.sessions.size(); ++i) {
            if (m_store.sessions[i].errors > 0) {
                m_currentSession = static_cast<int>(i);
                break;
            }
        }
    }
    // A filter on session 4 cannot match when only three sessions were loaded, so it falls back to
    // -1. The cast matters: compared with an unsigned size, -1 would count as a huge number.
    if (m_filter.session >= static_cast<int>(m_store.sessions.size()))
        m_filter.session = -1;

    // Derived lists and replay are rebuilt before the signals, because listeners read the new
    // values back through the getters.
    rebuildDerived();
    resetReplay();
    Q_EMIT selectionChanged();
    Q_EMIT currentSessionChanged();
    Q_EMIT filterChanged();

    QString text = Lang::tr("lv_status_loaded")
                       .arg(m_store.records.size())
                       .arg(m_store.sessions.size())
                       .arg(m_store.sources.size());
    if (const int skipped = m_store.skippedLineCount(); skipped > 0)
        text += kSeparator + Lang::tr("lv_status_skipped").arg(skipped);
    int truncated = 0;
    for (const LogSource& source : m_store.sources)
        truncated += source.truncated ? 1 : 0;
    if (truncated > 0)
        text += kSeparator + Lang::tr("lv_status_truncated").arg(truncated);
    int notKnownWhole = 0;
    int trailing = 0;
    QStringList foreign;
    // The notes are independent bits, so one source can count in several of these totals.
    for (const LogSource& source : m_store.sources) {
        notKnownWhole += (source.notes & ClientLogAdminService::noteNotKnownWhole) ? 1 : 0;
        trailing += (source.notes & ClientLogAdminService::noteTrailingBytes) ? 1 : 0;
        if (source.notes & ClientLogAdminService::noteForeign)
            foreign << source.name;
    }
    if (notKnownWhole > 0)
        text += kSeparator + Lang::tr("lv_status_not_known_whole").arg(notKnownWhole);
    if (trailing > 0)
        text += kSeparator + Lang::tr("lv_status_trailing_bytes").arg(trailing);
    if (!foreign.isEmpty())
        text += kSeparator
            + Lang::tr("lv_status_foreign").arg(foreign.size()).arg(foreign.join(QStringLiteral(", ")));
    setStatus(text);
}

// An aborted run is no error to report and gives an empty text. A code not listed here falls
// through to the network message, which carries the detail.
QString LogViewerController::adminErrorText(const QString& code, const QString& detail)
{
    if (code == logadmin::aborted)
        return {};
    if (code == logadmin::notSignedIn)
        return Lang::tr("st_accountpanel_logs_err_not_signed_in");
    if (code == logadmin::sessionExpired)
        return Lang::tr("st_accountpanel_logs_err_session_expired");
    if (code == logadmin::notAdmin)
        return Lang::tr("st_accountpanel_logs_err_not_admin");
    if (code == logadmin::keyMissing)
        return Lang::tr("st_accountpanel_logs_err_key_missing");
    if (code == logadmin::badKey)
        return Lang::tr("st_accountpanel_logs_err_bad_key");
    return Lang::tr("st_accountpanel_logs_err_network").arg(detail);
}

void LogViewerController::clearAll()
{
    // Stopped first, so that no tick can step through records that are being removed.
    m_replayTimer.stop();
    // An active memory run ends at once with "aborted": its completion runs
    // inside abort(), before the buffers below are wiped.
    if (m_adminService)
        m_adminService->abort();
    // Whatever the completion inside abort() has ingested is wiped again by the steps from here
    // on.
    wipeAll(m_pendingLocal);
    wipeAll(m_decryptedSources);
    m_truncatedSources.clear();
    m_sourceNotes.clear();

    wipeRecordTexts();
    wipeSearchTexts();
    m_store.clear();
    m_titles.clear();
    m_selectedIndex = -1;
    m_currentSession = -1;
    clearReplay();
    // The models follow the store before any listener runs: a delegate made
    // in a handler below must not find rows of records that are gone.
    rebuildDerived();

    // Emitted only now, when the store is empty and the models agree with it; a listener that
    // starts a new load from here no longer meets half-cleared data.
    setBusy(false);
    if (m_remoteBusy) {
        m_remoteBusy = false;
        Q_EMIT remoteChanged();
    }
    Q_EMIT selectionChanged();
    Q_EMIT currentSessionChanged();
    Q_EMIT replayChanged();
    Q_EMIT playingChanged();
}

} // namespace infrastructure::logging::viewer
