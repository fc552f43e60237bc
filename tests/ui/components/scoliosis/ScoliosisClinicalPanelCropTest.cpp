#include "scene/Lang.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

// The trunk crop fields of page 1: they show the crop a new user gets, say
// "no cut" on a side without an arm, and hand back what the user left.
namespace {

using scoliosis::kNoLateralCut;
using scoliosis::TrunkCropParams;
using scoliosis::ui::ScoliosisClinicalPanel;

TEST(ScoliosisClinicalPanelCropTest, ShowsTheSuggestionAndSendsTheFieldsAsLeft)
{
    ScoliosisClinicalPanel panel;
    QPushButton* crop = panel.trunkCropButton();
    ASSERT_NE(crop, nullptr);
    EXPECT_FALSE(crop->isEnabled()) << "nothing to crop before the alignment";
    QSignalSpy requested(&panel, &ScoliosisClinicalPanel::trunkCropRequested);

    panel.setTrunkCropSuggestion(true, {-110.0, 465.0, -178.0, kNoLateralCut}, 1);
    EXPECT_TRUE(crop->isEnabled());
    EXPECT_EQ(requested.count(), 0) << "showing the suggestion sends nothing";
    auto* box = panel.findChild<QGroupBox*>(QStringLiteral("scoliosisTrunkCrop"));
    ASSERT_NE(box, nullptr);
    const QList<QDoubleSpinBox*> fields = box->findChildren<QDoubleSpinBox*>();
    ASSERT_EQ(fields.size(), 4);
    // The right side has no arm: its field reads "no cut".
    bool noCutShown = false;
    for (QDoubleSpinBox* f : fields)
        noCutShown = noCutShown || (f->value() == 0.0 && f->text() == Lang::tr("scg_crop_none"));
    EXPECT_TRUE(noCutShown);

    crop->click();
    ASSERT_EQ(requested.count(), 1);
    const auto sent = requested.takeFirst().at(0).value<TrunkCropParams>();
    EXPECT_EQ(sent.bottomZ, -110.0);
    EXPECT_EQ(sent.topZ, 465.0);
    EXPECT_EQ(sent.leftX, -178.0);
    EXPECT_EQ(sent.rightX, kNoLateralCut);

    panel.clearCase();
    EXPECT_FALSE(crop->isEnabled()) << "a new scan has no crop yet";
}

} // namespace
