#include "tutorial/TutorialFlowLoader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace ortivex::tutorial;

QByteArray flowWithStep(
    const char* stepJson, const char* flowDefaults = "{}", const char* chapterDefaults = "{}")
{
    return QByteArray("{\"defaults\":") + flowDefaults
        + ",\"chapters\":[{\"id\":\"c\",\"defaults\":" + chapterDefaults + ",\"steps\":[" + stepJson + "]}]}";
}

TutorialStep onlyStep(const QByteArray& doc)
{
    TutorialFlowLoader loader;
    const TutorialFlow flow = loader.parseFlow(doc, "name");
    EXPECT_TRUE(loader.lastError().isEmpty()) << loader.lastError().toStdString();
    if (flow.chapters.size() != 1 || flow.chapters[0].steps.size() != 1) {
        ADD_FAILURE() << "expected one chapter with one step";
        return {};
    }
    return flow.chapters[0].steps[0];
}

TEST(TutorialFlowLoader, ReadsFieldsWithTheirDefaultsAndExactEnumNames)
{
    const TutorialStep plain = onlyStep(flowWithStep(R"({"id":"s"})"));
    EXPECT_EQ(plain.target.shape, TargetShape::RoundedRect);
    EXPECT_EQ(plain.target.paddingPx, 8);
    EXPECT_FALSE(plain.target.clickThrough);
    EXPECT_EQ(plain.animation.kind, AnimationKind::Cursor);
    EXPECT_EQ(plain.animation.durationMs, 1200);
    EXPECT_EQ(plain.animation.loopCount, 1);
    EXPECT_EQ(plain.gesture.kind, GestureKind::None);
    EXPECT_EQ(plain.gesture.durationMs, 900);
    EXPECT_TRUE(plain.condition.autoAdvanceOnCompletion);
    EXPECT_TRUE(plain.skippable);
    EXPECT_TRUE(plain.showBackButton);
    EXPECT_FALSE(plain.miniDemoId.has_value());
    EXPECT_FALSE(plain.media.has_value());

    struct Case {
        const char* step;
        TargetShape shape;
        AnimationKind animation;
        GestureKind gesture;
        int padding;
        double easing;
    };
    const Case cases[] = {
        {R"({"target":{"shape":"rect"},"animation":{"kind":"fadein"},"gesture":{"kind":"click"}})",
            TargetShape::RoundedRect, AnimationKind::Cursor, GestureKind::None, 8, 0.0},
        {R"({"target":{"shape":"RoundedRect","paddingPx":"6"},"animation":{"kind":"FadeIn"}})",
            TargetShape::RoundedRect, AnimationKind::FadeIn, GestureKind::None, 8, 0.0},
        {R"({"target":{"shape":"Circle","paddingPx":6.5},"gesture":{"kind":"Drag","easing":"0.6"}})",
            TargetShape::Circle, AnimationKind::Cursor, GestureKind::Drag, 8, 0.0},
        {R"({"target":{"shape":"Rect","paddingPx":6},"animation":{"kind":"None"},"gesture":{"kind":"Scroll","easing":0.7}})",
            TargetShape::Rect, AnimationKind::None, GestureKind::Scroll, 6, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const TutorialStep s = onlyStep(flowWithStep(c.step));
        EXPECT_EQ(s.target.shape, c.shape);
        EXPECT_EQ(s.animation.kind, c.animation);
        EXPECT_EQ(s.gesture.kind, c.gesture);
        EXPECT_EQ(s.target.paddingPx, c.padding);
        EXPECT_DOUBLE_EQ(s.gesture.easing, c.easing);
    }
}

TEST(TutorialFlowLoader, SelectorListsDropEmptyNamesAndKeysListsKeepThem)
{
    const TutorialStep s = onlyStep(flowWithStep(R"({
        "target":{"selector":["","tutorial.palmarCut.activateButton",7,"tutorial.workspace.toolbox.palmarCutPage"],
                  "alsoClickThrough":"tutorial.vtk.mainPanel"},
        "condition":{"completionEvents":["A","",3,"B"]},
        "media":"", "miniDemoId":"demo"})"));
    EXPECT_EQ(s.target.selector, "tutorial.palmarCut.activateButton");
    EXPECT_EQ(
        s.target.fallbackSelectors, std::vector<std::string> {"tutorial.workspace.toolbox.palmarCutPage"});
    EXPECT_EQ(s.target.alsoClickThrough, std::vector<std::string> {"tutorial.vtk.mainPanel"});
    EXPECT_EQ(s.condition.completionEvents, (std::vector<std::string> {"A", "", "", "B"}));
    EXPECT_FALSE(s.media.has_value());
    EXPECT_EQ(s.miniDemoId, std::optional<std::string>("demo"));
}

TEST(TutorialFlowLoader, DefaultsCascadeKeyByKeyAndArraysReplace)
{
    const char* flowDefaults = R"({"animation":{"kind":"Cursor","durationMs":900},
        "gesture":{"kind":"Click","durationMs":900,"easing":0.6},
        "target":{"alsoClickThrough":["a","b"],"paddingPx":4},"skippable":false})";
    const char* chapterDefaults = R"({"animation":{"kind":"MiniDemo","loopCount":0}})";
    const TutorialStep s = onlyStep(flowWithStep(R"({"animation":{"kind":"FadeIn","durationMs":280},
        "gesture":{"kind":"None"},"target":{"alsoClickThrough":["c"]}})",
        flowDefaults, chapterDefaults));
    EXPECT_EQ(s.animation.kind, AnimationKind::FadeIn);
    EXPECT_EQ(s.animation.durationMs, 280);
    EXPECT_EQ(s.animation.loopCount, 0);
    EXPECT_EQ(s.gesture.kind, GestureKind::None);
    EXPECT_EQ(s.gesture.durationMs, 900);
    EXPECT_DOUBLE_EQ(s.gesture.easing, 0.6);
    EXPECT_EQ(s.target.alsoClickThrough, std::vector<std::string> {"c"});
    EXPECT_EQ(s.target.paddingPx, 4);
    EXPECT_FALSE(s.skippable);
}

