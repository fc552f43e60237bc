/*
 * Clicks the apply buttons of the smoothing and remeshing components and checks the requests they
 * emit and the state their button shows. A click only sends a request; the host answers through
 * setBusy and flashSuccess, which change the text and the enabled state. Repeated clicks are
 * swallowed until the event loop has run, and flashes end by timer, so the tests process events
 * wherever time has to pass.
 */
#include "ui/components/SmoothingComponent.h"

#include "scene/Lang.h"
#include "support/TestUtils.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// findChild returns a single match, so a second push button in a component would make this helper
// ambiguous.
QPushButton* applyOf(QWidget& group) { return group.findChild<QPushButton*>(); }

TEST(SmoothingComponentTest, EmitsLevelOrFixedValuesOncePerPass)
{
    SmoothingComponent level;
    QSignalSpy levelSpy(&level, &SmoothingComponent::applySmoothing);
    ASSERT_NE(level.findChild<QSlider*>(), nullptr);
    EXPECT_EQ(level.findChild<QSlider*>()->value(), 1) << "Medium is preselected";
    applyOf(level)->click();
    applyOf(level)->click(); // same pass of the event loop
    ASSERT_EQ(levelSpy.count(), 1);
    EXPECT_EQ(levelSpy.at(0), (QList<QVariant> {0, 0.0f, 1}));
    // Running the event loop ends the pass, after which the next click counts again.
    QCoreApplication::processEvents();
    level.findChild<QSlider*>()->setValue(3);
    applyOf(level)->click();
    ASSERT_EQ(levelSpy.count(), 2) << "the button stays usable until the host reports work";
    EXPECT_EQ(levelSpy.at(1).at(2).toInt(), 3);
    EXPECT_EQ(applyOf(level)->text(), Lang::tr("apply_smoothing")) << "nothing is applied yet";

    // Without the slider the two constructor values are emitted and the level is -1. With it, as
    // above, those two are zero and the level carries the choice.
    SmoothingComponent fixed(nullptr, 200, 0.03f, false);
    EXPECT_EQ(fixed.findChild<QSlider*>(), nullptr);
    QSignalSpy fixedSpy(&fixed, &SmoothingComponent::applySmoothing);
    applyOf(fixed)->click();
    ASSERT_EQ(fixedSpy.count(), 1);
    EXPECT_EQ(fixedSpy.at(0).at(0).toInt(), 200);
    EXPECT_FLOAT_EQ(fixedSpy.at(0).at(1).toFloat(), 0.03f);
    EXPECT_EQ(fixedSpy.at(0).at(2).toInt(), -1);
}

TEST(SmoothingComponentTest, WarningBadgeWaitsForFlashAndCooldown)
{
    SmoothingComponent group;
    group.setWarning(true, QStringLiteral("rough"));
    EXPECT_TRUE(group.isWarningBadgeVisible());
    EXPECT_EQ(applyOf(group)->toolTip(), QStringLiteral("rough"));

    applyOf(group)->click(); // an apply clears the warning before flashing
    EXPECT_FALSE(group.isWarningBadgeVisible());
    EXPECT_TRUE(applyOf(group)->toolTip().isEmpty());

    // No events are processed between here and the checks below, so the 20 ms flash cannot end
    // early on a slow machine.
    group.flashSuccess(QStringLiteral("done"), 20);
    group.deferRecommendation(60);
    group.setWarning(true, QStringLiteral("rough again"));
    EXPECT_FALSE(group.isWarningBadgeVisible()) << "only the tool tip changes during a flash";
    EXPECT_EQ(applyOf(group)->toolTip(), QStringLiteral("rough again"));
    // The warning set during the flash is kept, and the badge appears later without another
    // setWarning call.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return group.isWarningBadgeVisible(); }, 2000));
    EXPECT_EQ(applyOf(group)->text(), Lang::tr("apply_smoothing"));

    group.startCooldown(0); // ignored
    group.setWarning(false, {});
    EXPECT_FALSE(group.isWarningBadgeVisible());
}

// "Applied" is said only when the host reports the smoothing in place.
TEST(SmoothingComponentTest, SaysAppliedOnlyAfterTheHostFinished)
{
    SmoothingComponent group;
    QSignalSpy spy(&group, &SmoothingComponent::applySmoothing);
    QPushButton* button = applyOf(group);
    group.setBusy(true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), Lang::tr("smoothing_busy"));
    button->click();
    EXPECT_EQ(spy.count(), 0) << "no second request while one runs";

    // The second argument tells whether the smoothing succeeded; with false the button returns to
    // its normal text without saying "applied".
    group.setBusy(false, false); // failed or refused
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), Lang::tr("apply_smoothing"));

    group.setBusy(true);
    group.setBusy(false, true);
    EXPECT_EQ(button->text(), Lang::tr("smoothing_applied"));
    // The "applied" text is temporary and goes back by itself once events are processed.
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return button->text() == Lang::tr("apply_smoothing"); }, 5000));
}

TEST(UniformRemeshComponentTest, BusyAndFlashStates)
{
    UniformRemeshComponent group;
    QSignalSpy spy(&group, &UniformRemeshComponent::applyUniformRemesh);
    QPushButton* button = applyOf(group);
    group.setBusy(true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), Lang::tr("uniform_remesh_busy"));
    button->click();
    EXPECT_EQ(spy.count(), 0);

    group.flashSuccess(Lang::tr("uniform_remesh_applied"), 30);
    group.setBusy(false);
    EXPECT_EQ(button->text(), Lang::tr("uniform_remesh_applied")) << "the flash text stays during the flash";
    // The end of the flash resets the text but must not enable the button, as that would allow a
    // second request during the new remesh.
    group.setBusy(true); // a new remesh starts before the flash ends
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return button->text() == Lang::tr("apply_uniform_remesh"); },
                                                2000));
    EXPECT_FALSE(button->isEnabled());

    group.setBusy(false);
    button->click();
    button->click();
    // One in total: the click while busy sent nothing, and the two clicks in the same pass count
    // once.
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
