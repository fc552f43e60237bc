#include "tutorial/StepActivator.h"

#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <set>

namespace {

using namespace ortivex::tutorial;

/// A workspace whose steps, current step and prerequisites the test sets.
class FakeWorkspace : public ITutorialWorkspaceController {
public:
    std::string workspace = "UE";
    std::vector<std::string> steps = {"import", "crop", "align"};
    std::string current = "import";
    std::map<std::string, std::string> prerequisites;
    bool refuseSwitch = false;
    int switches = 0;

    std::string currentWorkspaceKey() const override { return workspace; }
    bool gotoWorkflowStep(const std::string& key) override
    {
        ++switches;
        if (!refuseSwitch)
            current = key;
        return current == key;
    }
    std::string currentWorkflowStepKey() const override { return current; }
    bool hasWorkflowStep(const std::string& key) const override
    {
        return std::find(steps.begin(), steps.end(), key) != steps.end();
    }
    std::string prerequisiteFor(const std::string& key) const override
    {
        auto it = prerequisites.find(key);
        return it == prerequisites.end() ? std::string() : it->second;
    }
    std::string workflowStepTitle(const std::string& key) const override { return "Title of " + key; }
};

TutorialStep stepTargeting(std::string selector, std::vector<std::string> fallbacks = {})
{
    TutorialStep step;
    step.id = "s";
    step.target.selector = std::move(selector);
    step.target.fallbackSelectors = std::move(fallbacks);
    return step;
}

struct ActivatorRig {
    FakeWorkspace workspace;
    StepActivator activator;
    std::set<std::string> visible;
    int visibilityTests = 0;
    std::vector<AutoNavOutcome> reports;
    std::vector<std::string> logLines;
    int ready = 0;
    int missing = 0;

