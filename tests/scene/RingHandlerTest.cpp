/*
 * Exercises the ring label text functions and RingHandler: its reactions to bus events and unit
 * changes, and how it creates, renumbers, removes and inserts rings. The fixture installs a fresh
 * EventBus as the shared instance, and its two subscribers record label and actor-removal requests
 * in a map and a list that the tests inspect. Tests mostly fill handler.rings directly and call
 * subscribeToMeshEvents before they publish events or signal a unit change. The measurement unit
 * and the language are settings that outlive a test, so they are cleared or restored after use.
 */
#include "core/EventBus.h"
#include "scene/Attachment.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "scene/RingEvents.h"
#include "scene/RingHandler.h"
#include "scene/RingLabelText.h"
#include "scene/SettingsStore.h"
#include "scene/SceneEvents.h"
#include "support/LiveSubscriptionBus.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>
#include <map>
#include <set>

namespace {

// The first point is not repeated at the end, so the edge from the last point back to the first is
// implied.
std::vector<Ring::Point> circle(int n, double radius, double z)
{
    std::vector<Ring::Point> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        pts.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return pts;
}

// Counts subscribeEvents calls, which lets a test tell an attachment that was really taken over
// from one that was ignored.
class CountingAttachment : public Attachment {
public:
    CountingAttachment() : Attachment("RingLabel_1") {}
    void update() override {}
    void subscribeEvents() override { ++attached; }
    vtkProp* getProp() const override { return nullptr; }
    int attached = 0;
};

class RingHandlerTest : public ::testing::Test {
protected:
    // The bus is installed before a test body runs, because handler is built earlier as a fixture
    // member and reaches the bus through the shared instance later.
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        bus->subscribe<LabelTextChangeRequestedEvent>(
            [this](LabelTextChangeRequestedEvent& e) { labels[e.labelId] = e.text; });
        bus->subscribe<ActorRemoveRequestedEvent>([this](ActorRemoveRequestedEvent& e) { removed.push_back(e.actor); });
    }
    void TearDown() override
    {
        // Drops the inch setting that a test may have stored, so the next test starts from the
        // default unit.
        QSettings().remove(QStringLiteral("app/measurementUnit"));
        EventBus::SetInstance(nullptr);
    }

