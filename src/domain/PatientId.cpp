#include "domain/PatientId.h"

#include <QRegularExpression>

#include <array>

namespace ortivex::patientid {

namespace {

const QRegularExpression& tcSeparators()
{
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
    const int index = c.isDigit() ? c.digitValue() : c.unicode() - u'A';
    return values[static_cast<std::size_t>(index)];
}

int evenPositionValue(QChar c)
{
    return c.isDigit() ? c.digitValue() : c.unicode() - u'A';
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
    const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
    if (tenth != d[9])
        return false;
    int sum = 0;
    for (std::size_t i = 0; i < 10; ++i)
        sum += d[i];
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
    for (qsizetype i = 0; i < 15; ++i)
        sum += (i % 2 == 0) ? oddPositionValue(code[i]) : evenPositionValue(code[i]);
    return code[15] == QChar(u'A' + sum % 26);
}

} // namespace ortivex::patientid
