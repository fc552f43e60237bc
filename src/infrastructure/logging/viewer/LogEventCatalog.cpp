/*
 * Loads a JSON catalogue of log events and uses it to describe records: their severity, titles,
 * labels and colours, and how they change a running state. loadFromJson fills the lookup tables,
 * and the const queries then read them, falling back to the default event, built-in names or the
 * raw text for what the catalogue does not know. fillTemplate serves both titles and state rules:
 * titles get translated values, while the state keeps raw ones. stateValueText translates those on
 * display, through the field sources gathered during loading.
 */
#include "infrastructure/logging/viewer/LogEventCatalog.h"

#include "infrastructure/logging/viewer/LogRecord.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <array>

namespace infrastructure::logging::viewer {

namespace {

// The position is the numeric level, so "warning" is 2. The built-in table in severityFromName and
// the literal levels in severityOf rely on the same numbering.
constexpr std::array<const char*, 5> kSeverityNames {"debug", "info", "warning", "error", "critical"};

/// State keys shown first, in this order, when the catalogue labels them.
constexpr std::array<const char*, 27> kStateKeyOrder {"version", "os", "arch", "launched", "loggedIn",
    "workspace", "tool", "meshLoaded", "meshFile", "uploading", "uploadProgress", "meshInCloud", "online",
    "updateCheck", "latestVersion", "updateAvailable", "versionGate", "versionGateBlocked", "updateStarted",
    "tutorialFlow", "tutorialStep", "tutorialPos", "tutorialActive", "tutorialCompleted", "lastError",
    "previousSessionCrashed", "pendingCrashDumps"};

// Returns a reference to one of its arguments, so the labels must outlive the result. A missing
// Turkish or Italian text falls back to English, and a missing English one to Turkish: with only
// tr filled in, an "it" reader gets the Turkish text.
const QString& pickLabel(const QString& tr, const QString& en, const QString& it, const QString& language)
{
    if (language == QLatin1String("tr") && !tr.isEmpty())
        return tr;
    if (language == QLatin1String("it") && !it.isEmpty())
        return it;
    return en.isEmpty() ? tr : en;
}

const QString& pickLabel(const LogLabels& labels, const QString& language)
{
    return pickLabel(labels.tr, labels.en, labels.it, language);
}

LogLabels readLabels(const QJsonValue& value)
{
    // A missing or mistyped entry converts to an empty object and so yields empty labels, not an
    // error.
    const QJsonObject object = value.toObject();
    return {object.value(QLatin1String("tr")).toString(), object.value(QLatin1String("en")).toString(),
        object.value(QLatin1String("it")).toString()};
}

LogStyledLabels readStyledLabels(const QJsonValue& value)
{
    const LogLabels labels = readLabels(value);
    // The colour sits between English and Italian in this aggregate, unlike in LogLabels, so the
    // order of the initialisers matters.
    return {labels.tr, labels.en, value.toObject().value(QLatin1String("color")).toString(), labels.it};
}

// Missing and non-string values get the fallback. An empty string in the catalogue counts as given
// and is kept.
QString stringOr(const QJsonObject& object, const char* key, const QString& fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

QHash<QString, LogFieldDefinition> readFields(const QJsonObject& fields)
{
    QHash<QString, LogFieldDefinition> out;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QJsonObject object = it.value().toObject();
        LogFieldDefinition field;
        field.labels = readLabels(object);
        field.legacy = object.value(QLatin1String("legacy")).toBool();
        const QJsonObject enumObject = object.value(QLatin1String("enum")).toObject();
        // Keyed by the raw value as it appears in a record, which fieldValueLabel and
        // stateValueText look up unchanged.
        for (auto e = enumObject.constBegin(); e != enumObject.constEnd(); ++e)
            field.enumLabels.insert(e.key(), readLabels(e.value()));
        out.insert(it.key(), std::move(field));
    }
    return out;
}

/// The field names a "set" value such as "{tool|tool_type_id}" copies from:
/// one brace pair around the whole value, alternatives split at "|".
QStringList copiedFieldNames(const QString& value)
{
    // The length test drops "{}", and the search for a second brace drops "{a}{b}", which begins
    // and ends correctly but is not a single placeholder. Mixed text such as "v{version}" fails
    // the first-character test.
    if (value.size() < 3 || !value.startsWith(u'{') || !value.endsWith(u'}') || value.indexOf(u'{', 1) >= 0)
        return {};
    return value.mid(1, value.size() - 2).split(u'|', Qt::SkipEmptyParts);
}

bool isBoolText(const QString& text)
{
    return text == QLatin1String("true") || text == QLatin1String("false");
}

QString boolText(bool value, const QString& language)
{
    if (language == QLatin1String("tr"))
        return value ? QStringLiteral("evet") : QStringLiteral("hayır");
    if (language == QLatin1String("it"))
        return value ? QStringLiteral("sì") : QStringLiteral("no");
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

LogEventCatalog::LogEventCatalog() = default;

bool LogEventCatalog::loadFromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return loadFromJson(file.readAll(), error);
}

bool LogEventCatalog::loadFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not an object");
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonObject events = root.value(QLatin1String("events")).toObject();
    // A missing "events" section and one that is not an object also end up empty here. This is the
    // last check that can fail, and it runs before the tables are cleared, so a failed load leaves
    // the earlier tables in place.
    if (events.isEmpty()) {
        if (error)
            *error = QStringLiteral("no events");
        return false;
    }

