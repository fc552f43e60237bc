#include "tutorial/FaqSearchIndex.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace ortivex::tutorial;

TutorialTextResolver resolverOf(std::map<std::string, QString> texts)
{
    return [texts = std::move(texts)](const std::string& key) {
        auto it = texts.find(key);
        return it == texts.end() ? QString() : it->second;
    };
}

TEST(PlainTutorialText, DropsMarkupAndResolvesPlaceholders)
{
    const TutorialTextResolver crop = resolverOf({{"tool_crop", "Crop"}});
    struct Case {
        QString text;
        bool withResolver;
        QString plain;
    };
    const Case cases[] = {
        {"Press {ui:tool_crop} to **cut**<br/>the scan", true, "Press Crop to cut the scan"},
        {"Press {ui:tool_crop} to **cut**<br />the scan", false, "Press tool_crop to cut the scan"},
        {"<B>bold</B>", true, " bold "},
        {"<p>a < b &amp; c</p>", true, "<p>a < b &amp; c</p>"},
        {"", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainTutorialText(c.text, c.withResolver ? crop : TutorialTextResolver()), c.plain)
            << c.text.toStdString();
}

TutorialFaqEntry entry(std::string id, std::vector<std::string> tags)
{
    TutorialFaqEntry e;
    e.id = id;
    e.questionKey = id + ".q";
    e.answerKey = id + ".a";
    e.tags = std::move(tags);
    return e;
}

TEST(FaqSearchIndex, RanksQuestionMatchesFirstAndFiltersByTagRegardlessOfCase)
{
    const std::vector<TutorialFaqEntry> entries = {
        entry("only-first", {"Crop"}),
        entry("both-in-question", {"crop", "crop"}),
        entry("tag-only", {"smoothing"}),
        entry("unrelated", {}),
    };
    const TutorialTextResolver texts = resolverOf({
        {"only-first.q", "How do I trim the scan?"},
        {"only-first.a", "Use the **cut** line."},
        {"both-in-question.q", "Trim and cut in one go?"},
        {"both-in-question.a", "Yes."},
        {"tag-only.q", "Rough surface?"},
        {"tag-only.a", "Try the brush."},
        {"unrelated.q", "Printing"},
        {"unrelated.a", "Export first."},
    });
    const FaqSearchIndex index(entries, texts);

    EXPECT_EQ(index.search("", ""), (std::vector<int> {0, 1, 2, 3}));
    EXPECT_EQ(index.search("  TRIM   cut ", ""), (std::vector<int> {1, 0}));
    EXPECT_EQ(index.search("smooth", ""), (std::vector<int> {2})) << "a word found only in a tag";
    EXPECT_EQ(index.search("", "CROP"), (std::vector<int> {0, 1}));
    EXPECT_EQ(index.search("cut", "smoothing"), std::vector<int> {});
    EXPECT_TRUE(index.hasTag("Smoothing"));
    EXPECT_FALSE(index.hasTag("smooth"));
    EXPECT_EQ(index.tags(), (QStringList {"crop", "smoothing"}));
    EXPECT_EQ(index.entries()[1].tags, (QStringList {"crop", "crop"}));

    const FaqSearchIndex keysOnly(entries, {});
    EXPECT_EQ(keysOnly.search("trim", ""), std::vector<int> {}) << "without a resolver only tags can match";
    EXPECT_EQ(keysOnly.search("crop", ""), (std::vector<int> {0, 1}));
}

} // namespace
