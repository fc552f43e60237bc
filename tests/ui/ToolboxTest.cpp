#include "ui/components/Toolbox.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"

#include "support/TestUtils.h"
#include "support/WidgetContrast.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/AnchorExtensionTool.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/FingerRotationTool.h"
#include "ui/components/tools/FlangeTool.h"
#include "ui/components/tools/FocusedPhotoCard.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/components/tools/ImportTool.h"
#include "ui/components/tools/InsolesAlignTool.h"
#include "ui/components/tools/InsolesArchFillTool.h"
#include "ui/components/tools/InsolesMeasureTool.h"
#include "ui/components/tools/InsolesRegionSelectionTool.h"
#include "ui/components/tools/InsolesShellTool.h"
#include "ui/components/tools/LegEdgeCurlTool.h"
#include "ui/components/tools/LimbLengtheningTool.h"
#include "ui/components/tools/MoldTool.h"
#include "ui/components/tools/PhotoListWidget.h"
#include "ui/components/tools/RingTool.h"
#include "ui/components/tools/SculptTool.h"
#include "ui/components/tools/SelectionTool.h"
#include "ui/components/tools/SplintFlareTool.h"
#include "ui/components/tools/StrapSlotTool.h"
#include "ui/components/tools/ToeCapTool.h"
#include "ui/components/tools/VolumeTool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

QString textsOf(QWidget* page)
{
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    return texts.join('|');
}

void spinEventLoop(int ms) { testsupport::processEventsUntil([] { return false; }, ms); }

} // namespace

TEST(Toolbox, KeysWithoutAPanelGetOnePlaceholderEach)
{
    Toolbox toolbox;
    toolbox.setPageKeys({"scoliosis_analysis"});
    ASSERT_EQ(toolbox.count(), 1);
    QWidget* placeholder = toolbox.widget(0);
    // The step's name, never its key.
    EXPECT_TRUE(textsOf(placeholder).contains(Lang::tr("tool_scoliosis_analysis")));
    EXPECT_FALSE(textsOf(placeholder).contains("scoliosis_analysis"));
    EXPECT_EQ(toolbox.currentIndex(), 0);
    EXPECT_EQ(toolbox.pageForKey("scoliosis_analysis"), placeholder);

    toolbox.setPageKeys({"hole", "scoliosis_analysis"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return toolbox.count() == 2; }, 2000));
    EXPECT_EQ(toolbox.widget(1), placeholder); // the same object again, not a new one
    EXPECT_TRUE(textsOf(toolbox.widget(0)).contains("Hole Adapter Tools")); // a placeholder row of the table
    EXPECT_EQ(placeholder->parent(), &toolbox);

    toolbox.setPageKeys({}); // the pages leave the stack but stay alive
    EXPECT_EQ(toolbox.count(), 0);
    EXPECT_EQ(toolbox.currentIndex(), -1);
    EXPECT_EQ(placeholder->parent(), &toolbox);
}

TEST(Toolbox, PagesArriveOnePerTurnAndARememberedIndexIsShownWithItsPage)
{
    Toolbox toolbox;
    const QStringList keys{"import", "crop", "alignment", "sculpt", "volume", "export", "ring", "flange"};
    toolbox.setPageKeys(keys);
    EXPECT_EQ(toolbox.count(), 1); // the first page at once
    toolbox.showPage(5);
    toolbox.showPage(-1); // ignored: the remembered index stays
    EXPECT_EQ(toolbox.currentIndex(), 0);

    std::vector<int> countsAtChange;
    QObject::connect(&toolbox, &QStackedWidget::currentChanged, &toolbox,
                     [&] { countsAtChange.push_back(toolbox.count()); });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return toolbox.count() == keys.size(); }, 2000));
    EXPECT_EQ(countsAtChange, std::vector<int>{6}); // in the turn the sixth page came
    EXPECT_EQ(toolbox.currentIndex(), 5);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(toolbox.widget(i), toolbox.pageForKey(keys.at(i))) << i;

    toolbox.showPage(-1);
    EXPECT_EQ(toolbox.currentIndex(), 5);
    toolbox.showPage(2);
    EXPECT_EQ(toolbox.currentIndex(), 2);
}

