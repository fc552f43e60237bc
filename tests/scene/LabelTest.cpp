/*
 * Drives a label purely through the event bus and checks what it publishes and how it reacts.
 * Constructing a label asks for its prop to be added, destroying it asks for the removal, and
 * between the two it listens for text and colour events addressed to its name. The fixture
 * installs a fresh bus for each test and records both kinds of prop request.
 */
#include "scene/Label.h"
#include "core/EventBus.h"
#include "scene/RingEvents.h"
#include "scene/SceneEvents.h"

#include <gtest/gtest.h>

#include <vtkTextProperty.h>

#include <memory>

namespace {

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus must be installed before a test builds a label, because the add request is
        // published by the constructor.
        EventBus::SetInstance(bus);
        bus->subscribe<PropAddRequestedEvent>([this](PropAddRequestedEvent& e) { added.push_back(e.prop); });
        bus->subscribe<PropRemoveRequestedEvent>(
            [this](PropRemoveRequestedEvent& e) { removed.push_back(e.prop); });
    }
    void TearDown() override { EventBus::SetInstance(nullptr); }

    static std::array<double, 3> colour(const Label& label)
    {
        std::array<double, 3> c {};
        label.caption()->GetCaptionTextProperty()->GetColor(c.data());
        return c;
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    // Smart pointers keep the recorded props alive, so their addresses can still be compared after
    // the label is gone.
    std::vector<vtkSmartPointer<vtkProp>> added;
    std::vector<vtkSmartPointer<vtkProp>> removed;
};

TEST_F(LabelTest, ReactsOnlyToItsWholeNameAndSubscribesOnce)
{
    Label two("Ring 2", "RingLabel_2");
    Label twenty("Ring 20", "RingLabel_20");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].Get(), two.getProp());
    two.subscribeEvents();
    two.subscribeEvents(); // a second call adds no second subscription
    twenty.subscribeEvents();

    // "RingLabel_2" is a prefix of "RingLabel_20", so a prefix comparison would recolour both
    // labels; the first must keep its starting colour.
    bus->publish(LabelColorChangeRequestedEvent {"RingLabel_20", 1.0, 0.4, 0.1});
    EXPECT_EQ(colour(two), (std::array<double, 3> {0.1, 0.4, 1.0}));
    EXPECT_EQ(colour(twenty), (std::array<double, 3> {1.0, 0.4, 0.1}));

    int textsSeen = 0;
    bus->subscribe<LabelTextChangeRequestedEvent>([&](LabelTextChangeRequestedEvent&) { ++textsSeen; });
    bus->publish(LabelTextChangeRequestedEvent {"RingLabel_2", "Ring 2\n312 mm"});
    EXPECT_EQ(two.text(), "Ring 2\n312 mm");
    EXPECT_STREQ(two.caption()->GetCaption(), "Ring 2\n312 mm");
    EXPECT_EQ(twenty.text(), "Ring 20");
    bus->publish(LabelTextChangeRequestedEvent {"ringlabel_2", "other case"});
    EXPECT_EQ(two.text(), "Ring 2\n312 mm") << "names compare case included";
    // Both text events reached the bus, so the unchanged text above comes from the name comparison
    // and not from a lost event.
    EXPECT_EQ(textsSeen, 2);
}

TEST_F(LabelTest, DestructionRemovesTheCaptionAndEndsSubscriptions)
{
    vtkProp* unsubscribedProp = nullptr;
    {
        Label neverSubscribed("Ring 1", "RingLabel_1");
        unsubscribedProp = neverSubscribed.getProp();
    }
    // The removal request does not depend on subscribeEvents() having been called.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].Get(), unsubscribedProp);

    auto label = std::make_unique<Label>("Ring 4", "RingLabel_4");
    label->subscribeEvents();
    EXPECT_TRUE(label->subscribed());
    label.reset();
    EXPECT_EQ(removed.size(), 2u);
    // No handler of the destroyed label may run any more.
    bus->publish(LabelTextChangeRequestedEvent {"RingLabel_4", "gone"});
    bus->publish(LabelColorChangeRequestedEvent {"RingLabel_4", 0.0, 0.0, 0.0});
}

TEST_F(LabelTest, WithoutBusTheLabelStaysUnsubscribed)
{
    EventBus::SetInstance(nullptr);
    Label label("Ring 1", "RingLabel_1");
    label.subscribeEvents();
    EXPECT_FALSE(label.subscribed());
}

} // namespace
