/*
 * Checks the brace design page of the clinical panel through its widgets and the signals they
 * cause. Widgets are looked up on that page by tutorial id or by translation key. A correction
 * spin writes to design_ at once and then sends a preview and a commit by timer, while the pelvis
 * lock and the wear mode commit immediately and stop those timers. Tests of this path use
 * PageProbe, which opens the panel's state and can deliver a design as the workflow does; template
 * and file requests need no design and use the plain panel.
 */
#include "ScoliosisPanelPageProbe.h"

#include "scene/Lang.h"
#include "ui/components/scoliosis/ScoliosisTorsoGuideWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace scoliosis_panel_design_test {

using scoliosis::ui::ScoliosisClinicalPanel;
using scoliosis::ui::ScoliosisTorsoGuideWidget;
using namespace scoliosis_panel_test;
using scoliosistest::byTutorialId;

// The same number that setCurrentPage() and pageStatusLabel() take for this page.
constexpr int kDesignPage = 3;

QComboBox* templateCombo(ScoliosisClinicalPanel& panel)
{
    return byTutorialId<QComboBox>(&pageOf(panel, kDesignPage), "tutorial.scoliosis.templateCombo");
}

ScoliosisTorsoGuideWidget* correctionGuide(ScoliosisClinicalPanel& panel)
{
    return byTutorialId<ScoliosisTorsoGuideWidget>(
        &pageOf(panel, kDesignPage), "tutorial.scoliosis.derotationGuide");
}

// Gives a picture that can be compared between panels. grab() paints a widget that was never
// shown, so no window is needed.
QImage renderGuide(ScoliosisClinicalPanel& panel)
{
    ScoliosisTorsoGuideWidget* guide = correctionGuide(panel);
    // Fixed, so the page's layout cannot give the two panels' guides different sizes.
    guide->setFixedSize(300, guide->heightForWidth(300));
    return guide->grab().toImage();
}

TEST(ScoliosisClinicalPanelDesignTest, TemplateRefillKeepsTheSelectionAndDeleteOnlyNamesAClinicTemplate)
{
    ScoliosisClinicalPanel panel;
    QComboBox* combo = templateCombo(panel);
    auto* generate = buttonOf<QPushButton>(pageOf(panel, kDesignPage), "scg_tpl_generate");
    auto* remove = buttonOf<QPushButton>(pageOf(panel, kDesignPage), "scg_tpl_delete");
    ASSERT_TRUE(combo && generate && remove);
    QSignalSpy generated(&panel, &ScoliosisClinicalPanel::autoDesignRequested);
    QSignalSpy deleted(&panel, &ScoliosisClinicalPanel::templateDeleteRequested);

    // Built-ins only, the first selected; Delete starts enabled but names nothing.
    ASSERT_EQ(combo->count(), 4);
    // The entry's data, not its text, is the template id that the request signals carry.
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("rigo_cheneau"));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(combo->toolTip().isEmpty());
    remove->click();
    EXPECT_TRUE(deleted.isEmpty());

    // Clinic templates follow the four built-ins, so the count becomes 4 + 2 = 6. Their data is
    // the name with "user:" in front, their text the name with a star.
    panel.setUserTemplates({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_EQ(combo->count(), 6);
    EXPECT_EQ(combo->itemText(4), QStringLiteral("★ A"));
    combo->setCurrentIndex(combo->findData(QStringLiteral("user:B")));
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(combo->toolTip(), Lang::tr("scg_tpl_user_desc"));

    // The same list again: the combo is refilled, and the selection must be found by its data or
    // it would fall back to the first entry.
    panel.setUserTemplates({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("user:B"));
    remove->click();
    // Delete sends the bare name without "user:". takeFirst() also empties the spy, which the
    // isEmpty() check after the next click relies on.
    EXPECT_EQ(deleted.takeFirst().at(0).toString(), QStringLiteral("B"));

    // B is gone: the first built-in is selected and the refill leaves Delete as it was.
    panel.setUserTemplates({QStringLiteral("A")});
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_TRUE(deleted.isEmpty());

    // Unlike a refill, a choice in the combo does update Delete, so a built-in now turns it off.
    combo->setCurrentIndex(combo->findData(QStringLiteral("boston")));
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(combo->toolTip(), Lang::tr("scd_tpl_boston_desc"));
    generate->click();
    combo->setCurrentIndex(combo->findText(QStringLiteral("★ A")));
    generate->click();
    ASSERT_EQ(generated.size(), 2);
    EXPECT_EQ(generated.at(0).at(0).toString(), QStringLiteral("boston"));
    EXPECT_EQ(generated.at(1).at(0).toString(), QStringLiteral("user:A"));
}

TEST(ScoliosisClinicalPanelDesignTest, SaveSendsTheTrimmedNameAndRefusesABlankOne)
{
    ScoliosisClinicalPanel panel;
    panel.setCurrentPage(3);
    panel.show();
    // hasFocus() is true only in an active window, so the panel must be shown and activated before
    // the focus checks mean anything.
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    auto* name = byTutorialId<QLineEdit>(&pageOf(panel, kDesignPage), "tutorial.scoliosis.templateName");
    auto* save = buttonOf<QPushButton>(pageOf(panel, kDesignPage), "scg_tpl_save");
    ASSERT_TRUE(name && save);
    QSignalSpy saved(&panel, &ScoliosisClinicalPanel::templateSaveRequested);

    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        name->setText(blank);
        // Moves the focus away from the name field first; finding it there after the click shows
        // that the refusal put it back.
        save->setFocus();
        save->click();
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_TRUE(name->hasFocus());
        EXPECT_TRUE(panel.pageStatusLabel(3)->text().endsWith(Lang::tr("scg_tpl_name_required")));
        EXPECT_TRUE(panel.pageStatusLabel(3)->property("error").toBool());
    }

    name->setText(QStringLiteral("  Clinic night 2 "));
    save->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), QStringLiteral("Clinic night 2"));
    // Only the sent name is trimmed; the field keeps the text as typed.
    EXPECT_EQ(name->text(), QStringLiteral("  Clinic night 2 "));
}

