#pragma once

#include "tutorial/TutorialFlow.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace ortivex::tutorial {

/// Gives the text of a translation key; may be empty.
using TutorialTextResolver = std::function<QString(const std::string& key)>;

/// The plain form of a tutorial text: each {ui:key} placeholder becomes the
/// resolver's text for the key (the key itself without a resolver), "**" marks
/// are dropped and b, i and br tags become one space each. Nothing is trimmed;
/// entities stay as they are.
QString plainTutorialText(const QString& text, const TutorialTextResolver& resolver);

/// `text` with every match of `placeholder` replaced, left to right, by
/// replacement(first captured group); the text between matches is kept.
QString replaceTutorialPlaceholders(const QString& text, const QRegularExpression& placeholder,
    const std::function<QString(const QString& key)>& replacement);

/// A search index over a workspace's FAQ entries: plain, case-folded
/// questions, answers and tags, in the entries' order.
class FaqSearchIndex {
public:
    struct Entry {
        QString question;
        QString answer;
        QStringList tags; ///< in document order, duplicates kept
    };

    /// Without a resolver questions and answers are empty (only tags match).
    FaqSearchIndex(const std::vector<TutorialFaqEntry>& entries, const TutorialTextResolver& resolver);

    /// Whether any entry carries the tag, regardless of case.
    bool hasTag(const QString& tag) const;
    /// Every distinct tag, case-folded and sorted.
    QStringList tags() const { return allTags_; }
    /// Indexes of the entries that carry `tag` (when given) and contain every
    /// space-separated word of `query` in their question, answer or tags;
    /// entries whose question holds every word come first, each group in
    /// index order.
    std::vector<int> search(const QString& query, const QString& tag) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    QStringList allTags_;
};

} // namespace ortivex::tutorial
