// The measurement cards over the viewport: texts, absent values, the corner,
// the unit switch and, for the perimeter ring card, the rows, the editor, the
// tooltip texts and the requests it publishes.

#include "viewport/AngleMeasurementCard.h"
#include "viewport/DistanceMeasurementCard.h"
#include "viewport/PerimeterRingCard.h"
#include "viewport/VolumeMeasurementCard.h"

#include "core/EventBus.h"
#include "scene/AngleMeasureEvents.h"
#include "scene/Lang.h"
#include "scene/MeasureToolEvents.h"
#include "scene/MeasurementUnits.h"
#include "scene/ToolClickEvents.h"
#include "viewport/InteractorStyleEvents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>

#include <cmath>
#include <memory>

namespace {

// Keeps a copy of each E published after its construction, in order. The handler captures this, so
// a Recorder must not move, and no E may be published between its end and the clearing of the bus.
template <typename E> struct Recorder {
    explicit Recorder(EventBus& bus)
    {
        bus.subscribe<E>([this](E& e) { events.push_back(e); });
    }
    std::vector<E> events;
};

class MeasurementCardsTest : public testing::Test {
protected:
    // The tests compare literal texts, so the unit and language are fixed first. The host size is
    // what the corner positions are worked out from.
    MeasurementCardsTest()
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        Lang::applyLanguage(QStringLiteral("en"));
        host.resize(1000, 700);
    }
    // Puts the stored unit back for whichever test runs next, even after a failed assertion.
    // Subscriptions go while the host and its cards are still alive, so the bus keeps no handler
    // to a destroyed card.
    ~MeasurementCardsTest() override
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        bus->clearSubscriptions();
    }
    // The setting has to be written before the notification, because cards refresh their texts in
    // response to it and would otherwise show the old unit.
    static void setUnit(const char* unit)
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
        ortivex::measure::notifyUnitChanged();
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    // Parent of the cards, which it deletes through Qt's ownership; the tests therefore create
    // them with new and never delete them. Declared after bus, so it is destroyed first.
    QWidget host;
};

TEST_F(MeasurementCardsTest, AngleCardShowsAbsentValuesMuted)
{
    auto* card = new AngleMeasurementCard(&host);
    card->registerEvents(*bus);
    EXPECT_TRUE(card->isHidden());
    AngleMeasureCalculatedEvent e;
    // Only the XY angle is set. The main value stays a dash because it needs angle3d, while row 0
    // can already show its number.
    e.angleXY = 90.0;
    bus->publish(e);
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(card->valueText(), QStringLiteral("—"));
    EXPECT_FALSE(card->hasResultant());
    EXPECT_EQ(card->row(0)->valueText(), QStringLiteral("90.00°"));
    EXPECT_TRUE(card->row(0)->hasValue());
    EXPECT_EQ(card->row(1)->valueText(), QStringLiteral("—"));

    // The same event is reused, so the XY angle is still present; 78.463 is shown rounded to two
    // decimals.
    e.angle3d = 78.463;
    bus->publish(e);
    EXPECT_EQ(card->valueText(), QStringLiteral("78.46°"));

    bus->publish(AngleMeasureClearedEvent {});
    EXPECT_TRUE(card->isHidden());
    // Clearing must empty the texts as well as hide the card, or old numbers would be there when
    // it is next shown.
    EXPECT_EQ(card->valueText(), QStringLiteral("—"));
    EXPECT_EQ(card->row(0)->valueText(), QStringLiteral("—"));
}

TEST_F(MeasurementCardsTest, CardsSitInTheBottomRightCorner)
{
    auto* card = new AngleMeasurementCard(&host);
    card->registerEvents(*bus);
    bus->publish(AngleMeasureCalculatedEvent {90.0, 90.0, 90.0, 90.0, {}, {}, {}});
    // A fixed height makes the position predictable: y = 700 - 220 - 16 = 464, and x = 739 leaves
    // a width of 245 before the same 16 pixel margin.
    card->setFixedHeight(220);
    card->placeInCorner();
    EXPECT_EQ(card->pos(), QPoint(739, 464));
    host.resize(800, 600);
    card->placeInCorner();
    // QRect::right() and bottom() give the last pixel inside the rectangle, hence the + 1 to get
    // the true edge.
    EXPECT_EQ(card->geometry().right() + 1, 800 - 16);
    EXPECT_EQ(card->geometry().bottom() + 1, 600 - 16);
}