    ActivatorRig()
    {
        activator.controller = &workspace;
        activator.pollIntervalMs = 2;
        activator.targetVisible = [this](const std::string& s) {
            ++visibilityTests;
            return visible.count(s) != 0;
        };
        activator.onOutcome = [this](const AutoNavOutcome& o) { reports.push_back(o); };
        activator.log = [this](const std::string& line) { logLines.push_back(line); };
    }
    void request(const std::string& workspaceKey, const std::string& stepKey, const TutorialStep& step)
    {
        activator.request(
            workspaceKey, stepKey, step, [this] { ++ready; }, [this] { ++missing; });
    }
    bool settled()
    {
        return testsupport::processEventsUntil([this] { return ready + missing > 0; }, 3000);
    }
};

TEST(StepActivator, DecidesWhetherAndWhereToNavigate)
{
    struct Case {
        const char* what;
        std::string chapterWorkspace;
        std::string key;
        std::function<void(FakeWorkspace&, StepActivator&)> arrange;
        int kind;
        std::string reason;
        bool reported;
        bool ok;
    };
    const Case cases[] = {
        {"no key", "UE", "", nullptr, 0, "", false, false},
        {"other workspace", "RUR", "crop", [](FakeWorkspace& w, StepActivator&) { w.workspace = "HSD"; }, 4,
            "other_workspace", true, false},
        {"empty current workspace", "RUR", "crop", [](FakeWorkspace& w, StepActivator&) { w.workspace = ""; },
            2, "switch", true, true},
        {"unknown step", "UE", "sculpt", nullptr, 4, "unknown_step", true, false},
        {"already there by the last known step", "UE", "crop",
            [](FakeWorkspace& w, StepActivator& a) {
                w.current = "";
                a.lastKnownStep = "crop";
            },
            1, "already_there", false, true},
        {"prerequisite", "UE", "align",
            [](FakeWorkspace& w, StepActivator&) { w.prerequisites["align"] = "crop first"; }, 3,
            "prerequisite", true, false},
        {"switch", "UE", "crop", nullptr, 2, "switch", true, true},
        {"refused switch", "UE", "crop", [](FakeWorkspace& w, StepActivator&) { w.refuseSwitch = true; }, 2,
            "switch", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActivatorRig rig;
        if (c.arrange)
            c.arrange(rig.workspace, rig.activator);
        rig.activator.autoNavigate(c.chapterWorkspace, c.key);
        const AutoNavOutcome& o = rig.activator.lastOutcome();
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.reason, c.reason);
        EXPECT_EQ(o.ok, c.ok);
        EXPECT_EQ(o.to, c.key);
        EXPECT_EQ(rig.reports.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(o.attempted, c.kind == 2);
        if (c.kind == 2 || c.kind == 1 || c.kind == 3) {
            EXPECT_EQ(o.toTitle, "Title of " + c.key);
        }
        if (c.ok) {
            EXPECT_EQ(rig.activator.lastKnownStep, c.key);
        }
    }

    StepActivator bare;
    bare.autoNavigate("UE", "crop");
    EXPECT_EQ(bare.lastOutcome().kind, 0);
    EXPECT_FALSE(bare.needsSwitch("UE", "crop"));
}

TEST(StepActivator, FindsTheTargetAtOnceOrByPollingAndGivesUpAfterFifteenTests)
{
    {
        ActivatorRig rig;
        rig.visible = {"tutorial.crop.apply"};
        rig.request("UE", "import", stepTargeting("tutorial.crop.apply"));
        EXPECT_EQ(rig.ready, 1) << "already there and visible: ready at once";
    }
    {
        ActivatorRig rig;
        rig.visible = {"tutorial.crop.apply"};
        rig.request("UE", "crop", stepTargeting("tutorial.crop.apply"));
        EXPECT_EQ(rig.ready, 0) << "a switched page is polled even when its target shows";
        EXPECT_TRUE(rig.activator.isPolling());
        ASSERT_TRUE(rig.settled());
        EXPECT_EQ(rig.ready, 1);
    }
    {
        ActivatorRig rig;
        rig.request("UE", "import", stepTargeting("tutorial.never"));
        ASSERT_TRUE(rig.settled());
        EXPECT_EQ(rig.missing, 1);
        EXPECT_EQ(rig.ready, 0);
        EXPECT_EQ(rig.visibilityTests, 1 + 15);
        EXPECT_EQ(rig.logLines,
            std::vector<std::string> {"[Tutorial] selector miss after 1.5s polling: tutorial.never"});
    }
    {
        ActivatorRig rig;
        rig.request("UE", "import", stepTargeting("tutorial.first", {"", "tutorial.second"}));
        rig.visible = {"tutorial.second"};
        ASSERT_TRUE(rig.settled());
        EXPECT_EQ(rig.ready, 1) << "a fallback selector counts as the target";
    }
    {
        ActivatorRig rig;
        rig.workspace.prerequisites["align"] = "crop first";
        rig.request("UE", "align", stepTargeting("tutorial.align.apply"));
        EXPECT_EQ(rig.missing, 1) << "a prerequisite with an invisible target gives up at once";
        EXPECT_FALSE(rig.activator.isPolling());
    }
    {
        ActivatorRig rig;
        rig.activator.targetVisible = nullptr;
        rig.request("UE", "", stepTargeting("tutorial.anything"));
        EXPECT_EQ(rig.ready, 1) << "no visibility test: ready at once";
    }
}

TEST(StepActivator, ANewRequestOrCancelDropsTheEarlierCallbacks)
{
    ActivatorRig rig;
    int first = 0;
    rig.activator.request(
        "UE", "import", stepTargeting("tutorial.never"), [&] { ++first; }, [&] { ++first; });
    rig.request("UE", "import", stepTargeting("tutorial.never"));
    ASSERT_TRUE(rig.settled());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(rig.missing, 1);

    rig.missing = 0;
    rig.request("UE", "import", stepTargeting("tutorial.never"));
    rig.activator.cancel();
    testsupport::processEventsUntil([] { return false; }, 80);
    EXPECT_EQ(rig.missing + rig.ready, 0);
}

/// A QML scene of `source` (written to a file in `dir`) added to `layout`,
/// with `host` shown; null when the scene did not load or show.
QQuickWidget* showQuickScene(QWidget& host, QVBoxLayout& layout, const QTemporaryDir& dir, const char* source)
{
    QFile qml(dir.filePath("Scene.qml"));
    if (!dir.isValid() || !qml.open(QIODevice::WriteOnly))
        return nullptr;
    qml.write(source);
    qml.close();
    auto* quick = new QQuickWidget(&host);
    quick->setResizeMode(QQuickWidget::SizeRootObjectToView);
    quick->setSource(QUrl::fromLocalFile(qml.fileName()));
    layout.addWidget(quick);
    host.show();
    const bool shown
        = testsupport::processEventsUntil([&] { return host.isVisible() && quick->isVisible(); });
    return quick->rootObject() && shown ? quick : nullptr;
}

TEST(SelectorResolver, FindsVisibleWidgetsByNameOrTutorialIdAndQmlItemsByName)
{
    QWidget host;
    host.resize(400, 300);
    auto* layout = new QVBoxLayout(&host);
    auto* hidden = new QLabel("hidden", &host);
    hidden->setObjectName("tutorial.shared");
    hidden->hide();
    auto* tagged = new QLabel("tagged", &host);
    tagged->setProperty("tutorialId", "tutorial.tagged");
    layout->addWidget(tagged);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile qml(dir.filePath("Panel.qml"));
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write("import QtQuick\nItem { width: 200; height: 100\n"
              "  Rectangle { objectName: \"tutorial.shared\"; x: 10; y: 20; width: 30; height: 40 }\n"
              "  Row { x: 50; y: 60; Repeater { model: 2\n"
              "    Rectangle { objectName: \"tutorial.repeated\" + index; width: 12; height: 14 } } } }\n");
    qml.close();
    auto* quick = new QQuickWidget(&host);
    quick->setResizeMode(QQuickWidget::SizeRootObjectToView);
    quick->setSource(QUrl::fromLocalFile(qml.fileName()));
    ASSERT_NE(quick->rootObject(), nullptr);
    layout->addWidget(quick);
    host.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return host.isVisible() && quick->isVisible(); }));

    SelectorResolver resolver(&host);
    const QPoint quickOrigin = quick->mapTo(&host, QPoint(0, 0));
    EXPECT_EQ(resolver.resolve("tutorial.shared"), QRectF(quickOrigin + QPoint(10, 20), QSizeF(30, 40)))
        << "a hidden widget of the name yields to the visible QML item";
    EXPECT_EQ(resolver.resolve("tutorial.repeated1"), QRectF(quickOrigin + QPoint(62, 60), QSizeF(12, 14)))
        << "an item a Repeater made has no object parent and is found among the visual children";
    EXPECT_EQ(
        resolver.resolve("tutorial.tagged"), QRectF(tagged->mapTo(&host, QPoint(0, 0)), tagged->size()));
    EXPECT_TRUE(resolver.isResolvable("tutorial.tagged"));
    EXPECT_FALSE(resolver.isResolvable("tutorial.absent"));
    EXPECT_EQ(resolver.resolve(""), QRectF());

    hidden->setParent(nullptr);
    delete hidden;
    resolver.setHost(nullptr);
    EXPECT_EQ(resolver.resolve("tutorial.tagged"), QRectF());
}

TEST(SelectorResolver, FindsQmlItemsThatARepeaterCreated)
{
    // A Repeater's delegates have no QObject parent; they are reachable only
    // through the item tree (the step rail's buttons and the side tools are such).
    QWidget host;
    host.resize(400, 300);
    auto* layout = new QVBoxLayout(&host);
    QTemporaryDir dir;
    QQuickWidget* quick = showQuickScene(host, *layout, dir,
        "import QtQuick\nItem { id: root; width: 200; height: 100; property bool showPrev: false\n"
        "  Row { x: 5; Repeater { model: [\"prev\", \"next\"]\n"
        "    Rectangle { objectName: \"rail_\" + modelData; width: 30; height: 40;"
        " visible: modelData !== \"prev\" || root.showPrev } } } }\n");
    ASSERT_NE(quick, nullptr);

    SelectorResolver resolver(&host);
    const QPoint quickOrigin = quick->mapTo(&host, QPoint(0, 0));
    EXPECT_EQ(resolver.resolve("rail_next"), QRectF(quickOrigin + QPoint(5, 0), QSizeF(30, 40)));
    EXPECT_FALSE(resolver.isResolvable("rail_prev")) << "a hidden delegate stays unresolved";
}

} // namespace
