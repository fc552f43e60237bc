/*
 * Checks the lid panel by acting as both its user and the code that answers its requests: tests
 * set spin boxes and click buttons, then report computing, preview results, queueing and cut
 * results through the setters. The panel keeps these as flags, and the enabled buttons, the status
 * text and the progress bar follow from them. A table of short step sequences covers the button
 * states, while separate tests cover the values sent with a request and the texts shown. The last
 * test checks where the opening panels sit, in the assembly tabs and in the toolbox pages.
 */
#include "ui/components/tools/HsdLidTool.h"

#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HelmetAssemblyTool.h"
#include "ui/components/tools/HsdHingeTool.h"
#include "ui/components/tools/HsdHoleTool.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>

#include <functional>
#include <gtest/gtest.h>

namespace {

/// One lid case: what the user and the connector do, then which buttons are
/// enabled (Create Locks, Apply Cut, Clear).
struct LidCase {
    // Printed when an expectation fails, since all cases run in one test.
    const char* name;
    // Runs on a newly built panel, so a case must bring about by itself the state it needs.
    std::function<void(HsdLidTool&)> steps;
    bool preview;
    bool apply;
    bool clear;
};

// Plays one whole successful preview round. The click only sends the request; nothing is connected
// to answer it, so the helper reports the start and the result itself.
void lidPreviewReady(HsdLidTool& t)
{
    t.previewButton()->click();
    t.setComputing();
    t.setPreviewResult(true, QStringLiteral("ready"));
}

// Passed to showQueued(), which puts it in the status label unchanged.
const QString kQueued = QStringLiteral("Holes in progress — queued");

class HsdLidToolTest : public ::testing::Test {
protected:
    void SetUp() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }
};

} // namespace

TEST_F(HsdLidToolTest, ButtonsFollowTheFlagTable)
{
    const LidCase cases[] = {
        {"new panel", [](HsdLidTool&) {}, true, false, true},
        {"box change before any preview", [](HsdLidTool& t) { t.hPosBox()->setValue(5.0); }, true, false,
            true},
        {"computing", [](HsdLidTool& t) { t.setComputing(); }, false, false, true},
        {"preview ready", lidPreviewReady, true, true, true},
        {"change after the preview",
            [](HsdLidTool& t) {
                // A box change makes a finished preview stale: Apply Cut goes off, and Create
                // Locks stays on so that a new preview can be made.
                lidPreviewReady(t);
                t.angleBox()->setValue(4.0);
            },
            true, false, true},
        {"new preview after the change",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                t.vPosBox()->setValue(3.0);
                // The second round is computed from the changed values, so it lifts the stale
                // state and Apply Cut is enabled again.
                lidPreviewReady(t);
            },
            true, true, true},
        {"change while computing",
            [](HsdLidTool& t) {
                t.setComputing();
                // The change comes while the old values are being computed. The result then
                // reports success but belongs to the earlier values, so Apply Cut stays off.
                t.hPosBox()->setValue(-8.0);
                t.setPreviewResult(true, QStringLiteral("ready"));
            },
            true, false, true},
        {"failed preview",
            [](HsdLidTool& t) {
                t.setComputing();
                t.setPreviewResult(false, "x");
            },
            true, false, true},
        {"failed preview keeps the earlier one",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                t.setComputing();
                // A failed attempt does not discard an earlier preview. With no box changed since,
                // that one still matches the panel and can be applied.
                t.setPreviewResult(false, "x");
            },
            true, true, true},
        {"cut running",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                // A running cut disables even Clear, unlike a running preview computation, which
                // can be cleared.
                t.setBusy(true);
            },
            false, false, false},
        {"queued during the cut",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                t.setBusy(true);
                t.showQueued(kQueued);
            },
            false, false, false},
        {"queued while idle",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                // Queued without busy blocks Create Locks and Apply Cut but leaves Clear enabled,
                // so Clear depends on the busy flag and not on the queued one.
                t.showQueued(kQueued);
            },
            false, false, true},
        {"cut finished consumes the preview",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                t.setBusy(true);
                // A successful cut uses up the preview, so applying again needs a new Create Locks
                // round first.
                t.setCutFinished(true, "done");
            },
            true, false, true},
        {"failed cut keeps the preview",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                t.setBusy(true);
                t.showQueued(kQueued);
                // The end of a cut resets both busy and queued, whatever its outcome. After a
                // failure the preview is kept, so the same cut can be tried again.
                t.setCutFinished(false, "x");
            },
            true, true, true},
        {"busy off clears queued",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                t.showQueued(kQueued);
                t.setBusy(false);
            },
            true, true, true},
        {"clear while computing",
            [](HsdLidTool& t) {
                t.setComputing();
                // Clear ends the computing state at once, without waiting for a result, and Create
                // Locks is available again.
                t.clearButton()->click();
            },
            true, false, true},
        // The handler drops its preview on Clear, so a cut could only be refused.
        {"clear drops the preview",
            [](HsdLidTool& t) {
                lidPreviewReady(t);
                t.clearButton()->click();
            },
            true, false, true},
    };
    for (const LidCase& c : cases) {
        // A new panel per case keeps flags from leaking from one row into the next.
        HsdLidTool tool;
        c.steps(tool);
        EXPECT_EQ(tool.previewButton()->isEnabled(), c.preview) << c.name;
        EXPECT_EQ(tool.applyButton()->isEnabled(), c.apply) << c.name;
        EXPECT_EQ(tool.clearButton()->isEnabled(), c.clear) << c.name;
    }
}

