/*
 * Checks the wiring between the scoliosis panel and the event bus in both directions. Signals
 * emitted by hand must come out as bus events, in order and with their values, which a recorder
 * logs under short labels; events published on the bus must change what the panel shows. File
 * requests pass through a scripted dialog on the way, and tutorial steps are resolved through a
 * replaceable hook that lists the steps of a flow. Each test calls bind() itself, after installing
 * whatever hook or subscription the binding has to meet. The report hooks and the training flag
 * are global, so the fixture resets them.
 */
#include "infrastructure/connections/ScoliosisConnectionBinder.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/connections/ScoliosisReportHooks.h"
#include "shell/QmlBridge.h"
#include "support/EventRecorder.h"
#include "support/ScriptedDialogProvider.h"
#include "tools/import/TutorialEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "workspaces/ScoliosisWorkspace.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using infrastructure::connections::ScoliosisConnectionBinder;
using scoliosis::ui::ScoliosisClinicalPanel;
using testsupport::EventRecorder;

namespace {

class ScoliosisBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Captions and status texts are compared with English strings below, so the language is
        // fixed before the panel is bound.
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        savedHooks = infrastructure::connections::scoliosisReportHooks();
        using namespace scoliosis;
        // labels() can only show event types watched here. A new request event has to be added to
        // this chain, or the exact label comparisons will not notice it.
        recorder.watch<ActiveToolChangedEvent>("tool")
            .watch<ScoliosisLandmarkPickRequestedEvent>("pick")
            .watch<ScoliosisAutoCameraEvent>("camera")
            .watch<ScoliosisAutoLandmarksRequestedEvent>("autoLandmarks")
            .watch<ScoliosisClearLandmarksRequestedEvent>("clear")
            .watch<ScoliosisAlignRequestedEvent>("align")
            .watch<ScoliosisAnalyzeRequestedEvent>("analyze")
            .watch<ScoliosisClinicalDataChangedEvent>("clinical")
            .watch<ScoliosisAutoDesignRequestedEvent>("autoDesign")
            .watch<ScoliosisDesignEditEvent>("edit")
            .watch<ScoliosisPreviewOptionsEvent>("preview")
            .watch<ScoliosisPadPlaceRequestedEvent>("padPlace")
            .watch<ScoliosisPadUserSelectedEvent>("padSelected")
            .watch<ScoliosisSectionRequestedEvent>("section")
            .watch<ScoliosisTemplateSaveRequestedEvent>("templateSave")
            .watch<ScoliosisTemplateDeleteRequestedEvent>("templateDelete")
            .watch<ScoliosisShellBuildRequestedEvent>("shell")
            .watch<ScoliosisExportRequestedEvent>("braceExport")
            .watch<ScoliosisVisitListRequestedEvent>("visitList")
            .watch<ScoliosisVisitSaveRequestedEvent>("visitSave")
            .watch<ScoliosisVisitCompareRequestedEvent>("visitCompare")
            .watch<ScoliosisVisitDeleteRequestedEvent>("visitDelete")
            .watch<ScoliosisMouldExportRequestedEvent>("mouldExport")
            .watch<ScoliosisDesignFileExportRequestedEvent>("designSave")
            .watch<ScoliosisDesignFileImportRequestedEvent>("designOpen")
            .watch<ScoliosisReportDataRequestedEvent>("reportData");
    }
    void TearDown() override
    {
        infrastructure::connections::scoliosisReportHooks() = savedHooks;
        core::session::TrainingSession::setActive(false);
        // Handlers subscribed by the tests and the binding can refer to the fixture or its panel,
        // so they are dropped before those members are destroyed.
        bus.clearSubscriptions();
    }

    /// Binds the workspace's panel; hooks installed before are used.
    ScoliosisClinicalPanel& bind()
    {
        ScoliosisConnectionBinder::bind(workspace.clinicalPanel, &bus, &workspace, &workspace);
        return *workspace.clinicalPanel;
    }

    // Declared ahead of `recorder` and `workspace`: the recorder is built from the bus, and since
    // members are destroyed in reverse order, the bus outlives both.
    EventBus bus;
    EventRecorder recorder {bus};
    ScoliosisWorkspace workspace {nullptr, QString()};
    infrastructure::connections::ScoliosisReportHooks savedHooks;
};

