/*
 * Builds the align, export, VTP export and region selection panels alone, clicks their buttons and
 * counts the signals that leave, then looks at the same panels as framed by a Toolbox. The panels
 * do no work themselves here: a click becomes a request signal, and state comes back in through
 * setters such as setAlignActive. The signals arrive during click(), so the spies are read
 * straight away without running an event loop. Button texts depend on the language held by the
 * QmlBridge singleton, which is therefore set before the first panel is built.
 */
#include "ui/components/tools/AlignExportTools.h"

#include "shell/QmlBridge.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/Toolbox.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(AlignExportTools, ButtonsSendTheirRequests)
{
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
    AlignTool align;
    QSignalSpy activate(&align, &AlignTool::alignActivateRequested);
    QSignalSpy flip(&align, &AlignTool::alignFlipRequested);
    QSignalSpy apply(&align, &AlignTool::applyAlignRequested);
    align.activateButton->click();
    align.flipButton->click();
    align.applyButton->click();
    EXPECT_EQ(activate.size() + flip.size() + apply.size(), 3);
    EXPECT_EQ(apply.size(), 1);
    QLabel* hint = align.findChild<QLabel*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().endsWith("then press Apply Align."));
    // Called twice with the same value: a repeat must leave the same text, not toggle it back.
    align.setAlignActive(true);
    align.setAlignActive(true);
    EXPECT_EQ(align.activateButton->text(), "Align Tool Active");
    align.setAlignActive(false);
    EXPECT_EQ(align.activateButton->text(), "Activate Align Tool");

    ExportTool exportTool;
    // isHidden() reports an explicit hide, while isVisible() would be false for all children of a
    // panel that was never shown.
    EXPECT_TRUE(exportTool.pdfButton->isHidden());
    QSignalSpy pdf(&exportTool, &ExportTool::exportPdfRequested);
    QSignalSpy file(&exportTool, &ExportTool::exportFileRequested);
    // click() needs an enabled button, not a visible one, so the hidden button still sends its
    // request.
    exportTool.pdfButton->click();
    exportTool.exportButton->click();
    ASSERT_EQ(pdf.size(), 1);
    EXPECT_FALSE(pdf[0][0].toBool());
    EXPECT_EQ(file.size(), 1);

    ExportVTPTool vtp;
    QSignalSpy vtpFile(&vtp, &ExportVTPTool::exportFileRequested);
    vtp.exportButton->click();
    EXPECT_EQ(vtpFile.size(), 1);

    RegionSelectionTool region;
    QSignalSpy regionFile(&region, &RegionSelectionTool::exportFileRequested);
    region.enableButton->click(); // connected to nothing yet
    EXPECT_EQ(regionFile.size(), 0);
}

TEST(AlignExportTools, FramedPagesKeepStyledButtonsAndPlainTheHint)
{
    Toolbox toolbox;
    // With a single page key, index 0 must be the alignment page.
    toolbox.setPageKeys({"alignment"});
    QWidget* page = toolbox.widget(0);
    ASSERT_EQ(page, toolbox.pageForKey("alignment"));
    AlignTool* align = toolbox.alignTool();
    ASSERT_TRUE(page->isAncestorOf(align));
    EXPECT_EQ(align->applyButton->styleSheet(), buttonStyle(true));
    EXPECT_EQ(align->flipButton->styleSheet(), buttonStyle(false));
    EXPECT_EQ(align->findChild<QLabel*>()->styleSheet(), "color: #475569; background: transparent;");
    toolbox.setAfoAlignMode(false);
    EXPECT_FALSE(align->isHidden());

    // These keys were not in setPageKeys, yet pageForKey still has to return a framed page for
    // them.
    for (const char* key : {"export", "export_vtp", "region_selection"})
        EXPECT_EQ(toolbox.pageForKey(key)->objectName(), "toolPage") << key;
    EXPECT_TRUE(toolbox.pageForKey("export")->isAncestorOf(toolbox.exportTool()));
    EXPECT_TRUE(toolbox.pageForKey("export_vtp")->isAncestorOf(toolbox.exportVTPTool()));
    EXPECT_TRUE(toolbox.pageForKey("region_selection")->isAncestorOf(toolbox.regionSelectionTool()));
}
