#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace testbackend {

/// Decodes a query string form-style: pairs split on "&" and the first "=",
/// "+" read as a space, then percent-decoding (so a literal plus arrives only
/// as "%2B"). Order and repeated keys are kept.
QList<QPair<QString, QString>> decodeFormQuery(const QByteArray& encodedQuery);

/// One row filter: `column op value`, or (op "or") any of `anyOf`.
/// Columns may be JSON paths "data->>key" (text of the key of an object column).
struct Condition {
    QString column;
    QString op; ///< eq neq gt gte lt lte like ilike is in or
    QString value;
    QStringList list; ///< values of in.(...)
    bool negate = false; ///< "not." before the operator
    QList<Condition> anyOf;
};

/// Parses a filter value such as `eq.5`, `is.null`, `in.(a,"b,c")`,
/// `not.is.null`. False (and `error`) for an unknown operator.
bool parseFilter(const QString& column, const QString& expression, Condition& out, QString* error);
/// Parses the value of `or=`: `(a.ilike."%x%",b.eq.2)`, values double-quoted
/// with backslash escapes where they hold commas, dots or parentheses.
bool parseOrFilter(const QString& expression, Condition& out, QString* error);
bool matches(const QJsonObject& row, const Condition& condition);

/// One item of `select`: a column, "*", or an embedded table with its own items.
struct SelectItem {
    QString column; ///< column name; "*" for all columns
    QString embed; ///< embedded table name (column empty)
    QList<SelectItem> children;
};
/// Parses `id,name,ops_tenants(ad,abonelik)`; an empty text selects "*".
bool parseSelect(const QString& text, QList<SelectItem>& out, QString* error);

/// The row's value of a column or JSON path as text; null when absent or JSON null.
QString columnText(const QJsonObject& row, const QString& column, bool* isNull);

/// Compares two rows on `order=col.asc,col2.desc` (nulls last ascending, first descending).
bool lessInOrder(const QJsonObject& a, const QJsonObject& b, const QString& order);

} // namespace testbackend