    m_events.clear();
    m_categories.clear();
    m_categoryOrder.clear();
    m_severities.clear();
    m_severityAliases.clear();
    m_stateKeyLabels.clear();
    m_stateKeyOrder.clear();
    m_stateKeySources.clear();

    // Severities have to be read before the events, whose severity names are resolved through the
    // aliases filled here.
    const QJsonObject severities = root.value(QLatin1String("severities")).toObject();
    for (int level = 0; level < static_cast<int>(kSeverityNames.size()); ++level) {
        const QString name = QString::fromLatin1(kSeverityNames[level]);
        const QJsonValue entry = severities.value(name);
        LogStyledLabels labels = readStyledLabels(entry);
        // Without a Turkish or English label the level's own name is shown. A colour given in the
        // entry is kept.
        if (labels.tr.isEmpty() && labels.en.isEmpty())
            labels.tr = labels.en = name;
        m_severities.insert(level, labels);
        m_severityAliases.insert(name, level);
        // Aliases are stored in lower case because severityFromName lowers the name it looks up.
        // Levels are read in ascending order and a later insert replaces an earlier one, so an
        // alias listed under both 2 and 3 ends up as 3.
        for (const QJsonValue alias : entry.toObject().value(QLatin1String("aliases")).toArray())
            m_severityAliases.insert(alias.toString().toLower(), level);
    }

    const QJsonObject categories = root.value(QLatin1String("categories")).toObject();
    // QJsonObject iterates in key order, so the category order is alphabetical and not that of the
    // JSON text.
    for (auto it = categories.constBegin(); it != categories.constEnd(); ++it) {
        m_categories.insert(it.key(), readStyledLabels(it.value()));
        m_categoryOrder.append(it.key());
    }

    const QJsonObject stateKeys = root.value(QLatin1String("stateKeys")).toObject();
    for (auto it = stateKeys.constBegin(); it != stateKeys.constEnd(); ++it)
        m_stateKeyLabels.insert(it.key(), readLabels(it.value()));

