#include "ui/dialogs/MeshSaveDialog.h"

#include "support/ScriptedDialogProvider.h"

#include "scene/Lang.h"

#include <QSettings>

#include <gtest/gtest.h>

// The chosen filter's suffix is added only to a name without a model suffix.
TEST(MeshSaveDialog, PreselectsTheExportFormatAndAppendsTheChosenSuffixOnlyWhereNoneWasTyped)
{
    testsupport::ScopedDialogProvider dialogs;
    const struct {
        const char* format;
        const char* preselected; ///< the suffix of the filter the dialog opens on
        const char* typed;
        const char* switchedTo; // null: filter left as preselected
        const char* result;
    } cases[] = {
        {"obj", ".obj", "/p/scan", nullptr, "/p/scan.obj"},
        {"stl-bin", ".stl", "/p/scan.ply", nullptr, "/p/scan.ply"},
        {"ply-bin", ".ply", "/p/x.Stl", nullptr, "/p/x.Stl"},
        {"ply-bin", ".ply", "/p/scan.v1", nullptr, "/p/scan.v1.ply"},
        {"stl-bin", ".stl", "/p/scan.STL", nullptr, "/p/scan.STL"},
        {"ply-ascii", ".ply", "/p/scan", "VTP Files (*.vtp)", "/p/scan.vtp"},
        {"garbage", ".ply", "/p/scan.ply", nullptr, "/p/scan.ply"},
    };
    for (const auto& c : cases) {
        QSettings().setValue("data/exportFormat", QString::fromLatin1(c.format));
        dialogs->fileAnswers.push_back(QString::fromLatin1(c.typed));
        if (c.switchedTo)
            dialogs->filterAnswers.push_back(QString::fromLatin1(c.switchedTo));
        EXPECT_EQ(ortivex::ui::saveMeshDialog(nullptr), c.result) << c.typed;
        EXPECT_EQ(dialogs->asked.back().text, ortivex::ui::modelSaveFilter(QString::fromLatin1(c.preselected)));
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
    EXPECT_EQ(dialogs->asked.back().text, ortivex::ui::modelSaveFilter(QStringLiteral(".stl")));
    QSettings().remove("data/exportFormat");
}

// The filters are in the interface language, and the one chosen names its
// format in each of them.
TEST(MeshSaveDialog, FiltersAreInTheInterfaceLanguageAndEachNamesItsFormat)
{
    testsupport::ScopedDialogProvider dialogs;
    QString language;
    Lang::setLanguageSource([&language] { return language; });
    QSettings().setValue("data/exportFormat", QStringLiteral("stl-bin"));
    const struct {
        const char* language;
        const char* stlFilter;
    } cases[] = {{"tr", "STL Dosyaları (*.stl)"}, {"en", "STL Files (*.stl)"}, {"it", "File STL (*.stl)"}};
    for (const auto& c : cases) {
        language = QString::fromLatin1(c.language);
        EXPECT_EQ(ortivex::ui::modelSaveFilters().split(QStringLiteral(";;")).size(), 4) << c.language;
        for (const char* suffix : {".ply", ".stl", ".obj", ".vtp"}) {
            dialogs->fileAnswers.push_back(QStringLiteral("/p/scan"));
            dialogs->filterAnswers.push_back(ortivex::ui::modelSaveFilter(QString::fromLatin1(suffix)));
            EXPECT_EQ(ortivex::ui::saveMeshDialog(nullptr), std::string("/p/scan") + suffix) << c.language;
        }
        EXPECT_EQ(dialogs->asked.back().text, QString::fromUtf8(c.stlFilter)) << "opened on STL";
    }
    Lang::setLanguageSource({});
    QSettings().remove("data/exportFormat");
}