TEST(TutorialFlowLoader, FillsChapterIdsAndIndexesFromZeroInEveryChapter)
{
    TutorialFlowLoader loader;
    const TutorialFlow flow = loader.parseFlow(R"({"flowId":"","titleKey":"t","chapters":[
        {"id":"a","workspaceKey":"UE","workflowStepKey":"crop","steps":[{"id":"a1"},{"id":"a2"}]},
        {"id":"b","optional":true,"steps":[{"id":"b1"}]}]})",
        "ue-flow");
    EXPECT_EQ(flow.flowId, "ue-flow");
    ASSERT_EQ(flow.chapters.size(), 2u);
    EXPECT_EQ(flow.chapters[0].workflowStepKey, "crop");
    EXPECT_EQ(flow.chapters[0].steps[1].index, 1);
    EXPECT_EQ(flow.chapters[0].steps[1].chapterId, "a");
    EXPECT_EQ(flow.chapters[1].steps[0].index, 0);
    EXPECT_EQ(flow.chapters[1].steps[0].chapterId, "b");
    EXPECT_TRUE(flow.chapters[1].optional);
    EXPECT_EQ(loader.parseFlow(R"({"flowId":"own.v1"})", "x").flowId, "own.v1");
}

TEST(TutorialFlowLoader, BadDocumentsGiveTheEmptyRecordAndAReason)
{
    TutorialFlowLoader loader;
    struct FlowCase {
        QByteArray bytes;
        QString errorStart;
    };
    const FlowCase flows[]
        = {{"{\"chapters\":[", "JSON parse error at offset "}, {"[1,2]", "flow root is not an object"}};
    for (const FlowCase& c : flows) {
        const TutorialFlow f = loader.parseFlow(c.bytes, "le-flow");
        EXPECT_EQ(f.flowId, "le-flow");
        EXPECT_TRUE(f.chapters.empty());
        EXPECT_TRUE(loader.lastError().startsWith(c.errorStart)) << loader.lastError().toStdString();
    }

    struct FaqCase {
        QByteArray bytes;
        QString error;
    };
    const FaqCase faqs[] = {
        {R"({"entries":[]})", "faq json: workspaceKey missing"},
        {R"({"workspaceKey":"UE","entries":[{"id":"a","questionKey":"q","answerKey":"x"},{"id":"b","questionKey":"q"},
            {"id":"c","questionKey":"q","answerKey":"x"},{"id":"d","questionKey":"q","answerKey":"x"},{"questionKey":"q"}]})",
            "faq entry missing id/questionKey/answerKey"},
        {R"({"workspaceKey":"UE","entries":[{"id":"a","questionKey":"q","answerKey":"x"},
            {"id":"a","questionKey":"q2","answerKey":"x2"}]})",
            "duplicate faq id a"},
    };
    for (const FaqCase& c : faqs) {
        const TutorialFaq faq = loader.parseFaq(c.bytes);
        EXPECT_TRUE(faq.workspaceKey.empty());
        EXPECT_TRUE(faq.entries.empty());
        EXPECT_EQ(loader.lastError(), c.error);
    }
    EXPECT_TRUE(loader.parseFaq("{oops").workspaceKey.empty());
    EXPECT_TRUE(loader.lastError().startsWith("faq json: "));

    const TutorialFlow missing = loader.loadFlow("splint-first-case-flow");
    EXPECT_EQ(missing.flowId, "splint-first-case-flow");
    EXPECT_TRUE(missing.chapters.empty());
    EXPECT_TRUE(
        loader.lastError().startsWith("cannot open :/src/resources/tutorial/splint-first-case-flow.json: "));
}

TEST(TutorialFlowLoader, ReadsFaqEntriesAndLoadsThroughThePathResolver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("ue-faq.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"workspaceKey":"UE","entries":[{"id":"e1","questionKey":"q","answerKey":"a","tags":["crop",1,"crop"],
        "media":"","mediaPending":true,"selector":"tutorial.x","tutorial":{"flowId":"ue-flow","chapterId":"crop"}}]})");
    file.close();

    TutorialFlowLoader loader;
    loader.setPathResolver(
        [&](const std::string& name) { return dir.filePath(QString::fromStdString(name) + ".json"); });
    const TutorialFaq faq = loader.loadFaq("ue-faq");
    EXPECT_TRUE(loader.lastError().isEmpty());
    ASSERT_EQ(faq.entries.size(), 1u);
    const TutorialFaqEntry& e = faq.entries[0];
    EXPECT_EQ(e.tags, (std::vector<std::string> {"crop", "", "crop"}));
    EXPECT_EQ(e.media, "");
    EXPECT_EQ(e.selector, "tutorial.x");
    EXPECT_EQ(e.tutorialFlowId, "ue-flow");
    EXPECT_EQ(e.tutorialChapterId, "crop");

    EXPECT_TRUE(loader.parseFaq(R"({"workspaceKey":"UE"})").entries.empty());
    EXPECT_TRUE(loader.lastError().isEmpty());
}

} // namespace