    for (auto it = events.constBegin(); it != events.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        LogEventDefinition definition;
        definition.name = it.key();
        definition.category = stringOr(entry, "category", QStringLiteral("system"));
        const int severity = severityFromName(entry.value(QLatin1String("severity")).toString());
        // A missing or unknown severity name comes back as -1 and is taken as 1, info.
        definition.severity = severity < 0 ? 1 : severity;
        definition.flow = stringOr(entry, "flow", QStringLiteral("step"));
        for (const QJsonValue mark : entry.value(QLatin1String("marks")).toArray())
            definition.marks.append(mark.toString());
        definition.title = readLabels(entry.value(QLatin1String("title")));
        definition.explain = readLabels(entry.value(QLatin1String("explain")));
        definition.fields = readFields(entry.value(QLatin1String("fields")).toObject());
        definition.state = entry.value(QLatin1String("state")).toObject();

        // The default is kept out of m_events, so severityOf does not find it as a known event and
        // can still judge an unlisted event by its name.
        if (definition.name == QLatin1String("_default")) {
            m_defaultEvent = std::move(definition);
            continue;
        }
        const QJsonObject set = definition.state.value(QLatin1String("set")).toObject();
        // Remembers which event fields feed a state key, so that stateValueText can find their
        // value labels. A key set from "{tool|tool_type_id}" gets the pairs (event, tool) and
        // (event, tool_type_id), each only if the event defines that field.
        for (auto s = set.constBegin(); s != set.constEnd(); ++s) {
            for (const QString& part : copiedFieldNames(s.value().toString())) {
                if (definition.fields.contains(part))
                    m_stateKeySources[s.key()].emplace_back(definition.name, part);
            }
        }
        m_events.insert(definition.name, std::move(definition));
    }

    // With this title an unlisted event is shown under its raw name.
    if (m_defaultEvent.name.isEmpty()) {
        m_defaultEvent.name = QStringLiteral("_default");
        m_defaultEvent.category = QStringLiteral("system");
        m_defaultEvent.flow = QStringLiteral("step");
        m_defaultEvent.title = {QStringLiteral("{event}"), QStringLiteral("{event}"), QStringLiteral("{event}")};
    }

    // Labelled keys from the fixed list come first, the rest follow sorted: labels for zeta, tool,
    // alpha and version give version, tool, alpha, zeta.
    for (const char* key : kStateKeyOrder) {
        if (m_stateKeyLabels.contains(QLatin1String(key)))
            m_stateKeyOrder.append(QString::fromLatin1(key));
    }
    QStringList others;
    for (auto it = m_stateKeyLabels.constBegin(); it != m_stateKeyLabels.constEnd(); ++it) {
        if (!m_stateKeyOrder.contains(it.key()))
            others.append(it.key());
    }
    std::sort(others.begin(), others.end());
    m_stateKeyOrder += others;

