/*
 * Normalises and checks patient identifiers, reads birth date and sex from Italian fiscal codes,
 * brings phone numbers into one form and looks up regions in a JSON table. isValid normalises
 * first and then hands over to the check for the kind; decodeCodiceFiscale relies on that same
 * check before it reads character positions. The region functions share regionEntry, which finds a
 * first-level entry by name or code. Nothing is kept between calls except compiled patterns.
 */
#include "domain/PatientId.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <array>

namespace ortivex::patientid {

namespace {

const QRegularExpression& tcSeparators()
{
    // Compiled at the first call and then shared; C++ makes the initialisation of a local static
    // thread-safe.
    static const QRegularExpression pattern(QStringLiteral("[\\s.\\-]"));
    return pattern;
}

const QRegularExpression& whiteSpace()
{
    static const QRegularExpression pattern(QStringLiteral("\\s"));
    return pattern;
}

/// Value of a fiscal-code character in an odd (1st, 3rd, …) position; digits
/// count as the letter of the same index.
int oddPositionValue(QChar c)
{
    static constexpr std::array<int, 26> values {
        1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    // The index is a plain offset, so the character must be 0-9 or A-Z, which the layout check
    // before the sum ensures. Both '0' and 'A' give index 0 and so the value 1.
    const int index = c.isDigit() ? c.digitValue() : c.unicode() - u'A';
    return values[static_cast<std::size_t>(index)];
}

int evenPositionValue(QChar c)
{
    return c.isDigit() ? c.digitValue() : c.unicode() - u'A';
}

/// A digit position of a fiscal code: the digit, or the index of its
/// substitution letter in "LMNPQRSTUV".
int fiscalDigit(QChar c)
{
    // 'L' gives 0, 'M' gives 1 and 'V' gives 9. Another letter would give -1, which the layout
    // pattern rules out at digit positions.
    return c.isDigit() ? c.digitValue() : static_cast<int>(QStringLiteral("LMNPQRSTUV").indexOf(c));
}

/// The first entry whose name (or, with three or more elements, code) matches.
QJsonArray regionEntry(const QJsonObject& table, const QString& country, const QString& name)
{
    for (const QJsonValue& value : table.value(country).toArray()) {
        const QJsonArray entry = value.toArray();
        // The size test separates the two layouts. In a two-element entry, element 1 is the array
        // of second-level names, whose toString() is empty, so an empty name would match it as if
        // it were a code.
        if (entry.at(0).toString().compare(name, Qt::CaseInsensitive) == 0
            || (entry.size() >= 3 && entry.at(1).toString().compare(name, Qt::CaseInsensitive) == 0))
            return entry;
    }
    return {};
}

} // namespace

Kind kindForLanguage(const QString& language)
{
    const QString code = language.trimmed().toLower();
    if (code == QLatin1String("it"))
        return Kind::CodiceFiscale;
    if (code == QLatin1String("en"))
        return Kind::Other;
    return Kind::Tc;
}

QString normalize(Kind kind, const QString& text)
{
    QString result = text.trimmed();
    switch (kind) {
    case Kind::Tc:
        return result.remove(tcSeparators());
    case Kind::CodiceFiscale:
        return result.toUpper().remove(whiteSpace());
    case Kind::Other:
        break;
    }
    return result;
}

bool isValid(Kind kind, const QString& text)
{
    const QString normalized = normalize(kind, text);
    // Tested after normalising, so a Tc text of blanks and hyphens counts as empty and valid.
    // isValidTc itself refuses an empty text.
    if (normalized.isEmpty())
        return true;
    switch (kind) {
    case Kind::Other:
        return normalized.size() <= 32;
    case Kind::CodiceFiscale:
        return isValidCodiceFiscale(normalized);
    case Kind::Tc:
        return isValidTc(normalized);
    }
    return false;
}

bool isValidTc(const QString& text)
{
    static const QRegularExpression layout(QStringLiteral("^[1-9][0-9]{10}$"));
    const QString digits = QString(text).remove(tcSeparators());
    if (!layout.match(digits).hasMatch())
        return false;
    std::array<int, 11> d {};
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = digits[static_cast<qsizetype>(i)].digitValue();
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    // The difference can be negative, and % keeps the sign in C++. With odd = 1 and even = 36 it
    // is -29, the remainder is -9, and adding 10 before the second % gives the digit 1.
    const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
    if (tenth != d[9])
        return false;
    int sum = 0;
    for (std::size_t i = 0; i < 10; ++i)
        sum += d[i];
    // For 10000000146, odd is 2 and even is 0, so the tenth digit must be 14 % 10 = 4; the first
    // ten digits then add up to 6, the eleventh.
    return sum % 10 == d[10];
}

bool isValidCodiceFiscale(const QString& text)
{
    static const QRegularExpression layout(QStringLiteral(
        "^[A-Z]{6}[0-9LMNPQRSTUV]{2}[ABCDEHLMPRST][0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]$"));
    const QString code = text.toUpper().remove(whiteSpace());
    if (!layout.match(code).hasMatch())
        return false;
    int sum = 0;
    // The index counts from 0, so an even i is an odd position of the code. A sum of 27 leaves 1
    // and asks for the check letter 'B'.
    for (qsizetype i = 0; i < 15; ++i)
        sum += (i % 2 == 0) ? oddPositionValue(code[i]) : evenPositionValue(code[i]);
    return code[15] == QChar(u'A' + sum % 26);
}

std::optional<FiscalCodeFacts> decodeCodiceFiscale(const QString& text, const QDate& today)
{
    if (!isValidCodiceFiscale(text))
        return std::nullopt;
    const QString code = text.toUpper().remove(whiteSpace());
    const int yy = fiscalDigit(code[6]) * 10 + fiscalDigit(code[7]);
    const int month = static_cast<int>(QStringLiteral("ABCDEHLMPRST").indexOf(code[8])) + 1;
    int day = fiscalDigit(code[9]) * 10 + fiscalDigit(code[10]);
    // Read before 40 is taken off: a day field of 55 means female, born on the 15th.
    const QChar sex = day > 40 ? QChar(u'K') : QChar(u'E');
    if (day > 40)
        day -= 40;
    // With today in 2025, 85 becomes 1985, while 25 and 10 become 2025 and 2010.
    const int year = yy > today.year() % 100 ? 1900 + yy : 2000 + yy;
    const QDate birth(year, month, day);
    if (!birth.isValid())
        return std::nullopt;
    return FiscalCodeFacts {birth, sex};
}

QString normalizePhone(const QString& text, const QString& defaultPrefix)
{
    static const QRegularExpression separators(QStringLiteral("[\\s().\\-]"));
    QString number = QString(text).remove(separators);
    if (number.isEmpty())
        return {};
    // Tested before the single trunk zero; otherwise "0039..." would lose one zero and be taken
    // for a national number. "0212 555" with the prefix "+90" becomes "+90212555".
    if (number.startsWith(QLatin1String("00")))
        number = QLatin1Char('+') + number.mid(2);
    if (number.startsWith(QLatin1Char('+')))
        return number;
    if (number.startsWith(QLatin1Char('0')))
        number.remove(0, 1);
    return (defaultPrefix.isEmpty() ? QStringLiteral("+") : defaultPrefix) + number;
}

QStringList firstLevelNames(const QJsonObject& table, const QString& country)
{
    QStringList names;
    for (const QJsonValue& entry : table.value(country).toArray())
        names << entry.toArray().at(0).toString();
    return names;
}

QStringList secondLevelNames(const QJsonObject& table, const QString& country, const QString& first)
{
    const QJsonArray entry = regionEntry(table, country, first);
    QStringList names;
    if (entry.isEmpty())
        return names;
    // The names are the last element in both layouts, so last() serves entries with and without a
    // code.
    for (const QJsonValue& item : entry.last().toArray())
        names << (item.isArray() ? item.toArray().at(0).toString() : item.toString());
    return names;
}

QString postalCode(
    const QJsonObject& table, const QString& country, const QString& first, const QString& second)
{
    const QJsonArray entry = regionEntry(table, country, first);
    if (entry.isEmpty())
        return {};
    for (const QJsonValue& item : entry.last().toArray()) {
        if (!item.isArray())
            return {}; // second-level names without postal codes
        const QJsonArray pair = item.toArray();
        if (pair.at(0).toString().compare(second, Qt::CaseInsensitive) == 0)
            return pair.at(1).toString();
    }
    return {};
}

} // namespace ortivex::patientid
