#include "tutorial/TutorialFaqController.h"

#include "support/FakeTutorialMediaStore.h"
#include "support/QuickItemSearch.h"
#include "support/TestUtils.h"
#include "support/TutorialFaqFixture.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ortivex::tutorial;
using Fields = std::map<std::string, std::string>;

struct SentEvent {
    std::string name;
    Fields fields;
};

/// A controller over the fixture FAQ that records its telemetry.
struct FaqRig {
    explicit FaqRig(ITutorialMediaStore* store = nullptr)
        : faq(TutorialFaqFixture::kKey, store, fixture.translate(),
            [this](const std::string& name, const Fields& fields) {
                events.push_back({name, fields});
            })
    {
        faq.setDocumentPathResolver([this, resolve = fixture.pathResolver()](const std::string& name) {
            ++documentReads;
            return resolve(name);
        });
    }
    QStringList ids() const
    {
        QStringList out;
        for (const QVariant& row : faq.results())
            out << row.toMap().value("id").toString();
        return out;
    }
    QVariantMap row(const QString& id) const
    {
        for (const QVariant& row : faq.results())
            if (row.toMap().value("id").toString() == id)
                return row.toMap();
        return {};
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const SentEvent& e : events)
            out.push_back(e.name);
        return out;
    }

    using TutorialFaqFixture = testsupport::TutorialFaqFixture;
    TutorialFaqFixture fixture;
    std::vector<SentEvent> events;
    int documentReads = 0;
    TutorialFaqController faq;
};

TEST(TutorialFaqController, ReadsTheDocumentOnceAndAMissingOneLeavesTheFaqEmpty)
{
    FaqRig rig;
    EXPECT_TRUE(rig.faq.hasEntries());
    rig.faq.rebuild();
    EXPECT_NE(rig.faq.entryById("undo"), nullptr);
    EXPECT_EQ(rig.faq.entryById("Undo"), nullptr); // ids compare exactly
    EXPECT_EQ(rig.documentReads, 1);
    EXPECT_EQ(rig.ids(), QStringList({"crop-how", "rough-edges", "export-where", "undo"}));

    TutorialFaqController missing("no-such-faq", nullptr, rig.fixture.translate(), {});
    missing.setDocumentPathResolver(rig.fixture.pathResolver());
    EXPECT_FALSE(missing.hasEntries());
    EXPECT_FALSE(missing.hasEntriesForTag("crop"));
    missing.rebuild();
    EXPECT_TRUE(missing.results().isEmpty());
    EXPECT_EQ(missing.labels().value("empty").toString(), "tut_faq_ui_no_results");
}

TEST(TutorialFaqController, ChipsOnlyForTagsThatNameATranslatedToolInTheWorkspacesOrder)
{
    FaqRig rig;
    rig.faq.rebuild();
    EXPECT_EQ(rig.faq.tags(), QStringList({"crop", "export", "files", "smoothing"}));
    const auto chipTags = [&rig] {
        QStringList out;
        for (const QVariant& chip : rig.faq.chips())
            out << chip.toMap().value("tag").toString() + "=" + chip.toMap().value("label").toString();
        return out;
    };
    // "files" and "smoothing" have no tool name: no chip.
    EXPECT_EQ(chipTags(), QStringList({"crop=Crop", "export=Export"}));

    // The workspace's step order wins; a step without FAQ tags is passed over,
    // and a second tag with a label already shown adds no chip.
    (*rig.fixture.texts)["tool_files"] = "Export";
    rig.faq.setTagOrderProvider([] { return QStringList({"files", "import", "Export", "crop"}); });
    rig.faq.rebuild();
    EXPECT_EQ(chipTags(), QStringList({"files=Export", "crop=Crop"}));
    EXPECT_TRUE(rig.faq.hasEntriesForTag("CROP"));
    EXPECT_FALSE(rig.faq.hasEntriesForTag(""));
}

