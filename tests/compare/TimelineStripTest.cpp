// The timeline strip's cards, their requests and their colours, without a workspace.

#include "compare/TimelineStrip.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

TimelineEntry entry(const QString& label, QDate date, bool loaded)
{
    return TimelineEntry {label, date, loaded};
}

/// Three scans: a measured one, a loaded one without a card record and one whose panel is gone.
TimelineSeries threeScans(int baseline, bool pinned)
{
    return TimelineSeries {
        {entry("first.stl", QDate(2026, 1, 5), true), entry("second.stl", QDate(2026, 3, 2), true),
            entry("cloud scan", QDate(), false)},
        baseline, pinned};
}

QList<QAction*> menuActions(const TimelineCard& card)
{
    return card.actionsButton->menu()->actions();
}

} // namespace

TEST(TimelineStrip, BaselineToggleUnpinsOnlyThePinnedBaseline)
{
    TimelineStrip strip;
    QSignalSpy change(&strip, &TimelineStrip::baselineChangeRequested);
    QSignalSpy automatic(&strip, &TimelineStrip::baselineAutoRequested);

    strip.setSeries(threeScans(1, true), {});
    strip.cards().at(1).baselineToggle->click();
    EXPECT_EQ(automatic.count(), 1);
    EXPECT_EQ(change.count(), 0);
    strip.cards().at(2).baselineToggle->click();
    ASSERT_EQ(change.count(), 1);
    EXPECT_EQ(change.at(0).at(0).toInt(), 2);

    // The automatic baseline's toggle pins it.
    strip.setSeries(threeScans(0, false), {});
    EXPECT_TRUE(strip.cards().at(0).baselineToggle->isChecked());
    EXPECT_FALSE(strip.cards().at(1).baselineToggle->isChecked());
    strip.cards().at(0).baselineToggle->click();
    ASSERT_EQ(change.count(), 2);
    EXPECT_EQ(change.at(1).at(0).toInt(), 0);
    EXPECT_EQ(automatic.count(), 1);
}

TEST(TimelineStrip, CardsShowWhatTheyAreGivenAndDefaultsWhereNothingIs)
{
    TimelineStrip strip;
    TimelineCardInfo measured;
    measured.cvai = 4.24;
    measured.statusText = QStringLiteral("Cloud · slices: 5");
    measured.statusKind = 0;
    measured.toolsAvailable = true;
    // Only the first entry has a record: the second is loaded without one, the third not loaded.
    strip.setSeries(threeScans(0, false), {measured});
    ASSERT_EQ(strip.cards().size(), 3);

    const TimelineCard& first = strip.cards().at(0);
    EXPECT_EQ(first.title->text(), QStringLiteral("T1"));
    EXPECT_EQ(first.cvaiLabel->text(), QStringLiteral("CVAI 4.2"));
    EXPECT_TRUE(first.cvaiLabel->styleSheet().contains(QStringLiteral("#d97706"))) << "mild class colour";
    EXPECT_FALSE(first.statusLabel->isHidden());
    EXPECT_TRUE(menuActions(first).at(1)->isEnabled());
    EXPECT_TRUE(menuActions(first).at(2)->isEnabled());
    EXPECT_EQ(first.frame->toolTip(), QStringLiteral("first.stl"));

    const TimelineCard& second = strip.cards().at(1);
    EXPECT_EQ(second.cvaiLabel->text(), QStringLiteral("CVAI —"));
    EXPECT_TRUE(second.statusLabel->isHidden());
    EXPECT_TRUE(menuActions(second).at(1)->isEnabled()) << "a loaded scan can be recomputed";
    EXPECT_FALSE(menuActions(second).at(2)->isEnabled()) << "no record, no tools";

    const TimelineCard& third = strip.cards().at(2);
    EXPECT_EQ(third.cvaiLabel->text(), Lang::tr("cmp_timeline_no_mesh"));
    EXPECT_EQ(third.dateButton->text(), Lang::tr("cmp_timeline_no_date"));
    EXPECT_TRUE(third.dateButton->styleSheet().contains(QStringLiteral("font-style: italic;")));
    EXPECT_FALSE(first.dateButton->styleSheet().contains(QStringLiteral("font-style: italic;")));
    EXPECT_TRUE(third.title->styleSheet().contains(QStringLiteral("#64748b"))) << "muted title";
    EXPECT_TRUE(first.title->styleSheet().contains(QStringLiteral("#1e293b"))) << "primary title";
    EXPECT_FALSE(menuActions(third).at(1)->isEnabled());
    EXPECT_FALSE(menuActions(third).at(2)->isEnabled());

    const ortivex::measure::DecimalSeparatorScope italian(QStringLiteral(","));
    strip.setSeries(threeScans(0, false), {measured});
    EXPECT_EQ(strip.cards().at(0).cvaiLabel->text().toStdString(), "CVAI 4,2") << "the language's separator";
}

