/*
 * Drives the timeline bar with wheel, key and mouse events and checks what it draws, how far it
 * scrolls and what it requests. The fixture installs a fresh event bus for each test, so an
 * activation shows up twice: as a Qt signal in a spy and as an event in the recorder. A request
 * carries the index stored in the item, not the card's position in the strip. The bar does not
 * change the current phase on a request; it waits for setCurrentPhase(). Card rectangles are in
 * content coordinates, before scrolling.
 */
#include "ui/components/cranial/CranialTimelineBarWidget.h"

#include "core/CranialTimelineEvents.h"
#include "core/EventBus.h"
#include "support/EventRecorder.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Item = CranialTimelineBarWidget::Item;

// A card of kind 0. The default cvai of -1.0 means no measurement, while 0.0 still counts as one.
Item phase(int index, double cvai = -1.0)
{
    Item item;
    item.kind = 0;
    item.index = index;
    item.title = QStringLiteral("Phase %1").arg(index);
    item.hasCvai = cvai >= 0.0;
    item.cvai = cvai;
    return item;
}

// A card of kind 1. Its index is independent of the phases' numbering, so a visit and a phase may
// share the same one.
Item visit(int index)
{
    Item item;
    item.kind = 1;
    item.marker = 4;
    item.index = index;
    item.title = QStringLiteral("Check-in %1").arg(index);
    return item;
}

/// Sends a wheel turn of `delta` (vertical) at the bar's centre; returns whether it was accepted.
bool turnWheel(CranialTimelineBarWidget& bar, int delta)
{
    const QPointF centre = QRectF(bar.rect()).center();
    QWheelEvent wheel(centre, bar.mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // A new event starts out accepted, so the flag is cleared first; a true result then comes from
    // the handling and not from the constructor.
    wheel.setAccepted(false);
    QCoreApplication::sendEvent(&bar, &wheel);
    return wheel.isAccepted();
}

// Turns a content position into a widget position. With twelve cards the last one has its centre
// at x = 1111; scrolled by 568 it is clicked at 543.
QPoint centreOf(const CranialTimelineBarWidget& bar, int card)
{
    return bar.cardRect(card).center() - QPoint(bar.scrollOffset(), 0);
}

class CranialTimelineBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        recorder.watch<CranialPhaseSwitchRequestedEvent>("phase").watch<CranialCheckInActivateRequestedEvent>(
            "visit");
        bar.resize(600, 76);
        bar.show(); // its resize has happened before a test scrolls
        bar.setKey(QStringLiteral("patient-7"));
    }
    // Clears the global instance, so nothing that runs later publishes into this test's bus, whose
    // recorder is about to be destroyed.
    void TearDown() override { EventBus::SetInstance(nullptr); }

    // The recorder is built from *bus, so the bus has to be declared before it; it also outlives
    // it, as members are destroyed in reverse order.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    testsupport::EventRecorder recorder {*bus};
    CranialTimelineBarWidget bar;
    QSignalSpy phaseSpy {&bar, &CranialTimelineBarWidget::phaseActivateRequested};
    QSignalSpy visitSpy {&bar, &CranialTimelineBarWidget::visitActivateRequested};
};

} // namespace

TEST_F(CranialTimelineBarTest, AnEmptyBarHasTheDefaultSizeAndDoesNothingOfItsOwn)
{
    EXPECT_EQ(bar.sizeHint(), QSize(420, 76));
    EXPECT_EQ(bar.minimumSizeHint(), QSize(112, 64));
    EXPECT_EQ(bar.maxScroll(), 0);
    EXPECT_FALSE(turnWheel(bar, -120)); // left to the parent
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(100, 38));
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right})
        QTest::keyClick(&bar, key);
    EXPECT_EQ(phaseSpy.count() + visitSpy.count(), 0);
    EXPECT_TRUE(recorder.labels().empty());

    // A plain background: every pixel in the background colour.
    QImage picture(bar.size(), QImage::Format_ARGB32);
    bar.render(&picture);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor("#f8fafc"));
    EXPECT_EQ(picture.pixelColor(300, 38), QColor("#f8fafc"));
}

