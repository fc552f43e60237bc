// The two step rails of a workspace window, run on their QML: the toolbar's
// pills and the viewport chrome's Back / dots / Next row, both driven by one
// WorkspaceModel.

#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/QuickItemSearch.h"
#include "support/TestUtils.h"
#include "workspaces/WorkspaceModel.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace step_rails_test {

// Loads one rail's QML file into a real window, bound to the fixture's model, and lets tests click
// items by name and read back their geometry and properties. The engine lasts for the suite;
// model, window, context and root item are new for each test. Since each fixture object is
// destroyed before the suite is torn down, no item or context outlives the engine.
class WorkspaceStepRailsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The graphics API must be chosen before the first QQuickWindow exists. The window is a
        // fixture member, so this is the last suitable place: the suite's setup runs before the
        // first fixture object is built. The software renderer needs no graphics hardware.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
        // One engine for the suite: the shell's singletons belong to the first engine that uses them.
        engine = new QQmlEngine;
        engine->addImportPath(QStringLiteral("qrc:/qml_ui"));
    }
    static void TearDownTestSuite()
    {
        delete engine;
        engine = nullptr;
    }

    void SetUp() override
    {
        // The bridge is a single object for the process, so a language set elsewhere would still
        // be in force.
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        // The names differ strongly in length on purpose: a layout that depends on the current
        // name would move the buttons between "Import" and the long second name.
        model.setStepNames({QStringLiteral("Import"), QStringLiteral("A much longer step name for alignment"),
            QStringLiteral("Cut"), QStringLiteral("Mould and trim lines"), QStringLiteral("Export")});
        window.resize(1440, 900);
    }

    // Creates the item from the resource file and shows it in the window. It may be called again
    // in one test, and the new item then replaces the former one. Its ASSERTs leave only this
    // method, not the calling test.
    void load(const char* file)
    {
        context = std::make_unique<QQmlContext>(engine->rootContext());
        // Context properties are set before the component is created, so the first evaluation of
        // the bindings already finds them.
        context->setContextProperty(QStringLiteral("workspaceModel"), &model);
        context->setContextProperty(QStringLiteral("vtkWidget"), nullptr);
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml_ui/workspace/") + QLatin1String(file)));
        root.reset(qobject_cast<QQuickItem*>(component.create(context.get())));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This sets the visual parent only; ownership stays with the root pointer.
        root->setParentItem(window.contentItem());
        root->setWidth(1440);
        // One side is a QByteArray, so the characters are compared and not the pointers. The two
        // heights, 60 and 840, add up to the window's 900.
        root->setHeight(file == QByteArrayLiteral("Toolbar.qml") ? 60 : 840);
        window.show();
        // Mouse events and layout need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QQuickItem* item(const QString& name) const { return testsupport::findQuickItem(root.get(), name); }

    // The root item sits at the window's origin, so scene coordinates can be used directly as
    // window coordinates for mouse events. An item that is not found gives an empty rectangle,
    // which click() reports as a failure.
    QRectF sceneRect(const QString& name) const
    {
        QQuickItem* target = item(name);
        return target ? QRectF(target->mapToScene(QPointF(0, 0)), target->size()) : QRectF();
    }

    /// The right edge of the last toolbar pill.
    double pillsEnd() const
    {
        double right = 0;
        // A pill that is not found counts as 0 and does not move the maximum. That the pills exist
        // is checked separately, by expectEveryPillNamed.
        for (int step = 0; step < model.stepCount(); ++step)
            right = std::max(right, sceneRect(QStringLiteral("stepPill_%1").arg(step)).right());
        return right;
    }

    /// Every toolbar pill shows its step's name (shortened or whole), none a bare number.
    void expectEveryPillNamed() const
    {
        for (int step = 0; step < model.stepCount(); ++step) {
            QQuickItem* label = item(QStringLiteral("stepPillLabel_%1").arg(step));
            ASSERT_TRUE(label);
            // A Text item keeps its full text when it is drawn shortened, so whole names are
            // expected here even on a narrow toolbar; the truncated property tells the two apart.
            EXPECT_EQ(label->property("text").toString(), model.stepNames().at(step)) << "step " << step;
        }
    }

    void click(const QString& name)
    {
        const QRectF at = sceneRect(name);
        ASSERT_FALSE(at.isEmpty()) << name.toStdString();
        QTest::mouseClick(&window, Qt::LeftButton, {}, at.center().toPoint());
    }

    // Members are destroyed in reverse order: the item goes first, then its context, the window
    // and last the model its bindings read. Keep the model declared before the root.
    WorkspaceModel model;
    QQuickWindow window;
    static inline QQmlEngine* engine = nullptr;
    std::unique_ptr<QQmlContext> context;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(WorkspaceStepRailsTest, BackAndNextKeepTheirPlaceWhateverTheStepName)
{
    load("WorkspaceChrome.qml");
    // Both places are measured at step 0, with the short name "Import", and serve as the reference
    // for the four steps that follow.
    const QRectF next = sceneRect(QStringLiteral("stepRail_next"));
    const QRectF back = sceneRect(QStringLiteral("stepRail_prev"));
    ASSERT_FALSE(next.isEmpty());
    for (int step = 1; step < model.stepCount(); ++step) {
        click(QStringLiteral("stepRail_next"));
        ASSERT_EQ(model.currentStep(), step) << "each click of Next goes one step on";
        // Lets pending layout work run, so the new name has had its effect before the places are
        // compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(sceneRect(QStringLiteral("stepRail_next")), next)
            << model.stepNames().at(step).toStdString();
        EXPECT_EQ(sceneRect(QStringLiteral("stepRail_prev")), back)
            << model.stepNames().at(step).toStdString();
    }
}

TEST_F(WorkspaceStepRailsTest, ToolbarPillsChangeTheStepAndAJumpedStepIsNotDone)
{
    load("Toolbar.qml");
    // The jump goes from 0 to 3, so steps 0 and 3 are visited while 1 and 2 are not. A rail that
    // marked everything before the current step as done would fail here.
    click(QStringLiteral("stepPill_3"));
    EXPECT_EQ(model.currentStep(), 3);
    const QColor empty(Qt::transparent);
    for (int step : {1, 2})
        EXPECT_EQ(item(QStringLiteral("stepPill_%1").arg(step))->property("color").value<QColor>(), empty)
            << "step " << step << " was jumped over";
    const QColor done = item(QStringLiteral("stepPill_0"))->property("color").value<QColor>();
    EXPECT_NE(done, empty) << "the first step was visited";

    // The visited steps are now 0, 1, 3 and 4. Step 2 alone was never entered and must stay empty
    // although it lies before the current one.
    click(QStringLiteral("stepPill_1"));
    click(QStringLiteral("stepPill_4"));
    EXPECT_EQ(model.currentStep(), 4);
    EXPECT_EQ(item(QStringLiteral("stepPill_1"))->property("color").value<QColor>(), done) << "visited now";
    EXPECT_EQ(item(QStringLiteral("stepPill_2"))->property("color").value<QColor>(), empty);
    EXPECT_TRUE(item(QStringLiteral("stepPill_3"))->property("done").toBool());
    EXPECT_FALSE(item(QStringLiteral("stepPill_2"))->property("done").toBool());

    model.resetToFirstStep();
    // The first step counts as visited as soon as the model is reset, since it is the current one.
    EXPECT_EQ(model.visitedSteps(), QVariantList {0}) << "a new visit starts with nothing done";
}

TEST_F(WorkspaceStepRailsTest, ToolbarPillsThatCannotShowWholeNamesShortenThemInsteadOfShowingBareNumbers)
{
    // The scoliosis steps in Italian, on a window of a clinic laptop.
    model.setStepNames({QStringLiteral("1. Importa"), QStringLiteral("2. Allineamento colonna"),
        QStringLiteral("3. Analisi"), QStringLiteral("4. Progettazione"), QStringLiteral("5. Cuscinetti"),
        QStringLiteral("6. Rifilatura e apertura"), QStringLiteral("7. Personalizzazione"),
        QStringLiteral("8. Verifica e produzione")});
    load("Toolbar.qml");
    // load() sets a width of 1440, so the toolbar is narrowed only afterwards and the pills must
    // adapt to a change of width.
    root->setWidth(1100);
    // The row lays itself out with a later frame.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return pillsEnd() <= root->width(); }, 5000))
        << "the pills run past the toolbar to " << pillsEnd();
    expectEveryPillNamed();
    // A shortened name shows whole under the pointer.
    QQuickItem* pill = item(QStringLiteral("stepPill_5"));
    // Pill 5 is "6. Rifilatura e apertura", as indices start at 0. It must really be shortened, or
    // the tooltip check would not cover the case it is meant for.
    ASSERT_TRUE(item(QStringLiteral("stepPillLabel_5"))->property("truncated").toBool());
    QTest::mouseMove(&window, sceneRect(QStringLiteral("stepPill_5")).center().toPoint());
    ASSERT_TRUE(pill);
    // ToolTip.text is an attached property, so its name can be resolved only with the QML context
    // of the pill, where the ToolTip type is imported.
    const QQmlProperty tip(pill, QStringLiteral("ToolTip.text"), qmlContext(pill));
    EXPECT_EQ(tip.read().toString(), model.stepNames().at(5));
}

TEST_F(WorkspaceStepRailsTest, ANarrowToolbarKeepsTheCurrentNameWholeAndShortensTheOthersInsteadOfBareNumbers)
{
    // The helmet's nine steps in Italian beside the Cranial step's wide panel.
    model.setStepNames({QStringLiteral("1. Importa"), QStringLiteral("2. Allineamento testa"),
        QStringLiteral("3. Cranio"), QStringLiteral("4. Ritaglio"), QStringLiteral("5. Coperchio"),
        QStringLiteral("6. Creazione fori"), QStringLiteral("7. Volume"),
        QStringLiteral("8. Sviluppo superficie interna"), QStringLiteral("9. Verifica / Esporta")});
    // Makes "3. Cranio" the current step before the toolbar exists, so the exemption from
    // shortening must also hold for a step that was not reached by a click.
    model.gotoStep(2);
    load("Toolbar.qml");
    root->setWidth(900);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return pillsEnd() <= root->width(); }, 5000))
        << "the pills run past the toolbar to " << pillsEnd();
    expectEveryPillNamed();
    EXPECT_FALSE(item(QStringLiteral("stepPillLabel_2"))->property("truncated").toBool())
        << "the current step's name is shortened";
}