TEST(TimelineStrip, DateTextCarriesItsOriginAndNote)
{
    struct Case {
        QDate date;
        bool fromUpload;
        bool userSet;
        QString note;
        QString expected;
    };
    const QString day = QDate(2026, 3, 2).toString(Lang::tr("ui_date_format"));
    const QList<Case> cases {
        {QDate(2026, 3, 2), false, false, {}, day},
        {QDate(2026, 3, 2), true, true, {}, day + Lang::tr("cmp_timeline_upload_suffix")},
        {QDate(2026, 3, 2), false, true, QStringLiteral("note"),
            day + Lang::tr("cmp_timeline_manual_suffix") + QStringLiteral(" · note")},
        // Without a date to show, an upload date is not claimed, but a user-set flag still says so.
        {QDate(), true, true, {}, Lang::tr("cmp_timeline_no_date") + Lang::tr("cmp_timeline_manual_suffix")},
    };
    TimelineStrip strip;
    for (const Case& c : cases) {
        TimelineCardInfo info;
        info.dateFromUpload = c.fromUpload;
        info.dateUserSet = c.userSet;
        info.text = c.note;
        strip.setSeries(TimelineSeries {{entry("scan", c.date, true)}, 0, false}, {info});
        EXPECT_EQ(strip.cards().at(0).dateButton->text(), c.expected);
    }
}

TEST(TimelineStrip, LeftReleaseOnACardPicksItAndActionsEmitTheirIndex)
{
    TimelineStrip strip;
    TimelineCardInfo tools;
    tools.toolsAvailable = true;
    strip.setSeries(threeScans(0, false), {tools, tools, tools});
    QSignalSpy active(&strip, &TimelineStrip::activeScanChangeRequested);
    QSignalSpy date(&strip, &TimelineStrip::dateEditRequested);
    QSignalSpy recompute(&strip, &TimelineStrip::recomputeRequested);
    QSignalSpy session(&strip, &TimelineStrip::toolSessionRequested);

    QFrame* card = strip.findChild<QFrame*>(QStringLiteral("timelineCard1"));
    ASSERT_NE(card, nullptr);
    QTest::mouseRelease(card, Qt::RightButton);
    EXPECT_EQ(active.count(), 0);
    QTest::mouseRelease(card, Qt::LeftButton);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toInt(), 1);

    strip.findChild<QToolButton*>(QStringLiteral("timelineCardDate1"))->click();
    strip.findChild<QAction*>(QStringLiteral("timelineEditScanDate0"))->trigger();
    strip.findChild<QAction*>(QStringLiteral("timelineRecompute1"))->trigger();
    strip.findChild<QAction*>(QStringLiteral("timelineStartTools0"))->trigger();
    ASSERT_EQ(date.count(), 2);
    EXPECT_EQ(date.at(0).at(0).toInt(), 1);
    EXPECT_EQ(date.at(1).at(0).toInt(), 0);
    ASSERT_EQ(recompute.count(), 1);
    EXPECT_EQ(recompute.at(0).at(0).toInt(), 1);
    ASSERT_EQ(session.count(), 1);
    EXPECT_EQ(session.at(0).at(0).toInt(), 0);
}

TEST(TimelineStrip, ActiveIndexIsClampedToTheSeriesAndRestylesOnlyOnChange)
{
    TimelineStrip strip;
    strip.setActiveIndex(4);
    strip.setSeries(threeScans(0, false), {});
    EXPECT_EQ(strip.activeIndex(), 2);
    EXPECT_TRUE(strip.cards().at(2).frame->styleSheet().contains(QStringLiteral("2px solid #3b82f6")));
    EXPECT_FALSE(strip.cards().at(1).frame->styleSheet().contains(QStringLiteral("#3b82f6")));

    // A marker style shows whether a call restyled the cards.
    const QString marker = QStringLiteral("QFrame { }");
    strip.cards().at(0).frame->setStyleSheet(marker);
    strip.setActiveIndex(2);
    strip.setDarkMode(false);
    EXPECT_EQ(strip.cards().at(0).frame->styleSheet(), marker);
    strip.setDarkMode(true);
    EXPECT_TRUE(strip.cards().at(0).frame->styleSheet().contains(QStringLiteral("#1e293b")));

    strip.setActiveIndex(7);
    for (const TimelineCard& card : strip.cards())
        EXPECT_FALSE(card.frame->styleSheet().contains(QStringLiteral("#3b82f6")));
}

TEST(TimelineStrip, PreflightBadgeShowsOnlyWarnings)
{
    TimelineStrip strip;
    QSignalSpy requested(&strip, &TimelineStrip::preflightRequested);
    strip.setPreflightWarningCount(2);
    EXPECT_FALSE(strip.preflightBadge()->isHidden());
    EXPECT_EQ(strip.preflightBadge()->text(), Lang::tr("cmp_preflight_badge").arg(2));
    strip.preflightBadge()->click();
    EXPECT_EQ(requested.count(), 1);
    strip.setPreflightWarningCount(0);
    EXPECT_TRUE(strip.preflightBadge()->isHidden());
}

TEST(TimelineStrip, SeriesColourRampTruncatesTowardTheOldestColour)
{
    struct Case {
        int index;
        int count;
        const char* colour;
    };
    for (const Case& c : {Case {0, 1, "#0f766e"}, Case {0, 0, "#0f766e"}, Case {1, 3, "#528d93"},
             Case {0, 6, "#94a3b8"}, Case {5, 6, "#0f766e"}, Case {9, 6, "#0f766e"}}) {
        EXPECT_EQ(TimelineStrip::cardColor(c.index, c.count).name(), QString::fromLatin1(c.colour))
            << c.index << " of " << c.count;
    }
}