TEST_F(CranialTimelineBarTest, CardsShareTheStripWithinTheirWidthLimits)
{
    bar.setItems({phase(0)});
    EXPECT_EQ(bar.cardRect(0), QRect(12, 10, 150, 56)); // one card is at most 150 px wide
    // A margin of 12 px stays free on both sides. The corner points are inclusive, so x from 12 to
    // 587 makes 576 px.
    EXPECT_EQ(bar.stripRect(), QRect(QPoint(12, 0), QPoint(587, 75)));

    QVector<Item> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << phase(i);
    bar.setItems(twelve);
    // (600 - 96 - 16) / 12 = 40 is raised to 88: content 12 * 96 - 8 = 1144 px, 576 px shown.
    EXPECT_EQ(bar.cardRect(0), QRect(12, 10, 88, 56));
    // An 88 px card and an 8 px gap make a step of 96, so the last card starts at 1068.
    EXPECT_EQ(bar.cardRect(11).left(), 12 + 11 * 96);
    // Content less visible strip: 1144 - 576 = 568.
    EXPECT_EQ(bar.maxScroll(), 568);
    // The preferred width grows with the number of cards, here to 1600 px, while the minimum width
    // counts three cards and comes to 304 px.
    EXPECT_EQ(bar.sizeHint(), QSize(124 * 12 + 8 * 12 + 16, 76));
    EXPECT_EQ(bar.minimumSizeHint(), QSize(96 * 3 + 16, 64));

    // Only the right edge fades before scrolling: a card under it is tinted, the
    // first (current) card is not.
    QImage picture(bar.size(), QImage::Format_ARGB32);
    bar.render(&picture);
    // This point lies inside the first card, near its bottom left corner, and shows the plain fill
    // of the current card.
    EXPECT_EQ(picture.pixelColor(20, 62), QColor("#f0f5ff"));
    EXPECT_NE(picture.pixelColor(578, 20), QColor(Qt::white));
}

TEST_F(CranialTimelineBarTest, TheWheelScrollsHalfItsAngleWithinTheContent)
{
    QVector<Item> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << phase(i);
    bar.setItems(twelve);
    // An angle of 120 units moves the strip by 60 px; turning down scrolls to the right.
    EXPECT_TRUE(turnWheel(bar, -120));
    EXPECT_EQ(bar.scrollOffset(), 60);
    QImage picture(bar.size(), QImage::Format_ARGB32);
    bar.render(&picture);
    EXPECT_NE(picture.pixelColor(20, 62), QColor("#f0f5ff")); // the left edge fades once scrolled
    EXPECT_TRUE(turnWheel(bar, 120)); // a notch up scrolls left by 60 px
    EXPECT_EQ(bar.scrollOffset(), 0);
    EXPECT_TRUE(turnWheel(bar, 120)); // already at the left end
    EXPECT_EQ(bar.scrollOffset(), 0);
    // Twenty notches ask for 1200 px, more than the content has, so the offset has to stop at
    // maxScroll().
    for (int i = 0; i < 20; ++i)
        turnWheel(bar, -120);
    EXPECT_EQ(bar.scrollOffset(), 568);
}

TEST_F(CranialTimelineBarTest, TheCurrentPhaseIsMarkedAndKeptInView)
{
    // The index is remembered while there are no cards and takes effect once setItems() brings the
    // phase that has it.
    bar.setCurrentPhase(11); // before the cards arrive
    QVector<Item> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << phase(i);
    twelve.insert(3, visit(11)); // a visit with the same index is never current
    bar.setItems(twelve);
    int currentCards = 0;
    for (const Item& item : bar.items())
        currentCards += item.current ? 1 : 0;
    EXPECT_EQ(currentCards, 1);
    EXPECT_TRUE(bar.items().last().current);
    EXPECT_EQ(bar.scrollOffset(), bar.maxScroll()); // the last card is scrolled in

    bar.setCurrentPhase(0);
    EXPECT_TRUE(bar.items().first().current);
    EXPECT_FALSE(bar.items().last().current);
    EXPECT_EQ(bar.scrollOffset(), 0);
    EXPECT_TRUE(recorder.labels().empty()); // answering a switch requests nothing
}

// Arrow keys skip the visit and do not wrap round: Right at 9 and Left at 2 request nothing. Phase
// 7 is on no card; Home, Left and Right then lead to the first phase, 2, and End to the last, 9.
TEST_F(CranialTimelineBarTest, KeysMoveBetweenPhasesAndRequestOnlyAChange)
{
    struct Case {
        int current;
        Qt::Key key;
        int requested; ///< -1: nothing
    };
    // Phases 2, 5, 9 with a visit between them.
    for (const Case& c : {Case {5, Qt::Key_Right, 9}, Case {9, Qt::Key_Right, -1}, Case {5, Qt::Key_Left, 2},
             Case {2, Qt::Key_Left, -1}, Case {5, Qt::Key_Home, 2}, Case {2, Qt::Key_End, 9},
             Case {7, Qt::Key_Home, 2}, Case {7, Qt::Key_Right, 2}, Case {7, Qt::Key_Left, 2},
             Case {7, Qt::Key_End, 9}}) {
        bar.setItems({phase(2), visit(0), phase(5), phase(9)});
        bar.setCurrentPhase(c.current);
        // Cleared after the cards and the current phase are set, so only the key press is counted.
        phaseSpy.clear();
        recorder.clear();
        QTest::keyClick(&bar, c.key);
        if (c.requested < 0) {
            EXPECT_EQ(phaseSpy.count(), 0) << c.current << " " << c.key;
            EXPECT_TRUE(recorder.labels().empty());
            continue;
        }
        ASSERT_EQ(phaseSpy.count(), 1) << c.current << " " << c.key;
        EXPECT_EQ(phaseSpy.first()[0].toInt(), c.requested);
        const auto events = recorder.all<CranialPhaseSwitchRequestedEvent>();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].phaseIndex, c.requested);
        EXPECT_EQ(events[0].key, "patient-7");
        EXPECT_EQ(bar.currentPhase(), c.current); // the bar waits for the switch
    }
}