using Labels = std::vector<std::string>;

TEST_F(ScoliosisBinderTest, EveryRequestSignalPublishesItsEventWithItsValues)
{
    using namespace scoliosis;
    ScoliosisClinicalPanel& panel = bind();
    ClinicalData clinical;
    clinical.age = 12.5;
    clinical.risser = 2;
    BraceDesign design;
    design.templateId = "rigo_a1";
    // C3 BC is the UTF-8 encoding of ü. The same bytes are expected in the event's std::string, so
    // a conversion through Latin-1 would fail the case.
    const QString note = QString::fromUtf8("Kontrol \xC3\xBC 3 ay");
    // One row per signal: `emitSignal` fires it, `published` lists the exact labels in the order
    // expected, and `check` looks at the values. An empty `check` suits events for which the label
    // alone is tested.
    struct Case {
        const char* what;
        std::function<void()> emitSignal;
        Labels published;
        std::function<void(const EventRecorder&)> check;
    };
    const Case cases[] {
        {"pick 3 switches to the scoliosis tool first", [&] { Q_EMIT panel.pickLandmarkRequested(3); },
            {"tool", "pick"},
            [](const EventRecorder& r) {
                // The label list is compared in order, so {"tool", "pick"} also requires the tool
                // change to be published before the pick request.
                EXPECT_EQ(r.all<ActiveToolChangedEvent>()[0].toolId, 62);
                EXPECT_EQ(r.all<ScoliosisLandmarkPickRequestedEvent>()[0].index, 3);
            }},
        {"pick -1 only disarms", [&] { Q_EMIT panel.pickLandmarkRequested(-1); }, {"pick"},
            [](const EventRecorder& r) {
                EXPECT_EQ(r.all<ScoliosisLandmarkPickRequestedEvent>()[0].index, -1);
            }},
        {"auto camera", [&] { Q_EMIT panel.autoCameraToggled(false); }, {"camera"},
            [](const EventRecorder& r) { EXPECT_FALSE(r.all<ScoliosisAutoCameraEvent>()[0].enabled); }},
        {"auto landmarks", [&] { Q_EMIT panel.autoLandmarksRequested(); }, {"autoLandmarks"}, {}},
        {"clear", [&] { Q_EMIT panel.clearLandmarksRequested(); }, {"clear"}, {}},
        {"align", [&] { Q_EMIT panel.alignRequested(); }, {"align"}, {}},
        {"analyse", [&] { Q_EMIT panel.analyzeRequested(); }, {"analyze"}, {}},
        {"clinical data", [&] { Q_EMIT panel.clinicalDataChanged(clinical); }, {"clinical"},
            [](const EventRecorder& r) {
                const ClinicalData& sent = r.all<ScoliosisClinicalDataChangedEvent>()[0].clinical;
                EXPECT_DOUBLE_EQ(sent.age, 12.5);
                EXPECT_EQ(sent.risser, 2);
            }},
        {"auto design", [&] { Q_EMIT panel.autoDesignRequested(QString::fromUtf8("user:Klinik \xC3\x96z")); },
            {"autoDesign"},
            [](const EventRecorder& r) {
                // The `user:` prefix and the non-ASCII letter, bytes C3 96, must both arrive
                // unchanged.
                EXPECT_EQ(r.all<ScoliosisAutoDesignRequestedEvent>()[0].templateId, "user:Klinik \xC3\x96z");
            }},
        {"design edit", [&] { Q_EMIT panel.designEdited(design, true); }, {"edit"},
            [](const EventRecorder& r) {
                // The template id serves as a marker that the edited design itself was sent along
                // with the commit flag.
                EXPECT_EQ(r.all<ScoliosisDesignEditEvent>()[0].design.templateId, "rigo_a1");
                EXPECT_TRUE(r.all<ScoliosisDesignEditEvent>()[0].commit);
            }},
        {"preview options", [&] { Q_EMIT panel.previewOptionsChanged(2, true, false); }, {"preview"},
            [](const EventRecorder& r) {
                // The two flags are given different values, so passing them in the wrong order
                // would show.
                const auto e = r.all<ScoliosisPreviewOptionsEvent>()[0];
                EXPECT_EQ(e.colorMode, 2);
                EXPECT_TRUE(e.showScan);
                EXPECT_FALSE(e.showFeatures);
            }},
        {"pad place switches the tool for every index", [&] { Q_EMIT panel.padPlaceRequested(-1); },
            {"tool", "padPlace"},
            [](const EventRecorder& r) {
                // Unlike a landmark pick, where -1 brings no tool change, a pad request with -1 is
                // still preceded by one.
                EXPECT_EQ(r.all<ScoliosisPadPlaceRequestedEvent>()[0].padIndex, -1);
            }},
        {"pad selection", [&] { Q_EMIT panel.padSelectionChanged(4); }, {"padSelected"},
            [](const EventRecorder& r) { EXPECT_EQ(r.all<ScoliosisPadUserSelectedEvent>()[0].padIndex, 4); }},
        {"section", [&] { Q_EMIT panel.sectionRequested(11); }, {"section"},
            [](const EventRecorder& r) { EXPECT_EQ(r.all<ScoliosisSectionRequestedEvent>()[0].level, 11); }},
        {"template save", [&] { Q_EMIT panel.templateSaveRequested(QStringLiteral("Night")); },
            {"templateSave"},
            [](const EventRecorder& r) {
                EXPECT_EQ(r.all<ScoliosisTemplateSaveRequestedEvent>()[0].name, "Night");
            }},
        {"template delete", [&] { Q_EMIT panel.templateDeleteRequested(QStringLiteral("Old")); },
            {"templateDelete"},
            [](const EventRecorder& r) {
                EXPECT_EQ(r.all<ScoliosisTemplateDeleteRequestedEvent>()[0].name, "Old");
            }},
        {"shell build", [&] { Q_EMIT panel.buildShellRequested(); }, {"shell"}, {}},
        {"visit list", [&] { Q_EMIT panel.visitListRequested(QStringLiteral("P-17")); }, {"visitList"},
            [](const EventRecorder& r) {
                EXPECT_EQ(r.all<ScoliosisVisitListRequestedEvent>()[0].patientKey, "P-17");
            }},
        {"visit save", [&] { Q_EMIT panel.visitSaveRequested(QStringLiteral("P-17"), note); }, {"visitSave"},
            [](const EventRecorder& r) {
                EXPECT_EQ(r.all<ScoliosisVisitSaveRequestedEvent>()[0].patientKey, "P-17");
                EXPECT_EQ(r.all<ScoliosisVisitSaveRequestedEvent>()[0].note, "Kontrol \xC3\xBC 3 ay");
            }},
        {"visit compare",
            [&] { Q_EMIT panel.visitCompareRequested(QStringLiteral("P-17"), QStringLiteral("v2")); },
            {"visitCompare"},
            [](const EventRecorder& r) {
                EXPECT_EQ(r.all<ScoliosisVisitCompareRequestedEvent>()[0].visitId, "v2");
            }},
        {"visit delete",
            [&] { Q_EMIT panel.visitDeleteRequested(QStringLiteral("P-17"), QStringLiteral("v1")); },
            {"visitDelete"},
            [](const EventRecorder& r) {
                // Key and visit id are both strings, so the compiler cannot tell them apart;
                // distinct values reveal a swap.
                EXPECT_EQ(r.all<ScoliosisVisitDeleteRequestedEvent>()[0].patientKey, "P-17");
                EXPECT_EQ(r.all<ScoliosisVisitDeleteRequestedEvent>()[0].visitId, "v1");
            }},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the labels and the [0] lookups concern this row's signal alone.
        recorder.clear();
        c.emitSignal();
        EXPECT_EQ(recorder.labels(), c.published) << c.what;
        // The checks read element [0] of the recorded events without testing the size. Running
        // them only when the labels match keeps a missing event a plain failure instead of an
        // access beyond an empty list.
        if (c.check && recorder.labels() == c.published)
            c.check(recorder);
    }
}

