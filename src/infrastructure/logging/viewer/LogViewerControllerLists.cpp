// The log viewer controller's derived lists, filters, summary and the
// selected record's detail.
#include "infrastructure/logging/viewer/LogViewerController.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <map>
#include <set>

namespace infrastructure::logging::viewer {

namespace {
// Turns the loaded store into what the viewer shows: titles, search texts, session rows, the
// summary and the selected record's detail. rebuildDerived() runs the rebuild steps in a fixed
// order, because the summary reads the titles made by the search index step. Filter setters change
// one field of m_filter, push the whole filter to the records model and then signal, while the
// flow model gets a filter of its own built from the current session. The selected record's detail
// is not cached but put together on each call from the store and the catalog.
const QString kDash = QStringLiteral("\u2014");
const QString kLabelSeparator = QStringLiteral(" \u00B7 ");

// A negative start means the time is unknown and gives 0. An end before the start is also held at
// 0, so a start of 5000 with an end of 4000 cannot lower the summary's total.
std::int64_t sessionDuration(const LogSession& session)
{
    if (session.startMs < 0)
        return 0;
    return std::max<std::int64_t>(0, session.endMs - session.startMs);
}
} // namespace

// Negative values stand for an unknown time and show as a dash; 0 is a real time, the epoch
// itself. The text is in local time.
QString LogViewerController::formatTime(qint64 ms) const
{
    if (ms < 0)
        return kDash;
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Picks the coarsest form that fits and cuts off the rest without rounding. 90061000 ms gives "1d
// 1h 1m", 3661000 ms gives "1h 1m 1s" and 1999 ms gives "1.9s".
QString LogViewerController::formatDuration(qint64 ms) const
{
    if (ms < 0)
        return kDash;
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    // Whole days are taken out here, so h stays within 0 to 23. For 90061000 ms, s is 90061 %
    // 86400 = 3661.
    const qint64 s = (ms / 1000) % 86400;
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 sec = s % 60;
    // Tests ms and not s, which has lost its days. Exactly one day has s = 0 and would otherwise
    // fall through to "0.0s".
    if (ms >= 86400000)
        return QStringLiteral("%1d %2h %3m").arg(ms / 86400000).arg(h).arg(m);
    if (s >= 3600)
        return QStringLiteral("%1h %2m %3s").arg(h).arg(m).arg(sec);
    if (s >= 60)
        return QStringLiteral("%1m %2s").arg(m).arg(sec);
    return QStringLiteral("%1.%2s").arg(sec).arg((ms % 1000) / 100);
}

// Must run after the store's records or the language change, since everything here is a copy
// derived from them.
void LogViewerController::rebuildDerived()
{
    // Comes before rebuildSummary(), which takes the problem titles from m_titles.
    rebuildSearchIndex();
    m_recordsModel->language = m_language;
    m_flowModel->language = m_language;

    // The set drops duplicates and leaves the names sorted, so the event list does not depend on
    // record order.
    std::set<QString> names;
    for (const LogRecord& record : m_store.records)
        names.insert(record.event);
    m_eventNames.clear();
    for (const QString& name : names)
        m_eventNames.append(name);

    rebuildSessions();
    rebuildSummary();
    applyFilter();
    applyFlowFilter();
    // Sent last, so that listeners read lists that all belong to the same store and language.
    Q_EMIT dataChanged();
}

// Entry i of m_titles and of m_searchTexts belongs to record i of the store. Each record must
// therefore append exactly one entry to both lists, even when its title is empty.
void LogViewerController::rebuildSearchIndex()
{
    m_titles.clear();
    wipeSearchTexts();
    m_titles.reserve(static_cast<qsizetype>(m_store.records.size()));
    m_searchTexts.reserve(static_cast<qsizetype>(m_store.records.size()));
    for (const LogRecord& record : m_store.records) {
        // The title depends on the language, which is why a language change has to rebuild this
        // index as well.
        QString title = m_catalog.titleOf(record, m_language);
        QString text = title + QLatin1Char(' ') + record.rawLine;
        // Lowered in its own buffer: no second copy of the raw line is left.
        m_searchTexts.append(std::move(text).toLower());
        // Moved only now, because the search text above was built from it.
        m_titles.append(std::move(title));
    }
}

// Each row carries ready-made text for display next to raw numbers such as durationMs. Rows keep
// the store's order, so "index" can be used directly as a session number.
void LogViewerController::rebuildSessions()
{
    m_sessions.clear();
    for (std::size_t i = 0; i < m_store.sessions.size(); ++i) {
        const LogSession& session = m_store.sessions[i];
        const std::int64_t duration = sessionDuration(session);
        const QString start = formatTime(session.startMs);
        const QString durationText = formatDuration(duration);
        // A session whose file index lies outside the source list gets an empty source name
        // instead of reading past the end.
        const QString source
            = session.fileIndex >= 0 && session.fileIndex < static_cast<int>(m_store.sources.size())
            ? QFileInfo(m_store.sources[static_cast<std::size_t>(session.fileIndex)].name).fileName()
            : QString();
        // The record range includes both ends, so first 10 and last 14 count as 5. The index is
        // zero-based but the label starts at #1, and the label leaves out the last separator when
        // the version is empty.
        m_sessions.append(QVariantMap {
            {"index", static_cast<int>(i)},
            {"start", start},
            {"duration", durationText},
            {"durationMs", QVariant::fromValue<qint64>(duration)},
            {"version", session.version},
            {"os", session.os},
            {"errors", session.errors},
            {"warnings", session.warnings},
            {"count", session.lastRecord - session.firstRecord + 1},
            {"unclean", session.unclean},
            {"virtual", session.isVirtual},
            {"source", source},
            {"label",
                QStringLiteral("#%1 \u00B7 %2 \u00B7 %3%4")
                    .arg(i + 1)
                    .arg(start, durationText,
                        session.version.isEmpty() ? QString() : kLabelSeparator + session.version)},
        });
    }
}

// One pass over the sessions and one over the records fill the totals, then the problem events are
// ranked. Needs m_titles to match the current records.
void LogViewerController::rebuildSummary()
{
    std::int64_t totalDuration = 0;
    int launches = 0;
    int uncleanSessions = 0;
    QStringList versions;
    QStringList oses;
    for (const LogSession& session : m_store.sessions) {
        totalDuration += sessionDuration(session);
        launches += session.appLaunches;
        uncleanSessions += session.unclean ? 1 : 0;
        // Versions and systems are listed once each, in the order in which the sessions first
        // mention them.
        if (!session.version.isEmpty() && !versions.contains(session.version))
            versions.append(session.version);
        if (!session.os.isEmpty() && !oses.contains(session.os))
            oses.append(session.os);
    }

    // Running totals for one event name: how often it occurred, its worst severity and the store
    // index of its latest record.
    struct Problem {
        int count = 0;
        int severity = 0;
        int lastIndex = -1;
    };
    std::map<QString, Problem> problems;
    // -1 means that no record with a known time has been seen yet.
    std::int64_t earliest = -1;
    std::int64_t latest = -1;
    int uncleanEvents = 0;
    int errors = 0;
    int criticals = 0;
    int warnings = 0;
    for (std::size_t i = 0; i < m_store.records.size(); ++i) {
        const LogRecord& record = m_store.records[i];
        if (record.timeMs >= 0) {
            // The minimum needs the extra test because -1 would win against every real time. The
            // maximum does not, since a real time beats -1.
            earliest = earliest < 0 ? record.timeMs : std::min(earliest, record.timeMs);
            latest = std::max(latest, record.timeMs);
        }
        if (record.event == QLatin1String("unclean_shutdown"))
            ++uncleanEvents;
        const int s = record.severity;
        // Critical records count as errors too, but warnings are counted apart. Severities 2, 3
        // and 4 give one warning, two errors and one critical.
        criticals += s >= 4 ? 1 : 0;
        errors += s >= 3 ? 1 : 0;
        warnings += s == 2 ? 1 : 0;
        if (s >= 2) {
            Problem& problem = problems[record.event];
            ++problem.count;
            problem.severity = std::max(problem.severity, s);
            // Overwritten on each hit, so it ends at the last matching record in store order.
            problem.lastIndex = static_cast<int>(i);
        }
    }

    std::vector<std::pair<QString, Problem>> ranked(problems.begin(), problems.end());
    // Errors before warnings, then by count; the map's order breaks ties by name.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        // Severities 3 and 4 form one group: an event of severity 3 seen five times ranks above
        // one of severity 4 seen once.
        const bool aError = a.second.severity >= 3;
        const bool bError = b.second.severity >= 3;
        if (aError != bError)
            return aError;
        return a.second.count > b.second.count;
    });
    QVariantList top;
    for (std::size_t i = 0; i < ranked.size() && i < 6; ++i) {
        const auto& [event, problem] = ranked[i];
        // The index is valid here, because an entry comes into the map only together with a record
        // that sets it.
        const LogRecord& last = m_store.records[static_cast<std::size_t>(problem.lastIndex)];
        // The title is that of the latest occurrence, with the event name as fallback, while the
        // severity is the worst seen and may come from an earlier record.
        top.append(QVariantMap {
            {"event", event},
            {"title", problem.lastIndex < m_titles.size() ? m_titles[problem.lastIndex] : event},
            {"count", problem.count},
            {"severity", problem.severity},
            {"severityColor", m_catalog.severityColor(problem.severity)},
            {"severityLabel", m_catalog.severityLabel(problem.severity, m_language)},
            {"explain", m_catalog.explainOf(event, m_language)},
            {"lastTime", formatTime(last.timeMs)},
            {"lastIndex", problem.lastIndex},
        });
    }

