#include "infrastructure/logging/viewer/LogRecordListModel.h"

#include "infrastructure/logging/viewer/LogEventCatalog.h"
#include "infrastructure/logging/viewer/LogRecord.h"
#include "infrastructure/logging/viewer/LogRecordStore.h"

#include <QDateTime>

#include <algorithm>

namespace infrastructure::logging::viewer {

bool LogRecordFilter::matches(
    const LogRecord& record, const QString& recordSearchText, const LogEventCatalog& catalog) const
{
    if (session >= 0 && record.session != session)
        return false;
    if (record.severity < minSeverity)
        return false;
    if (!eventName.isEmpty() && record.event != eventName)
        return false;
    const LogEventDefinition& definition = catalog.definition(record.event);
    if (!category.isEmpty() && definition.category != category)
        return false;
    // Noise is hidden only while it is routine: a noise event that reports a
    // warning or worse is a problem like any other.
    if (!showNoise && definition.flow == QLatin1String("noise") && record.severity <= 1)
        return false;
    return searchText.isEmpty() || recordSearchText.contains(searchText);
}

LogRecordListModel::LogRecordListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void LogRecordListModel::bind(const LogRecordStore* store, const LogEventCatalog* catalog,
    const QStringList* titles, const QStringList* searchTexts)
{
    m_store = store;
    m_catalog = catalog;
    m_titles = titles;
    m_searchTexts = searchTexts;
}

void LogRecordListModel::setFilter(const LogRecordFilter& filter)
{
    m_filter = filter;
    rebuild();
}

void LogRecordListModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    m_deltas.clear();
    m_beforeError.clear();
    if (m_store && m_catalog) {
        const int total = static_cast<int>(m_store->records.size());
        int first = 0;
        int last = total - 1;
        if (m_filter.session >= 0 && m_filter.session < static_cast<int>(m_store->sessions.size())) {
            const LogSession& session = m_store->sessions[static_cast<std::size_t>(m_filter.session)];
            first = session.firstRecord;
            last = std::min(session.lastRecord, total - 1);
        }
        static const QString kNoText;
        const int searchCount = m_searchTexts ? static_cast<int>(m_searchTexts->size()) : 0;
        for (int i = first; i <= last; ++i) {
            const QString& text = i < searchCount ? (*m_searchTexts)[i] : kNoText;
            if (m_filter.matches(m_store->records[static_cast<std::size_t>(i)], text, *m_catalog))
                m_rows.push_back(i);
        }
        if (m_filter.flowMode)
            computeFlow();
    }
    endResetModel();
    Q_EMIT countChanged();
}

void LogRecordListModel::computeFlow()
{
    const std::size_t n = m_rows.size();
    m_deltas.assign(n, -1);
    m_beforeError.assign(n, false);
    if (n == 0)
        return;
    const auto& records = m_store->records;
    auto recordOf
        = [&](std::size_t row) -> const LogRecord& { return records[static_cast<std::size_t>(m_rows[row])]; };
    long long lastCalm = recordOf(0).severity > 2 ? -1 : 0;
    for (std::size_t r = 1; r < n; ++r) {
        const LogRecord& current = recordOf(r);
        const LogRecord& previous = recordOf(r - 1);
        if (current.timeMs >= 0 && previous.timeMs >= 0 && current.session == previous.session)
            m_deltas[r] = current.timeMs - previous.timeMs;
        if (current.severity < 3) {
            lastCalm = static_cast<long long>(r);
        } else if (lastCalm >= 0 && recordOf(static_cast<std::size_t>(lastCalm)).session == current.session) {
            // A run of errors keeps marking the same calm row: the step the
            // user took before things went wrong.
            m_beforeError[static_cast<std::size_t>(lastCalm)] = true;
        }
    }
}

int LogRecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LogRecordListModel::data(const QModelIndex& index, int role) const
{
    if (!m_store || !m_catalog || !index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const int row = index.row();
    const int recordIndex = m_rows[static_cast<std::size_t>(row)];
    // A view may ask between a change of the store and the owner's rebuild.
    if (recordIndex < 0 || static_cast<std::size_t>(recordIndex) >= m_store->records.size())
        return {};
    const LogRecord& record = m_store->records[static_cast<std::size_t>(recordIndex)];
    switch (role) {
    case SourceIndexRole:
        return recordIndex;
    case TimeRole:
        if (record.timeMs < 0)
            return record.rawTs;
        return QDateTime::fromMSecsSinceEpoch(record.timeMs)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case TimeMsRole:
        return QVariant::fromValue<qint64>(record.timeMs);
    case EventNameRole:
        return record.event;
    case CategoryRole:
        return m_catalog->definition(record.event).category;
    case CategoryLabelRole:
        return m_catalog->categoryLabel(m_catalog->definition(record.event).category, language);
    case CategoryColorRole:
        return m_catalog->categoryColor(m_catalog->definition(record.event).category);
    case SeverityRole:
        return record.severity;
    case SeverityLabelRole:
        return m_catalog->severityLabel(record.severity, language);
    case SeverityColorRole:
        return m_catalog->severityColor(record.severity);
    case Qt::DisplayRole:
    case TitleRole:
        if (m_titles && recordIndex < m_titles->size())
            return (*m_titles)[recordIndex];
        return record.event;
    case SessionRole:
        return record.session;
    case FlowRole:
        return m_catalog->definition(record.event).flow;
    case DeltaMsRole:
        return QVariant::fromValue<qint64>(
            static_cast<std::size_t>(row) < m_deltas.size() ? m_deltas[static_cast<std::size_t>(row)] : -1);
    case BeforeErrorRole:
        return static_cast<std::size_t>(row) < m_beforeError.size()
            && m_beforeError[static_cast<std::size_t>(row)];
    case LegacyRole:
        return record.legacy;
    default:
        return {};
    }
}

QHash<int, QByteArray> LogRecordListModel::roleNames() const
{
    return {
        {SourceIndexRole, "sourceIndex"},
        {TimeRole, "time"},
        {TimeMsRole, "timeMs"},
        {EventNameRole, "eventName"},
        {CategoryRole, "category"},
        {CategoryLabelRole, "categoryLabel"},
        {CategoryColorRole, "categoryColor"},
        {SeverityRole, "severity"},
        {SeverityLabelRole, "severityLabel"},
        {SeverityColorRole, "severityColor"},
        {TitleRole, "title"},
        {SessionRole, "session"},
        {FlowRole, "flow"},
        {DeltaMsRole, "deltaMs"},
        {BeforeErrorRole, "beforeError"},
        {LegacyRole, "legacy"},
    };
}

int LogRecordListModel::sourceIndex(int row) const
{
    return row >= 0 && row < count() ? m_rows[static_cast<std::size_t>(row)] : -1;
}

int LogRecordListModel::rowForSource(int recordIndex) const
{
    if (m_rows.empty())
        return -1;
    const auto after = std::upper_bound(m_rows.begin(), m_rows.end(), recordIndex);
    if (after == m_rows.begin())
        return 0;
    return static_cast<int>(after - m_rows.begin()) - 1;
}

} // namespace infrastructure::logging::viewer