TEST(Toolbox, GeneralPanelsAreFramedUnderTheirKeys)
{
    Toolbox toolbox;
    const std::vector<std::tuple<const char*, QWidget*, const char*>> rows {
        {"ring", toolbox.ringTool(), "tutorial.workspace.toolbox.ringPage"},
        {"flange", toolbox.flangeTool(), "toolPageContent"},
        {"volume", toolbox.volumeTool(), "tutorial.workspace.toolbox.volumePage"},
        {"selection", toolbox.selectionTool(), "toolPageContent"},
        {"sculpt", toolbox.sculptTool(), "tutorial.workspace.toolbox.sculptPage"},
        {"hsd_validate_export", toolbox.helmetValidateExportTool(), "toolPageContent"},
    };
    for (const auto& [key, panel, name] : rows) {
        ASSERT_NE(panel, nullptr) << key;
        QWidget* page = toolbox.pageForKey(key);
        ASSERT_NE(page, nullptr) << key;
        auto* scroll = page->findChild<QScrollArea*>("toolPageScroll");
        ASSERT_NE(scroll, nullptr) << key;
        EXPECT_EQ(scroll->widget(), panel) << key;
        EXPECT_EQ(panel->objectName(), name) << key;
    }
    // Table order at construction: the sculpt page between alignment and flange.
    EXPECT_EQ(toolbox.indexOf(toolbox.pageForKey("sculpt")), toolbox.indexOf(toolbox.pageForKey("alignment")) + 1);
    EXPECT_EQ(toolbox.indexOf(toolbox.pageForKey("flange")), toolbox.indexOf(toolbox.pageForKey("sculpt")) + 1);
    toolbox.setPageKeys({"import", "ring", "crop", "alignment", "flange", "volume", "export", "selection"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return toolbox.count() == 8; }, 2000));
    EXPECT_EQ(toolbox.widget(4), toolbox.pageForKey("flange"));
    EXPECT_EQ(toolbox.widget(7), toolbox.pageForKey("selection"));
}

TEST(Toolbox, LowerExtremityAndInsolePanelsAreFramedUnderTheirStepKeys)
{
    Toolbox toolbox;
    const std::vector<std::pair<const char*, QWidget*>> rows {
        {"mold", toolbox.moldTool()},
        {"toe_cap", toolbox.toeCapTool()},
        {"anchor_extension", toolbox.anchorExtensionTool()},
        {"insoles_align", toolbox.insolesAlignTool()},
        {"insoles_arch_fill", toolbox.insolesArchFillTool()},
        {"insoles_measure", toolbox.insolesMeasureTool()},
        {"insoles_region", toolbox.insolesRegionSelectionTool()},
        {"insoles_shell", toolbox.insolesShellTool()},
        {"leg_edge_curl", toolbox.legEdgeCurlTool()},
        {"limb_lengthening", toolbox.limbLengtheningTool()},
    };
    for (const auto& [key, panel] : rows) {
        ASSERT_NE(panel, nullptr) << key;
        QWidget* page = toolbox.pageForKey(key);
        ASSERT_NE(page, nullptr) << key;
        auto* scroll = page->findChild<QScrollArea*>("toolPageScroll");
        ASSERT_NE(scroll, nullptr) << key;
        EXPECT_EQ(scroll->widget(), panel) << key;
    }

    // The alignment page shows the AFO alignment panel in the AFO and Insoles workspaces only.
    AfoAlignTool* afo = toolbox.afoAlignTool();
    ASSERT_NE(afo, nullptr);
    QWidget* alignmentPage = toolbox.pageForKey("alignment");
    EXPECT_FALSE(afo->isVisibleTo(alignmentPage));
    EXPECT_TRUE(toolbox.alignTool()->isVisibleTo(alignmentPage));
    toolbox.setAfoAlignMode(true);
    EXPECT_TRUE(afo->isVisibleTo(alignmentPage));
    EXPECT_FALSE(toolbox.alignTool()->isVisibleTo(alignmentPage));
    toolbox.setAfoAlignMode(false);
    EXPECT_FALSE(afo->isVisibleTo(alignmentPage));
}