    const int sessionCount = static_cast<int>(m_store.sessions.size());
    // A known earliest time implies a known latest one, so a single test covers both. The end is
    // written without its year.
    const QString range = earliest < 0
        ? kDash
        : QDateTime::fromMSecsSinceEpoch(earliest).toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(" \u2192 ")
            + QDateTime::fromMSecsSinceEpoch(latest).toString(QStringLiteral("MM-dd"));
    // The average divides by all sessions, including those of duration 0: 60000 ms and 0 ms give
    // "30.0s". For "unclean" the larger of the two counts is used, not their sum, so a shutdown
    // seen both as a session flag and as an event is not counted twice.
    m_summary = QVariantMap {
        {"records", recordCount()},
        {"sources", static_cast<int>(m_store.sources.size())},
        {"sessions", sessionCount},
        {"appLaunches", launches},
        {"totalDuration", formatDuration(totalDuration)},
        {"avgDuration", formatDuration(sessionCount > 0 ? totalDuration / sessionCount : 0)},
        {"first", formatTime(earliest)},
        {"last", formatTime(latest)},
        {"range", range},
        {"errors", errors},
        {"criticals", criticals},
        {"warnings", warnings},
        {"unclean", std::max(uncleanSessions, uncleanEvents)},
        {"versions", versions.join(", ")},
        {"oses", oses.join(", ")},
        {"skipped", m_store.skippedLineCount()},
        {"topProblems", top},
    };
}

