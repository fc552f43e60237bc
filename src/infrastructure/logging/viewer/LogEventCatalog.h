#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace infrastructure::logging::viewer {

struct LogRecord;

/// A text in the languages of the catalogue: Turkish and English for every
/// entry, Italian where the catalogue has it (English stands in otherwise).
struct LogLabels {
    QString tr;
    QString en;
    QString it;
};

struct LogStyledLabels {
    QString tr;
    QString en;
    QString color; ///< "#rrggbb"
    QString it;
};

struct LogFieldDefinition {
    LogLabels labels;
    bool legacy = false; ///< the field only occurs in old records
    QHash<QString, LogLabels> enumLabels; ///< field value to its label
};

struct LogEventDefinition {
    QString name;
    QString category;
    int severity = 1; ///< 0 debug .. 4 critical
    QString flow; ///< "milestone", "step" or "noise"
    QStringList marks; ///< "error", "crash", "warning", "user_action"
    LogLabels title; ///< template with {field|alternative|event} placeholders
    LogLabels explain;
    QHash<QString, LogFieldDefinition> fields;
    QJsonObject state; ///< {"reset": bool, "set": {...}, "when": {field: {value: {"set": {...}}}}}
};

/// The state replayed from records: state key to a bool, a double or a QString.
using LogState = QVariantMap;

/// Put in place of a placeholder that no field resolves.
inline const QString kMissingValue = QStringLiteral("\u2014");

/// What each logged event means: category, default severity, flow, title
/// template, explanation, field and value labels and the rules that replay the
/// application's state. Loaded once from a JSON document; an unloaded (or
/// failed) catalogue answers every lookup with the documented fallbacks.
///
/// Languages: the Turkish text when the language is exactly "tr" and that
/// text is not empty, else the English one when not empty, else the Turkish.
/// Threading: built once on one thread, then only read (no locks).
class LogEventCatalog {
public:
    LogEventCatalog();

    /// Reads a file or resource path and loads it; false with the file
    /// system's or the JSON reader's error text, tables unchanged.
    bool loadFromFile(const QString& path, QString* error = nullptr);
    /// Replaces the tables on success; false ("no events", or the JSON
    /// reader's error) leaves them as they were.
    bool loadFromJson(const QByteArray& json, QString* error = nullptr);

    bool isLoaded() const { return m_loaded; }
    /// The event's definition, or the "_default" one.
    const LogEventDefinition& definition(const QString& event) const;
    const LogEventDefinition& defaultEvent() const { return m_defaultEvent; }
    const QStringList& categoryOrder() const { return m_categoryOrder; }
    const QStringList& stateKeyOrder() const { return m_stateKeyOrder; }

    /// Severity name or alias (case-insensitive, not trimmed) to 0..4, or -1.
    int severityFromName(const QString& name) const;
    /// The record's "level"/"severity" field, else its event's severity, else
    /// a guess from words in the event name.
    int severityOf(const LogRecord& record) const;
    QString severityLabel(int level, const QString& language) const;
    QString severityColor(int level) const;
    QString categoryLabel(const QString& category, const QString& language) const;
    QString categoryColor(const QString& category) const;

    QString titleOf(const LogRecord& record, const QString& language) const;
    QString explainOf(const QString& event, const QString& language) const;
    QString fieldLabel(const QString& event, const QString& field, const QString& language) const;
    QString fieldValueLabel(
        const QString& event, const QString& field, const QString& value, const QString& language) const;
    /// Replaces every {a|b|event} placeholder by the first alternative that
    /// resolves (a non-empty field, or the event name), by kMissingValue when
    /// none does; `allResolved` is false then.
    QString fillTemplate(const QString& pattern, const LogRecord& record, const QString& language,
        bool translateValues, bool* allResolved = nullptr) const;

    /// Applies the state rule of the record's event (reset, set, when).
    void applyRecord(LogState& state, const LogRecord& record) const;
    /// Applies one "set" object: null removes, bools and numbers are stored,
    /// strings are filled and stored only when every placeholder resolved.
    void applySet(LogState& state, const QJsonObject& set, const LogRecord& record) const;
    QString stateKeyLabel(const QString& key, const QString& language) const;
    QString stateValueText(const QString& key, const QVariant& value, const QString& language) const;

private:
    bool m_loaded = false;
    QHash<QString, LogEventDefinition> m_events;
    LogEventDefinition m_defaultEvent;
    QHash<QString, LogStyledLabels> m_categories;
    QStringList m_categoryOrder;
    QHash<int, LogStyledLabels> m_severities;
    QHash<QString, int> m_severityAliases;
    QHash<QString, LogLabels> m_stateKeyLabels;
    QStringList m_stateKeyOrder;
    QHash<QString, std::vector<std::pair<QString, QString>>> m_stateKeySources;
};

} // namespace infrastructure::logging::viewer
