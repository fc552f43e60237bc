#include "tutorial/FaqSearchIndex.h"

#include <QRegularExpression>

namespace ortivex::tutorial {

QString replaceTutorialPlaceholders(const QString& text, const QRegularExpression& placeholder,
    const std::function<QString(const QString& key)>& replacement)
{
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replacement(m.captured(1));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString plainTutorialText(const QString& text, const TutorialTextResolver& resolver)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{ui:([^}]+)\\}"));
    static const QRegularExpression tags(
        QStringLiteral("</?[bi]>|<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    QString out = replaceTutorialPlaceholders(
        text, placeholder, [&](const QString& key) { return resolver ? resolver(key.toStdString()) : key; });
    out.remove(QStringLiteral("**"));
    out.replace(tags, QStringLiteral(" "));
    return out;
}

FaqSearchIndex::FaqSearchIndex(
    const std::vector<TutorialFaqEntry>& entries, const TutorialTextResolver& resolver)
{
    entries_.reserve(entries.size());
    auto plain = [&](const std::string& key) {
        return plainTutorialText(resolver ? resolver(key) : QString(), resolver).toCaseFolded();
    };
    for (const TutorialFaqEntry& e : entries) {
        Entry entry {plain(e.questionKey), plain(e.answerKey), {}};
        for (const std::string& tag : e.tags) {
            const QString folded = QString::fromStdString(tag).toCaseFolded();
            entry.tags.append(folded);
            if (!allTags_.contains(folded))
                allTags_.append(folded);
        }
        entries_.push_back(std::move(entry));
    }
    allTags_.sort();
}

bool FaqSearchIndex::hasTag(const QString& tag) const
{
    return allTags_.contains(tag.toCaseFolded());
}

std::vector<int> FaqSearchIndex::search(const QString& query, const QString& tag) const
{
    const QStringList terms = query.toCaseFolded().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString t = tag.toCaseFolded();
    std::vector<int> first;
    std::vector<int> second;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const Entry& e = entries_[static_cast<std::size_t>(i)];
        if (!t.isEmpty() && !e.tags.contains(t))
            continue;
        bool all = true;
        bool allInQuestion = true;
        for (const QString& term : terms) {
            const bool inQuestion = e.question.contains(term);
            const bool anywhere = inQuestion || e.answer.contains(term)
                || std::any_of(
                    e.tags.begin(), e.tags.end(), [&](const QString& g) { return g.contains(term); });
            if (!anywhere) {
                all = false;
                break;
            }
            allInQuestion = allInQuestion && inQuestion;
        }
        if (!all)
            continue;
        (allInQuestion ? first : second).push_back(i);
    }
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace ortivex::tutorial
