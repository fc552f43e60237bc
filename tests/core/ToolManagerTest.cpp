#include "core/ToolManager.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "support/EventRecorder.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// A tool that writes every call into a shared log as "<name>.<call>".
class LoggingTool : public ITool {
public:
    LoggingTool(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void activate() override { log_.push_back(name_ + ".activate"); active_ = true; }
    void deactivate() override { log_.push_back(name_ + ".deactivate"); active_ = false; }
    void refresh() override {}
    bool isActive() const override { return active_; }
    void attachEventBus(EventBus*) override { log_.push_back(name_ + ".attach"); }
    void detachEventBus(EventBus*) override { log_.push_back(name_ + ".detach"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
    bool active_ = false;
};

class ToolManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        container.tools[20] = std::make_unique<LoggingTool>("distance", log);
        container.tools[22] = std::make_unique<LoggingTool>("angle", log);
        recorder.watch<ActiveToolChangedEvent>("changed");
    }

    std::vector<int> publishedIds() const
    {
        std::vector<int> ids;
        for (const auto& e : recorder.all<ActiveToolChangedEvent>())
            ids.push_back(e.toolId);
        return ids;
    }

    std::vector<std::string> log;
    ToolContainer container;
    EventBus bus;
    testsupport::EventRecorder recorder{bus};
    ToolManager manager{&container, &bus};
};

} // namespace

// Leaving a tool detaches it before deactivating it; entering activates before
// attaching; the event follows both.
TEST_F(ToolManagerTest, SwitchesInHookOrderAndAnnouncesTheNewTool)
{
    manager.setActiveTool(22);
    manager.setActiveTool(20);
    EXPECT_EQ(log, (std::vector<std::string>{"angle.activate", "angle.attach", "angle.detach",
                                             "angle.deactivate", "distance.activate", "distance.attach"}));
    EXPECT_EQ(manager.activeToolId, 20);
    EXPECT_EQ(publishedIds(), (std::vector<int>{22, 20}));
}

TEST_F(ToolManagerTest, SameIdDoesNothingAndUnknownIdIsStillAnnounced)
{
    manager.setActiveTool(22);
    log.clear();
    manager.setActiveTool(22);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(publishedIds(), (std::vector<int>{22}));

    manager.setActiveTool(4); // a sub-mode without a tool of its own
    EXPECT_EQ(log, (std::vector<std::string>{"angle.detach", "angle.deactivate"}));
    EXPECT_EQ(manager.activeToolId, 4);
    EXPECT_EQ(publishedIds(), (std::vector<int>{22, 4}));
}

TEST_F(ToolManagerTest, WithoutContainerOrBus)
{
    ToolManager noContainer{nullptr, &bus};
    noContainer.setActiveTool(22);
    EXPECT_EQ(noContainer.activeToolId, 0);
    EXPECT_TRUE(publishedIds().empty());

    ToolManager noBus{&container, nullptr};
    noBus.setActiveTool(22);
    EXPECT_EQ(log, (std::vector<std::string>{"angle.activate"})); // the bus hooks need a bus
    EXPECT_EQ(noBus.activeToolId, 22);
    EXPECT_TRUE(publishedIds().empty());
}

// A side tool opens over the step's tool and hands it back as it was: the
// mould keeps its trim line and reference point because it is never
// deactivated (nor activated again, which would reset it).
TEST_F(ToolManagerTest, SideToolsOpenOverTheStepToolAndHandItBackUntouched)
{
    container.tools[54] = std::make_unique<LoggingTool>("mold", log);
    manager.setActiveTool(54);
    log.clear();
    manager.setActiveTool(20); // distance
    manager.setActiveTool(22); // angle in its place
    manager.setActiveTool(0); // closed
    EXPECT_EQ(log,
        (std::vector<std::string> {"mold.detach", "distance.activate", "distance.attach", "distance.detach",
            "distance.deactivate", "angle.activate", "angle.attach", "angle.detach", "angle.deactivate",
            "mold.attach"}));
    EXPECT_EQ(manager.activeToolId, 54);
    EXPECT_EQ(publishedIds(), (std::vector<int> {54, 20, 22, 54}));

    // Asking for the step's tool again also hands it back; another tool or a step change ends it.
    manager.setActiveTool(20);
    manager.setActiveTool(54);
    EXPECT_EQ(log.back(), "mold.attach");
    manager.setActiveTool(20);
    log.clear();
    manager.deactivateActiveTool();
    EXPECT_EQ(log, (std::vector<std::string> {"distance.deactivate", "mold.deactivate"}));
    EXPECT_EQ(manager.activeToolId, 0);

    manager.setActiveTool(54);
    manager.setActiveTool(20);
    log.clear();
    manager.setActiveTool(4); // a sub-mode of another step
    EXPECT_EQ(log, (std::vector<std::string> {"distance.detach", "distance.deactivate", "mold.deactivate"}));
    EXPECT_EQ(manager.suspendedToolId, 0);
}
