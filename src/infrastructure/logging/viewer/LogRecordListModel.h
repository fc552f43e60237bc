#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace infrastructure::logging::viewer {

class LogEventCatalog;
struct LogRecord;
struct LogRecordStore;

/// Which records a LogRecordListModel shows. A plain value.
struct LogRecordFilter {
    QString searchText; ///< substring of the record's search text (case-sensitive); empty: any
    QString category; ///< exact category of the event's definition; empty: any
    int minSeverity = 0; ///< lowest severity shown (0 debug .. 4 critical)
    QString eventName; ///< exact event name; empty: any
    int session = -1; ///< session index; negative: any
    bool showNoise = true; ///< false hides noise events of severity info or lower
    bool flowMode = false; ///< also compute the time since the previous row and before-error marks

    /// The filter test in its fixed order: session, severity, event, category,
    /// noise, search text. `searchText` is the record's own search text.
    bool matches(const LogRecord& record, const QString& searchText, const LogEventCatalog& catalog) const;
};

/// The records of a LogRecordStore as the log viewer's QML lists show them.
/// Holds only the ascending record indices that pass its filter; every value
/// is computed when a view asks, from the store, the catalogue and the title
/// and search-text lists bound by the owner (none of which it owns or copies).
///
/// The owner must call setFilter (or rebuild) after every change of the store
/// or of the bound lists, before control returns to the event loop or emits a
/// signal; until then data() answers nothing for a row whose record is no
/// longer in the store. Unbound data gives an empty model.
/// Threading: main thread only.
class LogRecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    enum Role {
        SourceIndexRole = Qt::UserRole + 1,
        TimeRole,
        TimeMsRole,
        EventNameRole,
        CategoryRole,
        CategoryLabelRole,
        CategoryColorRole,
        SeverityRole,
        SeverityLabelRole,
        SeverityColorRole,
        TitleRole,
        SessionRole,
        FlowRole,
        DeltaMsRole,
        BeforeErrorRole,
        LegacyRole,
    };

    explicit LogRecordListModel(QObject* parent = nullptr);

    /// Stores the pointers only; the next setFilter shows the data.
    void bind(const LogRecordStore* store, const LogEventCatalog* catalog, const QStringList* titles,
        const QStringList* searchTexts);
    void setFilter(const LogRecordFilter& filter);
    const LogRecordFilter& filter() const { return m_filter; }
    /// Recomputes the rows (a model reset), then emits countChanged.
    void rebuild();

    /// Language of the labels; read on every data() call.
    QString language = QStringLiteral("tr");

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    /// The record index of a row, -1 outside the rows.
    Q_INVOKABLE int sourceIndex(int row) const;
    /// The row of the last record index not above `recordIndex`; 0 when all
    /// are above, -1 without rows.
    Q_INVOKABLE int rowForSource(int recordIndex) const;
    const std::vector<int>& rows() const { return m_rows; }

Q_SIGNALS:
    void countChanged();

private:
    void computeFlow();

    const LogRecordStore* m_store = nullptr;
    const LogEventCatalog* m_catalog = nullptr;
    const QStringList* m_titles = nullptr;
    const QStringList* m_searchTexts = nullptr;
    LogRecordFilter m_filter;
    std::vector<int> m_rows;
    std::vector<std::int64_t> m_deltas;
    std::vector<bool> m_beforeError;
};

} // namespace infrastructure::logging::viewer
