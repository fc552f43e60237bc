// The shipped guided tours and FAQs of the lower-extremity and insoles
// workspaces, loaded from the program's resources by the real loader.

#include "tutorial/StepCompletionWatcher.h"
#include "tutorial/TutorialFlowLoader.h"
#include "ui/components/Toolbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ortivex::tutorial;

struct LowerLimbFlow {
    const char* resource;
    const char* flowId;
    const char* titleKey;
    const char* workspace;
    std::size_t chapters;
    std::size_t steps;
};

const std::vector<LowerLimbFlow>& lowerLimbFlows()
{
    static const std::vector<LowerLimbFlow> flows {
        {"le-cnc-flow", "le-cnc-flow", "tut_le_cnc_welcome_title", "LE", 9, 28},
        {"le-cnc-first-case-flow", "le-cnc.first_case.v1", "tut_fc_title", "LE", 7, 10},
        {"le-3d-flow", "le-3d-flow", "tut_le_3d_welcome_title", "LE", 12, 36},
        {"le-3d-first-case-flow", "le-3d.first_case.v1", "tut_fc_title", "LE", 10, 12},
        {"insoles-flow", "insoles.v1", "tut_insoles_title", "Insoles", 14, 52},
        {"insoles-first-case-flow", "insoles.first_case.v1", "tut_insoles_fc_title", "Insoles", 6, 22},
    };
    return flows;
}