TEST_F(HsdLidToolTest, CreateLocksCarriesThePanelValuesOnlyWhileNothingRuns)
{
    HsdLidTool tool;
    QSignalSpy spy(&tool, &HsdLidTool::autoGenerateRequested);
    ASSERT_TRUE(spy.isValid());
    tool.hPosBox()->setValue(12.5);
    tool.vPosBox()->setValue(-30.0); // clamped to -25
    tool.angleBox()->setValue(7.0);
    tool.previewButton()->click();
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the whole event struct as its one argument, so the spy's QVariant is
    // unpacked into that type.
    const auto params = spy.first().at(0).value<HsdLidAutoPreviewRequestedEvent>();
    // No box was set for the clearance or the cut width; the panel sends 10.0 and 0.8, the same
    // values a default-built event holds.
    EXPECT_DOUBLE_EQ(params.hingeClearanceMm, 10.0);
    EXPECT_DOUBLE_EQ(params.angleDeg, 7.0);
    EXPECT_DOUBLE_EQ(params.horizontalMm, 12.5);
    EXPECT_DOUBLE_EQ(params.verticalMm, -25.0);
    EXPECT_DOUBLE_EQ(params.cutWidthMm, 0.8);

    const HsdLidAutoPreviewRequestedEvent defaults;
    EXPECT_DOUBLE_EQ(defaults.hingeClearanceMm, 10.0);
    EXPECT_DOUBLE_EQ(defaults.cutWidthMm, 0.8);

    // A click that reaches the panel while a cut runs (the button is disabled,
    // but the handler must not trust that) emits nothing.
    tool.setBusy(true);
    // click() does nothing on a disabled button, so clicked() is emitted directly to reach the
    // handler.
    Q_EMIT tool.previewButton()->clicked();
    // Busy is switched off before queueing, so the second attempt is refused because of the queued
    // flag alone.
    tool.setBusy(false);
    tool.showQueued(kQueued);
    Q_EMIT tool.previewButton()->clicked();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(HsdLidToolTest, StatusAndProgressFollowThePreviewAndTheCut)
{
    HsdLidTool tool;
    const QString hint = Lang::tr("hsd_lid_status_auto_hint");
    EXPECT_EQ(tool.statusLabel()->text(), hint);
    tool.angleBox()->setValue(3.0); // nothing to invalidate yet
    EXPECT_EQ(tool.statusLabel()->text(), hint);

    tool.setComputing();
    // The panel is never shown, so isVisible() would be false here in any case. isVisibleTo() asks
    // whether the bar would appear if the panel did.
    EXPECT_TRUE(tool.progressBar()->isVisibleTo(&tool));
    EXPECT_EQ(tool.progressBar()->maximum(), 0); // indeterminate
    tool.hPosBox()->setValue(4.0);
    // A change during the computation leaves the computing text in place. The result that follows
    // shows the stale text instead of its own "Locks ready", and the bar's range returns to 100.
    EXPECT_EQ(tool.statusLabel()->text(), Lang::tr("hsd_lid_status_computing"));
    tool.setPreviewResult(true, QStringLiteral("Locks ready"));
    EXPECT_EQ(tool.statusLabel()->text(), Lang::tr("hsd_lid_status_dirty"));
    EXPECT_FALSE(tool.progressBar()->isVisibleTo(&tool));
    EXPECT_EQ(tool.progressBar()->maximum(), 100);

    lidPreviewReady(tool);
    EXPECT_EQ(tool.statusLabel()->text(), "ready");
    tool.setBusy(true);
    tool.setProgress(140);
    // QProgressBar ignores a value outside its range, so 140 has to be clamped before it reaches
    // the bar for 100 to show.
    EXPECT_EQ(tool.progressBar()->value(), 100);
    tool.showQueued(kQueued);
    EXPECT_EQ(tool.statusLabel()->text(), kQueued);
    // Queueing during a cut recolours the bar as well as replacing the status text.
    EXPECT_TRUE(tool.progressBar()->styleSheet().contains("#ef4444"));
    tool.setCutFinished(true, QStringLiteral("Cut applied"));
    EXPECT_EQ(tool.statusLabel()->text(), "Cut applied");
    EXPECT_FALSE(tool.progressBar()->isVisibleTo(&tool));
    EXPECT_FALSE(tool.isPreviewReady());

    QSignalSpy clears(&tool, &HsdLidTool::clearRequested);
    tool.setComputing();
    // Clearing in mid-computation emits the request once and restores the hint and the hidden bar,
    // as on a new panel.
    tool.clearButton()->click();
    EXPECT_EQ(clears.count(), 1);
    EXPECT_FALSE(tool.isComputing());
    EXPECT_EQ(tool.statusLabel()->text(), hint);
    EXPECT_FALSE(tool.progressBar()->isVisibleTo(&tool));
}

TEST_F(HsdLidToolTest, AssemblyPageAndToolboxPagesHoldTheOpeningPanels)
{
    HelmetAssemblyTool assembly;
    QTabWidget* tabs = assembly.assemblyTabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_TRUE(tabs->documentMode());
    // The tab index is part of the contract: hole, lid, hinge, in that order.
    EXPECT_EQ(tabs->widget(0), assembly.holeTool());
    EXPECT_EQ(tabs->widget(1), assembly.lidTool());
    EXPECT_EQ(tabs->widget(2), assembly.hingeTool());
    EXPECT_EQ(tabs->tabText(0), "Hole Creation");
    EXPECT_EQ(tabs->tabText(1), "Lid");
    EXPECT_EQ(tabs->tabText(2), "Hinge");

    Toolbox toolbox;
    // Finds the panel inside a page's scroll area. An unknown page or a missing scroll area gives
    // nullptr, so the comparison fails without a crash.
    const auto panelOf = [&](const char* key) -> QWidget* {
        QWidget* page = toolbox.pageForKey(QString::fromLatin1(key));
        auto* scroll = page ? page->findChild<QScrollArea*>(QStringLiteral("toolPageScroll")) : nullptr;
        return scroll ? scroll->widget() : nullptr;
    };
    EXPECT_EQ(panelOf("hsd_hinge"), toolbox.hsdHingeTool());
    EXPECT_EQ(panelOf("hsd_hole"), toolbox.hsdHoleTool());
    EXPECT_EQ(panelOf("hsd_lid"), toolbox.hsdLidTool());
    EXPECT_EQ(panelOf("hsd_assembly"), toolbox.helmetAssemblyTool());
    EXPECT_EQ(toolbox.hsdHoleTool()->objectName(), "tutorial.workspace.toolbox.hsdHolePage");
    // The assembly page's tabs take the page theme.
    EXPECT_TRUE(toolbox.helmetAssemblyTool()->assemblyTabs()->styleSheet().contains("QTabBar::tab"));
}
