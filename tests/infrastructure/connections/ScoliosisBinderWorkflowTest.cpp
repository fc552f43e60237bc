/*
 * Drives a landmark placement from the panel button to the scan and back. The button's click
 * travels over the bus to the handler, which arms a landmark; a click on the scan places it, and
 * the new state returns to the panel. The fixture base supplies bus and handler, and the binder
 * joins them to the workspace's panel.
 */
#include "infrastructure/connections/ScoliosisConnectionBinder.h"

#include "shell/QmlBridge.h"
#include "tools/scoliosis/ScoliosisHandlerFixture.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "workspaces/ScoliosisWorkspace.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

/// The real handler, panel and binder on one bus, as the workspace wires them.
class ScoliosisBinderWorkflowTest : public scoliosis_test::ScoliosisHandlerFixture {
protected:
    void SetUp() override
    {
        ScoliosisHandlerFixture::SetUp();
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        infrastructure::connections::ScoliosisConnectionBinder::bind(
            workspace.clinicalPanel, bus.get(), &workspace, &workspace);
    }

    // Finds a button by its `tutorialId` property, so the visible text does not matter; null when
    // no button carries the id.
    QPushButton* landmarkButton(const char* tutorialId) const
    {
        for (QPushButton* button : workspace.clinicalPanel->findChildren<QPushButton*>()) {
            if (button->property("tutorialId").toString() == QLatin1String(tutorialId))
                return button;
        }
        return nullptr;
    }

    ScoliosisWorkspace workspace {nullptr, QString()};
};

TEST_F(ScoliosisBinderWorkflowTest, ALandmarkButtonArmsThePickAndThePlacedLandmarkReachesThePanel)
{
    loadTorso();
    enterStep("spine_alignment");
    QPushButton* c7 = landmarkButton("tutorial.scoliosis.lmC7");
    ASSERT_NE(c7, nullptr);
    c7->click();
    EXPECT_EQ(workspace.clinicalPanel->activeLandmark(), 0) << "the handler's armed landmark is shown";

    click(scanPoint(0));
    EXPECT_TRUE(c7->property("placed").toBool());
    EXPECT_NE(workspace.clinicalPanel->activeLandmark(), 0) << "the pick moved on after the placement";
}

} // namespace