    m_loaded = true;
    return true;
}

// The reference points into the catalogue, so it must not be kept across another load.
const LogEventDefinition& LogEventCatalog::definition(const QString& event) const
{
    const auto it = m_events.constFind(event);
    return it == m_events.constEnd() ? m_defaultEvent : it.value();
}

int LogEventCatalog::severityFromName(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    const QString lower = name.toLower();
    // The catalogue's aliases win over the built-in names below, which also serve when nothing has
    // been loaded. An unknown name gives -1.
    const auto it = m_severityAliases.constFind(lower);
    if (it != m_severityAliases.constEnd())
        return it.value();
    static const QHash<QString, int> builtIn {{QStringLiteral("debug"), 0}, {QStringLiteral("info"), 1},
        {QStringLiteral("warn"), 2}, {QStringLiteral("warning"), 2}, {QStringLiteral("error"), 3},
        {QStringLiteral("fatal"), 4}, {QStringLiteral("critical"), 4}};
    return builtIn.value(lower, -1);
}

// The record's own level comes first, then the catalogue, then a guess from the event name, and
// last the default event's severity.
int LogEventCatalog::severityOf(const LogRecord& record) const
{
    for (const auto& [key, value] : record.fields) {
        if (key == QLatin1String("level") || key == QLatin1String("severity")) {
            const int level = severityFromName(value);
            // An unrecognised value does not end the search: a later level or severity field can
            // still decide.
            if (level >= 0)
                return level;
        }
    }
    const auto it = m_events.constFind(record.event);
    if (it != m_events.constEnd())
        return it->severity;
    const QString lower = record.event.toLower();
    // Tested before "warn", so "crash_warning" is 3 and not 2. "_failed" counts only at the end of
    // the name, while "error" and "crash" match anywhere in it.
    if (lower.endsWith(QLatin1String("_failed")) || lower.contains(QLatin1String("error"))
        || lower.contains(QLatin1String("crash")))
        return 3;
    if (lower.contains(QLatin1String("warn")))
        return 2;
    return m_defaultEvent.severity;
}

QString LogEventCatalog::severityLabel(int level, const QString& language) const
{
    const auto it = m_severities.constFind(level);
    // A level without an entry is shown as its number, for example 7 as "7".
    return it == m_severities.constEnd() ? QString::number(level) : pickLabel(it->tr, it->en, it->it, language);
}

QString LogEventCatalog::severityColor(int level) const
{
    const auto it = m_severities.constFind(level);
    // The fixed colour covers both an unknown level and a level whose entry names no colour.
    return it == m_severities.constEnd() || it->color.isEmpty() ? QStringLiteral("#94a3b8") : it->color;
}

QString LogEventCatalog::categoryLabel(const QString& category, const QString& language) const
{
    const auto it = m_categories.constFind(category);
    return it == m_categories.constEnd() ? category : pickLabel(it->tr, it->en, it->it, language);
}

QString LogEventCatalog::categoryColor(const QString& category) const
{
    const auto it = m_categories.constFind(category);
    return it == m_categories.constEnd() || it->color.isEmpty() ? QStringLiteral("#78716c") : it->color;
}

QString LogEventCatalog::titleOf(const LogRecord& record, const QString& language) const
{
    const QString& pattern = pickLabel(definition(record.event).title, language);
    // An event whose definition has no title text is shown by its name. Otherwise field values are
    // inserted with their catalogue labels.
    return pattern.isEmpty() ? record.event : fillTemplate(pattern, record, language, true);
}

QString LogEventCatalog::explainOf(const QString& event, const QString& language) const
{
    return pickLabel(definition(event).explain, language);
}

QString LogEventCatalog::fieldLabel(const QString& event, const QString& field, const QString& language) const
{
    // An event that is not listed is answered from the default event's fields. An unknown field,
    // or one without a label, keeps its raw name.
    const LogEventDefinition& def = definition(event);
    const auto it = def.fields.constFind(field);
    if (it == def.fields.constEnd())
        return field;
    const QString& label = pickLabel(it->labels, language);
    return label.isEmpty() ? field : label;
}

QString LogEventCatalog::fieldValueLabel(
    const QString& event, const QString& field, const QString& value, const QString& language) const
{
    const LogEventDefinition& def = definition(event);
    const auto it = def.fields.constFind(field);
    if (it == def.fields.constEnd())
        return value;
    // The raw value must match exactly, including case. Values without a label, such as free text,
    // are returned unchanged.
    const auto label = it->enumLabels.constFind(value);
    if (label == it->enumLabels.constEnd())
        return value;
    const QString& picked = pickLabel(*label, language);
    return picked.isEmpty() ? value : picked;
}

// Replaces each "{a|b}" with the first alternative that has a value. For "{tool|tool_type_id}
// opened" and a record with only tool_type_id = 7 the result is "7 opened". With neither field,
// kMissingValue takes the place and allResolved becomes false, but the rest is still filled in.
QString LogEventCatalog::fillTemplate(const QString& pattern, const LogRecord& record,
    const QString& language, bool translateValues, bool* allResolved) const
{
    if (allResolved)
        *allResolved = true;
    // Comes after allResolved was set to true, so plain text without placeholders counts as
    // resolved and applySet stores it.
    if (pattern.isEmpty() || !pattern.contains(u'{'))
        return pattern;
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype pos = 0;
    while (pos < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', pos);
        if (open < 0) {
            out += QStringView(pattern).mid(pos);
            break;
        }
        out += QStringView(pattern).mid(pos, open - pos);
        const qsizetype close = pattern.indexOf(u'}', open + 1);
        // An unclosed brace is ordinary text: the remainder is copied with the brace, and it does
        // not count as unresolved.
        if (close < 0) {
            out += QStringView(pattern).mid(open);
            break;
        }
        bool resolved = false;
        for (QStringView part : QStringView(pattern).mid(open + 1, close - open - 1).split(u'|')) {
            part = part.trimmed();
            // "event" is reserved for the record's event name and is tested before the fields, so
            // a field of that name cannot be reached from a template.
            if (part == QLatin1String("event")) {
                out += record.event;
                resolved = true;
                break;
            }
            const QString& value = record.fieldValue(part);
            // An empty value counts as absent, and the next alternative gets its turn.
            if (!value.isEmpty()) {
                out += translateValues ? fieldValueLabel(record.event, part.toString(), value, language)
                                       : value;
                resolved = true;
                break;
            }
        }
        if (!resolved) {
            out += kMissingValue;
            if (allResolved)
                *allResolved = false;
        }
        pos = close + 1;
    }
    return out;
}

void LogEventCatalog::applyRecord(LogState& state, const LogRecord& record) const
{
    const QJsonObject& rule = definition(record.event).state;
    if (rule.isEmpty())
        return;
    // The reset runs first so that the values set by the same record survive it. The "when"
    // branches run last and can overwrite what "set" stored.
    if (rule.value(QLatin1String("reset")).toBool())
        state.clear();
    applySet(state, rule.value(QLatin1String("set")).toObject(), record);
    const QJsonObject when = rule.value(QLatin1String("when")).toObject();
    for (auto it = when.constBegin(); it != when.constEnd(); ++it) {
        // Maps a field's raw value to a branch: under a "when" entry for result, a record with
        // result = ok applies the "set" of branch "ok". A value without a branch gives an
        // undefined JSON value and changes nothing. If branches of two fields set the same key,
        // the one later in key order wins.
        const QJsonValue branch = it.value().toObject().value(record.fieldValue(it.key()));
        if (branch.isObject())
            applySet(state, branch.toObject().value(QLatin1String("set")).toObject(), record);
    }
}

void LogEventCatalog::applySet(LogState& state, const QJsonObject& set, const LogRecord& record) const
{
    for (auto it = set.constBegin(); it != set.constEnd(); ++it) {
        const QJsonValue value = it.value();
        switch (value.type()) {
        // JSON null is how a rule removes a key from the state.
        case QJsonValue::Null:
            state.remove(it.key());
            break;
        case QJsonValue::Bool:
            state.insert(it.key(), value.toBool());
            break;
        case QJsonValue::Double:
            state.insert(it.key(), value.toDouble());
            break;
        case QJsonValue::String: {
            // A record without the field keeps what an earlier record set.
            bool allResolved = false;
            // Values are stored untranslated so that the state can later be shown in any language.
            // The language passed here has no effect while translation is off.
            const QString filled
                = fillTemplate(value.toString(), record, QStringLiteral("en"), false, &allResolved);
            if (allResolved)
                state.insert(it.key(), filled);
            break;
        }
        // Arrays and objects are not state values and leave the key as it was.
        default:
            break;
        }
    }
}

QString LogEventCatalog::stateKeyLabel(const QString& key, const QString& language) const
{
    const auto it = m_stateKeyLabels.constFind(key);
    if (it == m_stateKeyLabels.constEnd())
        return key;
    const QString& label = pickLabel(*it, language);
    return label.isEmpty() ? key : label;
}

QString LogEventCatalog::stateValueText(
    const QString& key, const QVariant& value, const QString& language) const
{
    // Covers booleans written literally in a rule. The text test below covers "true" and "false"
    // copied from a record's field, which arrive as strings.
    if (value.typeId() == QMetaType::Bool)
        return boolText(value.toBool(), language);
    // QVariant writes a double in its shortest round-trip form (42.0 as "42").
    const QString text = value.toString();
    // Runs before the label lookup, so a value label defined for "true" or "false" is not used
    // here.
    if (isBoolText(text))
        return boolText(text == QLatin1String("true"), language);
    const auto sources = m_stateKeySources.constFind(key);
    if (sources != m_stateKeySources.constEnd()) {
        // The state does not record which event set the value, so the key's sources are tried in
        // the order they were collected, and the first one with a label for this text wins.
        for (const auto& [event, field] : *sources) {
            const LogEventDefinition& def = definition(event);
            const auto f = def.fields.constFind(field);
            if (f == def.fields.constEnd())
                continue;
            const auto label = f->enumLabels.constFind(text);
            if (label != f->enumLabels.constEnd())
                return pickLabel(*label, language);
        }
    }
    // Text that no source field has a label for, such as a file name or a version, is shown as
    // stored.
    return text;
}

} // namespace infrastructure::logging::viewer
