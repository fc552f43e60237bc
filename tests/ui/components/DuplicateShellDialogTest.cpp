/*
 * Drives the shell dialog with hand-made analyses, finding its widgets by type, position or
 * translated text, and checks the preselected strategy, the list's bars and the choice reported
 * when it closes. The choice is read inside the finished signal, so those tests must connect
 * before they click or close. The last test instead analyses a generated mesh and checks the
 * preview actors built from it.
 */
#include "ui/components/DuplicateShellDialog.h"

#include "scene/Lang.h"
#include "scene/MeshLoadService.h"
#include "support/MeshFactory.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <gtest/gtest.h>

namespace {

mesh::ShellInfo shell(int id, std::int64_t faces, double share, bool inside)
{
    mesh::ShellInfo info;
    info.regionId = id;
    info.cellCount = faces;
    info.surfaceArea = 100.0;
    info.cellFraction = share;
    info.insideLargest = inside;
    return info;
}

// Only shell 1 changes with the flag; the face counts 10000, 100, 20 and 5000 fix the bar lengths
// checked below.
mesh::ShellAnalysis analysis(bool nested)
{
    mesh::ShellAnalysis a;
    a.shellCount = 4;
    a.hasEnclosedShells = nested;
    a.shells = {shell(0, 10000, 0.9, false), shell(1, 100, 0.01, nested), shell(2, 20, 0.002, false),
                shell(3, 5000, 0.45, false)};
    return a;
}

// Relies on the order of the child widgets: 0 goes with KeepLargest and 1 with RemoveEnclosed.
QRadioButton* strategy(QWidget& d, int n) { return d.findChildren<QRadioButton*>().at(n); }

// Compares translated texts, so it works in whichever language is active; null if no button
// matches.
QPushButton* button(QWidget& d, const char* key)
{
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == Lang::tr(key))
            return b;
    return nullptr;
}

TEST(DuplicateShellDialogTest, ListsShellsWithBarsAndPreselectsByNesting)
{
    for (bool nested : {false, true}) {
        DuplicateShellDialog dialog(analysis(nested));
        EXPECT_EQ(strategy(dialog, 1)->isChecked(), nested);
        EXPECT_EQ(strategy(dialog, 0)->isChecked(), !nested);
        bool sentence = false;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            sentence |= l->text().contains(Lang::tr("dlg_dupshell_desc_nested"));
        EXPECT_EQ(sentence, nested);

        QListWidget* list = dialog.findChild<QListWidget*>();
        ASSERT_EQ(list->count(), 4);
        // Counts the filled cells of a 24-cell bar. Lengths are relative to the largest shell, not
        // to the printed share: shell 3 has 5000 / 10000 of 24 = 12 filled cells, while its text
        // shows 45.0%.
        const auto filled = [&](int row) { return list->item(row)->text().count(QChar(0x2588)); };
        EXPECT_EQ(filled(0), 24);
        EXPECT_EQ(filled(1), 1) << "1 % of the largest";
        EXPECT_EQ(filled(2), 1) << "rounds to 0, still shows one cell";
        EXPECT_EQ(filled(3), 12);
        EXPECT_EQ(list->item(3)->text().count(QChar(0x2591)), 12);
        EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("#  0  [")));
        EXPECT_TRUE(list->item(3)->text().contains(QStringLiteral(" 45.0%")));
    }
}

TEST(DuplicateShellDialogTest, ButtonsAndCloseGiveTheChoice)
{
    struct Case {
        bool nested;
        const char* press; ///< key of the button pressed, null to close the window
        DuplicateShellDialog::Choice choice;
    };
    const Case cases[] = {{false, "dlg_dupshell_apply", DuplicateShellDialog::KeepLargest},
                          {true, "dlg_dupshell_apply", DuplicateShellDialog::RemoveEnclosed},
                          {true, "dlg_dupshell_skip", DuplicateShellDialog::Skip},
                          {true, nullptr, DuplicateShellDialog::None}};
    for (const Case& c : cases) {
        auto* dialog = new DuplicateShellDialog(analysis(c.nested));
        // Matches no real choice, so a finished signal that never arrives fails the test even
        // where None is expected.
        DuplicateShellDialog::Choice seen = DuplicateShellDialog::Choice(-1);
        QObject::connect(dialog, &QDialog::finished, [&] { seen = dialog->choice(); });
        // QDialog turns a close into a rejection, and so into finished, only while it is visible.
        dialog->show();
        if (c.press)
            button(*dialog, c.press)->click();
        else
            dialog->close();
        EXPECT_EQ(seen, c.choice) << (c.press ? c.press : "close");
    }
}

TEST(DuplicateShellDialogTest, DemoOnlyExplains)
{
    DuplicateShellDialog* demo = DuplicateShellDialog::createDemo(nullptr);
    QSignalSpy finished(demo, &QDialog::finished);
    EXPECT_EQ(demo->windowTitle(), Lang::tr("dlg_dupshell_demo_title"));
    EXPECT_FALSE(strategy(*demo, 0)->isEnabled());
    EXPECT_FALSE(strategy(*demo, 1)->isEnabled());
    EXPECT_TRUE(strategy(*demo, 1)->isChecked());
    // isHidden is true only for a widget hidden on its own account. Before show(), isVisible would
    // be false for every button and prove nothing.
    EXPECT_TRUE(button(*demo, "dlg_dupshell_skip")->isHidden());
    // Starts from a value other than the expected one, so None can only come from the signal.
    DuplicateShellDialog::Choice seen = DuplicateShellDialog::KeepLargest;
    QObject::connect(demo, &QDialog::finished, [&] { seen = demo->choice(); });
    demo->show();
    button(*demo, "tut_cta_understood")->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(seen, DuplicateShellDialog::None) << "no repair starts from the demo";
}

TEST(DuplicateShellDialogTest, PreviewActorsSkipEmptyShells)
{
    vtkSmartPointer<vtkPolyData> scan = testsupport::MeshFactory::nestedShells();
    const mesh::ShellAnalysis found = mesh::MeshLoadService().analyzeShells(scan);
    ASSERT_EQ(found.shells.size(), 2u);
    mesh::ShellAnalysis withGhost = found;
    // Sits between the two real shells, so an actor wrongly made for it would shift the second one
    // as well as the count.
    withGhost.shells.insert(withGhost.shells.begin() + 1, shell(99, 10, 0.0, false)); // no such region

    const auto actors = DuplicateShellDialog::buildShellPreviewActors(scan, withGhost);
    ASSERT_EQ(actors.size(), 2u);
    double rgb[3];
    // The outer shell is slightly translucent, which lets the opaque enclosed one show through.
    actors[0]->GetProperty()->GetColor(rgb);
    EXPECT_NEAR(rgb[1], 0.85, 1e-12);
    EXPECT_DOUBLE_EQ(actors[0]->GetProperty()->GetOpacity(), 0.85);
    actors[1]->GetProperty()->GetColor(rgb); // inside shell number 2: m = 0.3
    // Red comes to 0.9 - 0.075 = 0.825.
    EXPECT_NEAR(rgb[0], 0.9 - 0.25 * 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(actors[1]->GetProperty()->GetOpacity(), 1.0);

    // A null mesh gives an empty list, even with a valid analysis.
    EXPECT_TRUE(DuplicateShellDialog::buildShellPreviewActors(nullptr, found).empty());
}

} // namespace
