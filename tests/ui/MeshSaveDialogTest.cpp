#include "ui/dialogs/MeshSaveDialog.h"

#include "support/ScriptedDialogProvider.h"

#include <QSettings>

#include <gtest/gtest.h>

// The chosen filter's suffix is added only to a name without a model suffix.
TEST(MeshSaveDialog, PreselectsTheExportFormatAndAppendsTheChosenSuffixOnlyWhereNoneWasTyped)
{
    testsupport::ScopedDialogProvider dialogs;
    const struct {
        const char* format;
        const char* preselected;
        const char* typed;
        const char* switchedTo; // null: filter left as preselected
        const char* result;
    } cases[] = {
        {"obj", "OBJ Files (*.obj)", "/p/scan", nullptr, "/p/scan.obj"},
        {"stl-bin", "STL Files (*.stl)", "/p/scan.ply", nullptr, "/p/scan.ply"},
        {"ply-bin", "PLY Files (*.ply)", "/p/x.Stl", nullptr, "/p/x.Stl"},
        {"ply-bin", "PLY Files (*.ply)", "/p/scan.v1", nullptr, "/p/scan.v1.ply"},
        {"stl-bin", "STL Files (*.stl)", "/p/scan.STL", nullptr, "/p/scan.STL"},
        {"ply-ascii", "PLY Files (*.ply)", "/p/scan", "VTP Files (*.vtp)", "/p/scan.vtp"},
        {"garbage", "PLY Files (*.ply)", "/p/scan.ply", nullptr, "/p/scan.ply"},
    };
    for (const auto& c : cases) {
        QSettings().setValue("data/exportFormat", QString::fromLatin1(c.format));
        dialogs->fileAnswers.push_back(QString::fromLatin1(c.typed));
        if (c.switchedTo)
            dialogs->filterAnswers.push_back(QString::fromLatin1(c.switchedTo));
        EXPECT_EQ(ortivex::ui::saveMeshDialog(nullptr), c.result) << c.typed;
        EXPECT_EQ(dialogs->asked.back().text, QString::fromLatin1(c.preselected));
    }
    EXPECT_EQ(ortivex::ui::saveMeshDialog(nullptr), ""); // cancelled
}

// A button that promises an STL file opens the dialog on STL, whatever the export format says.
TEST(MeshSaveDialog, StlExportsOpenOnTheStlFilter)
{
    testsupport::ScopedDialogProvider dialogs;
    QSettings().setValue("data/exportFormat", QStringLiteral("ply-bin"));
    dialogs->fileAnswers.push_back(QStringLiteral("/p/helmet"));
    EXPECT_EQ(ortivex::ui::saveMeshDialog(nullptr, ortivex::ui::MeshSaveFilter::Stl), "/p/helmet.stl");
    EXPECT_EQ(dialogs->asked.back().text, QStringLiteral("STL Files (*.stl)"));
    QSettings().remove("data/exportFormat");
}