TEST(Toolbox, NewKeysStopTheAdditionsStillPending)
{
    Toolbox toolbox;
    toolbox.setPageKeys({"import", "crop", "export", "volume"});
    toolbox.showPage(3);
    toolbox.setPageKeys({"sculpt", "ring"});
    spinEventLoop(200);
    ASSERT_EQ(toolbox.count(), 2);
    EXPECT_EQ(toolbox.widget(0), toolbox.pageForKey("sculpt"));
    EXPECT_EQ(toolbox.widget(1), toolbox.pageForKey("ring"));
    EXPECT_EQ(toolbox.currentIndex(), 0); // the index asked for under the old keys is forgotten
}

TEST(Toolbox, PageFramesFollowTheThemeAndTheFullPageMode)
{
    Toolbox toolbox;
    QWidget page;
    page.setObjectName("toolPage");
    auto* tabs = new QTabWidget(&page);
    auto* tabPage = new QWidget;
    tabs->addTab(tabPage, "One");

    toolbox.stylePageFrame(&page, true);
    EXPECT_EQ(page.styleSheet(), "QWidget#toolPage { background: #0f172a; }");
    EXPECT_EQ(tabPage->styleSheet(), "background: #0f172a; color: #f8fafc;");
    toolbox.stylePageFrame(&page, false);
    EXPECT_EQ(page.styleSheet(), "QWidget#toolPage { background-color: #ffffff; }");
    EXPECT_EQ(tabPage->styleSheet(), "background: #ffffff; color: #1e293b;");
    EXPECT_TRUE(tabs->styleSheet().contains("QTabBar::tab:selected { background: #ffffff; color: #1e293b;"));

    toolbox.setPageKeys({"hole"});
    QWidget* placeholder = toolbox.widget(0);
    placeholder->setStyleSheet("kept");
    toolbox.setFullPageMode(false); // unchanged: nothing restyled
    EXPECT_EQ(placeholder->styleSheet(), "kept");
    toolbox.setFullPageMode(true); // every page in the stack, placeholders included
    EXPECT_EQ(placeholder->styleSheet(), "QWidget#toolPage { background: transparent; }");
    for (bool dark : {true, false}) {
        toolbox.stylePageFrame(&page, dark);
        EXPECT_EQ(page.styleSheet(), "QWidget#toolPage { background: transparent; }") << dark;
        EXPECT_FALSE(tabs->styleSheet().isEmpty()) << dark; // tabs still themed
    }
}

TEST(Toolbox, DarkModeRestylesEveryStackedPageAndTheToolboxEachTime)
{
    Toolbox toolbox;
    toolbox.setPageKeys({"hole"});
    QWidget* placeholder = toolbox.widget(0);
    toolbox.setDarkMode(true);
    EXPECT_TRUE(toolbox.darkMode());
    EXPECT_EQ(toolbox.styleSheet(), toolStackStyle(true));
    EXPECT_EQ(placeholder->styleSheet(), pageBackgroundStyle(true));
    placeholder->setStyleSheet(QString());
    toolbox.setDarkMode(true); // no early return when unchanged
    EXPECT_EQ(placeholder->styleSheet(), pageBackgroundStyle(true));

    QWidget* notStacked = toolbox.pageForKey("splint_cutting");
    const QString before = notStacked->styleSheet();
    toolbox.setDarkMode(false); // only the pages in the stack
    EXPECT_EQ(notStacked->styleSheet(), before);
    EXPECT_EQ(toolbox.styleSheet(), toolStackStyle(false));
}

