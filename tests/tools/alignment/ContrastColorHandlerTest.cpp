// The C-key contrast colouring of the scan: on, off, without a scan, and
// across a replacement of the scan.

#include "tools/alignment/ContrastColorHandler.h"

#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

namespace {

// The tests never call the handler directly: they publish the toggle event on the bus, then read
// the reported states, the number of render requests, and the mesh's actor and mapper.
class ContrastColorTest : public testing::Test {
protected:
    void SetUp() override
    {
        bus.subscribe<ContrastColorChangedEvent>([this](ContrastColorChangedEvent& e) { states.push_back(e.enabled); });
        bus.subscribe<RenderRequestedEvent>([this](RenderRequestedEvent&) { ++renders; });
    }
    std::shared_ptr<Mesh> addScan(double r, int scalars)
    {
        auto mesh = std::make_shared<Mesh>(testsupport::MeshFactory::cube(10.0, 1));
        mesh->actor->GetProperty()->SetColor(r, 0.5, 0.5);
        mesh->mapper->SetScalarVisibility(scalars);
        // Overwrites the "default" entry and publishes nothing, so a second call swaps the scan
        // without the handler being told through the bus.
        module.getMeshHandler()->meshes["default"] = mesh;
        return mesh;
    }
    std::array<double, 3> colour(const std::shared_ptr<Mesh>& mesh)
    {
        std::array<double, 3> c;
        mesh->actor->GetProperty()->GetColor(c.data());
        return c;
    }
    void press() { bus.publish(ContrastColorToggleRequestedEvent{}); }

    // The bus and module must stay declared before the handler: members are built in declaration
    // order, and the handler's initialiser uses both.
    EventBus bus;
    MeshModule module;
    ContrastColorHandler handler{bus, module};
    std::vector<bool> states;
    int renders = 0;
};

} // namespace

TEST_F(ContrastColorTest, OnShowsBlueFrontsOverTheOwnBacksAndOffRestoresExactly)
{
    auto scan = addScan(0.9, 1);
    press();
    EXPECT_EQ(colour(scan), (std::array<double, 3>{0.27, 0.55, 0.68}));
    EXPECT_EQ(scan->mapper->GetScalarVisibility(), 0);
    ASSERT_NE(scan->actor->GetBackfaceProperty(), nullptr);
    double back[3];
    scan->actor->GetBackfaceProperty()->GetColor(back);
    // The red of 0.9 given to addScan now sits on the back faces, while the front shows the
    // contrast colour.
    EXPECT_EQ(back[0], 0.9);

    press();
    EXPECT_EQ(colour(scan), (std::array<double, 3>{0.9, 0.5, 0.5}));
    EXPECT_EQ(scan->mapper->GetScalarVisibility(), 1);
    // With no backface property VTK draws the backs with the front property again, as before the
    // first press.
    EXPECT_EQ(scan->actor->GetBackfaceProperty(), nullptr);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(renders, 2);
}

TEST_F(ContrastColorTest, WithoutAScanNothingChangesButTheStateIsReported)
{
    press();
    press();
    // Two false values, not true then false: a press without a scan must not switch the state on
    // behind the scenes.
    EXPECT_EQ(states, (std::vector<bool>{false, false}));
    EXPECT_EQ(renders, 0);
}

// The state survives a new scan; switching off puts the earlier scan's look
// (colour and scalar visibility) on the current one.
TEST_F(ContrastColorTest, ReplacedScanGetsTheSavedLookWhenSwitchedOff)
{
    addScan(0.9, 0);
    press();
    auto replacement = addScan(0.1, 1);
    press();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    // The replacement was made with red 0.1 and scalars on, so reading 0.9 here and 0 below proves
    // that both values come from the first scan.
    EXPECT_EQ(colour(replacement)[0], 0.9);
    EXPECT_EQ(replacement->mapper->GetScalarVisibility(), 0);
}