TEST_F(CranialTimelineBarTest, ClicksRequestTheCardUnderPressAndRelease)
{
    // Phase 0 is current here without a call to setCurrentPhase().
    bar.setItems({phase(0), visit(4), phase(1), phase(3)});
    QSignalSpy phaseMenu(&bar, &CranialTimelineBarWidget::phaseMenuRequested);
    QSignalSpy visitMenu(&bar, &CranialTimelineBarWidget::visitMenuRequested);

    // Pressed on one card, released over another: nothing.
    QTest::mousePress(&bar, Qt::LeftButton, {}, centreOf(bar, 2));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, centreOf(bar, 3));
    // The current phase and the gap between cards: nothing.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, centreOf(bar, 0));
    // right() is the card's last pixel and the gap is 8 px wide, so adding 4 lands inside the gap
    // at half the bar's height.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.cardRect(1).right() + 4, 38));
    EXPECT_EQ(phaseSpy.count() + visitSpy.count(), 0);
    EXPECT_TRUE(recorder.labels().empty());

    // Card 1 reports visit 4 and card 3 reports phase 3: the stored index is sent, and the
    // recorder sees both in click order.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, centreOf(bar, 1));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, centreOf(bar, 3));
    ASSERT_EQ(visitSpy.count(), 1);
    EXPECT_EQ(visitSpy.first()[0].toInt(), 4);
    ASSERT_EQ(phaseSpy.count(), 1);
    EXPECT_EQ(phaseSpy.first()[0].toInt(), 3);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"visit", "phase"}));
    EXPECT_EQ(recorder.all<CranialCheckInActivateRequestedEvent>().at(0).key, "patient-7");

    QTest::mouseClick(&bar, Qt::RightButton, {}, centreOf(bar, 1));
    // The current phase ignores a left click but still offers its menu.
    QTest::mouseClick(&bar, Qt::RightButton, {}, centreOf(bar, 0));
    ASSERT_EQ(visitMenu.count(), 1);
    EXPECT_EQ(visitMenu.first()[0].toInt(), 4);
    ASSERT_EQ(phaseMenu.count(), 1);
    EXPECT_EQ(phaseMenu.first()[0].toInt(), 0);
    EXPECT_EQ(phaseSpy.count() + visitSpy.count(), 2); // a menu request activates nothing
}

TEST_F(CranialTimelineBarTest, CardsOfAnUnknownKindActivateNothingAndNoBusStillSignals)
{
    Item other = phase(6);
    // Only the kind differs from a phase card that a click would request, so the silence below is
    // due to the kind alone.
    other.kind = 2;
    bar.setItems({phase(0), other});
    QTest::mouseClick(&bar, Qt::LeftButton, {}, centreOf(bar, 1));
    EXPECT_EQ(phaseSpy.count() + visitSpy.count(), 0);

    // With no bus there is nowhere to publish, yet the signal has to go out: End moves from phase
    // 0 to phase 1.
    EventBus::SetInstance(nullptr);
    bar.setItems({phase(0), phase(1)});
    QTest::keyClick(&bar, Qt::Key_End);
    EXPECT_EQ(phaseSpy.count(), 1);
    EXPECT_TRUE(recorder.labels().empty());
}

// The colours are read from rendered pixels. Phase 1 with a CVAI of 7.2 gets the border of its
// class; phase 0, current by default, gets the highlight colour in place of one.
TEST_F(CranialTimelineBarTest, APhaseCardIsBorderedInItsCvaiClassUnlessCurrent)
{
    bar.resize(420, 76);
    bar.setItems({phase(0, 2.0), phase(1, 7.2)});
    QImage picture(bar.size(), QImage::Format_ARGB32);
    bar.render(&picture);
    const QRect moderate = bar.cardRect(1);
    const QColor border = picture.pixelColor(moderate.left() + 30, moderate.top());
    EXPECT_EQ(border.name(), QStringLiteral("#ea580c")) << border.name().toStdString();
    const QRect current = bar.cardRect(0);
    // The current card is sampled one pixel row lower than the other card.
    EXPECT_EQ(picture.pixelColor(current.left() + 30, current.top() + 1).name(), QStringLiteral("#4a90e2"));
}
