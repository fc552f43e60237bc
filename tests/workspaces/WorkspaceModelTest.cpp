/*
 * Drives a WorkspaceModel directly, with no window, and checks which step changes it accepts and
 * which signals follow. The fixture gives each test a fresh model with three steps, so valid
 * indices start as 0 to 2 and step 0 is current. A SignalLog records signals where their order
 * matters and QSignalSpy counts them elsewhere; either must be attached after the setup calls
 * whose signals should not count. The later tests follow the visited and unfinished marks that
 * together decide whether a step is done.
 */
#include "workspaces/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

/// Records the model's step signals in emission order.
class SignalLog : public QObject {
public:
    // The connections use this log as context, so they end with it while the fixture's model lives
    // on. Lambdas as receivers need no Q_OBJECT macro in the class.
    explicit SignalLog(WorkspaceModel& model)
    {
        connect(&model, &WorkspaceModel::currentStepChanged, this, [this] { entries << "current"; });
        connect(&model, &WorkspaceModel::stepChanged, this, [this](int s) { entries << QString("step%1").arg(s); });
        connect(&model, &WorkspaceModel::canGoNavChanged, this, [this] { entries << "nav"; });
        connect(&model, &WorkspaceModel::stepNamesChanged, this, [this] { entries << "names"; });
        connect(&model, &WorkspaceModel::stepCountChanged, this, [this] { entries << "count"; });
    }
    QStringList entries;
};

class WorkspaceModelTest : public testing::Test {
protected:
    WorkspaceModel model;
    void SetUp() override { model.setStepNames({"1. Import", "2. Crop", "3. Export"}); }
};

} // namespace

TEST_F(WorkspaceModelTest, RejectedStepChangesEmitNothing)
{
    SignalLog log(model);
    model.prevStep();    // at step 0
    model.gotoStep(0);   // the current step
    model.gotoStep(-1);
    model.gotoStep(3);   // too large
    model.gotoStep(2);
    log.entries.clear();
    model.nextStep();    // at the last step
    // A property write obeys the same range as gotoStep: 7 lies outside 0 to 2, so step 2 stays
    // current.
    model.setProperty("currentStep", 7);
    EXPECT_TRUE(log.entries.isEmpty()) << log.entries.join(',').toStdString();
    EXPECT_EQ(model.currentStep(), 2);
}

TEST_F(WorkspaceModelTest, AcceptedStepChangesEmitInOrder)
{
    SignalLog log(model);
    model.nextStep();
    model.gotoStep(2);
    model.prevStep();
    model.resetToFirstStep();
    model.setProperty("currentStep", 2); // a write from QML is a gotoStep
    // An accepted move adds three entries in a fixed order: current, the new index, nav. Five
    // moves, to 1, 2, 1, 0 and 2, make 15 entries.
    EXPECT_EQ(log.entries, (QStringList{"current", "step1", "nav", "current", "step2", "nav", "current", "step1",
                                        "nav", "current", "step0", "nav", "current", "step2", "nav"}));
    EXPECT_TRUE(model.canGoPrev());
    EXPECT_FALSE(model.canGoNext());
}

TEST_F(WorkspaceModelTest, ShorterStepListReturnsToTheFirstStep)
{
    model.gotoStep(2);
    SignalLog log(model);
    model.setStepNames({"1. Import", "2. Crop", "3. Export"}); // identical: nothing
    EXPECT_TRUE(log.entries.isEmpty());
    model.setStepNames({"1. Import", "2. Crop"});
    // The first three entries report the new list, the last three the move to step 0, needed
    // because index 2 does not exist in a list of two. Listeners thus hear of the new names and
    // count before the step moves.
    EXPECT_EQ(log.entries, (QStringList{"names", "count", "nav", "current", "step0", "nav"}));
    EXPECT_EQ(model.currentStep(), 0);
    EXPECT_EQ(model.stepCount(), 2);
}

TEST_F(WorkspaceModelTest, CurrentStepKeyNeedsAValidKey)
{
    model.setStepKeys({"import", "crop"});
    model.gotoStep(1);
    EXPECT_EQ(model.currentStepKey(), "crop");
    model.gotoStep(2); // three names, two keys
    // Index 2 lies past the two keys, so the lookup gives an empty string.
    EXPECT_EQ(model.currentStepKey(), QString());
}

TEST_F(WorkspaceModelTest, RequestsAndSimpleProperties)
{
    QSignalSpy help(&model, &WorkspaceModel::helpRequested);
    QSignalSpy undo(&model, &WorkspaceModel::undoRequested);
    QSignalSpy redo(&model, &WorkspaceModel::redoRequested);
    QSignalSpy dark(&model, &WorkspaceModel::darkModeChanged);
    QSignalSpy name(&model, &WorkspaceModel::workspaceNameChanged);
    model.requestHelp();
    model.requestUndo();
    model.requestRedo();
    model.setDarkMode(true);
    // Setting the value already held emits nothing, which is why two calls count as one change
    // below.
    model.setDarkMode(true);
    model.setWorkspaceName("AFO");
    model.setWorkspaceName("AFO");
    EXPECT_EQ(help.count() + undo.count() + redo.count(), 3);
    EXPECT_EQ(dark.count(), 1);
    EXPECT_EQ(name.count(), 1);
}

