/*
 * Reads the query language of PostgREST-style table requests and applies it to rows held as JSON
 * objects. A raw query is first cut into decoded name and value pairs; filter values then become
 * Condition objects that matches() tests against a row, a select becomes a tree of SelectItem, and
 * an order text is read anew at each lessInOrder() call. Filtering and sorting both read cells
 * through columnText() and compare them through compareText(), so a change in either affects both.
 * The parsers return false on bad input and describe it in the error string if the caller passed
 * one. Nothing is kept between calls except constant lists.
 */
#include "RestQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

namespace testbackend {

namespace {

// Plus signs must be replaced before percent decoding, or an encoded plus would end up as a space:
// "a%2Bb+c" becomes "a+b c".
QString formDecode(QByteArray part)
{
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

/// Splits on `separator` outside double quotes and parentheses.
QStringList splitTopLevel(const QString& text, QChar separator)
{
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current += c;
            // Inside quotes a backslash takes the next character along, so an escaped quote does
            // not end the quoted run.
            if (c == u'\\' && i + 1 < text.size()) {
                current += text.at(++i);
            } else if (c == u'"') {
                quoted = false;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == separator && depth == 0) {
            parts << current;
            current.clear();
            continue;
        }
        // Quotes, backslashes and parentheses stay in the part, because unquote() and the nested
        // parse of a select still need them.
        current += c;
    }
    // The last part is added even when empty, so an empty text gives one empty part, not none.
    // Callers that want an empty list must check first.
    parts << current;
    return parts;
}

/// `"a\"b"` -> `a"b`; an unquoted value stays as it is.
QString unquote(const QString& value)
{
    // The size check keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
        return value;
    QString out;
    for (int i = 1; i < value.size() - 1; ++i) {
        // The bound stops before the closing quote, so a backslash right in front of it is kept as
        // a character.
        if (value.at(i) == u'\\' && i + 1 < value.size() - 1)
            ++i;
        out += value.at(i);
    }
    return out;
}

/// A like pattern (`%` any run, `_` one character, `*` as `%`, a backslash
/// taking the next character literally, as SQL's default escape) as an anchored regex.
QRegularExpression likePattern(const QString& pattern, bool caseInsensitive)
{
    // The pattern must cover the whole text: "a_c%" becomes \Aa.c.*\z. Unlike $, \z does not match
    // before a final line break.
    QString rx = QStringLiteral("\\A");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A backslash at the very end has nothing to escape and falls through to the last branch
        // as a literal character.
        if (c == u'\\' && i + 1 < pattern.size())
            rx += QRegularExpression::escape(QString(pattern.at(++i)));
        else if (c == u'%' || c == u'*')
            rx += QStringLiteral(".*");
        else if (c == u'_')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    rx += QStringLiteral("\\z");
    return QRegularExpression(rx,
        (caseInsensitive ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption)
            | QRegularExpression::DotMatchesEverythingOption);
}

// parseFilter() refuses any operator not in this list, and matches() needs a branch for each one
// in it; without a branch the condition would hold for no row. "or" is left out because only
// parseOrFilter() may set it.
const QStringList& knownOperators()
{
    static const QStringList ops {QStringLiteral("eq"), QStringLiteral("neq"), QStringLiteral("gt"),
        QStringLiteral("gte"), QStringLiteral("lt"), QStringLiteral("lte"), QStringLiteral("like"),
        QStringLiteral("ilike"), QStringLiteral("is"), QStringLiteral("in")};
    return ops;
}

// Compares as numbers only when both sides parse as numbers, so "10" is above "9" and "1.0" equals
// "1". Otherwise the order is by character code and case-sensitive: "10" sorts below "9a".
int compareText(const QString& a, const QString& b)
{
    bool aNumber = false;
    bool bNumber = false;
    const double x = a.toDouble(&aNumber);
    const double y = b.toDouble(&bNumber);
    if (aNumber && bNumber)
        return x < y ? -1 : (x > y ? 1 : 0);
    return a.compare(b);
}

} // namespace

// Splits before decoding, so an encoded & or = stays inside its value. Only the first = separates:
// "a=b=c" gives a and "b=c". Repeated names are all kept, in order, which lets one column carry
// several filters.
QList<QPair<QString, QString>> decodeFormQuery(const QByteArray& encodedQuery)
{
    QList<QPair<QString, QString>> items;
    for (const QByteArray& pair : encodedQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            items.append({formDecode(pair), QString()});
        else
            items.append({formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1))});
    }
    return items;
}