    std::shared_ptr<Ring> addRing(int id, double radius, double z)
    {
        // The stored perimeter is that of the ideal circle, slightly more than the 48-sided loop
        // really measures. Writing to rings directly avoids the need for a mesh.
        auto ring = std::make_shared<Ring>(circle(48, radius, z), 2.0, 2.0 * M_PI * radius);
        handler.rings[id] = ring;
        return ring;
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    RingHandler handler;
    std::map<std::string, std::string> labels;
    std::vector<vtkSmartPointer<vtkProp>> removed;
};

// The label speaks the interface language: the ring's name and its
// constriction were English and Turkish in every language.
TEST(RingLabelTextTest, LinesFollowPerimeterPercentAndLanguage)
{
    QSettings().remove(QStringLiteral("app/measurementUnit"));
    SettingsStore* store = SettingsStore::instance();
    // The language is put back after the loop. The loop uses EXPECT rather than ASSERT, so a
    // failing case still reaches that restore.
    const QString before = store->language();
    struct Case {
        const char* language;
        double perimeter;
        double percent;
        const char* expected;
    };
    // A zero perimeter or a zero percentage drops its whole line, not just the number. Decimal
    // separator, word order and the side of the percent sign follow the language.
    const Case cases[] = {
        {"en", 250.0, 12.5, "Ring 3\n250.00 mm\n13% constriction"}, // half rounds away from zero
        {"en", 250.0, 12.4, "Ring 3\n250.00 mm\n12% constriction"},
        {"en", 0.0, 12.5, "Ring 3\n13% constriction"}, // no length line without a perimeter
        {"en", 250.4, 0.0, "Ring 3\n250.40 mm"}, // the ring table's rounding,
        {"en", 0.0, 0.0, "Ring 3"},
        {"it", 250.0, 12.5, "Anello 3\n250,00 mm\ncostrizione 13%"},
        {"tr", 250.0, 12.5, "Halka 3\n250,00 mm\n%13 daraltma"},
    };
    for (const Case& c : cases) {
        store->setLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(scene::ringLabelText(3, c.perimeter, c.percent), c.expected)
            << c.language << " " << c.perimeter << " " << c.percent;
    }
    store->setLanguage(before);
    EXPECT_EQ(scene::ringLabelId(12), "RingLabel_12");
    // The closing edge counts: 3 + 4 + 5 = 12 for this right triangle. A single point has no edge
    // and gives 0.
    EXPECT_DOUBLE_EQ(scene::closedLoopPerimeter({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}), 12.0);
    EXPECT_DOUBLE_EQ(scene::closedLoopPerimeter({{1, 1, 1}}), 0.0);
}

TEST_F(RingHandlerTest, RefreshShowsPercentOnlyForAppliedConstrictionAndFollowsUnitChanges)
{
    addRing(1, 40.0, 100.0)->constrictionPercent = 12.5; // set in the panel, not applied
    auto applied = addRing(2, 40.0, 50.0);
    applied->constrictionPercent = 12.5;
    applied->constrictionApplied = true;
    // One point and a zero perimeter: the ring still gets a label, but it holds the name alone.
    handler.rings[3] = std::make_shared<Ring>(std::vector<Ring::Point>{{1, 2, 3}}, 2.0, 0.0);
    handler.rings[4] = nullptr;

    handler.subscribeToMeshEvents();
    handler.refreshRingLabels();
    // Four entries give three labels, because the null entry 4 is skipped.
    ASSERT_EQ(labels.size(), 3u);
    // Built through Lang::tr so that the check holds in whatever language is set. The argument is
    // 13 because 12.5 rounds up.
    const std::string constricted = "\n" + Lang::tr("ring_label_constriction_fmt").arg(13).toStdString();
    EXPECT_EQ(labels["RingLabel_1"].find(constricted), std::string::npos);
    EXPECT_NE(labels["RingLabel_2"].find(constricted), std::string::npos);
    EXPECT_EQ(labels["RingLabel_3"], Lang::tr("ring_row_fmt").arg(3).toStdString());
    EXPECT_NE(labels["RingLabel_1"].find(" mm"), std::string::npos);

    // Emptied so that the checks below see just the labels published again by the unit
    // notification.
    labels.clear();
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    ortivex::measure::notifyUnitChanged();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_NE(labels["RingLabel_1"].find(" in"), std::string::npos) << labels["RingLabel_1"];

    // A second subscription does not connect the unit notifier twice.
    handler.subscribeToMeshEvents();
    int published = 0;
    bus->subscribe<LabelTextChangeRequestedEvent>([&](LabelTextChangeRequestedEvent&) { ++published; });
    ortivex::measure::notifyUnitChanged();
    // One request for each of the three non-null rings; a doubled connection would give six.
    EXPECT_EQ(published, 3);
}

TEST_F(RingHandlerTest, PanelPercentageGoesToTheSelectedRingOnly)
{
    auto ring = addRing(1, 40.0, 100.0);
    ring->constrictionApplied = true;
    handler.subscribeToMeshEvents();

    // With no selection the value is dropped and the applied flag stays as it was.
    bus->publish(RingConstrictionValueChangedEvent{20.0});
    EXPECT_DOUBLE_EQ(ring->constrictionPercent, 0.0) << "no ring selected";
    EXPECT_TRUE(ring->constrictionApplied);

    handler.selectedRingId = 1;
    bus->publish(RingConstrictionValueChangedEvent{20.0});
    EXPECT_DOUBLE_EQ(ring->constrictionPercent, 20.0);
    // A new panel value clears the applied flag, since the ring's shape does not yet match the new
    // percentage.
    EXPECT_FALSE(ring->constrictionApplied);
}

TEST_F(RingHandlerTest, AttachmentGoesToTheRingVisual)
{
    auto ring = addRing(1, 40.0, 100.0);
    handler.subscribeToMeshEvents();
    auto label = std::make_shared<CountingAttachment>();
    auto stray = std::make_shared<CountingAttachment>();

    bus->publish(RingAttachmentRequestedEvent{1, 1, label});
    // No ring 7 exists, so the attachment is neither stored nor subscribed.
    bus->publish(RingAttachmentRequestedEvent{7, 7, stray});
    ASSERT_EQ(ring->visual->attachments.size(), 1u);
    EXPECT_EQ(ring->visual->attachments[0], label);
    EXPECT_EQ(label->attached, 1);
    EXPECT_EQ(stray->attached, 0);
}

using SubscriptionTrackingBus = testsupport::LiveSubscriptionBus;

// The destroyed handler's bus subscriptions and its unit-change connection go
// with it: nothing of it is reached by later events or unit changes.
TEST_F(RingHandlerTest, DestroyedHandlerNoLongerReceivesEvents)
{
    auto tracking = std::make_shared<SubscriptionTrackingBus>();
    // Must come before shortLived subscribes, or its subscriptions would land on the fixture's bus
    // and escape the tracking.
    EventBus::SetInstance(tracking);
    int labelRequests = 0;
    tracking->subscribe<LabelTextChangeRequestedEvent>([&](LabelTextChangeRequestedEvent&) { ++labelRequests; });
    // Taken after the test's own subscription, so that one belongs to the baseline and the
    // comparison after the scope covers the handler alone.
    const std::set<std::uint64_t> before = tracking->live;
    {
        RingHandler shortLived;
        shortLived.rings[1] = std::make_shared<Ring>(circle(48, 40.0, 100.0), 2.0, 2.0 * M_PI * 40.0);
        shortLived.subscribeToMeshEvents();
        EXPECT_GT(tracking->live.size(), before.size());
        ortivex::measure::notifyUnitChanged();
        // Exactly one request: the fixture's handler was never subscribed, so it does not answer
        // the unit change.
        EXPECT_EQ(labelRequests, 1) << "the live handler relabels its ring on a unit change";
    }
    EXPECT_EQ(tracking->live, before) << "every subscription of the handler was removed";
    tracking->publish(RingConstrictionValueChangedEvent{5.0});
    ortivex::measure::notifyUnitChanged();
    EXPECT_EQ(labelRequests, 1) << "the unit notifier no longer reaches the destroyed handler";
}

TEST_F(RingHandlerTest, CreateRingCutsTheLargestLoopOrFallsBackToACircle)
{
    Mesh limb(testsupport::MeshFactory::openCylinder(50.0, 300.0, 64, 60));
    handler.createRing(4, {0.0, 0.0, 102.5}, &limb, 2.0);
    // operator[] inserts a null entry for a missing id, so this also fails cleanly when createRing
    // stored nothing.
    ASSERT_TRUE(handler.rings[4]);
    const Ring& cut = *handler.rings[4];
    ASSERT_GE(cut.points.size(), 32u);
    for (const auto& p : cut.points) {
        EXPECT_NEAR(std::hypot(p[0], p[1]), 50.0, 0.2); // chords of a 64-gon sag < 0.1 mm
        EXPECT_NEAR(p[2], 102.5, 1e-9);
    }
    // The 64-sided section measures about 314.03 against 314.16 for the circle, well inside the
    // tolerance.
    EXPECT_NEAR(cut.initialPerimeter, 2.0 * M_PI * 50.0, 1.0);
    EXPECT_TRUE(cut.visual);

    // Above the limb: a substitute circle of the tube radius with no stored perimeter.
    handler.createRing(4, {5.0, 6.0, 400.0}, &limb, 3.0);
    // Id 4 is used again and its entry now describes the new ring. The reference cut may no longer
    // refer to a live ring and must not be read from here on.
    const Ring& circleRing = *handler.rings[4];
    EXPECT_EQ(circleRing.points.size(), 100u);
    EXPECT_NEAR(std::hypot(circleRing.points[10][0] - 5.0, circleRing.points[10][1] - 6.0), 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(circleRing.initialPerimeter, 0.0);

    handler.createRing(5, {0.0, 0.0, 100.0}, nullptr, 2.0);
    // Uses count because operator[] would itself create the entry whose absence is checked.
    EXPECT_EQ(handler.rings.count(5), 0u);
}

TEST_F(RingHandlerTest, DenseLimbSectionIsMeasuredWhole)
{
    // 6,000 points around: the ring is the whole section, not its largest piece.
    Mesh limb(testsupport::MeshFactory::ellipticTube(60.0, 45.0, 20.0, 6000, 2));
    handler.createRing(4, {0.0, 0.0, 5.0}, &limb, 2.0);
    ASSERT_TRUE(handler.rings[4]);
    const double closedForm = testsupport::ellipsePerimeter(60.0, 45.0);
    // The perimeter is about 331.6, so the tolerance is roughly 0.33 and losing even one percent
    // of the section fails.
    EXPECT_NEAR(handler.rings[4]->initialPerimeter, closedForm, 0.001 * closedForm);
}

TEST_F(RingHandlerTest, RenumberOrdersTopDownAndKeepsTheSelection)
{
    addRing(1, 40.0, 100.0);
    addRing(2, 40.0, 200.0);
    auto middle = addRing(5, 40.0, 150.0);
    handler.selectedRingId = 5;

    // Heights 200, 150 and 100 belong to old ids 2, 5 and 1, which become 1, 2 and 3. The
    // selection follows its ring from 5 to 2.
    EXPECT_TRUE(handler.renumberRings());
    ASSERT_EQ(handler.rings.size(), 3u);
    EXPECT_NEAR(handler.rings[1]->visual->actor->GetCenter()[2], 200.0, 1e-6);
    // Compares pointers: the ring object moves to its new id and is not rebuilt.
    EXPECT_EQ(handler.rings[2], middle);
    EXPECT_NEAR(handler.rings[3]->visual->actor->GetCenter()[2], 100.0, 1e-6);
    EXPECT_EQ(handler.selectedRingId, 2);
    // The order is already right, so a second call reports no change.
    EXPECT_FALSE(handler.renumberRings());

    // Equal heights keep their old order; an unknown selection becomes -1.
    RingHandler ties;
    auto a = std::make_shared<Ring>(circle(24, 30.0, 80.0), 2.0, 0.0);
    auto b = std::make_shared<Ring>(circle(24, 35.0, 80.0), 2.0, 0.0);
    // The higher id is stored first, so the expected result depends on the old ids 3 and 7 and not
    // on the order of insertion.
    ties.rings[7] = b;
    ties.rings[3] = a;
    ties.selectedRingId = 9;
    ties.renumberRings();
    EXPECT_EQ(ties.rings[1], a);
    EXPECT_EQ(ties.rings[2], b);
    EXPECT_EQ(ties.selectedRingId, -1);

    RingHandler empty;
    empty.selectedRingId = 4;
    // The result is false although the selection is reset, so it cannot be used to detect a
    // changed selection.
    EXPECT_FALSE(empty.renumberRings());
    EXPECT_EQ(empty.selectedRingId, -1);
}

TEST_F(RingHandlerTest, RemoveAndInsertRing)
{
    auto ring = addRing(2, 40.0, 100.0);
    ring->visual->attachments.push_back(std::make_shared<CountingAttachment>());
    // The raw pointer stays valid for the comparisons below because ring keeps the visual, and
    // with it the actor, alive after the removal.
    vtkActor* actor = ring->visual->actor;

    handler.removeRing(9);
    EXPECT_TRUE(removed.empty());
    handler.removeRing(2);
    EXPECT_TRUE(handler.rings.empty());
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].Get(), actor);
    // Attachments are released explicitly; they would otherwise live on here, since the test still
    // holds the ring.
    EXPECT_TRUE(ring->visual->attachments.empty());

    // The handler stores a copy with its own actor, so the caller's ring stays independent of the
    // inserted one.
    handler.insertRing(3, *ring);
    ASSERT_TRUE(handler.rings[3]);
    EXPECT_NE(handler.rings[3], ring);
    EXPECT_NE(handler.rings[3]->visual->actor.Get(), actor);
    EXPECT_EQ(handler.rings[3]->points, ring->points);
}

} // namespace