/// The raw translation table: a key counts only where its own language has a
/// text, not through the lookup's fallback to another language.
const QJsonObject& rawTranslations()
{
    static const QJsonObject table = [] {
        QFile file(QStringLiteral(":/src/resources/translations.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }();
    return table;
}

void expectTranslated(const std::string& key, const std::string& where)
{
    for (const char* language : {"tr", "en", "it"}) {
        const QString text = rawTranslations()
                                 .value(QLatin1String(language))
                                 .toObject()
                                 .value(QString::fromStdString(key))
                                 .toString();
        EXPECT_FALSE(text.trimmed().isEmpty()) << where << ": " << key << " has no " << language << " text";
    }
}

/// Whether the watcher's catalogue registers `name` as a rule name or alias. A
/// watcher ignores a second registration of a known name, so a probe rule under
/// that name subscribes only when the name is new, and only a new name is
/// reported when the probe event is published.
bool watcherRegisters(const std::string& name)
{
    struct ProbeEvent { };
    auto bus = std::make_shared<EventBus>();
    StepCompletionWatcher watcher(bus);
    bool reported = false;
    watcher.onCompletion = [&](const std::string&) { reported = true; };
    watcher.registerEvent<ProbeEvent>(name);
    watcher.setExpectedKeys({name});
    ProbeEvent probe;
    bus->publish(probe);
    return !reported;
}

TEST(LowerLimbShippedTours, FlowsLoadWithTheirIdsCountsKeysAndKnownCompletionEvents)
{
    ASSERT_FALSE(rawTranslations().isEmpty());
    ASSERT_FALSE(watcherRegisters("NoSuchRuleName")) << "the probe must tell an unknown name";
    std::set<std::string> stepIds;
    std::map<std::string, bool> known;
    for (const LowerLimbFlow& shipped : lowerLimbFlows()) {
        SCOPED_TRACE(shipped.resource);
        TutorialFlowLoader loader;
        const TutorialFlow flow = loader.loadFlow(shipped.resource);
        ASSERT_TRUE(loader.lastError().isEmpty()) << loader.lastError().toStdString();
        EXPECT_EQ(flow.flowId, shipped.flowId);
        EXPECT_EQ(flow.titleKey, shipped.titleKey);
        expectTranslated(flow.titleKey, shipped.resource);
        EXPECT_EQ(flow.chapters.size(), shipped.chapters);
        std::size_t steps = 0;
        std::set<std::string> chapterIds;
        for (const TutorialChapter& chapter : flow.chapters) {
            EXPECT_TRUE(chapterIds.insert(chapter.id).second) << "chapter id twice: " << chapter.id;
            EXPECT_EQ(chapter.workspaceKey, shipped.workspace) << chapter.id;
            EXPECT_FALSE(chapter.optional) << chapter.id;
            EXPECT_FALSE(chapter.steps.empty()) << chapter.id;
            expectTranslated(chapter.titleKey, chapter.id);
            steps += chapter.steps.size();
            for (const TutorialStep& step : chapter.steps) {
                EXPECT_TRUE(stepIds.insert(step.id).second) << "step id twice: " << step.id;
                expectTranslated(step.titleKey, step.id);
                expectTranslated(step.descriptionKey, step.id);
                if (!step.ctaKey.empty())
                    expectTranslated(step.ctaKey, step.id);
                EXPECT_TRUE(step.condition.autoAdvanceOnCompletion) << step.id;
                EXPECT_TRUE(step.skippable) << step.id;
                ASSERT_FALSE(step.condition.completionEvents.empty()) << step.id;
                for (const std::string& event : step.condition.completionEvents) {
                    const std::string name = event.substr(0, event.find(':'));
                    if (name == "TutorialCtaClicked") {
                        EXPECT_EQ(event, "TutorialCtaClicked:" + step.id);
                        EXPECT_FALSE(step.ctaKey.empty())
                            << step.id << " waits for a button it does not show";
                    }
                    auto it = known.find(name);
                    if (it == known.end())
                        it = known.emplace(name, watcherRegisters(name)).first;
                    EXPECT_TRUE(it->second) << step.id << ": no rule registers " << name;
                }
            }
        }
        EXPECT_EQ(steps, shipped.steps);
    }
}

/// Whether `page` holds an element the selector resolver would find by `name`:
/// the page itself or a child by object name or "tutorialId" property.
bool pageNames(QWidget* page, const std::string& name)
{
    const QString selector = QString::fromStdString(name);
    if (page->objectName() == selector || page->property("tutorialId").toString() == selector)
        return true;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (child->objectName() == selector || child->property("tutorialId").toString() == selector)
            return true;
    }
    return false;
}

// Every element a chapter names on its tool page (spotlight, fallbacks and the
// further click-through elements) is built on that page. The 3D view and the
// step rail sit outside the tool pages and are left out.
TEST(LowerLimbShippedTours, SelectorsOfAStepBoundChapterNameElementsOfItsToolPage)
{
    Toolbox toolbox;
    for (const LowerLimbFlow& shipped : lowerLimbFlows()) {
        TutorialFlowLoader loader;
        for (const TutorialChapter& chapter : loader.loadFlow(shipped.resource).chapters) {
            if (chapter.workflowStepKey.empty())
                continue;
            QWidget* page = toolbox.pageForKey(QString::fromStdString(chapter.workflowStepKey));
            ASSERT_NE(page, nullptr) << chapter.id << ": no tool page " << chapter.workflowStepKey;
            for (const TutorialStep& step : chapter.steps) {
                std::vector<std::string> names = step.target.fallbackSelectors;
                names.push_back(step.target.selector);
                names.insert(
                    names.end(), step.target.alsoClickThrough.begin(), step.target.alsoClickThrough.end());
                for (const std::string& name : names) {
                    if (name.empty() || name == "tutorial.vtk.mainPanel" || name.rfind("stepRail", 0) == 0)
                        continue;
                    EXPECT_TRUE(pageNames(page, name))
                        << step.id << ": " << name << " is not on the " << chapter.workflowStepKey << " page";
                }
            }
        }
    }
}

// The milling first case is the model flow: every field as the loader gives it
// after the defaults cascade.
TEST(LowerLimbShippedTours, MillingFirstCaseIsTheModelFlowFieldByField)
{
    struct Row {
        const char* chapter;
        const char* stepKey;
        const char* id;
        const char* titleKey;
        const char* cta;
        const char* selector;
        int padding;
        bool clickThrough;
        std::vector<std::string> also;
        AnimationKind animation;
        int animationMs;
        GestureKind gesture;
        const char* completion;
        const char* media;
        bool back;
    };
    const char* vp = "tutorial.vtk.mainPanel";
    const auto fade = AnimationKind::FadeIn;
    const auto none = GestureKind::None;
    const std::vector<Row> rows {
        {"lecnc.fc.c_import", "import", "lecnc.fc.welcome", "tut_le_fc_cnc_welcome", "tut_cta_start", "", 0,
            false, {}, fade, 280, none, "TutorialCtaClicked:lecnc.fc.welcome", "le.result.cnc", false},
        {"lecnc.fc.c_align", "alignment", "lecnc.fc.align", "tut_le_fc_align", "",
            "tutorial.workspace.toolbox.alignPage", 6, true, {vp}, fade, 280, none, "AlignApplyFinished",
            "le.align.axis", true},
        {"lecnc.fc.c_sculpt", "sculpt", "lecnc.fc.sculpt", "tut_le_fc_sculpt", "", vp, 12, true,
            {"tutorial.sculpt.strengthSlider"}, fade, 280, none, "SculptApplyFinished", "le.sculpt.stroke",
            true},
        {"lecnc.fc.c_ring", "ring", "lecnc.fc.ring", "tut_le_fc_ring", "",
            "tutorial.workspace.toolbox.ringPage", 6, true, {vp}, fade, 280, none,
            "ConstrictionCompleted:success", "le.ring.constrict", true},
        {"lecnc.fc.c_grow", "splint_grow", "lecnc.fc.grow", "tut_le_fc_grow", "",
            "tutorial.workspace.toolbox.splintGrowPage", 6, true, {}, fade, 280, none, "GrowFinished:success",
            "le.grow.shell", true},
        {"lecnc.fc.c_mold", "mold", "lecnc.fc.mold_ref", "tut_le_fc_mold_ref", "",
            "tutorial.mold.pickRefButton", 6, true, {vp}, AnimationKind::Cursor, 900, GestureKind::Click,
            "MoldTrimLineReady:ready", "le.mold.region", true},
        {"lecnc.fc.c_mold", "mold", "lecnc.fc.mold_line", "tut_le_fc_mold_line", "",
            "tutorial.mold.generateButton", 6, true, {vp}, AnimationKind::Cursor, 900, GestureKind::Click,
            "MoldLoopStateChanged:closed", "le.mold.region", true},
        {"lecnc.fc.c_mold", "mold", "lecnc.fc.mold_confirm", "tut_le_fc_mold_confirm", "",
            "tutorial.workspace.toolbox.moldPage", 6, true, {}, fade, 280, none, "MoldConfirmRequested",
            "le.mold.preview", true},
        {"lecnc.fc.c_export", "export", "lecnc.fc.export", "tut_le_fc_export_cnc", "",
            "tutorial.workspace.toolbox.exportPage", 6, true, {}, fade, 280, none,
            "ModelExportFinished:success", "", true},
        {"lecnc.fc.c_export", "export", "lecnc.fc.done", "tut_le_fc_done_cnc", "tut_cta_finish", "", 0, false,
            {}, fade, 280, none, "TutorialCtaClicked:lecnc.fc.done", "", true},
    };
    const std::vector<std::string> chapterTitles {"tut_le_ch_welcome", "tut_le_ch_align", "tut_le_ch_sculpt",
        "tut_le_ch_ring", "tut_le_ch_grow", "tut_le_ch_mold", "tut_le_ch_export"};

    TutorialFlowLoader loader;
    const TutorialFlow flow = loader.loadFlow("le-cnc-first-case-flow");
    ASSERT_EQ(flow.chapters.size(), chapterTitles.size()) << loader.lastError().toStdString();
    std::vector<const TutorialStep*> steps;
    for (std::size_t c = 0; c < flow.chapters.size(); ++c) {
        EXPECT_EQ(flow.chapters[c].titleKey, chapterTitles[c]);
        for (const TutorialStep& step : flow.chapters[c].steps)
            steps.push_back(&step);
    }
    ASSERT_EQ(steps.size(), rows.size());
    int index = 0;
    std::string chapterOfPrevious;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const TutorialStep& s = *steps[i];
        SCOPED_TRACE(row.id);
        index = row.chapter == chapterOfPrevious ? index + 1 : 0;
        chapterOfPrevious = row.chapter;
        const auto chapter = std::find_if(flow.chapters.begin(), flow.chapters.end(),
            [&](const TutorialChapter& ch) { return ch.id == s.chapterId; });
        ASSERT_NE(chapter, flow.chapters.end());
        EXPECT_EQ(chapter->workspaceKey, "LE");
        EXPECT_EQ(chapter->workflowStepKey, row.stepKey);
        EXPECT_EQ(s.id, row.id);
        EXPECT_EQ(s.chapterId, row.chapter);
        EXPECT_EQ(s.index, index);
        EXPECT_EQ(s.titleKey, std::string(row.titleKey) + "_title");
        EXPECT_EQ(s.descriptionKey, std::string(row.titleKey) + "_desc");
        EXPECT_EQ(s.ctaKey, row.cta);
        EXPECT_EQ(s.target.selector, row.selector);
        EXPECT_TRUE(s.target.fallbackSelectors.empty());
        EXPECT_EQ(s.target.shape, TargetShape::RoundedRect);
        EXPECT_EQ(s.target.paddingPx, row.padding);
        EXPECT_EQ(s.target.clickThrough, row.clickThrough);
        EXPECT_EQ(s.target.alsoClickThrough, row.also);
        EXPECT_EQ(s.animation.kind, row.animation);
        EXPECT_EQ(s.animation.durationMs, row.animationMs);
        EXPECT_EQ(s.animation.loopCount, 1);
        EXPECT_TRUE(s.animation.assetId.empty());
        EXPECT_EQ(s.gesture.kind, row.gesture);
        EXPECT_EQ(s.gesture.durationMs, 900);
        EXPECT_DOUBLE_EQ(s.gesture.easing, 0.6);
        EXPECT_TRUE(s.gesture.fromSelector.empty() && s.gesture.toSelector.empty());
        EXPECT_TRUE(s.condition.preconditionEvents.empty());
        EXPECT_EQ(s.condition.completionEvents, std::vector<std::string> {row.completion});
        EXPECT_TRUE(s.condition.autoAdvanceOnCompletion);
        EXPECT_EQ(s.media.value_or(""), row.media);
        EXPECT_FALSE(s.miniDemoId.has_value());
        EXPECT_TRUE(s.skippable);
        EXPECT_EQ(s.showBackButton, row.back);
    }
}

TEST(LowerLimbShippedTours, FaqsLoadAndLinkToChaptersOfShippedFlows)
{
    struct ShippedFaq {
        const char* resource;
        const char* workspace;
        std::size_t entries;
        std::size_t withMedia;
        std::size_t withSelector;
    };
    std::map<std::string, std::set<std::string>> chaptersOf;
    for (const LowerLimbFlow& shipped : lowerLimbFlows()) {
        TutorialFlowLoader loader;
        for (const TutorialChapter& chapter : loader.loadFlow(shipped.resource).chapters)
            chaptersOf[shipped.resource].insert(chapter.id);
    }
    for (const ShippedFaq& shipped :
        {ShippedFaq {"le-faq", "LE", 15, 11, 14}, {"insoles-faq", "Insoles", 16, 7, 16}}) {
        SCOPED_TRACE(shipped.resource);
        TutorialFlowLoader loader;
        const TutorialFaq faq = loader.loadFaq(shipped.resource);
        ASSERT_TRUE(loader.lastError().isEmpty()) << loader.lastError().toStdString();
        EXPECT_EQ(faq.workspaceKey, shipped.workspace);
        EXPECT_EQ(faq.entries.size(), shipped.entries);
        std::size_t media = 0;
        std::size_t selectors = 0;
        for (const TutorialFaqEntry& entry : faq.entries) {
            expectTranslated(entry.questionKey, entry.id);
            expectTranslated(entry.answerKey, entry.id);
            EXPECT_FALSE(entry.tags.empty()) << entry.id;
            media += entry.media.empty() ? 0 : 1;
            selectors += entry.selector.empty() ? 0 : 1;
            const auto flow = chaptersOf.find(entry.tutorialFlowId);
            ASSERT_NE(flow, chaptersOf.end()) << entry.id << " links to " << entry.tutorialFlowId;
            EXPECT_TRUE(flow->second.count(entry.tutorialChapterId))
                << entry.id << " links to " << entry.tutorialChapterId;
        }
        EXPECT_EQ(media, shipped.withMedia);
        EXPECT_EQ(selectors, shipped.withSelector);
    }
}

} // namespace