// The panel's template list is asked for once when it is bound, after its
// states are subscribed, so the answer reaches it.
TEST_F(ScoliosisBinderTest, BindingAsksOnceForTheClinicTemplates)
{
    using namespace scoliosis;
    // Watched before bind(), because the request is published while the binding runs; a later
    // watch would miss it.
    recorder.watch<ScoliosisTemplateListRequestedEvent>("templates");
    // Stands in for the handler and answers from inside the delivery of the request, so the list
    // is already published when bind() returns.
    bus.subscribe<ScoliosisTemplateListRequestedEvent>(
        [this](ScoliosisTemplateListRequestedEvent&) { bus.publish(ScoliosisTemplateListEvent {{"Clinic A"}}); });
    ScoliosisClinicalPanel& panel = bind();
    EXPECT_EQ(recorder.all<ScoliosisTemplateListRequestedEvent>().size(), 1u);
    bool listed = false;
    // Searches all combo boxes for a partial match, so the test depends neither on which box holds
    // the templates nor on text added around the name.
    for (auto* box : panel.findChildren<QComboBox*>())
        listed = listed || box->findText(QStringLiteral("Clinic A"), Qt::MatchContains) >= 0;
    EXPECT_TRUE(listed);
}

TEST_F(ScoliosisBinderTest, FileRequestsAskForTheirFileAndCancellingPublishesNothing)
{
    using namespace scoliosis;
    ScoliosisClinicalPanel& panel = bind();
    // One row per file request: the scripted answer goes in, and the dialog's kind, caption and
    // proposed name, then the event and its path, are compared.
    struct Case {
        const char* what;
        // The four file requests are signals without arguments, so one member pointer type covers
        // them and calling through it emits the signal.
        void (ScoliosisClinicalPanel::*signal)();
        bool training;
        // The path returned by the dialog. It differs from `path` in one row only:
        // "/cases/a/mould" must reach the event as "/cases/a/mould.stl".
        QString answer;
        QString kind;
        QString caption;
        QString proposed; ///< the folder the dialog opens in: the proposed name; unchecked when empty
        std::string published;
        std::string path;
    };
    // The extension rule depends on the request: a brace path is passed on as chosen, while a
    // mould path gains .stl unless it already has it, in upper case too. Training adds TRAINING_
    // to the proposed name and leaves the chosen path alone.
    const Case cases[] {
        {"brace keeps a name without extension", &ScoliosisClinicalPanel::exportStlRequested, false,
            "/cases/a/brace", "save", "Export TLSO Solid Model", "scoliosis_brace.stl", "braceExport",
            "/cases/a/brace"},
        {"brace in training", &ScoliosisClinicalPanel::exportStlRequested, true, "/cases/a/b.stl", "save",
            "Export TLSO Solid Model", "TRAINING_scoliosis_brace.stl", "braceExport", "/cases/a/b.stl"},
        {"mould gets .stl", &ScoliosisClinicalPanel::exportMouldRequested, false, "/cases/a/mould", "save",
            "Save CNC mould", "brace_mould_cnc.stl", "mouldExport", "/cases/a/mould.stl"},
        {"mould keeps .STL", &ScoliosisClinicalPanel::exportMouldRequested, true, "/cases/a/M.STL", "save",
            "Save CNC mould", "TRAINING_brace_mould_cnc.stl", "mouldExport", "/cases/a/M.STL"},
        {"design save", &ScoliosisClinicalPanel::exportDesignFileRequested, false, "/cases/a/d.json", "save",
            "Save design file", "brace_design.ortivex-brace.json", "designSave", "/cases/a/d.json"},
        {"design open", &ScoliosisClinicalPanel::importDesignFileRequested, false, "/cases/a/d.json", "open",
            "Open design file", "", "designOpen", "/cases/a/d.json"},
    };
    for (const Case& c : cases) {
        // Set in both directions for every row, so a training row does not leak into the next one.
        core::session::TrainingSession::setActive(c.training);
        // A new provider per row starts with an empty `asked` list, which makes the counts of 1
        // and then 2 below exact.
        testsupport::ScopedDialogProvider dialogs;
        recorder.clear();
        dialogs->fileAnswers.push_back(c.answer);
        (panel.*c.signal)();
        ASSERT_EQ(dialogs->asked.size(), 1u) << c.what;
        EXPECT_EQ(dialogs->asked[0].kind, c.kind) << c.what;
        EXPECT_EQ(dialogs->asked[0].caption, c.caption) << c.what;
        if (!c.proposed.isEmpty())
            EXPECT_EQ(dialogs->asked[0].folder, c.proposed) << c.what;
        // A fatal check, because the lookups below read element [0] of the event named by this
        // label.
        ASSERT_EQ(recorder.labels(), Labels {c.published}) << c.what;
        std::string path;
        // Each event type carries its own `path`, so the label decides which recorded list to
        // read; the last branch serves "designOpen".
        if (c.published == "braceExport")
            path = recorder.all<ScoliosisExportRequestedEvent>()[0].path;
        else if (c.published == "mouldExport")
            path = recorder.all<ScoliosisMouldExportRequestedEvent>()[0].path;
        else if (c.published == "designSave")
            path = recorder.all<ScoliosisDesignFileExportRequestedEvent>()[0].path;
        else
            path = recorder.all<ScoliosisDesignFileImportRequestedEvent>()[0].path;
        EXPECT_EQ(path, c.path) << c.what;

        // The same request cancelled: no queued answer.
        recorder.clear();
        (panel.*c.signal)();
        // The count rises from 1 to 2, which shows that the second dialog did open and that the
        // absent answer is what kept the event back.
        EXPECT_EQ(dialogs->asked.size(), 2u) << c.what;
        EXPECT_TRUE(recorder.labels().empty()) << c.what << " cancelled";
    }
}

