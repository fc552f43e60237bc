#include "core/EventBus.h"
#include "tutorial/StepCompletionWatcher.h"
#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialFlowLoader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The tours and FAQs the program ships, read through the real loader. A
// document the loader rejects shows as an empty tour, and a step waiting for a
// key nobody produces never finishes, so these checks keep such a document out
// of the build. Every document of the table must be in the resources.

namespace {

using namespace ortivex::tutorial;

QString resourcePath(const std::string& name)
{
    return QStringLiteral(":/src/resources/tutorial/%1.json").arg(QString::fromStdString(name));
}

bool shipped(const std::string& name)
{
    return QFile::exists(resourcePath(name));
}

QJsonObject rawDocument(const std::string& name)
{
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct FlowRow {
    const char* resource;
    const char* flowId;
    const char* titleKey;
    const char* workspace;
    int chapters;
    int steps;
    const char* defaultGesture; ///< "kind" of the flow's default gesture
    int defaultPaddingPx;
};

const FlowRow kFlows[] = {
    {"rur-flow", "rur.v1", "tut_rur_title", "RUR", 7, 61, "Click", 6},
    {"rur-first-case-flow", "rur.first_case.v1", "tut_fc_title", "RUR", 5, 20, "Click", 6},
    {"hsd-flow", "hsd-flow", "tut_hsd_title", "HSD", 11, 46, "Click", 6},
    {"hsd-first-case-flow", "hsd.first_case.v1", "tut_fc_title", "HSD", 3, 13, "Click", 6},
    {"insoles-flow", "insoles.v1", "tut_insoles_title", "Insoles", 14, 52, "Click", 6},
    {"insoles-first-case-flow", "insoles.first_case.v1", "tut_insoles_fc_title", "Insoles", 6, 22, "Click",
        6},
    {"le-3d-flow", "le-3d-flow", "tut_le_3d_welcome_title", "LE", 12, 36, "Click", 6},
    {"le-3d-first-case-flow", "le-3d.first_case.v1", "tut_fc_title", "LE", 10, 12, "Click", 6},
    {"le-cnc-flow", "le-cnc-flow", "tut_le_cnc_welcome_title", "LE", 9, 28, "Click", 6},
    {"le-cnc-first-case-flow", "le-cnc.first_case.v1", "tut_fc_title", "LE", 7, 10, "Click", 6},
    {"afo-3d-flow", "afo-3d-flow", "tut_afo3d_title", "AFO", 13, 36, "None", 8},
    {"afo-3d-first-case-flow", "afo3d.first_case.v1", "tut_afo_fc_title", "AFO", 8, 16, "Click", 6},
    {"afo-cnc-flow", "afo-cnc-flow", "tut_afocnc_title", "AFO", 10, 32, "None", 8},
    {"scoliosis-flow", "scoliosis.v1", "tut_scoliosis_title", "Scoliosis", 13, 51, "Click", 6},
    {"scoliosis-first-case-flow", "scoliosis.first_case.v1", "tut_fc_title", "Scoliosis", 5, 15, "Click", 6},
    {"splint-flow", "splint.v1", "tut_splint_title", "Splint", 13, 37, "Click", 6},
    {"ue-flow", "ue-flow", "tut_ue_title", "UE", 10, 40, "Click", 6},
    {"ue-first-case-flow", "ue.first_case.v1", "tut_ue_fc_title", "UE", 7, 21, "Click", 6},
};

struct FaqRow {
    const char* resource;
    const char* workspace;
    int entries;
    int withMedia;
    int withSelector;
};

const FaqRow kFaqs[] = {
    {"afo-faq", "AFO", 14, 0, 0},
    {"rur-faq", "RUR", 14, 0, 0},
    {"hsd-faq", "HSD", 18, 12, 18},
    {"insoles-faq", "Insoles", 16, 7, 16},
    {"le-faq", "LE", 15, 11, 14},
    {"scoliosis-faq", "Scoliosis", 14, 5, 13},
    {"splint-faq", "Splint", 12, 0, 0},
    {"ue-faq", "UE", 15, 11, 12},
};

/// Loads `name`, failing the test with the loader's error when it is rejected.
TutorialFlow loadedFlow(const std::string& name)
{
    TutorialFlowLoader loader;
    TutorialFlow flow = loader.loadFlow(name);
    EXPECT_TRUE(loader.lastError().isEmpty()) << name << ": " << loader.lastError().toStdString();
    return flow;
}

TutorialFaq loadedFaq(const std::string& name)
{
    TutorialFlowLoader loader;
    TutorialFaq faq = loader.loadFaq(name);
    EXPECT_TRUE(loader.lastError().isEmpty()) << name << ": " << loader.lastError().toStdString();
    return faq;
}

/// The flows of the table that are in the resources, by resource name.
const std::map<std::string, TutorialFlow>& shippedFlows()
{
    static const std::map<std::string, TutorialFlow> flows = [] {
        std::map<std::string, TutorialFlow> all;
        for (const FlowRow& row : kFlows) {
            if (shipped(row.resource))
                all.emplace(row.resource, loadedFlow(row.resource));
        }
        return all;
    }();
    return flows;
}

std::vector<std::string> missingDocuments()
{
    std::vector<std::string> missing;
    for (const FlowRow& row : kFlows) {
        if (!shipped(row.resource))
            missing.emplace_back(row.resource);
    }
    for (const FaqRow& row : kFaqs) {
        if (!shipped(row.resource))
            missing.emplace_back(row.resource);
    }
    return missing;
}

void reportMissing()
{
    for (const std::string& name : missingDocuments())
        std::cout << "[ NOTE     ] not shipped yet, left out: " << name << '\n';
}

void PrintTo(const FlowRow& row, std::ostream* os)
{
    *os << row.resource;
}
void PrintTo(const FaqRow& row, std::ostream* os)
{
    *os << row.resource;
}

/// A table row's test name: its resource name in letters gtest accepts.
template <typename Row> std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return QString::fromLatin1(info.param.resource).replace('-', '_').toStdString();
}

class ShippedFlow : public ::testing::TestWithParam<FlowRow> { };

TEST_P(ShippedFlow, LoadsWithItsHeadCountsWorkspaceAndDefaults)
{
    const FlowRow& row = GetParam();
    ASSERT_TRUE(shipped(row.resource)) << row.resource << " is not in the build";

    const TutorialFlow flow = loadedFlow(row.resource);
    EXPECT_EQ(flow.flowId, row.flowId);
    EXPECT_EQ(flow.titleKey, row.titleKey);
    ASSERT_EQ(static_cast<int>(flow.chapters.size()), row.chapters);
    int steps = 0;
    for (const TutorialChapter& chapter : flow.chapters) {
        EXPECT_EQ(chapter.workspaceKey, row.workspace) << chapter.id;
        EXPECT_FALSE(chapter.steps.empty()) << chapter.id;
        steps += static_cast<int>(chapter.steps.size());
    }
    EXPECT_EQ(steps, row.steps);

    // The defaults every step falls back on, as the document states them.
    const QJsonObject defaults = rawDocument(row.resource).value("defaults").toObject();
    const QJsonObject animation = defaults.value("animation").toObject();
    const QJsonObject target = defaults.value("target").toObject();
    const QJsonObject gesture = defaults.value("gesture").toObject();
    EXPECT_EQ(animation.value("kind").toString(), "Cursor");
    EXPECT_EQ(animation.value("durationMs").toInt(), 900);
    EXPECT_EQ(target.value("shape").toString(), "RoundedRect");
    EXPECT_TRUE(target.value("clickThrough").toBool());
    EXPECT_EQ(target.value("paddingPx").toInt(), row.defaultPaddingPx);
    EXPECT_EQ(gesture.value("kind").toString(QStringLiteral("None")), row.defaultGesture);
    if (gesture.value("kind").toString() == "Click") {
        EXPECT_EQ(gesture.value("durationMs").toInt(), 900);
        EXPECT_DOUBLE_EQ(gesture.value("easing").toDouble(), 0.6);
    }
    EXPECT_TRUE(defaults.value("skippable").toBool());
    EXPECT_TRUE(defaults.value("showBackButton").toBool());
}

INSTANTIATE_TEST_SUITE_P(Table, ShippedFlow, ::testing::ValuesIn(kFlows), rowName<FlowRow>);

class ShippedFaq : public ::testing::TestWithParam<FaqRow> { };

TEST_P(ShippedFaq, LoadsWithItsWorkspaceEntriesMediaAndSelectors)
{
    const FaqRow& row = GetParam();
    ASSERT_TRUE(shipped(row.resource)) << row.resource << " is not in the build";

    const TutorialFaq faq = loadedFaq(row.resource);
    EXPECT_EQ(faq.workspaceKey, row.workspace);
    EXPECT_EQ(static_cast<int>(faq.entries.size()), row.entries);
    int media = 0;
    int selectors = 0;
    for (const TutorialFaqEntry& entry : faq.entries) {
        media += entry.media.empty() ? 0 : 1;
        selectors += entry.selector.empty() ? 0 : 1;
        EXPECT_FALSE(entry.tags.empty()) << entry.id;
    }
    EXPECT_EQ(media, row.withMedia);
    EXPECT_EQ(selectors, row.withSelector);
}

INSTANTIATE_TEST_SUITE_P(Table, ShippedFaq, ::testing::ValuesIn(kFaqs), rowName<FaqRow>);

TEST(ShippedTutorialDocuments, StepIdsAreUniqueAcrossFlowsAndChapterIdsWithinAFlow)
{
    reportMissing();
    std::map<std::string, std::string> stepOwner; // step id -> flow
    for (const auto& [name, flow] : shippedFlows()) {
        std::set<std::string> chapterIds;
        for (const TutorialChapter& chapter : flow.chapters) {
            EXPECT_FALSE(chapter.id.empty()) << name;
            EXPECT_TRUE(chapterIds.insert(chapter.id).second)
                << name << ": chapter " << chapter.id << " twice";
            for (const TutorialStep& step : chapter.steps) {
                EXPECT_FALSE(step.id.empty()) << name << " / " << chapter.id;
                const auto [it, fresh] = stepOwner.emplace(step.id, name);
                EXPECT_TRUE(fresh) << "step " << step.id << " in " << name << " and " << it->second;
            }
        }
    }
}

TEST(ShippedTutorialDocuments, EveryCompletionKeyIsOneTheWatcherCanReport)
{
    const StepCompletionWatcher watcher(std::make_shared<EventBus>());
    ASSERT_FALSE(watcher.knowsName("NoSuchRule")); // the check below would pass anything otherwise
    const std::string cta = "TutorialCtaClicked:";
    for (const auto& [name, flow] : shippedFlows()) {
        for (const TutorialChapter& chapter : flow.chapters) {
            for (const TutorialStep& step : chapter.steps) {
                EXPECT_FALSE(step.condition.completionEvents.empty()) << step.id << " can never finish";
                for (const std::string& key : step.condition.completionEvents) {
                    const std::string rule = key.substr(0, key.find(':'));
                    EXPECT_TRUE(watcher.knowsName(rule)) << step.id << ": " << key;
                    if (key.rfind(cta, 0) == 0)
                        EXPECT_EQ(key.substr(cta.size()), step.id) << "a button press names another step";
                }
            }
        }
    }
}

TEST(ShippedTutorialDocuments, EveryFaqLinkNamesAShippedFlowAndOneOfItsChapters)
{
    const auto& flows = shippedFlows();
    for (const FaqRow& row : kFaqs) {
        if (!shipped(row.resource))
            continue;
        for (const TutorialFaqEntry& entry : loadedFaq(row.resource).entries) {
            const bool known = std::any_of(std::begin(kFlows), std::end(kFlows),
                [&](const FlowRow& f) { return entry.tutorialFlowId == f.resource; });
            ASSERT_TRUE(known) << entry.id << " links " << entry.tutorialFlowId;
            const auto flow = flows.find(entry.tutorialFlowId);
            if (flow == flows.end())
                continue; // that flow is not shipped yet
            const auto& chapters = flow->second.chapters;
            EXPECT_TRUE(std::any_of(chapters.begin(), chapters.end(),
                [&](const TutorialChapter& c) { return c.id == entry.tutorialChapterId; }))
                << entry.id << " links " << entry.tutorialFlowId << " / " << entry.tutorialChapterId;
        }
    }
}

TEST(ShippedTutorialDocuments, EveryTextKeyAndEveryLabelItNamesExistsInAllThreeLanguages)
{
    QFile file(QStringLiteral(":/src/resources/translations.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    const QRegularExpression label(QStringLiteral("\\{ui:([A-Za-z0-9_]+)\\}"));
    const auto check = [&](const std::string& key, const std::string& where) {
        for (const char* language : {"tr", "en", "it"}) {
            const QJsonObject texts = table.value(QLatin1String(language)).toObject();
            const QString text = texts.value(QString::fromStdString(key)).toString();
            EXPECT_FALSE(text.isEmpty()) << where << ": " << key << " has no " << language << " text";
            // A label the card shows in bold must itself be a text of that language.
            for (auto m = label.globalMatch(text); m.hasNext();) {
                const QString named = m.next().captured(1);
                EXPECT_FALSE(texts.value(named).toString().isEmpty())
                    << where << ": " << key << " names {ui:" << named.toStdString() << "}, not a " << language
                    << " text";
            }
        }
    };
    for (const auto& [name, flow] : shippedFlows()) {
        check(flow.titleKey, name);
        for (const TutorialChapter& chapter : flow.chapters) {
            check(chapter.titleKey, chapter.id);
            for (const TutorialStep& step : chapter.steps) {
                check(step.titleKey, step.id);
                check(step.descriptionKey, step.id);
                if (!step.ctaKey.empty())
                    check(step.ctaKey, step.id);
            }
        }
    }
    for (const FaqRow& row : kFaqs) {
        if (!shipped(row.resource))
            continue;
        for (const TutorialFaqEntry& entry : loadedFaq(row.resource).entries) {
            check(entry.questionKey, entry.id);
            check(entry.answerKey, entry.id);
        }
    }
}

TEST(ShippedTutorialDocuments, OptionalChaptersAndTheNasionMarkedThroughTheOrbitaleRequest)
{
    const auto& flows = shippedFlows();
    const auto chapter = [&](const char* flow, const char* id) -> const TutorialChapter* {
        const auto f = flows.find(flow);
        if (f == flows.end())
            return nullptr;
        for (const TutorialChapter& c : f->second.chapters) {
            if (c.id == id)
                return &c;
        }
        ADD_FAILURE() << flow << " has no chapter " << id;
        return nullptr;
    };
    // Optional chapters are exactly these two.
    for (const auto& [name, flow] : flows) {
        for (const TutorialChapter& c : flow.chapters) {
            const bool expected = c.id == "rur.side_tools" || c.id == "ue.measure";
            EXPECT_EQ(c.optional, expected) << name << " / " << c.id;
        }
    }
    if (const TutorialChapter* side = chapter("rur-flow", "rur.side_tools"))
        EXPECT_TRUE(side->workflowStepKey.empty());

    // The nasion marker is placed through the orbitale marker request.
    for (const char* flow : {"hsd-flow", "hsd-first-case-flow"}) {
        const auto f = flows.find(flow);
        if (f == flows.end())
            continue;
        std::map<std::string, std::vector<std::string>> events;
        for (const TutorialChapter& c : f->second.chapters) {
            for (const TutorialStep& s : c.steps)
                events[s.id] = s.condition.completionEvents;
        }
        const std::string prefix = std::string(flow) == "hsd-flow" ? "hsd.markers." : "hsd.fc.";
        EXPECT_EQ(events[prefix + "pick_nasion"], std::vector<std::string> {"HeadMarkerRequested:Orbitale"});
        EXPECT_EQ(events[prefix + "place_nasion"], std::vector<std::string> {"HeadMarkerPlaced:Orbitale"});
    }
}

/// One step of the training-case mould tour as the loader delivers it.
struct ModelStep {
    const char* chapter;
    const char* stepKey;
    const char* id;
    int index;
    const char* title;
    const char* body;
    const char* button;
    const char* selector;
    int paddingPx;
    bool clickThrough;
    const char* alsoClickThrough;
    AnimationKind animation;
    int animationMs;
    GestureKind gesture;
    const char* completion;
    const char* media;
    bool backButton;
};

TEST(ShippedTutorialDocuments, TheMouldTrainingTourMatchesItsModelRowByRow)
{
    ASSERT_TRUE(shipped("le-cnc-first-case-flow"));
    using A = AnimationKind;
    using G = GestureKind;
    const ModelStep rows[] = {
        {"lecnc.fc.c_import", "import", "lecnc.fc.welcome", 0, "tut_le_fc_cnc_welcome_title",
            "tut_le_fc_cnc_welcome_desc", "tut_cta_start", "", 0, false, "", A::FadeIn, 280, G::None,
            "TutorialCtaClicked:lecnc.fc.welcome", "le.result.cnc", false},
        {"lecnc.fc.c_align", "alignment", "lecnc.fc.align", 0, "tut_le_fc_align_title",
            "tut_le_fc_align_desc", "", "tutorial.workspace.toolbox.alignPage", 6, true,
            "tutorial.vtk.mainPanel", A::FadeIn, 280, G::None, "AlignApplyFinished", "le.align.axis", true},
        {"lecnc.fc.c_sculpt", "sculpt", "lecnc.fc.sculpt", 0, "tut_le_fc_sculpt_title",
            "tut_le_fc_sculpt_desc", "", "tutorial.vtk.mainPanel", 12, true, "tutorial.sculpt.strengthSlider",
            A::FadeIn, 280, G::None, "SculptApplyFinished", "le.sculpt.stroke", true},
        {"lecnc.fc.c_ring", "ring", "lecnc.fc.ring", 0, "tut_le_fc_ring_title", "tut_le_fc_ring_desc", "",
            "tutorial.workspace.toolbox.ringPage", 6, true, "tutorial.vtk.mainPanel", A::FadeIn, 280, G::None,
            "ConstrictionCompleted:success", "le.ring.constrict", true},
        {"lecnc.fc.c_grow", "splint_grow", "lecnc.fc.grow", 0, "tut_le_fc_grow_title", "tut_le_fc_grow_desc",
            "", "tutorial.workspace.toolbox.splintGrowPage", 6, true, "", A::FadeIn, 280, G::None,
            "GrowFinished:success", "le.grow.shell", true},
        {"lecnc.fc.c_mold", "mold", "lecnc.fc.mold_ref", 0, "tut_le_fc_mold_ref_title",
            "tut_le_fc_mold_ref_desc", "", "tutorial.mold.pickRefButton", 6, true, "tutorial.vtk.mainPanel",
            A::Cursor, 900, G::Click, "MoldTrimLineReady:ready", "le.mold.region", true},
        {"lecnc.fc.c_mold", "mold", "lecnc.fc.mold_line", 1, "tut_le_fc_mold_line_title",
            "tut_le_fc_mold_line_desc", "", "tutorial.mold.generateButton", 6, true, "tutorial.vtk.mainPanel",
            A::Cursor, 900, G::Click, "MoldLoopStateChanged:closed", "le.mold.region", true},
        {"lecnc.fc.c_mold", "mold", "lecnc.fc.mold_confirm", 2, "tut_le_fc_mold_confirm_title",
            "tut_le_fc_mold_confirm_desc", "", "tutorial.workspace.toolbox.moldPage", 6, true, "", A::FadeIn,
            280, G::None, "MoldConfirmRequested", "le.mold.preview", true},
        {"lecnc.fc.c_export", "export", "lecnc.fc.export", 0, "tut_le_fc_export_cnc_title",
            "tut_le_fc_export_cnc_desc", "", "tutorial.workspace.toolbox.exportPage", 6, true, "", A::FadeIn,
            280, G::None, "ModelExportFinished:success", "", true},
        {"lecnc.fc.c_export", "export", "lecnc.fc.done", 1, "tut_le_fc_done_cnc_title",
            "tut_le_fc_done_cnc_desc", "tut_cta_finish", "", 0, false, "", A::FadeIn, 280, G::None,
            "TutorialCtaClicked:lecnc.fc.done", "", true},
    };
    const std::vector<std::string> chapterTitles = {"tut_le_ch_welcome", "tut_le_ch_align",
        "tut_le_ch_sculpt", "tut_le_ch_ring", "tut_le_ch_grow", "tut_le_ch_mold", "tut_le_ch_export"};

    const TutorialFlow flow = loadedFlow("le-cnc-first-case-flow");
    EXPECT_EQ(flow.flowId, "le-cnc.first_case.v1");
    EXPECT_EQ(flow.titleKey, "tut_fc_title");
    std::vector<std::string> titles;
    std::vector<const TutorialStep*> steps;
    std::vector<const TutorialChapter*> owners;
    for (const TutorialChapter& chapter : flow.chapters) {
        titles.push_back(chapter.titleKey);
        EXPECT_EQ(chapter.workspaceKey, "LE");
        EXPECT_FALSE(chapter.optional);
        for (const TutorialStep& step : chapter.steps) {
            steps.push_back(&step);
            owners.push_back(&chapter);
        }
    }
    EXPECT_EQ(titles, chapterTitles);
    ASSERT_EQ(steps.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const ModelStep& want = rows[i];
        const TutorialStep& s = *steps[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(owners[i]->id, want.chapter);
        EXPECT_EQ(owners[i]->workflowStepKey, want.stepKey);
        EXPECT_EQ(s.id, want.id);
        EXPECT_EQ(s.chapterId, want.chapter);
        EXPECT_EQ(s.index, want.index);
        EXPECT_EQ(s.titleKey, want.title);
        EXPECT_EQ(s.descriptionKey, want.body);
        EXPECT_EQ(s.ctaKey, want.button);
        EXPECT_EQ(s.target.selector, want.selector);
        EXPECT_TRUE(s.target.fallbackSelectors.empty());
        EXPECT_EQ(s.target.shape, TargetShape::RoundedRect);
        EXPECT_EQ(s.target.paddingPx, want.paddingPx);
        EXPECT_EQ(s.target.clickThrough, want.clickThrough);
        const std::vector<std::string> also = *want.alsoClickThrough
            ? std::vector<std::string> {want.alsoClickThrough}
            : std::vector<std::string> {};
        EXPECT_EQ(s.target.alsoClickThrough, also);
        EXPECT_EQ(s.animation.kind, want.animation);
        EXPECT_EQ(s.animation.durationMs, want.animationMs);
        EXPECT_EQ(s.animation.loopCount, 1);
        EXPECT_TRUE(s.animation.assetId.empty());
        EXPECT_EQ(s.gesture.kind, want.gesture);
        EXPECT_EQ(s.gesture.durationMs, 900);
        EXPECT_DOUBLE_EQ(s.gesture.easing, 0.6);
        EXPECT_TRUE(s.gesture.fromSelector.empty());
        EXPECT_TRUE(s.gesture.toSelector.empty());
        EXPECT_TRUE(s.condition.preconditionEvents.empty());
        EXPECT_EQ(s.condition.completionEvents, std::vector<std::string> {want.completion});
        EXPECT_TRUE(s.condition.autoAdvanceOnCompletion);
        EXPECT_EQ(s.media.value_or(""), want.media);
        EXPECT_FALSE(s.miniDemoId.has_value());
        EXPECT_TRUE(s.skippable);
        EXPECT_EQ(s.showBackButton, want.backButton);
    }
}

} // namespace
