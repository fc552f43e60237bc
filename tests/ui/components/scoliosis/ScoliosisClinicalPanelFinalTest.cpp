/*
 * Tests the last page of the clinical panel, where findings are listed, the shell is built and
 * files are exported, and how incoming results change it. Validation, design, plan, metrics and
 * section data go in through the panel's setters, and the tests read back texts, tooltips and
 * enabled states. Button states combine several inputs: the design, the blocks from the
 * validation, a running shell build and the mould plan. The order of calls therefore matters, and
 * most tests deliver a design or a validation before they act. Tests that need widgets of other
 * pages skip themselves when those are not found.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "ScoliosisPanelLookup.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/tools/SliceContourView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scoliosis::ui::ScoliosisClinicalPanel;

// Adds lookups that find the page's widgets by tutorial id, text or position. Some return null
// when nothing matches, and a test that cannot rely on the widget has to check for that.
class FinalPanel : public ScoliosisClinicalPanel {
public:
    using ScoliosisClinicalPanel::commitTimer_;
    using ScoliosisClinicalPanel::previewTimer_;
    using ScoliosisClinicalPanel::selectedPad_;

    // The fixed numbers come back in later tests: 12, 6 and 0.25 in the ventilation statistics,
    // 7.25 and 4.5 in the design summary. Change them there as well.
    void deliver(bool valid = true, int padCount = 0, bool mouldOk = true, bool shellStale = false)
    {
        scoliosis::BraceDesign d;
        d.valid = valid;
        // The pads are default-made; the tests that ask for them depend only on how many there
        // are.
        d.pads.resize(static_cast<std::size_t>(padCount));
        setDesign(d, {}, {}, 12, 6, 7.25, 4.5, 0.25, mouldOk, shellStale);
    }

    // Page 7 has to be a scroll area, since the result of the cast is used without a check.
    QWidget* page() const { return qobject_cast<QScrollArea*>(pages()->widget(7))->widget(); }

    template <typename T> T* byTutorialId(const char* id) const
    {
        return scoliosistest::byTutorialId<T>(this, id);
    }
    // Searches the whole panel, not only page 7, for an exact match, so it also finds the summary,
    // statistics and section labels of other pages.
    QLabel* labelWithText(const QString& text) const
    {
        for (auto* l : findChildren<QLabel*>()) {
            if (l->text() == text)
                return l;
        }
        return nullptr;
    }
    QPushButton* buildButton() const
    {
        return byTutorialId<QPushButton>("tutorial.scoliosis.buildShellButton");
    }
    QPushButton* stlButton() const { return byTutorialId<QPushButton>("tutorial.scoliosis.exportStlButton"); }
    QPushButton* mouldButton() const
    {
        return byTutorialId<QPushButton>("tutorial.scoliosis.exportMouldButton");
    }
    QPushButton* reportButton() const
    {
        return byTutorialId<QPushButton>("tutorial.scoliosis.exportReportButton");
    }
    QComboBox* methodCombo() const { return byTutorialId<QComboBox>("tutorial.scoliosis.methodCombo"); }
    QListWidget* checkList() const { return byTutorialId<QListWidget>("tutorial.scoliosis.checkList"); }
    QPushButton* designFileButton() const
    {
        // Limited to this page because the design page has an export button for the design file
        // too.
        for (auto* b : page()->findChildren<QPushButton*>()) {
            if (b->text() == Lang::tr("scg_design_export"))
                return b;
        }
        return nullptr;
    }
    /// The first spin of the page is the wall thickness.
    QDoubleSpinBox* wallSpin() const { return page()->findChild<QDoubleSpinBox*>(); }
    /// The error-styled status line of the export box (the page status has no error flag yet).
    QLabel* reasonLabel() const
    {
        for (auto* l : page()->findChildren<QLabel*>()) {
            if (l->objectName() == QLatin1String("scoliosisStatus") && l->property("error").toBool())
                return l;
        }
        return nullptr;
    }
    /// The label of the page whose text starts with `start` (metrics and plan change their text).
    QLabel* labelStartingWith(const QString& start) const
    {
        // Callers may keep the pointer: the panel changes the text of the same label, so later
        // checks read it without a new search.
        for (auto* l : page()->findChildren<QLabel*>()) {
            if (l->text().startsWith(start))
                return l;
        }
        return nullptr;
    }
};

// The key fills two members, the first and the third; args are the values put into the translated
// text.
scoliosis::ValidationItem finding(std::uint8_t severity, const char* key, std::vector<std::string> args = {})
{
    return {key, severity, key, std::move(args)};
}

TEST(ScoliosisClinicalPanelFinalTest, FindingsListWorstFirstInWorkflowOrderWithValuesFilledIn)
{
    FinalPanel panel;
    // Given out of order on purpose. The severities 2, 3, 0, 3, 1, 9 must be listed as 9, 3, 3, 2,
    // 1, 0, with the two errors in the order they arrived.
    panel.setValidation({finding(2, "scv_compression_warn", {"12.5", "10.0"}), finding(3, "first_error_key"),
                            finding(0, "passed_key"), finding(3, "second_error_key"), finding(1, "info_key"),
                            finding(9, "unknown_severity_key")},
        true, false);

    QListWidget* list = panel.checkList();
    ASSERT_NE(list, nullptr);
    struct Row {
        QString text;
        QString colour; // empty: the list's own colour
    };
    // Severity 9 has no symbol and no colour of its own but still sorts by its number, ahead of
    // the errors. Keys without a translation appear as they are.
    const std::vector<Row> expected = {
        {QStringLiteral("  unknown_severity_key"), {}},
        {QStringLiteral("✕  first_error_key"), QStringLiteral("#dc2626")},
        {QStringLiteral("✕  second_error_key"), QStringLiteral("#dc2626")},
        {QStringLiteral("▲  ")
                + Lang::tr("scv_compression_warn").arg(QStringLiteral("12.5"), QStringLiteral("10.0")),
            QStringLiteral("#d97706")},
        {QStringLiteral("ℹ  info_key"), QStringLiteral("#3b82f6")},
        {QStringLiteral("✓  passed_key"), QStringLiteral("#16a34a")},
    };
    // Must be an ASSERT, because the loop below uses the list's count to index expected.
    ASSERT_EQ(list->count(), static_cast<int>(expected.size()));
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_EQ(list->item(i)->text(), expected[i].text) << i;
        // An item whose colour was never set has a brush without a style, which tells "the list's
        // own colour" from an explicit one.
        const QBrush fg = list->item(i)->foreground();
        if (expected[i].colour.isEmpty())
            EXPECT_EQ(fg.style(), Qt::NoBrush) << i;
        else
            EXPECT_EQ(fg.color().name(), expected[i].colour) << i;
    }

    // A new validation replaces the rows.
    panel.setValidation({finding(0, "passed_key")}, false, false);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("✓  passed_key"));
}

// A pad of the catalogue is named as the pad list names it, never by its
// key; a pad the clinician named keeps its name as typed, "%2" included.
TEST(ScoliosisClinicalPanelFinalTest, FindingsNamePadsAsThePadListDoes)
{
    FinalPanel panel;
    panel.setValidation({finding(3, "scv_pad_wrong_side", {"scp_pad_thoracic"}),
                            finding(3, "scv_pad_wrong_side", {"Pad %2 left"})},
        true, false);
    QListWidget* list = panel.checkList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    // The expected texts use a single arg() call, so the "%2" inside a pad name stays. A further
    // arg() on the result would take it for a placeholder.
    const QString pattern = Lang::tr("scv_pad_wrong_side");
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("✕  ") + pattern.arg(Lang::tr("scp_pad_thoracic")));
    EXPECT_FALSE(list->item(0)->text().contains(QStringLiteral("scp_pad_")));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("✕  ") + pattern.arg(QStringLiteral("Pad %2 left")));
}

TEST(ScoliosisClinicalPanelFinalTest, ExportReasonsFollowDesignFindingsAndBlocks)
{
    const QString noteSuffix = QLatin1Char(' ') + Lang::tr("scg_export_mould_ok_note");
    const QString shellReason = Lang::tr("scg_export_reason_shell").arg(Lang::tr("scg_build_shell"));
    const QString mouldTip = Lang::tr("scg_mfg_export_tip");
    struct Case {
        const char* name;
        bool design;
        bool errorFinding;
        bool braceBlocked;
        bool mouldBlocked;
        QString label; // empty: hidden
        QString stlTip;
        QString mouldTip;
    };
    // The reasons have an order: a missing design comes before error findings, and those before a
    // missing shell. The note that the mould can still be exported is added only when the brace is
    // blocked and the mould is not.
    const Case cases[] = {
        {"no design", false, false, true, true, Lang::tr("scg_export_reason_design"),
            Lang::tr("scg_export_reason_design"), Lang::tr("scg_export_reason_design_mould")},
        {"errors", true, true, true, true, Lang::tr("scg_export_reason_errors"),
            Lang::tr("scg_export_reason_errors"), Lang::tr("scg_export_reason_errors_mould")},
        {"shell missing, mould free", true, false, true, false, shellReason + noteSuffix, shellReason,
            mouldTip},
        {"shell missing, mould blocked", true, false, true, true, shellReason, shellReason,
            Lang::tr("scg_export_reason_errors_mould")},
        {"nothing blocked", true, false, false, false, {}, {}, mouldTip},
    };
    for (const Case& c : cases) {
        FinalPanel panel;
        panel.deliver(c.design);
        // Every case contains a warning. In the last one nothing is blocked and the label stays
        // hidden, so a warning alone gives no reason.
        std::vector<scoliosis::ValidationItem> items {finding(2, "warn_key")};
        if (c.errorFinding)
            items.push_back(finding(3, "error_key"));
        panel.setValidation(items, c.braceBlocked, c.mouldBlocked);

        QLabel* label = panel.reasonLabel();
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_EQ(label->text(), c.label) << c.name;
        // The panel is never shown, so isVisible() would be false for every label. isHidden()
        // tells whether the label itself was hidden.
        EXPECT_EQ(label->isHidden(), c.label.isEmpty()) << c.name;
        EXPECT_EQ(panel.stlButton()->toolTip(), c.stlTip) << c.name;
        EXPECT_EQ(panel.mouldButton()->toolTip(), c.mouldTip) << c.name;
        EXPECT_EQ(panel.stlButton()->isEnabled(), !c.braceBlocked) << c.name;
        EXPECT_EQ(panel.mouldButton()->isEnabled(), !c.mouldBlocked) << c.name;
    }
}

TEST(ScoliosisClinicalPanelFinalTest, StartsWithExportsOffAndEmptyStates)
{
    FinalPanel panel;
    EXPECT_FALSE(panel.buildButton()->isEnabled());
    EXPECT_FALSE(panel.stlButton()->isEnabled());
    EXPECT_FALSE(panel.mouldButton()->isEnabled());
    // The report is the one export that needs neither a design nor a validation.
    EXPECT_TRUE(panel.reportButton()->isEnabled());
    EXPECT_EQ(panel.reasonLabel()->text(), Lang::tr("scg_export_reason_design"));
    EXPECT_EQ(panel.mouldButton()->toolTip(), Lang::tr("scg_export_reason_design_mould"));
    EXPECT_NE(panel.labelStartingWith(Lang::tr("scg_metrics_empty")), nullptr);
    EXPECT_NE(panel.labelStartingWith(Lang::tr("scg_mfg_plan_empty")), nullptr);
    EXPECT_EQ(panel.checkList()->count(), 0);
    // The status label sits in a container of its own, so the page is its grandparent.
    EXPECT_EQ(panel.pageStatusLabel(7)->parentWidget()->parentWidget(), panel.page());
}

TEST(ScoliosisClinicalPanelFinalTest, PrintingMethodSwapsTheMouldFormForTheHintEvenWithoutDesign)
{
    FinalPanel panel;
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);
    // The button's parent is the form that is hidden as a whole, so its state stands for all the
    // block fields.
    QWidget* mouldForm = panel.mouldButton()->parentWidget();
    QLabel* hint = panel.labelStartingWith(Lang::tr("scg_mfg_print_hint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(mouldForm->isHidden());
    EXPECT_TRUE(hint->isHidden());

    // No design has arrived, so the edit is dropped, yet the form, the hint and the button text
    // must still follow the combo.
    panel.methodCombo()->setCurrentIndex(1); // SLS
    EXPECT_TRUE(mouldForm->isHidden());
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(panel.stlButton()->text(), Lang::tr("scg_export_stl_print"));
    EXPECT_TRUE(edits.isEmpty());

    // With a design the choice is a committed edit; a design coming back sets the form again.
    panel.deliver();
    panel.methodCombo()->setCurrentIndex(3);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0][0].value<scoliosis::BraceDesign>().shell.method, scoliosis::ShellMethod::FFF);
    EXPECT_TRUE(edits[0][1].toBool());
    // This design has the default method, so the combo goes from 3 back to 0. The edit count stays
    // at 1 because showing a design is not an edit.
    panel.deliver();
    EXPECT_EQ(panel.methodCombo()->currentIndex(), 0);
    EXPECT_FALSE(mouldForm->isHidden());
    EXPECT_EQ(panel.stlButton()->text(), Lang::tr("scg_export_stl"));
    EXPECT_EQ(edits.size(), 1);
}

TEST(ScoliosisClinicalPanelFinalTest, IncomingDesignFillsTheShellAndBlockFieldsWithoutEditing)
{
    FinalPanel panel;
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);
    scoliosis::BraceDesign d;
    d.valid = true;
    d.shell.wall = 4.2;
    d.shell.material = scoliosis::ShellMaterial::PETG;
    d.mouldBlock.allowance = 9.0;
    d.mouldBlock.foam = true;
    // Calls setDesign() directly because deliver() builds its own design and cannot take these
    // values.
    panel.setDesign(d, {}, {}, 0, 0, 0.0, 0.0, 0.0, true, false);

    EXPECT_DOUBLE_EQ(panel.wallSpin()->value(), 4.2);
    const auto spins = panel.page()->findChildren<QDoubleSpinBox*>();
    // Guards the access by position below: a field added to this page shifts the indices and
    // should fail here first.
    ASSERT_EQ(spins.size(), 8);
    EXPECT_DOUBLE_EQ(spins[7]->value(), 9.0); // allowance, the last block field
    const auto combos = panel.page()->findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 3);
    EXPECT_EQ(combos[0]->currentText(), QStringLiteral("PETG"));
    // The foam flag maps to the position in the last combo: 1 for true, 0 for false.
    EXPECT_EQ(combos[2]->currentIndex(), 1);
    EXPECT_TRUE(edits.isEmpty());

    // Choosing the first foam stores false.
    combos[2]->setCurrentIndex(0);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_FALSE(edits[0][0].value<scoliosis::BraceDesign>().mouldBlock.foam);
}

TEST(ScoliosisClinicalPanelFinalTest, BuildAndMouldExportSendAPendingCommitFirstStlExportDoesNot)
{
    // Member pointers let one loop press each button and listen to its own signal; flushes says
    // whether the click must send the waiting commit first.
    struct Case {
        const char* name;
        QPushButton* (FinalPanel::*button)() const;
        void (ScoliosisClinicalPanel::*request)();
        bool flushes;
    };
    const Case cases[] = {
        {"build", &FinalPanel::buildButton, &ScoliosisClinicalPanel::buildShellRequested, true},
        {"mould", &FinalPanel::mouldButton, &ScoliosisClinicalPanel::exportMouldRequested, true},
        {"stl", &FinalPanel::stlButton, &ScoliosisClinicalPanel::exportStlRequested, false},
        {"report", &FinalPanel::reportButton, &ScoliosisClinicalPanel::exportReportRequested, false},
        {"design file", &FinalPanel::designFileButton, &ScoliosisClinicalPanel::exportDesignFileRequested,
            false},
    };
    for (const Case& c : cases) {
        FinalPanel panel;
        panel.deliver();
        // Lifts both blocks, since click() does nothing on a disabled button and the export rows
        // would record no request.
        panel.setValidation({}, false, false);
        // Edits and requests go into one list because two separate spies could not tell which came
        // first.
        std::vector<QString> order;
        QObject::connect(&panel, &ScoliosisClinicalPanel::designEdited, &panel,
            [&order](const scoliosis::BraceDesign& d, bool commit) {
                order.push_back(QStringLiteral("edit %1 %2").arg(d.shell.wall).arg(commit ? 1 : 0));
            });
        QObject::connect(&panel, c.request, &panel, [&order] { order.push_back(QStringLiteral("request")); });

        QSignalSpy preview(&panel.previewTimer_, &QTimer::timeout);
        panel.wallSpin()->setValue(5.0);
        // The click comes after the preview has left and while the commit still waits.
        ASSERT_TRUE(preview.wait(5000)) << c.name;
        // The commit runs on a second timer. If it fired before the test got here, there is
        // nothing left to flush and the case proves nothing.
        if (!panel.commitTimer_.isActive())
            GTEST_SKIP() << "the machine stalled past the commit delay";
        QPushButton* button = (panel.*c.button)();
        ASSERT_NE(button, nullptr) << c.name;
        button->click();

        // Reads as wall 5, commit 0: the preview that left before the click. A flushing button
        // adds "edit 5 1" ahead of its request.
        std::vector<QString> expected {QStringLiteral("edit 5 0")};
        if (c.flushes)
            expected.push_back(QStringLiteral("edit 5 1"));
        expected.push_back(QStringLiteral("request"));
        EXPECT_EQ(order, expected) << c.name;
        // A flush must also stop the timer, or the same edit would be committed twice. The other
        // buttons leave the commit waiting.
        EXPECT_EQ(panel.commitTimer_.isActive(), !c.flushes) << c.name;
    }
}

TEST(ScoliosisClinicalPanelFinalTest, ShellButtonsFollowDesignShellBuildAndBraceBlock)
{
    FinalPanel panel;
    // A validation without a design separates the two rules: the STL export follows only the block
    // here, while the build button also needs a valid design.
    panel.setValidation({}, false, false);
    EXPECT_FALSE(panel.buildButton()->isEnabled()); // no design yet
    EXPECT_TRUE(panel.stlButton()->isEnabled());

    panel.deliver();
    EXPECT_TRUE(panel.buildButton()->isEnabled());

    panel.setShellBusy(true);
    EXPECT_FALSE(panel.buildButton()->isEnabled());
    EXPECT_FALSE(panel.stlButton()->isEnabled());
    EXPECT_FALSE(panel.reportButton()->isEnabled());
    // Neither a validation nor a design during the build turns them back on.
    panel.setValidation({}, false, false);
    // The panel has to remember what arrives during the build, because the buttons are set from it
    // once the build ends.
    panel.deliver();
    EXPECT_FALSE(panel.buildButton()->isEnabled());
    EXPECT_FALSE(panel.stlButton()->isEnabled());
    // Design edits of the page are dropped meanwhile.
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);
    // The combo itself moves, but with the build running the panel does not turn this into an
    // edit.
    panel.methodCombo()->setCurrentIndex(2);
    EXPECT_TRUE(edits.isEmpty());

    panel.setShellBusy(false);
    EXPECT_TRUE(panel.buildButton()->isEnabled());
    EXPECT_TRUE(panel.stlButton()->isEnabled());
    EXPECT_TRUE(panel.reportButton()->isEnabled());

    // An invalid design counts as none and turns the build off again.
    panel.deliver(false);
    EXPECT_FALSE(panel.buildButton()->isEnabled());
}

// Starting a build disables the focused build button; the focus must not
// pass on to the mould block's first field, where the next key or wheel turn
// would change the block unseen.
TEST(ScoliosisClinicalPanelFinalTest, StartingABuildLeavesNoFieldWithTheFocus)
{
    FinalPanel panel;
    panel.deliver();
    // The button can take the focus only when its page is the current one in a shown, active
    // window; otherwise the check before the build would fail.
    panel.setCurrentPage(7);
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.buildButton()->setFocus();
    ASSERT_TRUE(panel.buildButton()->hasFocus());

    panel.setShellBusy(true);
    // focusWidget() may be null, and the cast of null is null too, so both "no focus" and "focus
    // on something that is not a field" pass.
    EXPECT_EQ(qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget()), nullptr);
    EXPECT_EQ(qobject_cast<QComboBox*>(QApplication::focusWidget()), nullptr);
    panel.setShellBusy(false);
    EXPECT_TRUE(panel.buildButton()->isEnabled());
}

// Each stock size is 12 more than the mould size. The fractions .4 and .6 show rounding in both
// directions: 312.4 is shown as 312 and 251.6 as 252.
scoliosis::MouldResult plan(bool fits, bool rotated, bool thermoformable)
{
    scoliosis::MouldResult p;
    p.ok = true;
    p.sizeX = 312.4;
    p.sizeY = 251.6;
    p.sizeZ = 480.0;
    p.stockX = 324.4;
    p.stockY = 263.6;
    p.stockZ = 492.0;
    p.fits = fits;
    p.fitsRotated = rotated;
    p.layers = 2;
    p.thermoformable = thermoformable;
    p.sheetThickness = 4.0;
    p.sheetWidth = 900.0;
    p.sheetLength = 700.0;
    p.ovenMinC = 180;
    p.ovenMaxC = 200;
    p.heatMinutes = 15;
    return p;
}

TEST(ScoliosisClinicalPanelFinalTest, PlanTextsTellFitAndSheetAndAPlanNotOkDisablesTheMouldExport)
{
    const QString notFit
        = QStringLiteral("<span style='color:#dc2626'><b>%1</b></span>").arg(Lang::tr("scs_mfg_not_fit"));
    const QString sheet = QStringLiteral("<br>")
        + Lang::tr("scg_mfg_plan_sheet")
              .arg(QStringLiteral("4"), QStringLiteral("900"), QStringLiteral("700"), QStringLiteral("180"),
                  QStringLiteral("200"), QStringLiteral("15"));
    const QString notThermo = QStringLiteral("<br><span style='color:#dc2626'>%1</span>")
                                  .arg(Lang::tr("scs_mfg_not_thermoformable"));
    struct Case {
        const char* name;
        scoliosis::MouldResult plan;
        QString fit;
        QString tail;
    };
    // The third row sets fitsRotated although fits is false: a block that is too small must be
    // reported as such. In the last row the warning takes the place of the sheet line.
    const Case cases[] = {
        {"fits", plan(true, false, true), Lang::tr("scs_mfg_fits"), sheet},
        {"fits rotated", plan(true, true, true), Lang::tr("scs_mfg_fits_rotated"), sheet},
        {"too small, rotation ignored", plan(false, true, true), notFit, sheet},
        {"not thermoformable", plan(true, false, false), Lang::tr("scs_mfg_fits"), notThermo},
    };
    // Keeps the text before the first placeholder, which is the same whatever values are filled
    // in, so the label can be found by it.
    const QString summaryStart = Lang::tr("scg_mfg_plan_summary").section(QLatin1Char('%'), 0, 0);
    for (const Case& c : cases) {
        FinalPanel panel;
        panel.deliver();
        // The brace stays blocked, which shows that the mould export depends on its own block and
        // on the plan.
        panel.setValidation({}, true, false);
        panel.setManufacturingPlan(c.plan);
        QLabel* label = panel.labelStartingWith(summaryStart);
        ASSERT_NE(label, nullptr) << c.name;
        // The three texts are filled in together, then arg(2) puts the layer count into the
        // placeholder that is left.
        const QString expected
            = Lang::tr("scg_mfg_plan_summary")
                  .arg(QStringLiteral("312 × 252 × 480"), QStringLiteral("324 × 264 × 492"), c.fit)
                  .arg(2)
            + c.tail;
        EXPECT_EQ(label->text(), expected) << c.name;
        EXPECT_TRUE(panel.mouldButton()->isEnabled()) << c.name;

        // A default result is not ok: it must clear the text and turn off a button that was
        // enabled just before.
        panel.setManufacturingPlan(scoliosis::MouldResult {});
        EXPECT_EQ(label->text(), Lang::tr("scg_mfg_plan_empty")) << c.name;
        EXPECT_FALSE(panel.mouldButton()->isEnabled()) << c.name;
    }

    // A plan for a design whose mould export is blocked keeps the button off.
    FinalPanel blocked;
    blocked.setValidation({}, true, true);
    blocked.setManufacturingPlan(plan(true, false, true));
    EXPECT_FALSE(blocked.mouldButton()->isEnabled());
}

TEST(ScoliosisClinicalPanelFinalTest, PlanSizesFollowTheInchUnit)
{
    // The setting outlives the test, so its old value is kept here; an invalid QVariant means that
    // it was not set at all.
    const QVariant unit = QSettings().value(QStringLiteral("app/measurementUnit"));
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    FinalPanel panel;
    panel.setManufacturingPlan(plan(true, false, true));
    // Millimetres divided by 25.4, to two places: 312.4 gives 12.30, 251.6 gives 9.91 and 480
    // gives 18.90.
    const QString mouldInches = ortivex::measure::localizeDecimal(QStringLiteral("12.30 × 9.91 × 18.90"));
    const QLabel* label
        = panel.labelStartingWith(Lang::tr("scg_mfg_plan_summary").section(QLatin1Char('%'), 0, 0));
    // Restored before the ASSERT, which leaves the test on failure and would otherwise keep inches
    // for whatever runs next.
    if (unit.isValid())
        QSettings().setValue(QStringLiteral("app/measurementUnit"), unit);
    else
        QSettings().remove(QStringLiteral("app/measurementUnit"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(mouldInches + QStringLiteral(" in"))) << label->text().toStdString();
}

TEST(ScoliosisClinicalPanelFinalTest, MetricsRoundToWholeNumbersAndTellOpenEdges)
{
    FinalPanel panel;
    // The text has another order than the arguments: the third, 412.6, comes first as 413 g, then
    // the second as 1835. The fourth is rounded down to 418.
    panel.setBraceMetrics(false, 1834.6, 412.6, 418.4, 702.5);
    const QString expected = Lang::tr("scg_metrics_text")
                                 .arg(QStringLiteral("413"), QStringLiteral("1835"), QStringLiteral("418"),
                                     ortivex::measure::lengthValue(702.5, 0), Lang::tr("scg_watertight_no"));
    QLabel* label = panel.labelStartingWith(QStringLiteral("<b>413 g</b>"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), expected);

    // 399.4 rounds down to 399, the opposite direction to the first call, and the same label is
    // updated in place.
    panel.setBraceMetrics(true, 1834.6, 399.4, 418.4, 702.5);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("<b>399 g</b>")));
    EXPECT_TRUE(label->text().endsWith(Lang::tr("scg_watertight_yes")));
}

TEST(ScoliosisClinicalPanelFinalTest, SelectedPadSurvivesOnlyWhileTheDesignStillHasIt)
{
    struct Case {
        int selected;
        int padCount;
        int expected;
    };
    // A selection is kept only if it is a valid index. With 3 pads the last one is 2, so 3 becomes
    // -1 and 2 stays; with no pads even 0 is dropped, and -1 remains "nothing selected".
    for (const Case c : {Case {3, 3, -1}, Case {2, 3, 2}, Case {0, 0, -1}, Case {-1, 2, -1}}) {
        FinalPanel panel;
        panel.selectedPad_ = c.selected;
        panel.deliver(true, c.padCount);
        EXPECT_EQ(panel.selectedPad_, c.expected) << c.selected << " of " << c.padCount;
    }
}

// The summary of page 3 and the statistics of page 6 live on their own pages;
// these checks run once those pages are built.
TEST(ScoliosisClinicalPanelFinalTest, DesignSummaryFollowsTheDesignUnlessAPreviewIsPending)
{
    FinalPanel panel;
    // Found by its text for "no design", so the search has to come before the first delivery. The
    // pointer stays good while the text changes.
    QLabel* summary = panel.labelWithText(Lang::tr("scg_design_none"));
    if (!summary)
        GTEST_SKIP() << "the design page is not built here";
    using ortivex::measure::lengthValue;

    panel.deliver(true, 3, true, true);
    EXPECT_EQ(summary->text(),
        Lang::tr("scg_design_summary").arg(lengthValue(7.25, 1), lengthValue(4.5, 1), QStringLiteral("3"))
            + QStringLiteral("<br/><span style='color:#f59e0b'>") + Lang::tr("scg_shell_stale")
            + QStringLiteral("</span>"));

    // A failed mould replaces the whole summary, numbers and stale-shell note included, even
    // though the design is valid.
    panel.deliver(true, 3, false);
    EXPECT_EQ(summary->text(), Lang::tr("scg_design_mould_failed"));

    // A design arriving while the user's edit waits for its preview changes no text.
    panel.previewTimer_.start();
    panel.deliver(false);
    EXPECT_EQ(summary->text(), Lang::tr("scg_design_mould_failed"));
    // stop() drops the pending preview without sending it, so the same delivery that was ignored
    // above now changes the text.
    panel.previewTimer_.stop();
    panel.deliver(false);
    EXPECT_EQ(summary->text(), Lang::tr("scg_design_none"));
}

TEST(ScoliosisClinicalPanelFinalTest, VentilationStatisticsShowTheOpenAreaInPerCent)
{
    FinalPanel panel;
    if (!panel.byTutorialId<QWidget>("tutorial.scoliosis.featureMap"))
        GTEST_SKIP() << "the customisation page is not built here";
    // deliver() passes the open area as the fraction 0.25, which the label must show as 25.0 per
    // cent beside the counts 12 and 6.
    panel.deliver();
    EXPECT_NE(panel.labelWithText(
                  Lang::tr("scg_perf_stats")
                      .arg(QStringLiteral("12"), QStringLiteral("6"), ortivex::measure::number(25.0, 1))),
        nullptr);
}

TEST(ScoliosisClinicalPanelFinalTest, SectionMovesTheLevelWithoutRequestingAndDrawsScanThenBrace)
{
    FinalPanel panel;
    auto* combo = panel.byTutorialId<QComboBox>("tutorial.scoliosis.sectionLevel");
    auto* view = panel.byTutorialId<SliceContourView>("tutorial.scoliosis.sectionView");
    if (!combo || !view)
        GTEST_SKIP() << "the design page is not built here";
    QSignalSpy requests(&panel, &ScoliosisClinicalPanel::sectionRequested);
    // Four points against three, so the point count shows which outline was drawn first.
    const std::vector<QPointF> scan {{-120, 0}, {0, 90}, {120, 0}, {0, -90}};
    const std::vector<QPointF> brace {{-110, 0}, {0, 80}, {110, 0}};

    // Level 15 is L3. The combo has to move there without sectionRequested, or showing a section
    // would ask for it again.
    panel.setSection(15, scan, brace, 812.4, 4.26);
    EXPECT_EQ(combo->currentData().toInt(), 15);
    EXPECT_TRUE(requests.isEmpty());
    ASSERT_EQ(view->contours().size(), 2);
    EXPECT_TRUE(view->contours()[0].dashed);
    EXPECT_EQ(view->contours()[0].color.name(), QStringLiteral("#94a3b8"));
    EXPECT_EQ(view->contours()[0].points.size(), 4);
    EXPECT_FALSE(view->contours()[1].dashed);
    EXPECT_EQ(view->contours()[1].color.name(), QStringLiteral("#3b82f6"));
    EXPECT_NE(panel.labelWithText(Lang::tr("scg_section_info")
                                      .arg(QStringLiteral("L3"), ortivex::measure::lengthValue(812.4, 0),
                                          ortivex::measure::number(4.26, 1))),
        nullptr);

    // An unknown level leaves the combo; no scan outline means no design for the section.
    panel.setSection(40, {}, brace, 0.0, 0.0);
    EXPECT_EQ(combo->currentData().toInt(), 15);
    ASSERT_EQ(view->contours().size(), 1);
    EXPECT_FALSE(view->contours()[0].dashed);
    EXPECT_NE(panel.labelWithText(Lang::tr("scg_section_empty")), nullptr);
    EXPECT_TRUE(requests.isEmpty());

    // The user's own choice still asks.
    combo->setCurrentIndex(combo->findData(3));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][0].toInt(), 3);
}

} // namespace