TEST_F(ScoliosisBinderTest, HandlerStatesReachThePanelOnlyWhileItExists)
{
    using namespace scoliosis;
    ScoliosisClinicalPanel& panel = bind();
    bus.publish(ScoliosisActiveLandmarkEvent {4});
    EXPECT_EQ(panel.activeLandmark(), 4);
    bus.publish(ScoliosisStepStatusEvent {3, false, "Design failed"});
    ASSERT_NE(panel.pageStatusLabel(3), nullptr);
    // Only the ending is compared, so the test leaves open what the label shows ahead of the
    // separator.
    EXPECT_TRUE(panel.pageStatusLabel(3)->text().endsWith(QStringLiteral(" · Design failed")));
    // The false in the event above marks the step as failed, which sets the label's `error`
    // property.
    EXPECT_TRUE(panel.pageStatusLabel(3)->property("error").toBool());
    bus.publish(ScoliosisShellBusyEvent {true});
    EXPECT_TRUE(panel.shellBusy());
    bus.publish(ScoliosisLandmarkStateEvent {{true, false, true}, false, false, false, ""});
    std::vector<bool> placed;
    // The search also returns the panel's other buttons; the `landmark` property picks out the
    // wanted ones. Their flags are collected in the order the buttons are found, and the
    // comparison relies on that order.
    for (const QPushButton* button : panel.findChildren<QPushButton*>()) {
        if (button->property("landmark").toBool())
            placed.push_back(button->property("placed").toBool());
    }
    // Three flags were sent for ten buttons: true, false, true fill the first three, and the seven
    // without a flag must read as not placed.
    EXPECT_EQ(
        placed, (std::vector<bool> {true, false, true, false, false, false, false, false, false, false}));

    // The bus and its subscriptions live on after the panel is deleted. The pointer is cleared at
    // once so that nothing reaches the freed panel through the workspace.
    delete workspace.clinicalPanel;
    workspace.clinicalPanel = nullptr;
    // Every state handler finds no panel and does nothing.
    bus.publish(ScoliosisActiveLandmarkEvent {2});
    bus.publish(ScoliosisStepStatusEvent {7, true, "late"});
    bus.publish(ScoliosisLandmarkStateEvent {{true, true}, true, false, false, "late"});
    bus.publish(ScoliosisTemplateListEvent {{"a"}});
    bus.publish(ScoliosisSectionReadyEvent {3, 100.0, {{1.0, 2.0}}, {}, 4.0});
    bus.publish(TutorialStepActivatedEvent {"anything"});
    // Getting here is the result: the publications above have run without the panel they would
    // normally update.
    SUCCEED();
}