TEST(ScoliosisClinicalPanelDesignTest, EachCorrectionFieldStoresItsValueAsEnteredAndWaitsForTheCommit)
{
    // expect does not check anything itself: it writes the value into the one matching member of a
    // copy. Comparing whole designs afterwards also catches a field that changes a second member.
    struct Case {
        const char* labelKey;
        double value;
        std::function<void(scoliosis::BraceCorrection&, double)> expect;
    };
    const Case cases[] = {
        {"scg_corr_th_shift", 17.5, [](auto& c, double v) { c.thoracicShift = v; }},
        {"scg_corr_th_derot", 12.5, [](auto& c, double v) { c.thoracicDerotation = v; }},
        {"scg_corr_lu_shift", 3.5, [](auto& c, double v) { c.lumbarShift = v; }},
        {"scg_corr_lu_derot", 9.0, [](auto& c, double v) { c.lumbarDerotation = v; }},
        {"scg_corr_sagittal", -4.5, [](auto& c, double v) { c.sagittalThoracic = v; }},
        {"scg_corr_pelvis", -7.5, [](auto& c, double v) { c.pelvisShift = v; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labelKey);
        // A new panel for each field, so that no changed value or running timer carries over into
        // the next comparison.
        PageProbe panel;
        panel.deliver(PageProbe::validDesign());
        auto* spin = fieldOf<QDoubleSpinBox>(pageOf(panel, kDesignPage), c.labelKey);
        ASSERT_NE(spin, nullptr);
        QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

        spin->setValue(c.value);
        scoliosis::BraceDesign expected = PageProbe::validDesign();
        c.expect(expected.correction, c.value);
        EXPECT_TRUE(panel.design_ == expected);
        // The event loop has not run since setValue(), so both timers are still waiting and no
        // signal can have left.
        EXPECT_TRUE(edits.isEmpty());
        EXPECT_TRUE(panel.previewTimer_.isActive());
        EXPECT_TRUE(panel.commitTimer_.isActive());
    }

    // The whole path once: a preview, then the commit, both with the new value.
    PageProbe panel;
    panel.deliver(PageProbe::validDesign());
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);
    fieldOf<QDoubleSpinBox>(pageOf(panel, kDesignPage), "scg_corr_th_shift")->setValue(22.0);
    ASSERT_TRUE(waitForCommit(panel));
    const auto got = designEdits(edits);
    // Each pair holds the design and its commit flag: the preview comes first, then the commit.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].second);
    EXPECT_TRUE(got[1].second);
    EXPECT_DOUBLE_EQ(got[1].first.correction.thoracicShift, 22.0);
}

