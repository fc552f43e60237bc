/*
 * Drives a ScoliosisClinicalPanel through its setters, child widgets and signals, and checks what
 * it sends and shows. The edit tests use PanelProbe to reach the panel's inner state: a spin box
 * step changes the stored design at once, then a preview timer and a commit timer each lead to a
 * designEdited signal, which a spy records. Tests of pages, landmarks and styling use the public
 * interface and find widgets by object name or by their tutorialId property. Timers fire only
 * while the event loop runs, so timed tests wait with QTest::qWait or QSignalSpy::wait, and a
 * QApplication must exist before a panel is built.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"
#include "support/ScriptedDialogProvider.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using scoliosis::ui::ScoliosisClinicalPanel;

/// Reaches the panel's edit path and builders the way its pages do.
class PanelProbe : public ScoliosisClinicalPanel {
public:
    using ScoliosisClinicalPanel::applyDesignEdit;
    using ScoliosisClinicalPanel::bindSpin;
    using ScoliosisClinicalPanel::commitTimer_;
    using ScoliosisClinicalPanel::design_;
    using ScoliosisClinicalPanel::flushPendingCommit;
    using ScoliosisClinicalPanel::makeSpin;
    using ScoliosisClinicalPanel::previewTimer_;
    using ScoliosisClinicalPanel::syncing_;

    /// Delivers a design as the workflow does.
    void deliver(double thoracicShift, bool valid = true)
    {
        // Every other field keeps its default. Later checks count on wearMode starting as
        // FullTime, so that NightTime proves an edit got through.
        scoliosis::BraceDesign d;
        d.correction.thoracicShift = thoracicShift;
        d.valid = valid;
        setDesign(d, {}, {}, 0, 0, 0.0, 0.0, 0.0, true, false);
    }

    /// A spin box bound to the thoracic shift, as the design page binds it.
    QDoubleSpinBox* shiftSpin()
    {
        // The range is 0 to 40 and a spin box clamps setValue to it, so tests must stay inside. A
        // value equal to the current one emits no valueChanged, so each test has to set a new
        // number to cause an edit.
        QDoubleSpinBox* spin = makeSpin(this, 1, QStringLiteral(" mm"), 0.0, 40.0, 0.5);
        // The setter receives the design to change as an argument and captures nothing, so it does
        // not depend on this function's locals after the return.
        bindSpin(spin, [](scoliosis::BraceDesign& d, double v) { d.correction.thoracicShift = v; });
        return spin;
    }
};

// One designEdited signal cut down to what the tests compare: the shift in the design it carried,
// and whether it was a commit (true) or a preview (false).
struct Emission {
    double shift;
    bool commit;
};

// Unpacks the recorded signals in the order they were sent. Argument 0 must hold a BraceDesign:
// QVariant gives a default-constructed design for any type it cannot convert, and the shift would
// then be that default.
std::vector<Emission> emissions(const QSignalSpy& spy)
{
    std::vector<Emission> out;
    for (const auto& args : spy)
        out.push_back(
            {args.at(0).value<scoliosis::BraceDesign>().correction.thoracicShift, args.at(1).toBool()});
    return out;
}

/// A panel holding a valid design (thoracic shift 10 mm), a spin box bound
/// to the thoracic shift and a spy on the design edits.
class ScoliosisClinicalPanelEditTest : public ::testing::Test {
protected:
    // The body runs after the member initialisers below, so the spin box is already bound and the
    // spy already listening when the design arrives. Tests that expect an empty spy therefore also
    // rely on a delivery sending no edit.
    ScoliosisClinicalPanelEditTest() { panel.deliver(10.0); }

    // Must stay the first member: spin and spy are initialised from it in declaration order, and
    // the spy is destroyed before it.
    PanelProbe panel;
    QDoubleSpinBox* spin = panel.shiftSpin();
    QSignalSpy spy {&panel, &ScoliosisClinicalPanel::designEdited};
};

// The steps set 11, 12, 13, 14 and 15. Both signals must carry 15, so the preview too has to wait
// for the last step.
TEST_F(ScoliosisClinicalPanelEditTest, BurstOfSpinStepsSendsOnePreviewThenOneCommitAfterTheLastStep)
{
    // Steps 40 ms apart: a preview timer that were not restarted would fire
    // 140 ms after the first one. Each step's clock starts before the step,
    // as the panel's timers restart within it.
    QElapsedTimer sinceLast;
    // Longest time between the starts of two neighbouring steps. It guards the premise of the
    // test: a stall close to the preview delay would let a preview out between steps even when the
    // timer is restarted correctly.
    qint64 longestGap = 0;
    for (int i = 1; i <= 5; ++i) {
        if (i > 1)
            longestGap = std::max(longestGap, sinceLast.elapsed());
        sinceLast.start();
        spin->setValue(10.0 + i);
        if (i < 5)
            QTest::qWait(40);
    }
    // A 140 ms timer that fires 5 % early goes off at 133 ms, so 120 keeps a margin below that. A
    // longest gap of 45 ms lets the test go on, one of 125 ms skips it.
    if (longestGap >= 120)
        GTEST_SKIP() << "the machine stalled " << longestGap << " ms between two steps";
    ASSERT_TRUE(spy.isEmpty());

    // Each emission's time is taken as it is sent: a loaded machine may hold
    // the event loop long enough for both timers to fall due in one pass.
    std::vector<qint64> sentAt;
    // Context object of the connection below. It is declared after sentAt, so it is destroyed
    // first and ends the connection before the vector that the lambda writes to is gone.
    QObject listening;
    QObject::connect(&panel, &ScoliosisClinicalPanel::designEdited, &listening,
        [&sentAt, &sinceLast] { sentAt.push_back(sinceLast.elapsed()); });
    QElapsedTimer waited;
    waited.start();
    // Stops as soon as both signals are in, and gives up after 5 s so that a missing one fails the
    // size check instead of hanging the test.
    while (sentAt.size() < 2 && waited.elapsed() < 5000)
        QTest::qWait(10);
    // Leaves time for a surplus third signal, which the exact counts below would then catch.
    QTest::qWait(100);

    // A coarse timer may fire up to 5 % early, and the two clocks round their
    // milliseconds apart.
    const auto earliest = [](double delayMs) { return delayMs * 0.95 - 2.0; };
    ASSERT_EQ(sentAt.size(), 2u);
    // The limits come to 131 ms for the preview (140 * 0.95 - 2) and 758 ms for the commit (800 *
    // 0.95 - 2), both counted from just before the last step. No upper limit is checked, because a
    // loaded machine may deliver late.
    EXPECT_GE(sentAt[0], earliest(140));
    EXPECT_GE(sentAt[1], earliest(800));
    const auto got = emissions(spy);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].commit);
    EXPECT_TRUE(got[1].commit);
    EXPECT_DOUBLE_EQ(got[0].shift, 15.0);
    EXPECT_DOUBLE_EQ(got[1].shift, 15.0);
}

TEST_F(ScoliosisClinicalPanelEditTest, DiscreteEditCommitsAtOnceAndCancelsPendingPreviewAndCommit)
{
    spin->setValue(12.0);
    ASSERT_TRUE(panel.previewTimer_.isActive());
    // The true asks for a commit at once. The edit lands on the design that already holds the
    // pending 12 mm, so a single commit carries both changes; timers left running would send the
    // same state again.
    panel.applyDesignEdit(
        [](scoliosis::BraceDesign& d) { d.wearMode = scoliosis::WearMode::NightTime; }, true);

    // The event loop has not run since setValue, so this one signal must have been sent from
    // inside applyDesignEdit.
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(panel.design_.wearMode, scoliosis::WearMode::NightTime);
    const auto got = emissions(spy);
    EXPECT_TRUE(got[0].commit);
    EXPECT_DOUBLE_EQ(got[0].shift, 12.0);
    EXPECT_FALSE(panel.previewTimer_.isActive());
    EXPECT_FALSE(panel.commitTimer_.isActive());
}

TEST_F(ScoliosisClinicalPanelEditTest, FlushEmitsAPendingCommitOnlyOnce)
{
    panel.flushPendingCommit(); // nothing pending
    EXPECT_TRUE(spy.isEmpty());

    spin->setValue(14.0);
    panel.flushPendingCommit();
    // One signal, not two: the flush sends the commit directly and does not send the waiting
    // preview first.
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(emissions(spy)[0].commit);
    EXPECT_FALSE(panel.commitTimer_.isActive());

    // A design that became invalid after the preview went out: the pending
    // commit is dropped, not sent. The commit's delay is lengthened so that a
    // loaded machine cannot let it fall due in the same pass as the preview.
    panel.commitTimer_.setInterval(60000);
    spin->setValue(15.0);
    // The preview has to leave before the next delivery, because the panel ignores designs that
    // arrive while a preview is pending.
    ASSERT_TRUE(spy.wait(2000));
    panel.deliver(15.0, false);
    ASSERT_TRUE(panel.commitTimer_.isActive());
    panel.flushPendingCommit();
    // The two are the commit of 14 and the preview of 15; the dropped commit would have been the
    // third.
    EXPECT_EQ(spy.size(), 2);
    EXPECT_FALSE(panel.commitTimer_.isActive());
}

TEST(ScoliosisClinicalPanelTest, EditsAreDroppedWithoutValidDesignDuringShellBuildOrWhileSyncing)
{
    // Each row sets exactly one of the three conditions that block edits, so a failing row names
    // the guard that no longer holds.
    struct Case {
        const char* name;
        bool validDesign;
        bool shellBusy;
        bool syncing;
    };
    for (const Case& c :
        {Case {"no design yet", false, false, false}, Case {"shell build", true, true, false},
            Case {"panel writing its widgets", true, false, true}}) {
        SCOPED_TRACE(c.name);
        PanelProbe panel;
        // An invalid design is stored as well, only closed to edits: the check for 10 mm below
        // holds for the first row too.
        panel.deliver(10.0, c.validDesign);
        panel.setShellBusy(c.shellBusy);
        panel.syncing_ = c.syncing;
        QDoubleSpinBox* spin = panel.shiftSpin();
        QSignalSpy spy(&panel, &ScoliosisClinicalPanel::designEdited);

        // Tries both routes, the delayed one through a spin box and the immediate one. Besides
        // sending nothing, a blocked edit must leave the stored design unchanged and start no
        // timer, or it would surface later.
        spin->setValue(20.0);
        panel.applyDesignEdit(
            [](scoliosis::BraceDesign& d) { d.wearMode = scoliosis::WearMode::NightTime; }, true);

        EXPECT_TRUE(spy.isEmpty());
        EXPECT_FALSE(panel.previewTimer_.isActive());
        EXPECT_FALSE(panel.commitTimer_.isActive());
        EXPECT_DOUBLE_EQ(panel.design_.correction.thoracicShift, 10.0);
        EXPECT_EQ(panel.design_.wearMode, scoliosis::WearMode::FullTime);
    }

    // A design delivered after the build ended takes edits again.
    PanelProbe panel;
    panel.deliver(10.0);
    // The design is already there when the build starts and outlives it: once the busy flag is
    // cleared, an edit goes through without another delivery.
    panel.setShellBusy(true);
    panel.setShellBusy(false);
    QSignalSpy spy(&panel, &ScoliosisClinicalPanel::designEdited);
    panel.applyDesignEdit(
        [](scoliosis::BraceDesign& d) { d.wearMode = scoliosis::WearMode::NightTime; }, true);
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(ScoliosisClinicalPanelEditTest, IncomingDesignIsIgnoredWhileAPreviewIsPending)
{
    panel.commitTimer_.setInterval(60000); // only the preview falls due here
    spin->setValue(18.0);
    panel.deliver(11.0); // computed from the older value
    EXPECT_DOUBLE_EQ(panel.design_.correction.thoracicShift, 18.0);

    ASSERT_TRUE(spy.wait(2000)); // the preview went out
    panel.deliver(18.5);
    // Only a pending preview holds deliveries off. The commit timer is still running here, and
    // 18.5 replaces 18 all the same.
    EXPECT_DOUBLE_EQ(panel.design_.correction.thoracicShift, 18.5);
    // Taking a design over writes no edit back.
    panel.commitTimer_.stop();
    QTest::qWait(20);
    EXPECT_EQ(spy.size(), 1);

    // An invalid design switches edits off.
    panel.deliver(5.0, false);
    panel.applyDesignEdit(
        [](scoliosis::BraceDesign& d) { d.wearMode = scoliosis::WearMode::NightTime; }, true);
    EXPECT_EQ(spy.size(), 1);
}

TEST(ScoliosisClinicalPanelTest, BusyRowShowsOnlyAfterABusyPeriodOf150Ms)
{
    ScoliosisClinicalPanel panel;
    // isHidden reports the row's own state. isVisible would be false throughout, because the panel
    // itself is never shown in this test.
    ASSERT_TRUE(panel.busyRow()->isHidden());

    // Two busy periods of 60 ms, back to back. Neither reaches 150 ms, and a delay that were not
    // cancelled when the work ends would show the row during the 200 ms wait.
    panel.setDesignBusy(true);
    QTest::qWait(60);
    panel.setDesignBusy(false);
    panel.setDesignBusy(true);
    QTest::qWait(60);
    panel.setDesignBusy(false);
    QTest::qWait(200);
    EXPECT_TRUE(panel.busyRow()->isHidden());

    panel.setDesignBusy(true);
    QTest::qWait(100);
    panel.setDesignBusy(true); // a repeat does not restart the delay
    // By now 220 ms have passed since the busy period began, which is past the delay. Had the
    // repeat restarted it, only 120 ms would count and the row would still be hidden.
    QTest::qWait(120);
    EXPECT_FALSE(panel.busyRow()->isHidden());
    panel.setDesignBusy(false);
    // Hiding has no delay: the row is gone before the event loop runs again.
    EXPECT_TRUE(panel.busyRow()->isHidden());
}

TEST(ScoliosisClinicalPanelTest, PageStatusShowsTimeAndErrorStateAndIgnoresOtherPages)
{
    ScoliosisClinicalPanel panel;
    QLabel* status = panel.pageStatusLabel(3);
    ASSERT_NE(status, nullptr);

    panel.setPageStatus(3, false, QStringLiteral("Mould failed"));
    // The label puts the time of day before the message. The test cannot know the time, so it
    // matches only its shape, for example 09:05:00.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d · Mould failed$"))
                    .match(status->text())
                    .hasMatch())
        << status->text().toStdString();
    // The style sheet picks its error colour by this dynamic property, so it has to follow each
    // status, not just the text.
    EXPECT_TRUE(status->property("error").toBool());

    // An empty message clears the whole label, time included, and the success flag takes the error
    // mark off again.
    panel.setPageStatus(3, true, QString());
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_FALSE(status->property("error").toBool());

    // The nearest indices on either side of the eight pages. Both calls must have no effect, which
    // the loop below confirms by finding every label empty.
    for (int page : {-1, 8}) {
        panel.setPageStatus(page, false, QStringLiteral("x"));
        EXPECT_EQ(panel.pageStatusLabel(page), nullptr);
    }
    for (int page = 0; page < ScoliosisClinicalPanel::kPageCount; ++page) {
        ASSERT_NE(panel.pageStatusLabel(page), nullptr) << page;
        EXPECT_TRUE(panel.pageStatusLabel(page)->text().isEmpty()) << page;
    }
}

TEST(ScoliosisClinicalPanelTest, PageIndexOutsideThePagesIsStoredButTheShownPageStays)
{
    ScoliosisClinicalPanel panel;
    QSignalSpy visits(&panel, &ScoliosisClinicalPanel::visitListRequested);
    ASSERT_EQ(panel.pages()->count(), 8);

    panel.setCurrentStep(1);
    EXPECT_EQ(panel.pages()->currentIndex(), 1);
    EXPECT_TRUE(panel.needLandmarksLabel()->isHidden());

    panel.setCurrentPage(2); // landmarks not ready, no patient key
    EXPECT_FALSE(panel.needLandmarksLabel()->isHidden());
    EXPECT_FALSE(panel.needLandmarksLabel()->text().isEmpty());
    EXPECT_TRUE(visits.isEmpty());

    // 8 is the first index past the last page. currentStep returns the number as it was given
    // while the stack stays on page 2, so the two can differ and currentStep must not be used
    // unchecked to index the pages.
    for (int page : {8, 12, -3}) {
        panel.setCurrentPage(page);
        EXPECT_EQ(panel.pages()->currentIndex(), 2);
        EXPECT_EQ(panel.currentStep(), page);
    }
    // The stored index still decides the warning: 12 warns, -3 does not.
    panel.setCurrentPage(12);
    // Page 1 gave no warning, while 2 and 12 do, so the warning is not tied to one exact page
    // number.
    EXPECT_FALSE(panel.needLandmarksLabel()->isHidden());
    panel.setCurrentPage(-3);
    EXPECT_TRUE(panel.needLandmarksLabel()->isHidden());
}

TEST(ScoliosisClinicalPanelTest, HelpToggleOpensAndClosesItsText)
{
    ScoliosisClinicalPanel panel;
    // Page 0's toggle: later pages may hold theirs in a box that starts disabled.
    auto* page = panel.pages()->widget(0);
    auto* toggle = page->findChild<QToolButton*>(QStringLiteral("scoliosisHelpToggle"));
    auto* help = page->findChild<QLabel*>(QStringLiteral("scoliosisHelp"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(help, nullptr);
    // Kept for comparison, so the test does not depend on the wording or the language of the
    // toggle.
    const QString closed = toggle->text();
    EXPECT_TRUE(help->isHidden());
    EXPECT_FALSE(help->text().isEmpty());

    toggle->click();
    EXPECT_FALSE(help->isHidden());
    EXPECT_NE(toggle->text(), closed);
    toggle->click();
    EXPECT_TRUE(help->isHidden());
    EXPECT_EQ(toggle->text(), closed);
}

TEST(ScoliosisClinicalPanelTest, DarkModeSwitchesTheStyleColours)
{
    ScoliosisClinicalPanel panel;
    EXPECT_TRUE(panel.darkMode());
    EXPECT_TRUE(
        panel.styleSheet().contains(QStringLiteral("border: 1px solid #334155; border-radius: 6px;")));
    EXPECT_TRUE(
        panel.styleSheet().contains(QStringLiteral("QToolButton#scoliosisHelpToggle { color: #a5b4fc;")));

    panel.setDarkMode(false);
    const QString light = panel.styleSheet();
    EXPECT_FALSE(panel.darkMode());
    EXPECT_TRUE(
        light.contains(QStringLiteral("border: 1px solid #cbd5e1; border-radius: 6px; margin-top: 10px; "
                                      "padding: 10px; background-color: #ffffff; color: #0f172a;")));
    // This selector needs both the object name and the error property that setPageStatus sets;
    // renaming either one would lose the colour without any build error.
    EXPECT_TRUE(light.contains(QStringLiteral("QLabel#scoliosisStatus[error=\"true\"] { color: #b91c1c;")));
    EXPECT_TRUE(light.contains(QStringLiteral("QToolButton#scoliosisHelpToggle { color: #4338ca;")));
    // The expected style has no percent sign, so one found here would point to a place marker such
    // as %1 that was never filled in.
    EXPECT_FALSE(light.contains(QLatin1Char('%')));
}

TEST(ScoliosisClinicalPanelTest, SharedBuildersMakeLengthOrPlainSpinsAndNameLevels)
{
    PanelProbe panel;
    // The suffix decides which type is built. The spaces around "mm" are deliberate: the unit has
    // to be recognised in spite of them.
    QDoubleSpinBox* length = panel.makeSpin(&panel, 1, QStringLiteral(" mm "), 0.0, 40.0, 0.5);
    EXPECT_NE(qobject_cast<LengthSpinBox*>(length), nullptr);
    EXPECT_DOUBLE_EQ(length->maximum(), 40.0);
    // Without keyboard tracking, typing 25 does not report 2 on the way, so a half-typed number
    // never reaches the design.
    EXPECT_FALSE(length->keyboardTracking());

    QDoubleSpinBox* angle = panel.makeSpin(&panel, 0, QStringLiteral("°"), -30.0, 30.0, 1.0);
    EXPECT_EQ(qobject_cast<LengthSpinBox*>(angle), nullptr);
    EXPECT_EQ(angle->suffix(), QStringLiteral("°"));
    EXPECT_DOUBLE_EQ(angle->minimum(), -30.0);
    EXPECT_FALSE(angle->keyboardTracking());

    // Levels run from 0 for C7 through 1 to 12 for T1 to T12 and 13 to 17 for L1 to L5, up to 18
    // for S1. Numbers beyond either end take the nearest end: -2 gives C7 and 40 gives S1.
    const std::pair<int, const char*> levels[]
        = {{-2, "C7"}, {0, "C7"}, {1, "T1"}, {12, "T12"}, {13, "L1"}, {17, "L5"}, {18, "S1"}, {40, "S1"}};
    for (const auto& [level, name] : levels)
        EXPECT_EQ(ScoliosisClinicalPanel::levelName(level), QString::fromLatin1(name)) << level;

    EXPECT_EQ(ScoliosisClinicalPanel::rigoTypeName(scoliosis::kRigoNoCurve), Lang::tr("scg_no_curve"));
    // Numbers without a known type get a fixed placeholder text on both sides of the range, while
    // 8 must still have a name of its own.
    EXPECT_EQ(ScoliosisClinicalPanel::rigoTypeName(10), QStringLiteral("Rigo ?"));
    EXPECT_EQ(ScoliosisClinicalPanel::rigoTypeName(-1), QStringLiteral("Rigo ?"));
    EXPECT_NE(ScoliosisClinicalPanel::rigoTypeName(8), QStringLiteral("Rigo ?"));
}

} // namespace

namespace {

using scoliosis::ui::ScoliosisTorsoGuideWidget;

// Finds a landmark's button by its tutorialId, or returns null if no button carries it. The order
// of the list is the landmark numbering that the panel's signals and setActiveLandmark use, so it
// must not be rearranged; which has to be 0 to 9.
QPushButton* landmarkButton(ScoliosisClinicalPanel& panel, int which)
{
    static const char* const ids[] = {"lmC7", "lmAsisL", "lmAsisR", "lmPubis", "lmAxillaL", "lmAxillaR",
        "lmCrestL", "lmCrestR", "lmTrochL", "lmTrochR"};
    const QString id = QStringLiteral("tutorial.scoliosis.") + QLatin1String(ids[which]);
    for (auto* button : panel.findChildren<QPushButton*>()) {
        if (button->property("tutorialId").toString() == id)
            return button;
    }
    return nullptr;
}

// Works on a panel that was never shown, as it asks each label for its own hidden state. Call it
// before unfolding another help text on page 1, since that one would match as well.
QLabel* landmarkHelp(ScoliosisClinicalPanel& panel)
{
    // The landmark help is the one help box of page 1 that is never folded away.
    for (auto* label : panel.pages()->widget(1)->findChildren<QLabel*>(QStringLiteral("scoliosisHelp"))) {
        if (!label->isHidden())
            return label;
    }
    return nullptr;
}

// The requested landmark numbers in the order sent, where -1 means that picking ended.
std::vector<int> picks(const QSignalSpy& spy)
{
    std::vector<int> out;
    for (const auto& args : spy)
        out.push_back(args.at(0).toInt());
    return out;
}

TEST(ScoliosisClinicalPanelTest, LandmarkButtonsSelectOneLandmarkAndToggleOff)
{
    ScoliosisClinicalPanel panel;
    QSignalSpy spy(&panel, &ScoliosisClinicalPanel::pickLandmarkRequested);
    QPushButton* c7 = landmarkButton(panel, 0);
    QPushButton* asisLeft = landmarkButton(panel, 1);
    ASSERT_NE(c7, nullptr);
    ASSERT_NE(asisLeft, nullptr);
    EXPECT_EQ(asisLeft->text(), Lang::tr("scg_lm_btn_asis_l"));

    c7->click();
    // Created after C7's own click, so it records only later ones. C7 has to be unchecked without
    // a click, because a second click on an active landmark means switching it off.
    QSignalSpy c7Clicks(c7, &QPushButton::clicked);
    asisLeft->click();
    EXPECT_TRUE(asisLeft->isChecked());
    EXPECT_FALSE(c7->isChecked());
    EXPECT_TRUE(c7Clicks.isEmpty());
    EXPECT_EQ(panel.activeLandmark(), 1);

    asisLeft->click();
    EXPECT_FALSE(asisLeft->isChecked());
    EXPECT_EQ(panel.activeLandmark(), -1);
    // 0 and 1 come from the two selections and -1 from the second click on the same button.
    // Changing from 0 to 1 sends no -1 in between.
    EXPECT_EQ(picks(spy), (std::vector<int> {0, 1, -1}));

    // The workflow moving on selects without asking back; other values mean none.
    spy.clear();
    panel.setActiveLandmark(2);
    EXPECT_TRUE(landmarkButton(panel, 2)->isChecked());
    // 10 is one past the last landmark, so it deselects just as -1 does.
    panel.setActiveLandmark(10);
    EXPECT_EQ(panel.activeLandmark(), -1);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(landmarkButton(panel, i)->isChecked()) << i;
    EXPECT_TRUE(spy.isEmpty());
}

TEST(ScoliosisClinicalPanelTest, GuideClicksPickOrEndPicking)
{
    ScoliosisClinicalPanel panel;
    const auto guides = panel.findChildren<ScoliosisTorsoGuideWidget*>();
    // The panel may hold guides of other kinds, so the landmark guide is picked by its kind and
    // not by its position in the list.
    const auto landmarkGuide = std::find_if(guides.begin(), guides.end(),
        [](const ScoliosisTorsoGuideWidget* g) { return g->kind() == ScoliosisTorsoGuideWidget::Landmarks; });
    ASSERT_NE(landmarkGuide, guides.end());
    ScoliosisTorsoGuideWidget* guide = *landmarkGuide;
    QSignalSpy spy(&panel, &ScoliosisClinicalPanel::pickLandmarkRequested);

    panel.setActiveLandmark(4);
    // Emitting the guide's signal directly replaces a mouse click, so the test needs no drawing
    // coordinates. Landmark 4 is already active, and choosing it again ends the picking.
    Q_EMIT guide->landmarkClicked(4);
    EXPECT_EQ(panel.activeLandmark(), -1);
    Q_EMIT guide->landmarkClicked(5);
    EXPECT_TRUE(landmarkButton(panel, 5)->isChecked());
    EXPECT_EQ(guide->activeLandmark(), 5);
    Q_EMIT guide->landmarkClicked(-1);
    // setActiveLandmark(4) sent nothing, the click on 4 sent -1 and the click on 5 sent 5. The
    // guide's own -1 adds no entry: it is ignored and not taken as a wish to stop.
    EXPECT_EQ(picks(spy), (std::vector<int> {-1, 5}));
}

TEST(ScoliosisClinicalPanelTest, HelpFollowsHoveredThenActiveLandmark)
{
    ScoliosisClinicalPanel panel;
    QLabel* help = landmarkHelp(panel);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), ScoliosisTorsoGuideWidget::overviewHtml());

    panel.setActiveLandmark(2);
    QEvent enter(QEvent::Enter);
    // sendEvent handles the event before it returns, so hovering can be tested without a cursor or
    // a visible window.
    QApplication::sendEvent(landmarkButton(panel, 7), &enter);
    EXPECT_EQ(help->text(), ScoliosisTorsoGuideWidget::landmarkHelpHtml(7));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(landmarkButton(panel, 7), &leave);
    // Hovering outranks the active landmark only while it lasts: the text falls back from 7 to the
    // active 2, and to the overview once none is active.
    EXPECT_EQ(help->text(), ScoliosisTorsoGuideWidget::landmarkHelpHtml(2));
    panel.setActiveLandmark(-1);
    EXPECT_EQ(help->text(), ScoliosisTorsoGuideWidget::overviewHtml());
}

TEST(ScoliosisClinicalPanelTest, LandmarkStateColoursButtonsCountsAndGatesAlignment)
{
    ScoliosisClinicalPanel panel;
    QPushButton* alignButton = nullptr;
    QPushButton* estimateButton = nullptr;
    for (auto* b : panel.findChildren<QPushButton*>()) {
        const QString id = b->property("tutorialId").toString();
        if (id == QStringLiteral("tutorial.scoliosis.alignButton"))
            alignButton = b;
        if (id == QStringLiteral("tutorial.scoliosis.autoEstimateButton"))
            estimateButton = b;
    }
    ASSERT_NE(alignButton, nullptr);
    ASSERT_NE(estimateButton, nullptr);
    // Compares whole label texts and includes hidden labels. The test thus needs no object names,
    // but any extra text in a label makes the search fail.
    auto hasText = [&panel](const QString& text) {
        const auto labels = panel.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&text](QLabel* l) { return l->text() == text; });
    };

    // A list shorter than ten: the rest counts as not placed.
    panel.setLandmarkState({true, true}, false, false, false, QString());
    EXPECT_TRUE(landmarkButton(panel, 0)->property("placed").toBool());
    EXPECT_TRUE(landmarkButton(panel, 1)->property("placed").toBool());
    for (int i = 2; i < 10; ++i)
        EXPECT_FALSE(landmarkButton(panel, i)->property("placed").toBool()) << i;
    EXPECT_TRUE(hasText(Lang::tr("scg_lm_required_count").arg(2)));
    EXPECT_TRUE(hasText(Lang::tr("scg_app_waiting")));
    EXPECT_FALSE(alignButton->isEnabled());
    EXPECT_FALSE(estimateButton->isEnabled());

    panel.setCurrentPage(2);
    EXPECT_FALSE(panel.needLandmarksLabel()->isHidden());
    QList<bool> all(10, true);
    all[3] = false;
    panel.setLandmarkState(all, true, true, true, QStringLiteral("Pubis missing"));
    // Nine of the ten landmarks are placed, yet the number is 3, because only the required ones
    // are counted. In the first state, 0 and 1 alone gave 2.
    EXPECT_TRUE(hasText(Lang::tr("scg_lm_message_required").arg(QStringLiteral("Pubis missing")).arg(3)));
    EXPECT_TRUE(hasText(Lang::tr("scg_app_aligned_set_ready")));
    EXPECT_TRUE(alignButton->isEnabled());
    EXPECT_TRUE(estimateButton->isEnabled());
    // The new landmark state alone takes the warning away; the page was not changed again.
    EXPECT_TRUE(panel.needLandmarksLabel()->isHidden());

    panel.setLandmarkState(all, true, false, false, QString());
    EXPECT_TRUE(hasText(Lang::tr("scg_app_ready")));

    // Angles measured before the alignment, one decimal with the separator of
    // the interface language; a failure keeps them, and a language change
    // writes them again in the new language.
    SettingsStore* store = SettingsStore::instance();
    // The store is shared by the whole process, so the language is put back at the end. The checks
    // in between are EXPECTs for that reason: a failed ASSERT would return early and leave Turkish
    // set for later tests.
    const QString before = store->language();
    store->setLanguage(QStringLiteral("tr"));
    panel.setAlignmentResult(true, 3.24, -1.06);
    // 3.24 is rounded to 3,2 and -1.06 to -1,1, both with the Turkish decimal comma.
    EXPECT_TRUE(hasText(QStringLiteral("3,2° → 0°")));
    EXPECT_TRUE(hasText(Lang::tr("tr", "scg_trunk_tilt_corrected").arg(QStringLiteral("-1,1"))));
    panel.setAlignmentResult(false, 9.0, 9.0);
    EXPECT_TRUE(hasText(QStringLiteral("3,2° → 0°")));
    store->setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(hasText(QStringLiteral("3.2° → 0°")));
    EXPECT_TRUE(hasText(Lang::tr("en", "scg_trunk_tilt_corrected").arg(QStringLiteral("-1.1"))));
    EXPECT_TRUE(hasText(Lang::tr("en", "scg_lm_required_count").arg(3)))
        << "the count line follows the language";
    store->setLanguage(before);
}

TEST(ScoliosisClinicalPanelTest, ClearAsksOnlyWhenSomethingWouldBeLost)
{
    // Answers the panel's questions from a queue and records them in asked, so no message box has
    // to wait for a user.
    testsupport::ScopedDialogProvider dialogs;
    ScoliosisClinicalPanel panel;
    QSignalSpy spy(&panel, &ScoliosisClinicalPanel::clearLandmarksRequested);
    QPushButton* clear = nullptr;
    for (auto* b : panel.findChildren<QPushButton*>()) {
        if (b->property("tutorialId").toString() == QStringLiteral("tutorial.scoliosis.clearLandmarksButton"))
            clear = b;
    }
    ASSERT_NE(clear, nullptr);

    // Nothing is placed yet, so the request goes out without a question.
    clear->click();
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE((*dialogs).asked.empty());

    panel.setLandmarkState(QList<bool>(10, true), true, true, true, QString());
    panel.setActiveLandmark(6);
    (*dialogs).buttonAnswers.push_back(QMessageBox::No);
    clear->click();
    ASSERT_EQ((*dialogs).asked.size(), 1u);
    EXPECT_EQ((*dialogs).asked[0].text, Lang::tr("scg_lm_clear_confirm"));
    // After No everything stays as it was: the count is still that of the first click, and
    // landmark 6 is still being picked.
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(panel.activeLandmark(), 6);

    (*dialogs).buttonAnswers.push_back(QMessageBox::Yes);
    clear->click();
    EXPECT_EQ(spy.size(), 2);
    // A confirmed clearing also ends the picking in progress.
    EXPECT_EQ(panel.activeLandmark(), -1);
}

} // namespace

namespace {

TEST(ScoliosisClinicalPanelTest, TutorialTargetIsScrolledIntoView)
{
    ScoliosisClinicalPanel panel;
    // Small enough that page 1 does not fit. Without a scroll range the test would prove nothing,
    // hence the check of the maximum below.
    panel.resize(320, 260);
    panel.setCurrentPage(1);
    panel.show();
    // The scroll bar gets its range when the shown page is laid out, which needs the pending
    // events to be handled first.
    QApplication::processEvents();
    auto* scroll = qobject_cast<QScrollArea*>(panel.pages()->currentWidget());
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);

    // An empty id and one that no widget carries must both leave the page where it is.
    panel.ensureTutorialTargetVisible(QString());
    panel.ensureTutorialTargetVisible(QStringLiteral("tutorial.scoliosis.nothingHere"));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    panel.ensureTutorialTargetVisible(QStringLiteral("tutorial.scoliosis.alignButton"));
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

} // namespace