// One name per source in store order; equal file names from different folders stay as separate
// entries.
QStringList LogViewerController::sourceNames() const
{
    QStringList names;
    for (const LogSource& source : m_store.sources)
        names.append(QFileInfo(source.name).fileName());
    return names;
}

// Labels are looked up in the current language on each call, so callers have to read the list
// again after a language change.
QVariantList LogViewerController::categories() const
{
    QVariantList list;
    for (const QString& key : m_catalog.categoryOrder())
        list.append(QVariantMap {{"key", key}, {"label", m_catalog.categoryLabel(key, m_language)},
            {"color", m_catalog.categoryColor(key)}});
    return list;
}

// Covers levels 0 to 4, the same scale on which the summary counts 2 as a warning and 3 and above
// as errors.
QVariantList LogViewerController::severities() const
{
    QVariantList list;
    for (int level = 0; level <= 4; ++level)
        list.append(QVariantMap {{"value", level}, {"label", m_catalog.severityLabel(level, m_language)},
            {"color", m_catalog.severityColor(level)}});
    return list;
}

void LogViewerController::applyFilter()
{
    m_recordsModel->setFilter(m_filter);
}

void LogViewerController::applyFlowFilter()
{
    // Starts from a fresh filter each time, so the search text, category and other settings of the
    // records list never reach the flow view.
    LogRecordFilter flow;
    flow.showNoise = m_flowShowNoise;
    flow.flowMode = true;
    // An index no session has keeps the flow view empty without a session.
    flow.session = m_currentSession >= 0 ? m_currentSession : (1 << 30);
    m_flowModel->setFilter(flow);
}

// An empty language selects "tr". The early return matters because a change rebuilds the titles
// and search texts of all records.
void LogViewerController::setLanguage(const QString& language)
{
    const QString value = language.isEmpty() ? QStringLiteral("tr") : language;
    if (value == m_language)
        return;
    m_language = value;
    Q_EMIT languageChanged();
    rebuildDerived();
    // The selected index is the same, but its detail holds translated labels and has to be read
    // again. The remote status likewise makes its text when it is read.
    Q_EMIT selectionChanged();
    Q_EMIT replayChanged();
    Q_EMIT remoteChanged();
}