TEST(ScoliosisClinicalPanelDesignTest, PelvisLockAndWearModeCommitAtOnceAndCancelAPendingSpinEdit)
{
    PageProbe panel;
    panel.deliver(PageProbe::validDesign());
    auto* lock = buttonOf<QCheckBox>(pageOf(panel, kDesignPage), "scg_lock_pelvis");
    auto* wear = fieldOf<QComboBox>(pageOf(panel, kDesignPage), "scg_wear_mode");
    ASSERT_TRUE(lock && wear);
    EXPECT_TRUE(lock->isChecked());
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

    // Leaves an edit pending on the timers. The lock's commit below must carry this 9.0, since it
    // stops the timers that would otherwise have sent it.
    fieldOf<QDoubleSpinBox>(pageOf(panel, kDesignPage), "scg_corr_lu_shift")->setValue(9.0);
    lock->setChecked(false);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_FALSE(panel.previewTimer_.isActive());
    EXPECT_FALSE(panel.commitTimer_.isActive());
    wear->setCurrentIndex(1);

    const auto got = designEdits(edits);
    // Two commits and no preview: the spin edit travels inside the first one and is not sent a
    // second time.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].second && got[1].second);
    EXPECT_FALSE(got[0].first.correction.lockPelvis);
    EXPECT_DOUBLE_EQ(got[0].first.correction.lumbarShift, 9.0);
    EXPECT_EQ(got[1].first.wearMode, scoliosis::WearMode::NightTime);
}

TEST(ScoliosisClinicalPanelDesignTest, WithoutADesignEditsAreDroppedAndTheNextDesignIsShown)
{
    PageProbe panel;
    auto* shift = fieldOf<QDoubleSpinBox>(pageOf(panel, kDesignPage), "scg_corr_th_shift");
    auto* wear = fieldOf<QComboBox>(pageOf(panel, kDesignPage), "scg_wear_mode");
    ASSERT_TRUE(shift && wear);
    EXPECT_DOUBLE_EQ(shift->value(), 10.0); // the default design, shown before any arrives
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

    // The widgets accept these values although the panel drops the edits. The delivery below must
    // therefore replace 25.0 with 12.5 and move the wear mode from 1 back to 0.
    shift->setValue(25.0);
    wear->setCurrentIndex(1);
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_FALSE(panel.commitTimer_.isActive());

    scoliosis::BraceDesign design = PageProbe::validDesign();
    design.correction.thoracicShift = 12.5;
    design.correction.lockPelvis = false;
    panel.deliver(design);
    EXPECT_DOUBLE_EQ(shift->value(), 12.5);
    EXPECT_EQ(wear->currentIndex(), 0);
    EXPECT_FALSE(buttonOf<QCheckBox>(pageOf(panel, kDesignPage), "scg_lock_pelvis")->isChecked());
    EXPECT_TRUE(edits.isEmpty());
}

TEST(ScoliosisClinicalPanelDesignTest, CorrectionGuideDrawsTheEditedCorrection)
{
    PageProbe edited;
    edited.deliver(PageProbe::validDesign());
    const QImage before = renderGuide(edited);
    // Nothing is delivered back before the next picture, so the guide must draw from the panel's
    // own edited state.
    fieldOf<QDoubleSpinBox>(pageOf(edited, kDesignPage), "scg_corr_th_shift")->setValue(30.0);
    const QImage after = renderGuide(edited);

    // A panel that received the same correction from the workflow draws the same guide.
    PageProbe delivered;
    scoliosis::BraceDesign design = PageProbe::validDesign();
    design.correction.thoracicShift = 30.0;
    delivered.deliver(design);

    // Without this check the comparison below would also pass for a guide that ignores the
    // correction, since both pictures would then be alike.
    EXPECT_NE(before, after);
    EXPECT_EQ(after, renderGuide(delivered));
}