// The step rail's Next goes through the window's own Next when one is
// installed (a workspace saves its step there first), else straight on.
TEST_F(WorkspaceModelTest, RailNextUsesTheInstalledNextHandler)
{
    model.requestNext();
    EXPECT_EQ(model.currentStep(), 1);

    int handled = 0;
    // The handler captures a local by reference, so it must not run after this test body ends. It
    // calls nextStep itself, as requestNext hands the move over to it: the step goes from 1 to 2
    // here.
    model.nextHandler = [&] {
        ++handled;
        model.nextStep();
    };
    model.requestNext();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(model.currentStep(), 2);
}

TEST_F(WorkspaceModelTest, OnlyVisitedStepsBeforeTheCurrentOneAreDone)
{
    model.setStepNames({"1. Import", "2. Crop", "3. Align", "4. Export"});
    model.gotoStep(3); // Crop and Align jumped over
    EXPECT_TRUE(model.isStepDone(0));
    EXPECT_FALSE(model.isStepDone(1));
    EXPECT_FALSE(model.isStepDone(2));
    EXPECT_FALSE(model.isStepDone(3)) << "the current step is not done yet";
    // Going back to 2 and on to 3 adds 2 to the visited steps {0, 3}. Step 2 was then visited and
    // lies before the current one, so it is done; step 1 still lacks the visit.
    model.prevStep();
    model.nextStep();
    EXPECT_TRUE(model.isStepDone(2));
    EXPECT_EQ(model.visitedSteps(), (QVariantList {0, 2, 3}));

    // The visits survive because the number of steps stays four, though the names differ. The
    // two-step list further down drops them.
    model.setStepNames(
        {"1. Importa", "2. Ritaglia", "3. Allinea", "4. Esporta"}); // the same steps translated
    EXPECT_EQ(model.visitedSteps(), (QVariantList {0, 2, 3}));
    model.setStepNames({"1. Import", "2. Export"});
    EXPECT_EQ(model.visitedSteps(), (QVariantList {0})) << "other steps: a new visit";
    model.nextStep();
    // Resetting forgets visits as well as moving: {0, 1} becomes {0}, whereas prevStep keeps the
    // steps already seen.
    model.resetToFirstStep();
    EXPECT_EQ(model.visitedSteps(), (QVariantList {0}));
}

TEST_F(WorkspaceModelTest, AnUnfinishedStepIsNotDoneHoweverItWasVisited)
{
    model.setStepKeys({"import", "crop", "export"});
    QSignalSpy changed(&model, &WorkspaceModel::unfinishedStepsChanged);
    model.setStepUnfinished(QStringLiteral("crop"), true);
    model.setStepUnfinished(QStringLiteral("crop"), true); // no change, no signal
    model.setStepUnfinished(QStringLiteral("mould"), false);
    model.nextStep();
    model.nextStep();
    EXPECT_TRUE(model.isStepDone(0));
    EXPECT_FALSE(model.isStepDone(1));
    EXPECT_EQ(model.unfinishedSteps(), (QVariantList {1}));
    model.setStepUnfinished(QStringLiteral("crop"), false);
    // The visit was remembered while the mark was set, so clearing the mark is enough and the step
    // need not be entered again.
    EXPECT_TRUE(model.isStepDone(1));
    EXPECT_TRUE(model.unfinishedSteps().isEmpty());
    // One signal for setting the crop mark and one for clearing it; the repeated call and the key
    // that names no step add none.
    EXPECT_EQ(changed.count(), 2);
}

// Without a scan nothing after the import was worked on: passing a
// measurement step with every value "—" does not mark it done.
TEST_F(WorkspaceModelTest, StepsAfterAnImportWithoutAScanAreNotDone)
{
    model.setStepNames({"1. Import", "2. Align", "3. Measure", "4. Export"});
    model.setStepKeys({"import", "insoles_align", "insoles_measure", "export"});
    // Only import is marked, yet the list below holds all four indices: an unfinished import
    // counts against the steps after it too. One call with false clears them together.
    model.setStepUnfinished(QStringLiteral("import"), true);
    model.nextStep();
    model.nextStep();
    model.nextStep();
    EXPECT_FALSE(model.isStepDone(0));
    EXPECT_FALSE(model.isStepDone(1));
    EXPECT_FALSE(model.isStepDone(2));
    EXPECT_EQ(model.unfinishedSteps(), (QVariantList {0, 1, 2, 3}));

    QSignalSpy changed(&model, &WorkspaceModel::unfinishedStepsChanged);
    model.setStepUnfinished(QStringLiteral("import"), false); // a scan came
    EXPECT_EQ(changed.count(), 1) << "the rails read the marks again";
    EXPECT_TRUE(model.isStepDone(1));
    EXPECT_TRUE(model.isStepDone(2));
    EXPECT_TRUE(model.unfinishedSteps().isEmpty());
    // Unlike the import mark, this one stays with its own step: index 1 is listed, while 2 and 3
    // are not.
    model.setStepUnfinished(QStringLiteral("insoles_align"), true); // its own mark still holds
    EXPECT_EQ(model.unfinishedSteps(), (QVariantList {1}));
}