// The pages after the first are stacked a turn of the event loop later, and a
// page out of the stack misses a theme change: both must show the theme in force.
TEST(Toolbox, PagesStackedAfterAThemeChangeTakeIt)
{
    Toolbox toolbox;
    toolbox.setPageKeys({"import", "cranial_capture", "head_slicer", "hole"});
    toolbox.setDarkMode(true); // as a workspace opens: only its first page is stacked yet
    for (int turn = 0; turn < 10 && toolbox.count() < 4; ++turn)
        QApplication::processEvents();
    ASSERT_EQ(toolbox.count(), 4);
    for (const char* key : {"import", "cranial_capture", "head_slicer"})
        EXPECT_EQ(toolbox.pageForKey(key)->styleSheet(), "QWidget#toolPage { background: #0f172a; }") << key;
    EXPECT_EQ(toolbox.pageForKey("hole")->styleSheet(), pageBackgroundStyle(true)); // placeholder
    const QString darkHeader = toolbox.cranialPhotoCaptureTool()->photoList->headerLabel->styleSheet();
    EXPECT_TRUE(darkHeader.contains(photoCaptureColours(true).header));

    toolbox.setPageKeys({"import"});
    toolbox.setDarkMode(false); // the capture page is out of the stack now
    toolbox.setPageKeys({"cranial_capture"});
    EXPECT_EQ(toolbox.pageForKey("cranial_capture")->styleSheet(), "QWidget#toolPage { background-color: #ffffff; }");
    EXPECT_TRUE(toolbox.cranialPhotoCaptureTool()->photoList->headerLabel->styleSheet().contains(
        photoCaptureColours(false).header));
}

TEST(ToolPanelTheme, ReplacesControlSheetsAndLeavesStyledButtonsAlone)
{
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* callout = new QLabel("Callout");
    callout->setStyleSheet("QLabel { font-size: 18px; color: #b45309; background: #fef3c7; }");
    auto* check = new QCheckBox("Option");
    check->setStyleSheet("QCheckBox { color: red; }");
    auto* plain = new QPushButton("Plain");
    auto* light = new QPushButton("Light");
    light->setStyleSheet("QPushButton { background-color: #f8fafc; }");
    auto* primary = new QPushButton("Primary");
    primary->setStyleSheet(primaryButtonStyle());
    auto* secondary = new QPushButton("Secondary");
    secondary->setStyleSheet(secondaryButtonStyle());
    for (QWidget* w : std::initializer_list<QWidget*>{callout, check, plain, light, primary, secondary})
        layout->addWidget(w);

    applyToolPanelTheme(&panel, true);
    EXPECT_EQ(secondary->styleSheet(), buttonStyleSheet("secondary-dark")) << "no white button on a dark panel";
    EXPECT_EQ(callout->styleSheet(), "color: #cbd5e1; background: transparent;");
    EXPECT_TRUE(check->styleSheet().startsWith("QCheckBox { color: #cbd5e1;"));
    EXPECT_TRUE(plain->styleSheet().contains("background-color: #1e293b"));
    EXPECT_EQ(light->styleSheet(), plain->styleSheet());
    EXPECT_EQ(primary->styleSheet(), primaryButtonStyle());

    // Back to light: the buttons the theme styled follow, the others still keep theirs.
    applyToolPanelTheme(&panel, false);
    EXPECT_EQ(callout->styleSheet(), "color: #475569; background: transparent;");
    EXPECT_TRUE(plain->styleSheet().contains("background-color: #f5f5f5"));
    EXPECT_EQ(light->styleSheet(), plain->styleSheet());
    EXPECT_EQ(primary->styleSheet(), primaryButtonStyle());
    EXPECT_EQ(secondary->styleSheet(), secondaryButtonStyle());
    applyToolPanelTheme(&panel, true);
    EXPECT_TRUE(plain->styleSheet().contains("background-color: #1e293b"));

    applyToolPanelTheme(nullptr, true); // nothing happens
}