TEST_F(MeasurementCardsTest, PlaneRowsPublishHover)
{
    auto* card = new AngleMeasurementCard(&host);
    card->registerEvents(*bus);
    Recorder<AngleMeasurePlaneHoverEvent> hover(*bus);
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // sendEvent delivers synchronously, so hover is tested without a real cursor or a running
    // event loop.
    QApplication::sendEvent(card->row(1), &enter);
    EXPECT_TRUE(card->row(1)->isHovered());
    QApplication::sendEvent(card->row(1), &leave);
    ASSERT_EQ(hover.events.size(), 2u);
    EXPECT_EQ(hover.events[0].plane, "YZ");
    EXPECT_TRUE(hover.events[0].hovered);
    EXPECT_FALSE(hover.events[1].hovered);
}

TEST_F(MeasurementCardsTest, DistanceCardTextsFollowThePointCount)
{
    auto* card = new DistanceMeasurementCard(&host);
    card->registerEvents(*bus);
    // A single point has no distance yet, so the four optional lengths are left empty.
    bus->publish(DistanceMeasurementUpdatedEvent {1, {}, {}, {}, {}});
    EXPECT_EQ(card->captionText(), QStringLiteral("Surface Distance"));
    EXPECT_EQ(card->valueText(), QStringLiteral("—"));
    EXPECT_EQ(card->pointCountText(), QStringLiteral("Points: 1"));
    EXPECT_EQ(card->planeValueText(0), QStringLiteral("—"));
    EXPECT_EQ(card->hintText(), Lang::tr("measurement_distance_hint_second_point"));

    // The rows do not follow the event's order: row 0 shows the last field (5), row 1 the root of
    // 160 (12.65) and row 2 the root of 153 (12.37).
    bus->publish(DistanceMeasurementUpdatedEvent {2, 13.0, std::sqrt(160.0), std::sqrt(153.0), 5.0});
    EXPECT_EQ(card->valueText(), QStringLiteral("13.00 mm"));
    EXPECT_EQ(card->planeValueText(0), QStringLiteral("5.00 mm"));
    EXPECT_EQ(card->planeValueText(1), QStringLiteral("12.65 mm"));
    EXPECT_EQ(card->planeValueText(2), QStringLiteral("12.37 mm"));
    EXPECT_EQ(card->hintText(), Lang::tr("measurement_distance_hint_planes"));

    setUnit("in");
    // 13 / 25.4 = 0.512, shown as 0.51. No new event is needed, since the card converts the
    // millimetres it already holds.
    EXPECT_EQ(card->valueText(), QStringLiteral("0.51 in"));
    setUnit("mm");

    bus->publish(DistanceMeasurementUpdatedEvent {3, 20.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(card->captionText(), QStringLiteral("Total Surface Distance"));
    EXPECT_EQ(card->hintText(), Lang::tr("measurement_distance_hint_total"));

    bus->publish(DistanceMeasureClearedEvent {});
    EXPECT_TRUE(card->isHidden());
    EXPECT_EQ(card->hintText(), QStringLiteral("Select points for surface measurement"));
    setUnit("in");
    EXPECT_EQ(card->valueText(), QStringLiteral("—")) << "a hidden card is not re-shown by the unit";
}

TEST_F(MeasurementCardsTest, VolumeCardStates)
{
    auto* card = new VolumeMeasurementCard(&host);
    card->registerEvents(*bus);
    // Input is in cubic and square millimetres: 8000 / 1000 = 8.00 cm³ and 2400 / 100 = 24.00 cm².
    // The last two cases have the same zeros, so only the flag separates an empty volume from an
    // invalid one.
    struct Case {
        VolumeMeasurementCalculatedEvent e;
        const char* volume;
        const char* area;
        const char* hintKey;
    } cases[] = {
        {{8000, 2400, true}, "8.00 cm³", "24.00 cm²", "measurement_volume_hint_selected"},
        {{0, 0, true}, "0.00 cm³", "0.00 cm²", "measurement_volume_hint_empty"},
        {{0, 0, false}, "—", "—", "measurement_volume_hint_invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        bus->publish(c.e);
        EXPECT_FALSE(card->isHidden());
        EXPECT_EQ(card->volumeText(), QString::fromUtf8(c.volume));
        EXPECT_EQ(card->areaText(), QString::fromUtf8(c.area));
        EXPECT_EQ(card->hintText(), Lang::tr(c.hintKey));
    }
    // The loop ended on the invalid case, so a real volume is needed again. 8000 / 16387.064 =
    // 0.49 in³ and 2400 / 645.16 = 3.72 in².
    bus->publish(VolumeMeasurementCalculatedEvent {8000, 2400, true});
    setUnit("in");
    EXPECT_EQ(card->volumeText(), QStringLiteral("0.49 in³"));
    EXPECT_EQ(card->areaText(), QStringLiteral("3.72 in²"));
    bus->publish(VolumeMeasureClearedEvent {});
    EXPECT_TRUE(card->isHidden());
}

// Ring 4 has a perimeter of 300 mm at height 120 with tilts of 5 and -2.5 degrees; ring 7 is
// flagged as having no closed section. The ids differ from the row numbers, so mixing up id and
// index would show.
PerimeterRingsUpdatedEvent twoRings(int selected)
{
    PerimeterRingsUpdatedEvent e;
    e.rings = {{4, 1, 300.0, true, 120.0, 5.0, -2.5}, {7, 2, 0.0, false, 60.0, 0.0, 0.0}};
    e.selectedRingId = selected;
    e.toolActive = true;
    return e;
}

TEST_F(MeasurementCardsTest, PerimeterCardRowsEditorAndTooltip)
{
    auto* card = new PerimeterRingCard(&host);
    card->registerEvents(*bus);
    bus->publish(PerimeterRingsUpdatedEvent {{}, -1, true});
    // The card holds ring updates back; applyPending carries them out now, so the checks need not
    // wait.
    card->applyPending();
    EXPECT_FALSE(card->isHidden()) << "visible while the tool is active, also without rings";
    EXPECT_EQ(card->rowCount(), 0);
    EXPECT_FALSE(card->editorVisible());
    EXPECT_EQ(card->hintText(), QStringLiteral("Click on the model to place a section ring"));

    bus->publish(twoRings(4));
    card->applyPending();
    ASSERT_EQ(card->rowCount(), 2);
    EXPECT_EQ(card->rowText(0), QStringLiteral("Ring 1   300.00 mm"));
    EXPECT_EQ(card->rowText(1), QStringLiteral("Ring 2   —"));
    EXPECT_TRUE(card->rowChecked(0));
    EXPECT_FALSE(card->rowChecked(1));
    EXPECT_TRUE(card->editorVisible());
    EXPECT_DOUBLE_EQ(card->heightSpin()->value(), 120.0);
    EXPECT_DOUBLE_EQ(card->coronalSpin()->value(), -2.5);

    // Phase 0 is a hover: it brings up the tooltip for ring 4, and part 1 selects the sagittal
    // drag hint.
    bus->publish(PerimeterRingPointerEvent {0, 4, 1, 100, 80});
    card->applyPending();
    EXPECT_TRUE(card->tooltipShown());
    EXPECT_TRUE(card->tooltipText().contains(QStringLiteral("<b>Ring 1</b> — 300.00 mm")));
    EXPECT_TRUE(card->tooltipText().contains(QStringLiteral("+5.00°")));
    EXPECT_TRUE(card->tooltipText().contains(QStringLiteral("-2.50°")));
    EXPECT_FALSE(card->tooltipText().contains(QStringLiteral("Diff."))) << "ring 2 has no perimeter";
    EXPECT_TRUE(card->tooltipText().contains(QStringLiteral("<i>Drag: front-back tilt (sagittal)</i>")));
    bus->publish(PerimeterRingPointerEvent {0, 7, 0, 100, 80});
    card->applyPending();
    EXPECT_TRUE(card->tooltipText().contains(QStringLiteral("No closed section")));

    setUnit("in");
    // 300 / 25.4 = 11.81. The row follows the user's unit, but the height editor stays in
    // millimetres.
    EXPECT_EQ(card->rowText(0), QStringLiteral("Ring 1   11.81 in"));
    EXPECT_EQ(card->heightSpin()->suffix(), QStringLiteral(" mm"));
    setUnit("mm");

    Recorder<PerimeterRingSelectRequestedEvent> selects(*bus);
    card->rowButton(1)->click();
    ASSERT_EQ(selects.events.size(), 1u);
    // The request carries the ring's id, not the row index 1 that was clicked.
    EXPECT_EQ(selects.events[0].ringId, 7);

    // No applyPending here, because hiding must not wait for the held-back update.
    bus->publish(PerimeterRingsUpdatedEvent {{}, -1, false});
    EXPECT_TRUE(card->isHidden()) << "deactivation hides the card at once";
    EXPECT_FALSE(card->tooltipShown());
}

TEST_F(MeasurementCardsTest, PerimeterCardRequests)
{
    auto* card = new PerimeterRingCard(&host);
    card->registerEvents(*bus);
    bus->publish(twoRings(4));
    card->applyPending();
    Recorder<PerimeterRingEditRequestedEvent> edits(*bus);
    Recorder<PerimeterRingDeleteRequestedEvent> deletes(*bus);

    // Levelling requests both tilts in one edit and leaves the height flag off, so the ring stays
    // at its height.
    card->levelButton()->click();
    ASSERT_EQ(edits.events.size(), 1u);
    EXPECT_TRUE(edits.events[0].hasSagittalTilt && edits.events[0].hasCoronalTilt);
    EXPECT_FALSE(edits.events[0].hasHeight);
    EXPECT_EQ(edits.events[0].ringId, 4);
    card->deleteButton()->click();
    ASSERT_EQ(deletes.events.size(), 1u);
    EXPECT_EQ(deletes.events[0].ring, 4);

    // Scrubbing the height label by 40 pixels: 10 mm live, then one final edit.
    edits.events.clear();
    QLabel* label = card->heightLabel();
    // The local position stays at (5, 5) and only the global x changes, so the scrub distance must
    // come from global coordinates. A release reports no button as still held, as Qt does.
    const auto send = [label](QEvent::Type type, double globalX, Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(type, QPointF(5, 5), QPointF(globalX, 5), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
        QApplication::sendEvent(label, &event);
    };
    send(QEvent::MouseButtonPress, 100, Qt::NoModifier);
    send(QEvent::MouseMove, 140, Qt::NoModifier);
    ASSERT_EQ(edits.events.size(), 1u);
    EXPECT_TRUE(edits.events[0].live);
    // Without a modifier a pixel is worth 0.25 mm: 120 + 40 * 0.25 = 130.
    EXPECT_DOUBLE_EQ(edits.events[0].height, 130.0);
    // The offset is counted from the press, not from the last move: Shift gives 120 + 40 * 0.05 =
    // 122, and Control 120 + 40 * 1.25 = 170.
    send(QEvent::MouseMove, 140, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(edits.events.back().height, 122.0);
    send(QEvent::MouseMove, 140, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(edits.events.back().height, 170.0);
    send(QEvent::MouseMove, -100000, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(edits.events.back().height, 0.0) << "clamped to the spin box's range";
    const std::size_t live = edits.events.size();
    // The release adds exactly one edit, with live off, so a receiver can tell the final height
    // from the previews.
    send(QEvent::MouseButtonRelease, -100000, Qt::NoModifier);
    ASSERT_EQ(edits.events.size(), live + 1);
    EXPECT_FALSE(edits.events.back().live);
    EXPECT_TRUE(edits.events.back().hasHeight);
}

} // namespace
