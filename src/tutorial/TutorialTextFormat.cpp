/*
 * Works in ordered passes: placeholders become labels marked with "**", special characters are
 * escaped, then the "**" pairs and the newlines become tags. Labels go in before escaping, so a
 * "<" or "&" in a label is treated like one in the text. The tags of the last passes come after
 * it, or they would be escaped themselves.
 */
#include "tutorial/TutorialTextFormat.h"

#include <QRegularExpression>

namespace ortivex::tutorial {

QString formatTutorialText(const QString& text, const TutorialTextResolver& resolver)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression placeholder(QStringLiteral("\\{ui:([A-Za-z0-9_]+)\\}"));
    static const QRegularExpression keptTag(
        QStringLiteral("^<(/?[bi]|br\\s*/?)>"), QRegularExpression::CaseInsensitiveOption);
    // The lazy match ends at the nearest pair, so "**a** b **c**" gives two bold runs.
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));

    const QString labelled = replaceTutorialPlaceholders(text, placeholder, [&](const QString& key) {
        QString label = resolver ? resolver(key.toStdString()) : QString();
        if (label.isEmpty())
            label = key;
        while (label.endsWith(QChar(0x2026)))
            label.chop(1);
        return QStringLiteral("**") + label.trimmed() + QStringLiteral("**");
    });

    QString escaped;
    escaped.reserve(labelled.size() + 16);
    for (qsizetype i = 0; i < labelled.size();) {
        const QChar c = labelled.at(i);
        if (c == u'&') {
            escaped += QStringLiteral("&amp;");
            ++i;
        } else if (c == u'<') {
            // The view starts at i, so "^" anchors at this "<"; "<br/>" is copied whole and i
            // moves on by 5.
            const QRegularExpressionMatch tag = keptTag.match(QStringView(labelled).mid(i));
            if (tag.hasMatch()) {
                escaped += tag.captured(0);
                i += tag.capturedLength(0);
            } else {
                escaped += QStringLiteral("&lt;");
                ++i;
            }
        } else {
            escaped += c;
            ++i;
        }
    }

    escaped.replace(bold, QStringLiteral("<b>\\1</b>"));
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return escaped;
}

} // namespace ortivex::tutorial
