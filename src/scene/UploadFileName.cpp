/*
 * Reduces a file name to ASCII letters, digits, '-', '.' and '_'. The name is decomposed first, so
 * an accented letter reaches the per-character filter as a plain letter plus marks. The filter
 * keeps, replaces or drops each UTF-16 unit, and the part before the last dot is checked on what
 * survived.
 */
#include "scene/UploadFileName.h"

#include <QString>

namespace {

/// Transliteration of letters that do not decompose into ASCII.
const char* transliteration(char16_t unit)
{
    switch (unit) {
    case 0x00C6: return "AE";
    case 0x00D8: return "O";
    case 0x00DF: return "ss";
    case 0x00E6: return "ae";
    case 0x00F0: return "d";
    case 0x00F8: return "o";
    case 0x00FE: return "th";
    case 0x0110: return "D";
    case 0x0111: return "d";
    case 0x0141: return "L";
    case 0x0142: return "l";
    case 0x0152: return "OE";
    case 0x0153: return "oe";
    default: return nullptr;
    }
}

void appendSafe(QString& out, QChar c)
{
    const char16_t u = c.unicode();
    if (c.category() == QChar::Mark_NonSpacing)
        return;
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-' || u == '.'
        || u == '_') {
        out.append(c);
        return;
    }
    if ((u >= 0x09 && u <= 0x0D) || u == ' ' || u == 0x85 || u == 0xA0 || c.isSpace()) {
        out.append(QLatin1Char('_'));
        return;
    }
    // A character without an entry is dropped with no placeholder, so a Cyrillic name can lose
    // everything before its extension.
    if (const char* t = transliteration(u))
        out.append(QLatin1String(t));
}

bool hasLetterOrDigit(const QString& text)
{
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

} // namespace

std::string uploadFileName(const std::string& fileName)
{
    QString name = QString::fromStdString(fileName);
    // Dotless i has neither a decomposition nor a table entry: without this it would vanish.
    name.replace(QChar(0x0131), QLatin1Char('i'));
    name.replace(QChar(0x0130), QLatin1Char('I'));
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);

    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        appendSafe(out, c);

    const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
    QString base = dot < 0 ? out : out.left(dot);
    const QString extension = dot < 0 ? QString() : out.mid(dot);
    // Covers an empty base as well as one of punctuation alone: ".stl" and "__.stl" both become
    // "file.stl".
    if (!hasLetterOrDigit(base))
        base = QStringLiteral("file");
    return (base + extension).toStdString();
}