TEST(Toolbox, PhotoCapturePanelReadsInBothThemes)
{
    Toolbox toolbox;
    CranialPhotoCaptureTool* capture = toolbox.cranialPhotoCaptureTool();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->objectName(), QStringLiteral("tutorial.workspace.toolbox.cranialCapturePage"));
    EXPECT_EQ(capture->property("tutorialId").toString(), QStringLiteral("tutorial.cranialCapture.tool"));
    toolbox.setPageKeys({"cranial_capture"});
    ASSERT_NE(toolbox.pageForKey("cranial_capture"), nullptr);
    toolbox.resize(420, 860);
    toolbox.show();

    PhotoListWidget* list = capture->photoList;
    FocusedPhotoCard* card = capture->focusedCard;
    const PhotoListItem* front = list->rowForKey("front");
    ASSERT_NE(front, nullptr);
    // Texts of each tab, read at WCAG AA (4.5:1) against what is painted behind them.
    const QList<QList<QWidget*>> textsPerTab {
        {card->titleLabel, card->descriptionLabel, list->headerLabel, front->titleLabel, front->subtitleLabel,
         front->badgeLabel, list->rowForKey("top")->titleLabel},
        {capture->manualHint, capture->manualList->viewport()}};
    const QList<QWidget*> panels {
        card->previewLabel, list->listWidget, capture->manualList, card->positionButton};
    // Twice through both themes: switching back must restore each look.
    for (bool dark : {true, false, true, false}) {
        toolbox.setDarkMode(dark);
        for (int tab = 0; tab < textsPerTab.size(); ++tab) {
            capture->tabWidget->setCurrentIndex(tab);
            QApplication::processEvents();
            const QImage grab = toolbox.grab().toImage();
            for (QWidget* text : textsPerTab.at(tab)) {
                if (!text->isVisible())
                    continue;
                EXPECT_GE(testsupport::paintedTextContrast(grab, &toolbox, text), 4.5)
                    << (dark ? "dark " : "light ") << text->metaObject()->className() << " "
                    << qPrintable(text->property("text").toString());
            }
            if (!dark)
                continue;
            for (QWidget* panel : panels)
                if (panel->isVisible())
                    EXPECT_LT(testsupport::nearWhiteShare(grab, &toolbox, panel), 0.05)
                        << "no white panel in the dark theme: " << panel->metaObject()->className();
        }
    }
    // A view's subtitle that does not fit the narrow list ends in "…" instead
    // of being cut off in the middle of a word.
    for (const char* key : {"front", "right", "left", "back", "top"}) {
        const PhotoListItem* row = list->rowForKey(key);
        ASSERT_NE(row, nullptr) << key;
        const QLabel* subtitle = row->subtitleLabel;
        const QString shown = subtitle->text();
        EXPECT_LE(subtitle->fontMetrics().horizontalAdvance(shown), subtitle->contentsRect().width() + 1)
            << key << ": \"" << qPrintable(shown) << "\" is cut off";
    }
}

TEST(Toolbox, TablesAreNoWhiteBlocksInTheDarkTheme)
{
    Toolbox toolbox;
    struct Case {
        const char* key;
        QWidget* table;
    };
    const Case cases[] = {{"ring", toolbox.ringTool()->ringTable()},
                          {"head_slicer", toolbox.headSlicerTool()->sliceTable}};
    toolbox.resize(400, 900);
    toolbox.show();
    for (const Case& c : cases) {
        toolbox.setPageKeys({c.key});
        toolbox.setDarkMode(true);
        QApplication::processEvents();
        ASSERT_TRUE(c.table->isVisible()) << c.key;
        EXPECT_LT(testsupport::nearWhiteShare(toolbox.grab().toImage(), &toolbox, c.table), 0.05) << c.key;
        toolbox.setDarkMode(false);
        QApplication::processEvents();
        EXPECT_GT(testsupport::nearWhiteShare(toolbox.grab().toImage(), &toolbox, c.table), 0.5)
            << c.key << ": light again";
    }
}

// A Toolbox prepared while no workspace is open goes to the next workspace that
// asks, once; one prepared with a host that has gone is never handed out.
TEST(ToolboxPreparedAhead, GoesToTheNextWorkspaceOnce)
{
    {
        QWidget gone;
        Toolbox::prepareAhead(&gone);
    }
    QWidget host;
    Toolbox::prepareAhead(&host);
    Toolbox::prepareAhead(&host); // one waits at a time
    const QList<Toolbox*> prepared = host.findChildren<Toolbox*>();
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_TRUE(prepared.front()->isHidden());

    QWidget workspace;
    Toolbox* first = Toolbox::create(&workspace);
    EXPECT_EQ(first, prepared.front());
    EXPECT_EQ(first->parentWidget(), &workspace);
    EXPECT_FALSE(first->isHidden());
    EXPECT_NE(first->importTool(), nullptr);
    Toolbox* second = Toolbox::create(&workspace);
    EXPECT_NE(second, first);
}

