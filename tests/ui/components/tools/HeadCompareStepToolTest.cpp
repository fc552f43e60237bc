// The head comparison step page: built once, its Report menu follows the
// number of loaded scans, and its theme reaches the embedded workspace.

#include "ui/components/tools/HeadCompareStepTool.h"

#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "support/FakeCompareWorkspace.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QToolButton>

namespace {

using testsupport::FakeCompareWorkspace;
using testsupport::ScopedFakeCompareFactory;

// One count below the limit and one above it. With one scan the two comparing entries are disabled
// and their texts name the minimum; with three they are enabled and the follow-up text carries the
// count.
TEST(HeadCompareStepTool, TheReportMenuNeedsTwoScansForTheComparisonAndFollowUp)
{
    struct Case {
        int scans;
        bool enabled;
        QString compareText;
        QString followUpText;
    };
    for (const Case& c :
        {Case {1, false, Lang::tr("cmp_menu_compare_report_min2"), Lang::tr("cmp_menu_followup_report_min2")},
            Case {3, true, Lang::tr("cmp_menu_compare_report"),
                Lang::tr("cmp_menu_followup_report_count").arg(3)}}) {
        // Declared before the page, so it is in place when the page asks for a workspace and is
        // destroyed after the page.
        ScopedFakeCompareFactory factory;
        HeadCompareStepTool page;
        page.ensureCompareWorkspace(nullptr, "p-7");
        ASSERT_EQ(factory.made.size(), 1u);
        // The count changes after the build, so the menu has to read it when it is about to open.
        factory.made[0]->scans = c.scans;
        // Emitting the signal by name runs the slots connected to it without opening a popup.
        QMetaObject::invokeMethod(page.reportMenu(), "aboutToShow");
        const QList<QAction*> actions = page.reportMenu()->actions();
        ASSERT_EQ(actions.size(), 3);
        EXPECT_TRUE(actions[0]->isEnabled()) << c.scans;
        EXPECT_EQ(actions[0]->text(), Lang::tr("cmp_menu_single_report"));
        EXPECT_EQ(actions[1]->isEnabled(), c.enabled) << c.scans;
        EXPECT_EQ(actions[1]->text(), c.compareText) << c.scans;
        EXPECT_EQ(actions[2]->isEnabled(), c.enabled) << c.scans;
        EXPECT_EQ(actions[2]->text(), c.followUpText) << c.scans;

        // A disabled entry starts nothing.
        for (QAction* action : actions)
            action->trigger();
        // With one scan just "single" may run; with three the exports are single, compare,
        // followup, in menu order.
        std::vector<QString> started {QStringLiteral("single")};
        if (c.enabled)
            started.insert(started.end(), {QStringLiteral("compare"), QStringLiteral("followup")});
        EXPECT_EQ(factory.made[0]->exports, started) << c.scans;
    }
}

TEST(HeadCompareStepTool, IsBuiltOnceWithTheKeyAndWithoutTheWorkspaceTopBar)
{
    ScopedFakeCompareFactory factory;
    HeadCompareStepTool page;
    EXPECT_FALSE(page.isBuilt());
    page.ensureCompareWorkspace(nullptr, "patient-42");
    QWidget* row = page.titleRow();
    QMenu* menu = page.reportMenu();
    // The second call must be a no-op: the factory is not asked again, the key stays "patient-42",
    // and the row and menu pointers stay valid.
    page.ensureCompareWorkspace(nullptr, "other");
    EXPECT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.keys, (std::vector<std::string> {"patient-42"}));
    EXPECT_EQ(page.titleRow(), row);
    EXPECT_EQ(page.reportMenu(), menu);
    // The search covers all descendants, so the single tool button found here is the Report button
    // looked up by name below.
    EXPECT_EQ(page.findChildren<QToolButton*>().size(), 1);
    EXPECT_FALSE(factory.made[0]->toolbar);
    EXPECT_EQ(page.compareWorkspace(), factory.made[0]);
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("fullPageNavSlot")), nullptr);
    auto* report = page.findChild<QToolButton*>(QStringLiteral("tutorial.headCompare.exportPdfButton"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->popupMode(), QToolButton::InstantPopup);
}