TEST_F(ScoliosisBinderTest, TutorialStepsScrollToTheTargetOfTheFirstCaseFlowFirst)
{
    // Installed before bind(), which uses the hooks it finds in place.
    infrastructure::connections::scoliosisReportHooks().listTutorialSteps = [](const std::string& flow) {
        using Step = infrastructure::connections::ScoliosisTutorialStep;
        // "sc.pads" appears in both flows with different targets, so the scroll position reveals
        // which flow was preferred. "sc.none" is a known step with an empty target.
        if (flow == "scoliosis-flow")
            return std::vector<Step> {{"sc.pads", "target.low"}, {"sc.trim", "target.mid"}, {"sc.none", ""}};
        if (flow == "scoliosis-first-case-flow")
            return std::vector<Step> {{"sc.pads", "target.lowest"}};
        return std::vector<Step> {};
    };
    ScoliosisClinicalPanel& panel = bind();
    // A scroll area of the panel holding three targets far apart.
    auto* scroll = new QScrollArea(&panel);
    scroll->setGeometry(0, 0, 200, 200);
    auto* content = new QWidget;
    // 4000 pixels of content in an area 200 pixels high give a scroll range of roughly 3800,
    // enough to bring even the lowest target into view.
    content->setFixedSize(180, 4000);
    for (const auto& [id, y] :
        {std::pair {"target.mid", 1200}, {"target.low", 2400}, {"target.lowest", 3600}}) {
        auto* target = new QLabel(QString::fromLatin1(id), content);
        // This property ties a label to the target name carried by a step.
        target->setProperty("tutorialId", QString::fromLatin1(id));
        target->setGeometry(0, y, 100, 30);
    }
    scroll->setWidget(content);
    // Shown so that the widgets get their real sizes and the scroll bar its range before the
    // positions are read.
    workspace.resize(800, 600);
    workspace.show();
    QScrollBar* bar = scroll->verticalScrollBar();
    // Without a long enough range the upper bounds and the 3400 mark below would say nothing, so
    // the test stops here if the layout did not produce it.
    ASSERT_GT(bar->maximum(), 3000);

    // One step has an empty target and the other is in no flow. They run first, while the bar is
    // still at 0, so any movement would be seen.
    for (const char* ignored : {"sc.none", "sc.unknown"}) {
        bus.publish(TutorialStepActivatedEvent {ignored});
        EXPECT_EQ(bar->value(), 0) << ignored;
    }
    bus.publish(TutorialStepActivatedEvent {"sc.trim"});
    // A label 30 pixels high at y = 1200 is fully visible in a 200 pixel view when the bar stands
    // between about 1030 and 1200; the two bounds allow a margin around that.
    EXPECT_GT(bar->value(), 1000);
    EXPECT_LT(bar->value(), 1300);
    bus.publish(TutorialStepActivatedEvent {"sc.pads"});
    // The target at 3600 needs a bar value of about 3430 or more. The other flow's target at 2400
    // would be out of view there, so the bound tells the two apart.
    EXPECT_GT(bar->value(), 3400) << "the first-case flow's target wins";
}

} // namespace
