// The log viewer controller's replay of the current session: position,
// replayed state, timeline marks, mesh points and timed playback.
#include "infrastructure/logging/viewer/LogViewerController.h"

#include <algorithm>
#include <cmath>

namespace infrastructure::logging::viewer {

namespace {
constexpr int kMarkBuckets = 400;
constexpr int kMaxRecordsPerTick = 4000;
constexpr int kMaxMeshPoints = 1500;
constexpr std::int64_t kSkippedGapMs = 1000;
} // namespace

const LogSession* LogViewerController::replaySession() const
{
    if (m_currentSession < 0 || m_currentSession >= static_cast<int>(m_store.sessions.size()))
        return nullptr;
    return &m_store.sessions[static_cast<std::size_t>(m_currentSession)];
}

int LogViewerController::replayLength() const
{
    const LogSession* session = replaySession();
    return session ? session->lastRecord - session->firstRecord + 1 : 0;
}

int LogViewerController::replaySourceIndex() const
{
    const LogSession* session = replaySession();
    return session ? session->firstRecord + m_replayPos : -1;
}

void LogViewerController::clearReplay()
{
    m_replayBudget = 0;
    m_replayPos = 0;
    m_replayState.clear();
    m_replayMarks.clear();
    m_sessionMeshPoints.clear();
    std::fill(std::begin(m_bounds), std::end(m_bounds), 0.0);
}

void LogViewerController::resetReplay()
{
    const bool wasPlaying = m_replayTimer.isActive();
    m_replayTimer.stop();
    clearReplay();
    if (const LogSession* session = replaySession(); session && replayLength() > 0) {
        const auto& records = m_store.records;
        m_catalog.applyRecord(m_replayState, records[static_cast<std::size_t>(session->firstRecord)]);

        int buckets[kMarkBuckets];
        std::fill(std::begin(buckets), std::end(buckets), -1);
        const int span = session->lastRecord - session->firstRecord;
        for (int i = session->firstRecord; i <= session->lastRecord; ++i) {
            const int severity = records[static_cast<std::size_t>(i)].severity;
            if (severity < 2)
                continue;
            const int bucket = span >= 1 ? static_cast<int>(std::round(
                                   double(i - session->firstRecord) / double(span) * (kMarkBuckets - 1)))
                                         : 0;
            buckets[bucket] = std::max(buckets[bucket], severity);
        }
        for (int b = 0; b < kMarkBuckets; ++b) {
            if (buckets[b] < 0)
                continue;
            m_replayMarks.append(QVariantMap {{"pos", b / double(kMarkBuckets - 1)},
                {"error", buckets[b] >= 3}, {"color", m_catalog.severityColor(buckets[b])}});
        }

        m_sessionMeshPoints = m_store.meshPoints(m_currentSession);
        if (!m_sessionMeshPoints.empty()) {
            const LogMeshPoint& first = m_sessionMeshPoints.front();
            m_bounds[0] = m_bounds[1] = first.x;
            m_bounds[2] = m_bounds[3] = first.y;
            m_bounds[4] = m_bounds[5] = first.z;
            for (const LogMeshPoint& p : m_sessionMeshPoints) {
                m_bounds[0] = std::min(m_bounds[0], p.x);
                m_bounds[1] = std::max(m_bounds[1], p.x);
                m_bounds[2] = std::min(m_bounds[2], p.y);
                m_bounds[3] = std::max(m_bounds[3], p.y);
                m_bounds[4] = std::min(m_bounds[4], p.z);
                m_bounds[5] = std::max(m_bounds[5], p.z);
            }
        }
    }
    Q_EMIT replayChanged();
    if (wasPlaying)
        Q_EMIT playingChanged();
}

void LogViewerController::moveTo(int pos)
{
    const LogSession* session = replaySession();
    const int length = replayLength();
    if (!session || length <= 0)
        return;
    const int target = std::clamp(pos, 0, length - 1);
    if (target == m_replayPos)
        return;
    const auto& records = m_store.records;
    // Forward applies only the records passed; backward replays from the
    // session's start, since state rules cannot be undone.
    int from = m_replayPos + 1;
    if (target < m_replayPos) {
        m_replayState.clear();
        from = 0;
    }
    for (int p = from; p <= target; ++p)
        m_catalog.applyRecord(m_replayState, records[static_cast<std::size_t>(session->firstRecord + p)]);
    m_replayPos = target;
    Q_EMIT replayChanged();
}

void LogViewerController::play()
{
    if (!replaySession() || replayLength() < 2)
        return;
    if (m_replayPos == replayLength() - 1)
        moveTo(0);
    m_replayBudget = 0;
    m_tickClock.restart();
    m_replayTimer.start();
    Q_EMIT playingChanged();
}

void LogViewerController::pause()
{
    if (!m_replayTimer.isActive())
        return;
    m_replayTimer.stop();
    Q_EMIT playingChanged();
}

void LogViewerController::togglePlay()
{
    if (m_replayTimer.isActive())
        pause();
    else
        play();
}

void LogViewerController::stepForward()
{
    pause();
    moveTo(m_replayPos + 1);
}

void LogViewerController::stepBack()
{
    pause();
    moveTo(m_replayPos - 1);
}

void LogViewerController::seek(int pos)
{
    m_replayBudget = 0;
    moveTo(pos);
}

void LogViewerController::seekToSource(int sourceIndex)
{
    if (sourceIndex < 0 || sourceIndex >= recordCount())
        return;
    const int session = m_store.records[static_cast<std::size_t>(sourceIndex)].session;
    if (session != m_currentSession)
        setCurrentSession(session);
    if (const LogSession* current = replaySession()) {
        m_replayBudget = 0;
        moveTo(sourceIndex - current->firstRecord);
    }
}

void LogViewerController::replayTick(qint64 elapsedMs)
{
    const LogSession* session = replaySession();
    const int length = replayLength();
    if (!session || length < 2)
        return;
    m_replayBudget += elapsedMs * (m_speed >= 2 ? m_speed : 1);
    const auto& records = m_store.records;
    int pos = m_replayPos;
    for (int advanced = 0; pos < length - 1 && advanced < kMaxRecordsPerTick; ++advanced) {
        const std::int64_t current = records[static_cast<std::size_t>(session->firstRecord + pos)].timeMs;
        const std::int64_t next = records[static_cast<std::size_t>(session->firstRecord + pos + 1)].timeMs;
        std::int64_t gap = current < 0 || next < current ? 0 : next - current;
        if (m_skipGaps)
            gap = std::min(gap, kSkippedGapMs);
        if (m_replayBudget < gap)
            break;
        m_replayBudget -= gap;
        ++pos;
    }
    moveTo(pos);
    if (m_replayPos == length - 1 && m_replayTimer.isActive()) {
        m_replayTimer.stop();
        Q_EMIT playingChanged();
    }
}

QVariantMap LogViewerController::replayRecord() const
{
    const LogSession* session = replaySession();
    if (!session || replayLength() <= 0)
        return {};
    const int index = replaySourceIndex();
    const LogRecord& record = m_store.records[static_cast<std::size_t>(index)];
    const std::int64_t elapsed
        = record.timeMs < 0 || session->startMs < 0 ? 0 : record.timeMs - session->startMs;
    const std::int64_t total
        = session->startMs < 0 || session->endMs < session->startMs ? 0 : session->endMs - session->startMs;
    return QVariantMap {
        {"index", index},
        {"time", formatTime(record.timeMs)},
        {"elapsed", formatDuration(elapsed)},
        {"total", formatDuration(total)},
        {"event", record.event},
        {"title", index < m_titles.size() ? m_titles[index] : record.event},
        {"severity", record.severity},
        {"severityColor", m_catalog.severityColor(record.severity)},
        {"categoryColor", m_catalog.categoryColor(m_catalog.definition(record.event).category)},
    };
}

QVariantList LogViewerController::replayState() const
{
    QVariantList rows;
    const QStringList& order = m_catalog.stateKeyOrder();
    for (const QString& key : order) {
        const auto it = m_replayState.constFind(key);
        if (it == m_replayState.constEnd())
            continue;
        rows.append(QVariantMap {{"key", key}, {"label", m_catalog.stateKeyLabel(key, m_language)},
            {"value", m_catalog.stateValueText(key, *it, m_language)},
            {"alert", key == QLatin1String("previousSessionCrashed") || key == QLatin1String("lastError")}});
    }
    for (auto it = m_replayState.constBegin(); it != m_replayState.constEnd(); ++it) {
        if (order.contains(it.key()))
            continue;
        QString value;
        if (it->typeId() == QMetaType::Bool)
            value = it->toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (it->typeId() == QMetaType::Double)
            value = QString::number(it->toDouble(), 'g', QLocale::FloatingPointShortest);
        else
            value = it->toString();
        rows.append(QVariantMap {{"key", it.key()}, {"label", it.key()}, {"value", value}, {"alert", false}});
    }
    return rows;
}

QVariantList LogViewerController::meshPointList() const
{
    if (!replaySession() || m_sessionMeshPoints.empty())
        return {};
    const int upTo = replaySourceIndex();
    const auto end = std::upper_bound(m_sessionMeshPoints.begin(), m_sessionMeshPoints.end(), upTo,
        [](int index, const LogMeshPoint& p) { return index < p.recordIndex; });
    const int n = static_cast<int>(end - m_sessionMeshPoints.begin());
    const bool xz = m_meshPlane == QLatin1String("xz");
    const double minV = xz ? m_bounds[4] : m_bounds[2];
    const double maxV = xz ? m_bounds[5] : m_bounds[3];
    const double dx = std::max(m_bounds[1] - m_bounds[0], 1e-6);
    const double dv = std::max(maxV - minV, 1e-6);
    const double scale = std::max(dx, dv) * 1.08;
    const double midX = (m_bounds[0] + m_bounds[1]) / 2.0;
    const double midV = (minV + maxV) / 2.0;
    QVariantList list;
    for (int i = std::max(0, n - kMaxMeshPoints); i < n; ++i) {
        const LogMeshPoint& p = m_sessionMeshPoints[static_cast<std::size_t>(i)];
        list.append(QVariantMap {{"u", (p.x - midX) / scale + 0.5},
            {"v", ((xz ? p.z : p.y) - midV) / scale + 0.5}, {"last", i == n - 1}, {"tool", p.tool}});
    }
    return list;
}

void LogViewerController::setMeshPlane(const QString& plane)
{
    const QString value = plane == QLatin1String("xz") ? plane : QStringLiteral("xy");
    if (value == m_meshPlane)
        return;
    m_meshPlane = value;
    Q_EMIT replayChanged();
}

void LogViewerController::setSpeed(int speed)
{
    const int value = std::clamp(speed, 1, 64);
    if (value == m_speed)
        return;
    m_speed = value;
    Q_EMIT playingChanged();
}

void LogViewerController::setSkipGaps(bool skip)
{
    if (skip == m_skipGaps)
        return;
    m_skipGaps = skip;
    Q_EMIT playingChanged();
}

} // namespace infrastructure::logging::viewer