TEST_F(WorkspaceStepRailsTest, StepRailDotsShowOnlyVisitedStepsAsDone)
{
    load("WorkspaceChrome.qml");
    // Jumps from 0 to 4, leaving only those two visited; the dots between them must not count as
    // done merely because they come earlier.
    click(QStringLiteral("stepRailDot_4"));
    ASSERT_EQ(model.currentStep(), 4);
    EXPECT_TRUE(item(QStringLiteral("stepRailDot_0"))->property("done").toBool());
    for (int step : {1, 2, 3})
        EXPECT_FALSE(item(QStringLiteral("stepRailDot_%1").arg(step))->property("done").toBool()) << step;
}

TEST_F(WorkspaceStepRailsTest, BothRailsShowAnUnfinishedStepAsNotDone)
{
    // Keys run parallel to the five step names, and unfinished work is recorded by key:
    // "head_align" is the step at index 1.
    model.setStepKeys({QStringLiteral("import"), QStringLiteral("head_align"), QStringLiteral("crop"),
        QStringLiteral("mold"), QStringLiteral("export")});
    for (const auto& [file, prefix] :
        {std::pair {"Toolbar.qml", "stepPill_"}, {"WorkspaceChrome.qml", "stepRailDot_"}}) {
        SCOPED_TRACE(file);
        // Both passes share one model. The first leaves it at step 2 with 0 and 1 visited and the
        // unfinished mark cleared, so both are set up again before the next file is loaded.
        model.resetToFirstStep();
        model.setStepUnfinished(QStringLiteral("head_align"), true);
        load(file);
        // Two steps forward make step 1 visited and no longer current, so only the unfinished mark
        // can keep it from showing as done.
        model.nextStep();
        model.nextStep();
        const auto done = [&](int step) {
            return item(QLatin1String(prefix) + QString::number(step))->property("done").toBool();
        };
        EXPECT_TRUE(done(0));
        EXPECT_FALSE(done(1)) << "visited, but its work was not carried out";
        model.setStepUnfinished(QStringLiteral("head_align"), false);
        // Clearing the mark is enough: the item is neither reloaded nor is the step visited again,
        // so the rail must follow the model's change by itself.
        EXPECT_TRUE(done(1));
    }
}

} // namespace step_rails_test