// A language change while a Toolbox waits prepared: the next workspace gets its
// panels in the new language, not the one they were built in.
TEST(ToolboxPreparedAhead, IsMadeAgainInTheNewLanguage)
{
    SettingsStore* store = SettingsStore::instance();
    const QString before = store->language();
    store->setLanguage(QStringLiteral("en"));
    QWidget host;
    Toolbox::prepareAhead(&host);
    testsupport::processEventsUntil([] { return Toolbox::isPrepared(); }, 20000);
    store->setLanguage(QStringLiteral("tr"));
    testsupport::processEventsUntil([] { return false; }, 50);

    QWidget workspace;
    std::unique_ptr<Toolbox> toolbox(Toolbox::create(&workspace));
    auto* open = toolbox->importTool()->findChild<QPushButton*>(QStringLiteral("tutorial.import.openFileButton"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text().toStdString(), Lang::tr("tr", "open_model_file").toStdString())
        << "the panel kept the language it was built in";
    store->setLanguage(before);
}

// A language change while a workspace is open: its panels show the new language at once, and a
// word that several keys share takes the meaning the panel built it from (the limb lengthening's
// "Reset" is not the settings' one).
TEST(Toolbox, PanelsOfAnOpenWorkspaceFollowALanguageChange)
{
    SettingsStore* store = SettingsStore::instance();
    const QString before = store->language();
    store->setLanguage(QStringLiteral("en"));
    QWidget workspace;
    std::unique_ptr<Toolbox> toolbox(Toolbox::create(&workspace));
    auto* open = toolbox->importTool()->findChild<QPushButton*>(QStringLiteral("tutorial.import.openFileButton"));
    ASSERT_TRUE(open);
    const auto buttonReading = [](QWidget* panel, const QString& text) -> QPushButton* {
        for (QPushButton* button : panel->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    };
    QPushButton* reset = buttonReading(toolbox->limbLengtheningTool(), Lang::tr("en", "ll_reset"));
    ASSERT_TRUE(reset);
    ASSERT_NE(Lang::tr("it", "ll_reset"), Lang::tr("it", "common_reset"));

    store->setLanguage(QStringLiteral("it"));
    EXPECT_EQ(open->text().toStdString(), Lang::tr("it", "open_model_file").toStdString());
    EXPECT_EQ(reset->text().toStdString(), Lang::tr("it", "ll_reset").toStdString());
    QWidget* placeholder = toolbox->pageForKey(QStringLiteral("hole"));
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(textsOf(placeholder).contains(Lang::tr("it", "tool_hole")));
    store->setLanguage(before);
}

// Texts composed while a workspace is open (a count, a length, a progress filled into a
// translation) are written again in a language chosen later, decimal separator included;
// a text the panel set by other means since stays as it is.
TEST(Toolbox, ComposedPanelTextsOfAnOpenWorkspaceFollowALanguageChange)
{
    SettingsStore* store = SettingsStore::instance();
    const QString before = store->language();
    store->setLanguage(QStringLiteral("en"));
    QWidget workspace;
    std::unique_ptr<Toolbox> toolbox(Toolbox::create(&workspace));
    const auto labelReading = [](QWidget* panel, const QString& text) -> QLabel* {
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    };
    struct Case {
        QWidget* panel;
        std::function<void()> show;
        std::function<QString(const QString& language)> expected;
        QLabel* label = nullptr;
    };
    std::vector<Case> cases {
        {toolbox->moldTool(), [&] { toolbox->moldTool()->setTrimLineState(QString(), 1, 3, false); },
            [](const QString& language) {
                return Lang::tr(language, "ort_mold_points_picked").arg(1).arg(3);
            }},
        {toolbox->limbLengtheningTool(),
            [&] { toolbox->limbLengtheningTool()->setHeightRange(200.0, 50.0, 12.5); },
            [](const QString& language) {
                return Lang::tr(language, "ll_displacement")
                    .arg(language == QLatin1String("en") ? QStringLiteral("12.50") : QStringLiteral("12,50"));
            }},
        {toolbox->cropTool(), [&] { toolbox->cropTool()->setApplyProgress(40); },
            [](const QString& language) { return Lang::tr(language, "crop_progress_fmt").arg(40); }},
    };
    for (Case& c : cases) {
        c.show();
        c.label = labelReading(c.panel, c.expected(QStringLiteral("en")));
        ASSERT_NE(c.label, nullptr) << c.expected(QStringLiteral("en")).toStdString();
    }
    QLabel* written = cases[0].label;
    written->setText(QStringLiteral("written by the panel"));
    cases.erase(cases.begin());

    for (const char* language : {"tr", "it", "en"}) {
        store->setLanguage(QString::fromLatin1(language));
        for (const Case& c : cases)
            EXPECT_EQ(c.label->text().toStdString(), c.expected(QString::fromLatin1(language)).toStdString())
                << language;
        EXPECT_EQ(written->text(), QStringLiteral("written by the panel")) << language;
    }
    store->setLanguage(before);
}

// The splint's lists take the theme, rows added after the theme pass included (the segments and
// slots arrive once the user works on the scan): no white block in the dark theme, and every row
// text readable (WCAG AA, 4.5:1) in both themes.
TEST(Toolbox, SplintListsAndTheirRowsFollowTheTheme)
{
    Toolbox toolbox;
    struct Case {
        const char* key;
        QWidget* panel;
        std::function<void()> addRow;
    };
    FingerRotationTool* fingers = toolbox.fingerRotationTool();
    SplintFlareTool* flare = toolbox.splintFlareTool();
    StrapSlotTool* straps = toolbox.strapSlotTool();
    int next = 0;
    const Case cases[] = {
        {"finger_rotation", fingers,
            [&] {
                const int id = ++next;
                fingers->addSelectionRow(
                    id, QStringLiteral("Index finger %1").arg(id), QColor("#ef4444"), -1);
                fingers->addSelectionRow(100 + id, QStringLiteral("Joint %1").arg(id), QColor("#22c55e"), id);
            }},
        {"splint_flare", flare, [&] { flare->onSegmentAdded(++next, 0, 120, 0.9, 0.3, 0.2); }},
        {"strap_slot", straps, [&] { straps->onSlotAdded(next++, 0.0, 0.0, 0.0, 30.0, 4.0); }},
    };
    toolbox.resize(420, 900);
    toolbox.show();
    for (const Case& c : cases) {
        toolbox.setPageKeys({c.key});
        auto* list = c.panel->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr) << c.key;
        for (bool dark : {true, false, true}) {
            toolbox.setDarkMode(dark);
            c.addRow(); // after the pass, as in a session
            QApplication::processEvents();
            ASSERT_TRUE(list->isVisible()) << c.key;
            const QImage grab = toolbox.grab().toImage();
            const double white = testsupport::nearWhiteShare(grab, &toolbox, list->viewport());
            if (dark)
                EXPECT_LT(white, 0.05) << c.key << ": no white list in the dark theme";
            else
                EXPECT_GT(white, 0.5) << c.key << ": light again";
            QList<QWidget*> texts {list->viewport()};
            for (QLabel* label : list->findChildren<QLabel*>())
                texts << label;
            for (QWidget* text : texts)
                if (text->isVisible())
                    EXPECT_GE(testsupport::paintedTextContrast(grab, &toolbox, text), 4.5)
                        << c.key << (dark ? " dark " : " light ")
                        << qPrintable(text->property("text").toString());
        }
    }
}

// The import page through both themes: its warning badges keep their orange look (the theme
// pass once turned them into a grey "!" sliver on the button corner), the icon on its primary
// button stands out from the blue face (an accent icon on it measured 1.2:1), and its section
// toggle reads on the dark card.
TEST(Toolbox, ImportPageBadgesIconsAndTogglesReadInBothThemes)
{
    Toolbox toolbox;
    toolbox.resize(420, 900);
    toolbox.show();
    toolbox.setPageKeys({"import"});
    ImportTool* import = toolbox.importTool();
    ASSERT_NE(import, nullptr);
    QList<QLabel*> badges;
    for (QLabel* label : import->findChildren<QLabel*>())
        if (label->text() == QLatin1String("!"))
            badges << label;
    ASSERT_EQ(badges.size(), 2) << "the densify and the smoothing badge";
    QPushButton* open = nullptr;
    for (QPushButton* button : import->findChildren<QPushButton*>())
        if (button->text() == Lang::tr("open_model_file"))
            open = button;
    ASSERT_NE(open, nullptr);
    auto* toggle = import->findChild<QPushButton*>(QStringLiteral("tutorial.import.unitToggleButton"));
    ASSERT_NE(toggle, nullptr) << "the scale / units toggle";

    // The icon's most opaque, farthest-from-the-face colour against the primary face.
    const auto iconContrast = [](const QIcon& icon, QIcon::Mode mode, QRgb face) {
        const QImage image = icon.pixmap(18, 18, mode).toImage().convertToFormat(QImage::Format_ARGB32);
        double best = 1.0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 200)
                    best = std::max(best, testsupport::contrastRatio(image.pixel(x, y) | 0xff000000u, face));
        return best;
    };
    for (bool dark : {true, false, true}) {
        toolbox.setDarkMode(dark);
        QApplication::processEvents();
        for (QLabel* badge : badges)
            EXPECT_TRUE(badge->styleSheet().contains(QLatin1String("#f59e0b"))) << (dark ? "dark" : "light");
        // Non-text contrast, WCAG 3:1.
        EXPECT_GE(iconContrast(open->icon(), QIcon::Normal, qRgb(0x4a, 0x90, 0xe2)), 3.0);
        EXPECT_GE(iconContrast(open->icon(), QIcon::Disabled, qRgb(0xcb, 0xd5, 0xe1)), 1.5)
            << "the disabled icon still shows on the grey face, as its grey text does";
        ASSERT_TRUE(toggle->isVisible());
        EXPECT_GE(testsupport::paintedTextContrast(toolbox.grab().toImage(), &toolbox, toggle), 4.5)
            << (dark ? "dark" : "light");
    }
}