TEST(TutorialFaqController, SearchListsQuestionHitsFirstAndDropsAStaleTag)
{
    FaqRig rig;
    QSignalSpy results(&rig.faq, &TutorialFaqController::resultsChanged);
    rig.faq.setQuery(
        "export scan"); // both in export-where's question; crop-how has export only in its answer
    EXPECT_EQ(rig.ids(), QStringList({"export-where", "crop-how"}));
    EXPECT_EQ(results.count(), 1);

    rig.faq.setQuery("");
    rig.faq.setActiveTag("Crop");
    EXPECT_EQ(rig.ids(), QStringList({"crop-how", "rough-edges"}));

    // A tag no entry carries is cleared at the next rebuild, without activeTagChanged.
    QSignalSpy tagChanged(&rig.faq, &TutorialFaqController::activeTagChanged);
    rig.faq.setActiveTag("measure");
    EXPECT_EQ(tagChanged.count(), 1);
    EXPECT_TRUE(rig.faq.activeTag().isEmpty());
    EXPECT_EQ(rig.ids().size(), 4);

    EXPECT_EQ(rig.row("crop-how").value("question").toString(), "How do I crop the scan?");
}

TEST(TutorialFaqController, OneEntryOpenAtATimeWithItsAnswerMediaAndShowMe)
{
    testsupport::FakeTutorialMediaStore store;
    {
        FaqRig rig(&store);
        rig.faq.rebuild();
        EXPECT_FALSE(rig.row("crop-how").contains("answer"));
        EXPECT_TRUE(rig.row("crop-how").value("canShowMe").toBool()); // links a chapter
        EXPECT_TRUE(rig.row("rough-edges").value("canShowMe").toBool()); // names a target
        EXPECT_FALSE(rig.row("undo").value("canShowMe").toBool());

        rig.faq.toggleExpanded("crop-how");
        const QString answer = rig.row("crop-how").value("answer").toString();
        EXPECT_TRUE(answer.contains("<b>cut</b>")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("Crop")) << answer.toStdString();
        rig.faq.toggleExpanded("export-where"); // closes the first
        EXPECT_FALSE(rig.row("crop-how").value("expanded").toBool());
        EXPECT_TRUE(rig.row("export-where").value("expanded").toBool());
        // Not fetched yet: asked for ahead of the others, shown once it arrives.
        EXPECT_TRUE(rig.row("export-where").value("media").toMap().isEmpty());
        EXPECT_EQ(store.fetched, std::vector<std::string>({"faq.still"}));
        store.announce("faq.still");
        EXPECT_EQ(rig.row("export-where").value("media").toMap().value("kind").toString(), "clip");
        rig.faq.toggleExpanded("export-where"); // the open one closes
        EXPECT_TRUE(rig.faq.expandedId().isEmpty());

        EXPECT_EQ(rig.names(),
            std::vector<std::string>({"tutorial_faq_entry_expanded", "tutorial_faq_entry_expanded"}));
        EXPECT_EQ(rig.events[1].fields, (Fields {{"entry", "export-where"}, {"faq", "test-faq"}}));

        QSignalSpy showMe(&rig.faq, &TutorialFaqController::showMeRequested);
        rig.faq.showMe("crop-how");
        ASSERT_EQ(showMe.count(), 1);
        EXPECT_EQ(showMe.at(0).at(0).toString(), "crop-how");
        EXPECT_EQ(rig.events.back().name, "tutorial_faq_show_me");
    }
    EXPECT_TRUE(store.listeners.empty());
}

TEST(TutorialFaqController, OneSearchEventPerPauseInTypingWithoutTheQuery)
{
    FaqRig rig;
    QTimer* timer = rig.faq.searchTelemetryTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 800);

    for (const char* typed : {"c", "cr", "cro", "crop"}) {
        rig.faq.setQuery(typed);
        EXPECT_TRUE(timer->isActive());
    }
    EXPECT_TRUE(rig.events.empty()) << "nothing before the pause";
    timer->setInterval(0); // the pause, without waiting for it
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !rig.events.empty(); }));
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0].name, "tutorial_faq_search");
    EXPECT_EQ(rig.events[0].fields, (Fields {{"results", "2"}, {"faq", "test-faq"}}));

    // Clearing the query is no search.
    timer->setInterval(800);
    rig.faq.setQuery("cr");
    rig.faq.setQuery("  ");
    EXPECT_FALSE(timer->isActive());
    for (const SentEvent& e : rig.events)
        for (const auto& [field, value] : e.fields)
            EXPECT_EQ(value.find("cr"), std::string::npos) << field;
}

class TutorialFaqPanelTest : public testing::Test {
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
};