TEST(HeadCompareStepTool, DarkModeBeforeTheBuildIsUsedByTheBuild)
{
    ScopedFakeCompareFactory factory;
    HeadCompareStepTool page;
    // No workspace exists yet, so the page has to remember the mode and hand it over in the build.
    page.setDarkMode(true);
    page.ensureCompareWorkspace(nullptr, "");
    EXPECT_TRUE(factory.made[0]->dark);
    EXPECT_TRUE(page.reportMenu()->styleSheet().contains(QStringLiteral("background: #1e293b")));
    EXPECT_TRUE(page.titleRow()->styleSheet().contains(QStringLiteral("#0f172a")));

    // After the build the same call has to reach the existing workspace, the menu and the title
    // row directly.
    page.setDarkMode(false);
    EXPECT_FALSE(factory.made[0]->dark);
    EXPECT_TRUE(page.reportMenu()->styleSheet().contains(QStringLiteral("background: #ffffff")));
    EXPECT_TRUE(page.titleRow()->styleSheet().contains(QStringLiteral("#f5f5f5")));
}

TEST(HeadCompareStepTool, ForwardsNothingBeforeTheBuildOrForAnEmptyPath)
{
    ScopedFakeCompareFactory factory;
    HeadCompareStepTool page;
    // Calls made before the build are dropped, not queued: after the build the list of loads holds
    // slot 4 alone.
    page.loadScanFile(1, QStringLiteral("/scans/a.ply"));
    page.setCurrentModel(nullptr, QStringLiteral("head"), QString());
    EXPECT_FALSE(page.hasFirstScan());
    EXPECT_TRUE(factory.made.empty());

    page.ensureCompareWorkspace(nullptr, "");
    page.loadScanFile(1, QString());
    page.loadScanFile(4, QStringLiteral("/scans/b.ply"));
    EXPECT_EQ(
        factory.made[0]->loads, (std::vector<std::pair<int, QString>> {{4, QStringLiteral("/scans/b.ply")}}));
    // Neither the load into slot 4 nor the model set before the build counts as a first scan.
    EXPECT_FALSE(page.hasFirstScan());
    page.setCurrentModel(nullptr, QStringLiteral("head"), QString());
    EXPECT_TRUE(page.hasFirstScan());
}

TEST(HeadCompareStepTool, WithoutAFactoryThePageHasItsTitleRowOnly)
{
    // setFactory() returns the factory it replaces; it is kept so that the last line can put it
    // back for later tests.
    const CompareWorkspaceView::Factory previous = CompareWorkspaceView::setFactory({});
    HeadCompareStepTool page;
    page.ensureCompareWorkspace(nullptr, "");
    // The page counts as built even without a workspace, so isBuilt() does not imply that
    // compareWorkspace() is non-null.
    EXPECT_TRUE(page.isBuilt());
    EXPECT_EQ(page.compareWorkspace(), nullptr);
    QMetaObject::invokeMethod(page.reportMenu(), "aboutToShow");
    EXPECT_FALSE(page.reportMenu()->actions()[1]->isEnabled());
    page.reportMenu()->actions()[0]->trigger(); // nothing to run, nothing breaks
    CompareWorkspaceView::setFactory(previous);
}

// The hint beside the title names where the report is ("— Report at top right"):
// in a page of 1100 px, as a 1440 x 900 screen leaves it, it is read to its
// end in every language (the English one was cut at the Report button).
TEST(HeadCompareStepTool, TheSubtitleIsReadToItsEndInEveryLanguage)
{
    const CompareWorkspaceView::Factory previous = CompareWorkspaceView::setFactory({});
    for (const char* language : {"tr", "en", "it"}) {
        SCOPED_TRACE(language);
        // Set before the page is made, so its labels are looked up in this language.
        QmlBridge::instance()->setLanguage(QString::fromLatin1(language));
        HeadCompareStepTool page;
        page.ensureCompareWorkspace(nullptr, "");
        page.resize(1100, 700);
        page.show();
        // The layout gives the label its final size while events run; measuring earlier would use
        // a stale rectangle.
        QApplication::processEvents();
        const QString text = Lang::tr("dlg_headcompare_subtitle");
        const QLabel* subtitle = nullptr;
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (label->text() == text)
                subtitle = label;
        ASSERT_NE(subtitle, nullptr);
        const QFontMetrics metrics(subtitle->font());
        const int flags = subtitle->wordWrap() ? int(Qt::TextWordWrap) : 0;
        // The label's own width makes wrapped text break as it does on screen, and the 10000 px
        // leave it room to grow downwards. Without wrapping the result may be wider than the
        // label, which the width check catches.
        const QRect needed = metrics.boundingRect(QRect(0, 0, subtitle->contentsRect().width(), 10000), flags, text);
        EXPECT_LE(needed.width(), subtitle->contentsRect().width());
        EXPECT_LE(needed.height(), subtitle->contentsRect().height());
    }
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
    CompareWorkspaceView::setFactory(previous);
}

} // namespace
