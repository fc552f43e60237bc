// The shipped tours and FAQs of the upper extremity, splint and AFO
// workspaces, loaded from the compiled-in resources by the real loader.

#include "core/EventBus.h"
#include "resources/Resources.h"
#include "tutorial/StepCompletionWatcher.h"
#include "tutorial/TutorialFlowLoader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ortivex::tutorial;

struct FlowCase {
    const char* resource;
    const char* flowId;
    const char* titleKey;
    const char* workspaceKey; ///< of every chapter
    size_t chapters;
    size_t steps;
    std::vector<std::string> optionalChapters;
    int defaultPaddingPx; ///< the padding of steps that do not set their own
};

const std::vector<FlowCase>& flowCases()
{
    static const std::vector<FlowCase> cases {
        {"ue-flow", "ue-flow", "tut_ue_title", "UE", 10, 40, {"ue.measure"}, 6},
        {"ue-first-case-flow", "ue.first_case.v1", "tut_ue_fc_title", "UE", 7, 21, {}, 6},
        {"splint-flow", "splint.v1", "tut_splint_title", "Splint", 13, 37, {}, 6},
        {"afo-3d-flow", "afo-3d-flow", "tut_afo3d_title", "AFO", 13, 36, {}, 8},
        {"afo-3d-first-case-flow", "afo3d.first_case.v1", "tut_afo_fc_title", "AFO", 8, 16, {}, 6},
        {"afo-cnc-flow", "afo-cnc-flow", "tut_afocnc_title", "AFO", 10, 32, {}, 8},
    };
    return cases;
}

struct FaqCase {
    const char* resource;
    const char* workspaceKey;
    size_t entries;
    size_t withMedia;
    size_t withSelector;
};

const std::vector<FaqCase>& faqCases()
{
    static const std::vector<FaqCase> cases {
        {"ue-faq", "UE", 15, 11, 12},
        {"splint-faq", "Splint", 12, 0, 0},
        {"afo-faq", "AFO", 14, 0, 0},
    };
    return cases;
}

TutorialFlow loadFlow(const std::string& resource)
{
    ortivex::initResources();
    TutorialFlowLoader loader;
    TutorialFlow flow = loader.loadFlow(resource);
    EXPECT_TRUE(loader.lastError().isEmpty()) << resource << ": " << loader.lastError().toStdString();
    return flow;
}