TEST_F(TutorialFaqPanelTest, OpensAsAToolDialogShowingTheListAndCallsBack)
{
    QWidget window;
    window.setGeometry(100, 100, 1200, 900);
    window.show();
    FaqRig rig;
    rig.faq.setQuery("edges");
    rig.faq.openPanel(&window, "crop");

    QDialog* dialog = rig.faq.panelDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(dialog->size(), QSize(520, 680));
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(rig.faq.query().isEmpty()) << "every open starts a new search";
    EXPECT_EQ(rig.faq.activeTag(), "crop");
    ASSERT_FALSE(rig.events.empty());
    EXPECT_EQ(rig.events.back().name, "tutorial_faq_opened");
    EXPECT_EQ(rig.events.back().fields, (Fields {{"entries", "4"}, {"tag", "crop"}, {"faq", "test-faq"}}));

    QQuickWidget* panel = rig.faq.panelWidget();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->status(), QQuickWidget::Ready);
    QQuickItem* root = panel->rootObject();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return testsupport::findQuickItem(root, "faqRow_rough-edges") != nullptr; }));
    EXPECT_EQ(testsupport::findQuickItem(root, "faqRow_export-where"), nullptr) << "filtered by the tag";
    ASSERT_NE(testsupport::findQuickItem(root, "faqChip_"), nullptr) << "the All chip";
    EXPECT_TRUE(testsupport::findQuickItem(root, "faqChip_crop")->property("selected").toBool());

    // Typing in the field is the controller's query.
    QQuickItem* field = testsupport::findQuickItem(root, "faqSearchField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("placeholderText").toString(), "tut_faq_ui_search_placeholder");
    field->forceActiveFocus();
    QTest::keyClicks(panel, "rough");
    EXPECT_EQ(rig.faq.query(), "rough");
    EXPECT_EQ(rig.ids(), QStringList({"rough-edges"}));
    // A click on the question opens it; the list is rebuilt under the click.
    QQuickItem* question = testsupport::findQuickItem(root, "faqQuestion_rough-edges");
    ASSERT_NE(question, nullptr);
    const QPointF centre = question->mapToScene(QPointF(question->width() / 2, question->height() / 2));
    QTest::mouseClick(panel, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(rig.faq.expandedId(), "rough-edges");
    QQuickItem* showMe = nullptr;
    ASSERT_TRUE(testsupport::processEventsUntil([&] {
        showMe = testsupport::findQuickItem(root, "faqShowMe_rough-edges");
        return showMe && showMe->isVisible();
    }));
    QSignalSpy requested(&rig.faq, &TutorialFaqController::showMeRequested);
    QMetaObject::invokeMethod(showMe, "clicked");
    ASSERT_EQ(requested.count(), 1);
    EXPECT_FALSE(dialog->isVisible()) << "Show me hides the panel";

    // A second open reuses the dialog and starts afresh.
    rig.faq.setQuery("zzz");
    rig.faq.openPanel(&window, QString());
    EXPECT_EQ(rig.faq.panelDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(rig.faq.query().isEmpty());
    EXPECT_TRUE(field->property("text").toString().isEmpty()) << "the field shows the new search";
    EXPECT_TRUE(rig.faq.expandedId().isEmpty());
    rig.faq.setQuery("zzz");
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return testsupport::findQuickItem(root, "faqEmptyNote")->isVisible(); }));
    rig.faq.close();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(TutorialFaqPanelTest, AStepWithoutEntriesOpensOnAllEntriesWithTheAllChipSelected)
{
    QWidget window;
    window.setGeometry(100, 100, 1200, 900);
    window.show();
    FaqRig rig;
    rig.faq.openPanel(&window, "mirror"); // a step no entry is tagged with

    EXPECT_TRUE(rig.faq.activeTag().isEmpty());
    EXPECT_EQ(rig.ids(), QStringList({"crop-how", "rough-edges", "export-where", "undo"}));
    QQuickWidget* panel = rig.faq.panelWidget();
    ASSERT_NE(panel, nullptr);
    QQuickItem* root = panel->rootObject();
    ASSERT_NE(root, nullptr);
    QQuickItem* all = nullptr;
    ASSERT_TRUE(testsupport::processEventsUntil([&] {
        all = testsupport::findQuickItem(root, "faqChip_");
        return all != nullptr && testsupport::findQuickItem(root, "faqRow_undo") != nullptr;
    }));
    EXPECT_TRUE(all->property("selected").toBool());
    EXPECT_FALSE(testsupport::findQuickItem(root, "faqChip_crop")->property("selected").toBool());
    EXPECT_FALSE(testsupport::findQuickItem(root, "faqChip_export")->property("selected").toBool());
}