TEST(ScoliosisClinicalPanelDesignTest, PreviewOptionsAreSentAsAWholeAndNotTouchedByADesign)
{
    PageProbe panel;
    auto* colour = byTutorialId<QComboBox>(&pageOf(panel, kDesignPage), "tutorial.scoliosis.previewColor");
    auto* scan = buttonOf<QCheckBox>(pageOf(panel, kDesignPage), "scg_preview_show_scan");
    auto* features = buttonOf<QCheckBox>(pageOf(panel, kDesignPage), "scg_preview_show_features");
    ASSERT_TRUE(colour && scan && features);
    EXPECT_EQ(colour->currentIndex(), 0);
    EXPECT_FALSE(scan->isChecked());
    EXPECT_TRUE(features->isChecked());
    QSignalSpy options(&panel, &ScoliosisClinicalPanel::previewOptionsChanged);

    colour->setCurrentIndex(1);
    features->setChecked(false);
    // Delivered between two option changes on purpose: it must send nothing, and the last signal
    // must still carry colour mode 1 and features off.
    panel.deliver(PageProbe::validDesign());
    scan->setChecked(true);

    ASSERT_EQ(options.size(), 3);
    const auto expect = [&options](int i, int mode, bool showScan, bool showFeatures) {
        EXPECT_EQ(options.at(i).at(0).toInt(), mode);
        EXPECT_EQ(options.at(i).at(1).toBool(), showScan);
        EXPECT_EQ(options.at(i).at(2).toBool(), showFeatures);
    };
    // Every change sends all three options, so each row repeats what earlier steps set: the colour
    // first, then features off, then the scan on.
    expect(0, 1, false, true);
    expect(1, 1, false, false);
    expect(2, 1, true, false);
    EXPECT_EQ(colour->currentIndex(), 1);
}

TEST(ScoliosisClinicalPanelDesignTest, SectionComboRequestsItsLevelUnlessThePanelMovesIt)
{
    PageProbe panel;
    auto* combo = byTutorialId<QComboBox>(&pageOf(panel, kDesignPage), "tutorial.scoliosis.sectionLevel");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentData().toInt(), 8);
    QSignalSpy requests(&panel, &ScoliosisClinicalPanel::sectionRequested);

    // Levels count on from the thoracic into the lumbar spine: T1 to T12 are 1 to 12, so L3 is 12
    // + 3 = 15 and L5 is 17.
    const std::pair<const char*, int> levels[] = {{"T1", 1}, {"T12", 12}, {"L3", 15}, {"L5", 17}};
    for (const auto& [name, level] : levels) {
        combo->setCurrentIndex(combo->findText(QString::fromLatin1(name)));
        ASSERT_FALSE(requests.isEmpty()) << name;
        // Removes one request per choice. The spy is empty at the end only if each choice sent
        // exactly one.
        EXPECT_EQ(requests.takeLast().at(0).toInt(), level) << name;
    }

    // The move made when a section arrives: shown, not requested again.
    panel.syncing_ = true;
    // Level 4 differs from the L5 left by the loop, so the index really changes and only syncing_
    // holds the request back.
    combo->setCurrentIndex(combo->findData(4));
    panel.syncing_ = false;
    EXPECT_TRUE(requests.isEmpty());
}

TEST(ScoliosisClinicalPanelDesignTest, FileButtonsAreForwarded)
{
    ScoliosisClinicalPanel panel;
    QSignalSpy opened(&panel, &ScoliosisClinicalPanel::importDesignFileRequested);
    QSignalSpy saved(&panel, &ScoliosisClinicalPanel::exportDesignFileRequested);
    buttonOf<QPushButton>(pageOf(panel, kDesignPage), "scg_design_import")->click();
    byTutorialId<QPushButton>(&pageOf(panel, kDesignPage), "tutorial.scoliosis.designExportButton")->click();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(saved.size(), 1);
}

} // namespace scoliosis_panel_design_test