/// The translation table, one object per language.
std::map<std::string, QJsonObject> translations()
{
    ortivex::initResources();
    QFile file(QStringLiteral(":/src/resources/translations.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    std::map<std::string, QJsonObject> out;
    for (const char* lang : {"tr", "en", "it"})
        out[lang] = root.value(QLatin1String(lang)).toObject();
    return out;
}

void expectTranslated(
    const std::map<std::string, QJsonObject>& table, const std::string& key, const std::string& where)
{
    for (const auto& [lang, texts] : table)
        EXPECT_FALSE(texts.value(QString::fromStdString(key)).toString().trimmed().isEmpty())
            << where << ": \"" << key << "\" has no " << lang << " text";
}

TEST(UpperAndAfoShippedToursTest, FlowsLoadWithTheirIdsAndCounts)
{
    for (const FlowCase& c : flowCases()) {
        SCOPED_TRACE(c.resource);
        const TutorialFlow flow = loadFlow(c.resource);
        EXPECT_EQ(flow.flowId, c.flowId);
        EXPECT_EQ(flow.titleKey, c.titleKey);
        ASSERT_EQ(flow.chapters.size(), c.chapters);
        size_t steps = 0;
        std::vector<std::string> optional;
        for (const TutorialChapter& chapter : flow.chapters) {
            steps += chapter.steps.size();
            if (chapter.optional)
                optional.push_back(chapter.id);
            for (const TutorialStep& step : chapter.steps) {
                // The flow's defaults reach every step through the cascade.
                EXPECT_TRUE(step.skippable) << step.id;
                if (!step.target.selector.empty() && step.target.paddingPx != 12)
                    EXPECT_EQ(step.target.paddingPx, c.defaultPaddingPx) << step.id;
            }
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(optional, c.optionalChapters);
    }
}

TEST(UpperAndAfoShippedToursTest, IdsAreUniqueAndEveryCompletionKeyCanBeReported)
{
    auto bus = std::make_shared<EventBus>();
    const StepCompletionWatcher watcher(bus);
    std::set<std::string> stepIds;
    for (const FlowCase& c : flowCases()) {
        SCOPED_TRACE(c.resource);
        const TutorialFlow flow = loadFlow(c.resource);
        std::set<std::string> chapterIds;
        for (const TutorialChapter& chapter : flow.chapters) {
            EXPECT_TRUE(chapterIds.insert(chapter.id).second) << "chapter id twice: " << chapter.id;
            EXPECT_EQ(chapter.workspaceKey, c.workspaceKey) << chapter.id;
            for (const TutorialStep& step : chapter.steps) {
                EXPECT_TRUE(stepIds.insert(step.id).second) << "step id twice: " << step.id;
                ASSERT_FALSE(step.condition.completionEvents.empty()) << step.id;
                for (const std::string& key : step.condition.completionEvents) {
                    const std::string name = key.substr(0, key.find(':'));
                    EXPECT_TRUE(watcher.knowsName(name)) << step.id << ": no rule \"" << name << "\"";
                    if (name == "TutorialCtaClicked") {
                        EXPECT_EQ(key, "TutorialCtaClicked:" + step.id);
                        EXPECT_FALSE(step.ctaKey.empty())
                            << step.id << " waits for a button it does not show";
                    }
                }
            }
        }
    }
}

TEST(UpperAndAfoShippedToursTest, FaqsLoadAndLinkToShippedChapters)
{
    std::map<std::string, std::set<std::string>> chaptersOf;
    for (const FlowCase& c : flowCases())
        for (const TutorialChapter& chapter : loadFlow(c.resource).chapters)
            chaptersOf[c.resource].insert(chapter.id);

    for (const FaqCase& c : faqCases()) {
        SCOPED_TRACE(c.resource);
        TutorialFlowLoader loader;
        const TutorialFaq faq = loader.loadFaq(c.resource);
        EXPECT_TRUE(loader.lastError().isEmpty()) << loader.lastError().toStdString();
        EXPECT_EQ(faq.workspaceKey, c.workspaceKey);
        ASSERT_EQ(faq.entries.size(), c.entries);
        size_t withMedia = 0;
        size_t withSelector = 0;
        for (const TutorialFaqEntry& entry : faq.entries) {
            withMedia += entry.media.empty() ? 0 : 1;
            withSelector += entry.selector.empty() ? 0 : 1;
            EXPECT_FALSE(entry.tags.empty()) << entry.id;
            ASSERT_TRUE(chaptersOf.count(entry.tutorialFlowId))
                << entry.id << " links " << entry.tutorialFlowId;
            EXPECT_TRUE(chaptersOf[entry.tutorialFlowId].count(entry.tutorialChapterId))
                << entry.id << " links chapter " << entry.tutorialChapterId;
        }
        EXPECT_EQ(withMedia, c.withMedia);
        EXPECT_EQ(withSelector, c.withSelector);
    }
}

TEST(UpperAndAfoShippedToursTest, EveryTextKeyHasAllThreeLanguages)
{
    const auto table = translations();
    for (const FlowCase& c : flowCases()) {
        const TutorialFlow flow = loadFlow(c.resource);
        expectTranslated(table, flow.titleKey, c.resource);
        for (const TutorialChapter& chapter : flow.chapters) {
            expectTranslated(table, chapter.titleKey, chapter.id);
            for (const TutorialStep& step : chapter.steps) {
                expectTranslated(table, step.titleKey, step.id);
                expectTranslated(table, step.descriptionKey, step.id);
                if (!step.ctaKey.empty())
                    expectTranslated(table, step.ctaKey, step.id);
            }
        }
    }
    for (const FaqCase& c : faqCases()) {
        TutorialFlowLoader loader;
        for (const TutorialFaqEntry& entry : loader.loadFaq(c.resource).entries) {
            expectTranslated(table, entry.questionKey, entry.id);
            expectTranslated(table, entry.answerKey, entry.id);
        }
    }
}

} // namespace