// The collapsed sections' toggles ("Paint History", "Usage Tips") and the "Advanced Settings"
// toggles read on the card of either theme; in the dark theme they measured 1.9:1.
TEST(Toolbox, SectionTogglesReadInBothThemes)
{
    Toolbox toolbox;
    toolbox.resize(420, 900);
    toolbox.show();
    const std::pair<const char*, std::function<QWidget*()>> pages[]
        = {{"sculpt", [&] { return toolbox.sculptTool(); }},
            {"strap_slot", [&] { return toolbox.strapSlotTool(); }}};
    for (const auto& [key, panelOf] : pages) {
        toolbox.setPageKeys({key});
        QWidget* panel = panelOf();
        ASSERT_NE(panel, nullptr) << key;
        QList<QToolButton*> toggles;
        for (QToolButton* button : panel->findChildren<QToolButton*>())
            for (bool dark : {false, true})
                if (button->styleSheet() == sectionToggleStyle(dark)
                    || button->styleSheet() == advancedToggleStyle(dark))
                    toggles << button;
        ASSERT_FALSE(toggles.isEmpty()) << key;
        for (bool dark : {true, false, true}) {
            toolbox.setDarkMode(dark);
            QApplication::processEvents();
            const QImage grab = toolbox.grab().toImage();
            for (QToolButton* toggle : toggles)
                if (toggle->isVisible())
                    EXPECT_GE(testsupport::paintedTextContrast(grab, &toolbox, toggle), 4.5)
                        << key << (dark ? " dark " : " light ") << qPrintable(toggle->text());
        }
    }
}

// A themed drop-down still shows its arrow: the toe cap's "Toe shape" and the insole crop's
// "Length" read as plain text fields without one.
TEST(Toolbox, ThemedDropDownsShowTheirArrow)
{
    Toolbox toolbox;
    toolbox.resize(420, 900);
    toolbox.show();
    toolbox.setPageKeys({"toe_cap"});
    QComboBox* combo = toolbox.toeCapTool()->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    for (bool dark : {false, true}) {
        toolbox.setDarkMode(dark);
        QApplication::processEvents();
        ASSERT_TRUE(combo->isVisible());
        const QImage image = combo->grab().toImage();
        const QRgb face = image.pixel(image.width() / 2, 2); // above the text, inside the border
        int arrowPixels = 0;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = image.width() - 18; x < image.width() - 2; ++x)
                if (testsupport::contrastRatio(image.pixel(x, y), face) >= 3.0)
                    ++arrowPixels;
        EXPECT_GE(arrowPixels, 6) << (dark ? "dark" : "light");
    }
}