// Gives a cell as text for comparing. A missing column, a JSON null and a key looked up in
// something that is not an object all set isNull, which must point to a bool.
QString columnText(const QJsonObject& row, const QString& column, bool* isNull)
{
    QJsonValue value;
    const qsizetype arrow = column.indexOf(QStringLiteral("->"));
    if (arrow < 0) {
        value = row.value(column);
    } else {
        // data->>key (text) and data->key both read the key of an object column.
        const QString key = column.mid(arrow + (column.mid(arrow, 3) == QStringLiteral("->>") ? 3 : 2));
        value = row.value(column.left(arrow)).toObject().value(key);
    }
    *isNull = value.isNull() || value.isUndefined();
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are written without a fraction or exponent, so a stored 17.0 reads "17" as
        // it would in a query. Others get 17 significant digits, enough to read back the same
        // double.
        return d == static_cast<double>(static_cast<qint64>(d)) ? QString::number(static_cast<qint64>(d))
                                                                : QString::number(d, 'g', 17);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(
            QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

// "not.gte.5" gives negate, operator gte and value "5". Only the first dot after the operator
// splits, so "eq.1.5" keeps the value "1.5". out is reset first and may be partly filled when
// false is returned.
bool parseFilter(const QString& column, const QString& expression, Condition& out, QString* error)
{
    out = Condition {};
    out.column = column;
    QString rest = expression;
    if (rest.startsWith(QStringLiteral("not."))) {
        out.negate = true;
        rest = rest.mid(4);
    }
    const qsizetype dot = rest.indexOf(u'.');
    out.op = dot < 0 ? rest : rest.left(dot);
    out.value = dot < 0 ? QString() : rest.mid(dot + 1);
    if (!knownOperators().contains(out.op)) {
        if (error)
            *error = QStringLiteral("unknown operator \"%1\" on \"%2\"").arg(out.op, column);
        return false;
    }
    if (out.op == QStringLiteral("in")) {
        if (!out.value.startsWith(u'(') || !out.value.endsWith(u')')) {
            if (error)
                *error = QStringLiteral("in. needs a parenthesised list on \"%1\"").arg(column);
            return false;
        }
        const QString inner = out.value.mid(1, out.value.size() - 2);
        // "in.()" must leave the list empty and match nothing; splitting the empty text would add
        // one empty item that matches empty cells.
        if (!inner.isEmpty()) {
            for (const QString& item : splitTopLevel(inner, u','))
                out.list << unquote(item);
        }
    } else if (out.op == QStringLiteral("is")) {
        static const QStringList allowed {QStringLiteral("null"), QStringLiteral("true"),
            QStringLiteral("false"), QStringLiteral("unknown")};
        if (!allowed.contains(out.value.toLower())) {
            if (error)
                *error = QStringLiteral("is. takes null, true or false on \"%1\"").arg(column);
            return false;
        }
    }
    return true;
}

// Reads "(a.eq.1,b.is.null)" into one condition with two alternatives in anyOf. Each goes through
// parseFilter(), so the same operators and checks apply.
bool parseOrFilter(const QString& expression, Condition& out, QString* error)
{
    out = Condition {};
    out.op = QStringLiteral("or");
    if (!expression.startsWith(u'(') || !expression.endsWith(u')')) {
        if (error)
            *error = QStringLiteral("or= needs a parenthesised list");
        return false;
    }
    for (const QString& item : splitTopLevel(expression.mid(1, expression.size() - 2), u',')) {
        // column.operator.value; a JSON path column holds no dot.
        const qsizetype dot = item.indexOf(u'.');
        // A dot at position 0 would mean an empty column name, so it is refused like a missing
        // dot.
        if (dot <= 0) {
            if (error)
                *error = QStringLiteral("or= item \"%1\" has no operator").arg(item);
            return false;
        }
        Condition part;
        if (!parseFilter(item.left(dot), item.mid(dot + 1), part, error))
            return false;
        // Quotes protect commas and parentheses inside an or= list and are removed here. A filter
        // outside such a list keeps them as part of its value.
        part.value = unquote(part.value);
        out.anyOf << part;
    }
    return true;
}

// An "or" condition calls this again for each alternative and is false when there are none.
bool matches(const QJsonObject& row, const Condition& c)
{
    bool result = false;
    if (c.op == QStringLiteral("or")) {
        for (const Condition& part : c.anyOf)
            result = result || matches(row, part);
        return result;
    }
    bool isNull = false;
    const QString text = columnText(row, c.column, &isNull);
    // Has to come before the null check below, since "is" is the one operator that can be true for
    // a null cell. Its result still passes through negate, so not.is.null finds the filled cells.
    if (c.op == QStringLiteral("is")) {
        const QString v = c.value.toLower();
        if (v == QStringLiteral("null") || v == QStringLiteral("unknown"))
            result = isNull;
        else
            result = !isNull && row.value(c.column).isBool() && text == v;
    } else if (isNull) {
        return false; // as in SQL, a comparison with null is never true, negated or not
    } else if (c.op == QStringLiteral("eq")) {
        result = compareText(text, c.value) == 0;
    } else if (c.op == QStringLiteral("neq")) {
        result = compareText(text, c.value) != 0;
    } else if (c.op == QStringLiteral("gt")) {
        result = compareText(text, c.value) > 0;
    } else if (c.op == QStringLiteral("gte")) {
        result = compareText(text, c.value) >= 0;
    } else if (c.op == QStringLiteral("lt")) {
        result = compareText(text, c.value) < 0;
    } else if (c.op == QStringLiteral("lte")) {
        result = compareText(text, c.value) <= 0;
    } else if (c.op == QStringLiteral("like") || c.op == QStringLiteral("ilike")) {
        result = likePattern(c.value, c.op == QStringLiteral("ilike")).match(text).hasMatch();
    } else if (c.op == QStringLiteral("in")) {
        result = c.list.contains(text);
    }
    return c.negate ? !result : result;
}

// Builds a tree by calling itself on the text inside parentheses: "id,t(ad,soyad)" gives the
// column id and an embed t with two children. An empty text means all columns, and so does an
// empty pair of parentheses.
bool parseSelect(const QString& text, QList<SelectItem>& out, QString* error)
{
    out.clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        out.append(SelectItem {QStringLiteral("*"), {}, {}});
        return true;
    }
    for (QString item : splitTopLevel(trimmed, u',')) {
        item = item.trimmed();
        if (item.isEmpty()) {
            if (error)
                *error = QStringLiteral("empty item in select");
            return false;
        }
        const qsizetype open = item.indexOf(u'(');
        if (open < 0) {
            out.append(SelectItem {item, {}, {}});
            continue;
        }
        if (!item.endsWith(u')')) {
            if (error)
                *error = QStringLiteral("unbalanced parentheses in select item \"%1\"").arg(item);
            return false;
        }
        SelectItem embed;
        embed.embed = item.left(open).trimmed();
        if (embed.embed.contains(u':')) // alias:table is read as the table
            embed.embed = embed.embed.section(u':', -1);
        // Drops the two parentheses: for "t(ad)" open is 1 and the size 5, so 2 characters are
        // taken from position 2.
        if (!parseSelect(item.mid(open + 1, item.size() - open - 2), embed.children, error))
            return false;
        out.append(embed);
    }
    return true;
}

// Serves as a sort comparison, so it must return false for rows that tie on every term. Later
// terms count only when the earlier ones are equal, and any direction other than "desc" sorts
// ascending.
bool lessInOrder(const QJsonObject& a, const QJsonObject& b, const QString& order)
{
    for (const QString& term : order.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = term.split(u'.');
        const bool descending = parts.size() > 1 && parts.at(1) == QStringLiteral("desc");
        bool aNull = false;
        bool bNull = false;
        const QString x = columnText(a, parts.at(0), &aNull);
        const QString y = columnText(b, parts.at(0), &bNull);
        if (aNull != bNull)
            return descending ? aNull : bNull; // nulls last ascending, first descending
        // Two nulls both read as empty text, so they tie and the next term decides.
        const int cmp = compareText(x, y);
        if (cmp != 0)
            return descending ? cmp > 0 : cmp < 0;
    }
    return false;
}

} // namespace testbackend