namespace {
// Writes only when the value differs and reports whether it did, which lets setters skip needless
// work and signals.
template <typename T> bool assignChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

// The field must be a member of m_filter, since applyFilter() sends that object to the model. The
// model is updated before the signal, so listeners find the new rows.
template <typename T> void LogViewerController::updateFilter(T& field, const T& value)
{
    if (assignChanged(field, value)) {
        applyFilter();
        Q_EMIT filterChanged();
    }
}

void LogViewerController::setSearchText(const QString& text)
{
    // The search texts are stored in lower case, so the query must be too. Trimming comes before
    // the comparison: going from "error" to "Error " changes nothing and filters nothing.
    updateFilter(m_filter.searchText, text.trimmed().toLower());
}

void LogViewerController::setCategoryFilter(const QString& category)
{
    updateFilter(m_filter.category, category);
}

void LogViewerController::setMinSeverity(int severity)
{
    updateFilter(m_filter.minSeverity, severity);
}

void LogViewerController::setEventFilter(const QString& event)
{
    updateFilter(m_filter.eventName, event);
}

void LogViewerController::setSessionFilter(int session)
{
    updateFilter(m_filter.session, session);
}

void LogViewerController::setShowNoise(bool show)
{
    updateFilter(m_filter.showNoise, show);
}

// The index counts records in the store, not rows of the filtered list. Anything out of range
// clears the selection: with 10 records, 9 is kept and 10 becomes -1.
void LogViewerController::setSelectedIndex(int index)
{
    const int value = index < -1 || index >= recordCount() ? -1 : index;
    if (assignChanged(m_selectedIndex, value))
        Q_EMIT selectionChanged();
}

QVariantMap LogViewerController::selectedDetail() const
{
    const int i = m_selectedIndex;
    // Checked again on reading, because the number of records may have changed since the index was
    // set.
    if (i < 0 || i >= recordCount())
        return {};
    const LogRecord& record = m_store.records[static_cast<std::size_t>(i)];
    const LogEventDefinition& definition = m_catalog.definition(record.event);
    // Compares addresses, not contents: an event is unknown when the catalog hands back its shared
    // default entry. The definition must stay a reference, as a copy would make every event look
    // known.
    const bool known = &definition != &m_catalog.defaultEvent();

    // The raw line is the fallback for the indented JSON when the record's JSON text does not
    // parse.
    QString rawJson = record.rawLine;
    const QJsonDocument document = QJsonDocument::fromJson(recordToJsonLine(record).toUtf8());
    if (!document.isNull())
        rawJson = QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed();

    QVariantList fields;
    for (const auto& [key, value] : record.fields) {
        // The label is left empty below when it equals the raw value, so the same text is not
        // given twice.
        const QString valueLabel = m_catalog.fieldValueLabel(record.event, key, value, m_language);
        const auto field = definition.fields.constFind(key);
        fields.append(QVariantMap {
            {"key", key},
            {"label", m_catalog.fieldLabel(record.event, key, m_language)},
            {"value", value},
            {"valueLabel", valueLabel == value ? QString() : valueLabel},
            {"legacy", field != definition.fields.constEnd() && field->legacy},
        });
    }

    const LogState state = m_store.stateAt(i, m_catalog);
    QVariantList stateRows;
    // Follows the catalog's key order, so rows keep their places from record to record. Keys
    // without a value at this point are skipped.
    for (const QString& key : m_catalog.stateKeyOrder()) {
        const auto it = state.constFind(key);
        if (it == state.constEnd())
            continue;
        stateRows.append(QVariantMap {{"key", key}, {"label", m_catalog.stateKeyLabel(key, m_language)},
            {"value", m_catalog.stateValueText(key, *it, m_language)}});
    }

    return QVariantMap {
        {"index", i},
        {"time", formatTime(record.timeMs)},
        {"rawTs", record.rawTs},
        {"event", record.event},
        {"known", known},
        {"title", i < m_titles.size() ? m_titles[i] : record.event},
        {"categoryLabel", m_catalog.categoryLabel(definition.category, m_language)},
        {"categoryColor", m_catalog.categoryColor(definition.category)},
        {"severity", record.severity},
        {"severityLabel", m_catalog.severityLabel(record.severity, m_language)},
        {"severityColor", m_catalog.severityColor(record.severity)},
        {"explain", m_catalog.explainOf(record.event, m_language)},
        {"flow", definition.flow},
        {"marks", definition.marks},
        {"session", record.session},
        {"legacy", record.legacy},
        {"rawJson", rawJson},
        {"rawLine", record.rawLine},
        {"fields", fields},
        {"state", stateRows},
    };
}

// An out-of-range session becomes -1, which empties the flow view. The flow filter and the replay
// are brought in line before the signal goes out.
void LogViewerController::setCurrentSession(int session)
{
    const int value = session < -1 || session >= static_cast<int>(m_store.sessions.size()) ? -1 : session;
    if (value == m_currentSession)
        return;
    m_currentSession = value;
    applyFlowFilter();
    resetReplay();
    Q_EMIT currentSessionChanged();
}

// Shares the session's signal, since the flow rows change in both cases, but leaves the replay
// where it is.
void LogViewerController::setFlowShowNoise(bool show)
{
    if (assignChanged(m_flowShowNoise, show)) {
        applyFlowFilter();
        Q_EMIT currentSessionChanged();
    }
}

} // namespace infrastructure::logging::viewer