TEST_F(TutorialFaqPanelTest, TheListStaysWhereItWasScrolledWhileTheSameEntriesAreListed)
{
    // A FAQ longer than the panel; the last but one entry has a picture still to come.
    testsupport::TutorialFaqFixture fixture;
    {
        QFile file(fixture.dir.filePath(QStringLiteral("long-faq.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QStringList entries;
        for (int i = 0; i < 24; ++i)
            entries << QStringLiteral(R"({"id": "e%1", "questionKey": "question %1", "answerKey": "answer %1"%2})")
                           .arg(i)
                           .arg(i == 22 ? QStringLiteral(R"(, "media": "faq.still")") : QString());
        file.write(("{\"workspaceKey\": \"UE\", \"entries\": [" + entries.join(",") + "]}").toUtf8());
    }
    testsupport::FakeTutorialMediaStore store;
    TutorialFaqController faq("long-faq", &store, fixture.translate(), {});
    faq.setDocumentPathResolver(fixture.pathResolver());
    QWidget window;
    window.setGeometry(100, 100, 1200, 900);
    window.show();
    faq.openPanel(&window, QString());
    ASSERT_EQ(faq.results().size(), 24);

    QQuickWidget* panel = faq.panelWidget();
    ASSERT_NE(panel, nullptr);
    QQuickItem* root = panel->rootObject();
    ASSERT_NE(root, nullptr);
    QQuickItem* list = testsupport::findQuickItem(root, "faqList");
    ASSERT_NE(list, nullptr);
    const auto contentY = [&] { return list->property("contentY").toDouble(); };
    ASSERT_TRUE(testsupport::processEventsUntil([&] {
        return list->property("contentHeight").toDouble() > list->height() + 200.0;
    }));
    const double bottom = list->property("contentHeight").toDouble() - list->height();
    list->setProperty("contentY", bottom);
    QTest::qWait(50);
    ASSERT_DOUBLE_EQ(contentY(), bottom);

    faq.toggleExpanded("e22");
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(contentY(), bottom) << "opening an entry";
    EXPECT_TRUE(testsupport::processEventsUntil([&] {
        QQuickItem* answer = testsupport::findQuickItem(root, "faqAnswer_e22");
        return answer && answer->isVisible();
    }));

    list->setProperty("contentY", bottom); // where it was, also if the opening moved it
    QTest::qWait(50);
    store.announce("faq.still", testsupport::FakeTutorialMediaStore::clip());
    ASSERT_FALSE(faq.results().at(22).toMap().value("media").toMap().isEmpty());
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(contentY(), bottom) << "a picture arriving for the open entry";

    faq.toggleExpanded("e22");
    QTest::qWait(50);
    EXPECT_NEAR(contentY(), bottom, 0.5) << "closing it again";

    // Other entries listed: their list starts at the top.
    faq.setQuery("question 1");
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(contentY(), 0.0);
}

TEST(TutorialFaqName, FoundByShorteningTheFlowsWorkspaceName)
{
    struct Case {
        const char* flow;
        QStringList present;
        const char* name;
        QStringList asked;
    };
    const Case cases[] = {
        {"afo-cnc-flow", {"afo"}, "afo-faq", {"afo-cnc", "afo"}},
        {"rur-first-case-flow", {"rur"}, "rur-faq", {"rur"}}, {"rur-flow", {}, "", {"rur"}},
        {"-x-flow", {}, "", {"-x"}}, // a dash at the start ends the search
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flow);
        QStringList asked;
        const QString name = tutorialFaqNameForFlow(QString::fromLatin1(c.flow), [&](const QString& path) {
            const QString base = path.section('/', -1).chopped(QStringLiteral("-faq.json").size());
            asked << base;
            return c.present.contains(base);
        });
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(asked, c.asked);
    }
}

} // namespace
