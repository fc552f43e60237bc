#include "ui/dialogs/MeshSaveDialog.h"

#include "scene/ExportSettings.h"
#include "scene/Lang.h"
#include "ui/dialogs/DialogProvider.h"

namespace ortivex::ui {

namespace {

/// The model formats the program writes, by the suffix that names them.
constexpr const char* kModelSuffixes[] = {".ply", ".stl", ".obj", ".vtp"};

bool hasModelSuffix(const QString& path)
{
    for (const char* suffix : kModelSuffixes) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString suffixOfFilter(const QString& filter)
{
    if (filter.startsWith(QLatin1String("STL")))
        return QStringLiteral(".stl");
    if (filter.startsWith(QLatin1String("OBJ")))
        return QStringLiteral(".obj");
    if (filter.startsWith(QLatin1String("VTP")))
        return QStringLiteral(".vtp");
    return QStringLiteral(".ply");
}

} // namespace

std::string saveMeshDialog(QWidget* parent)
{
    return saveMeshDialog(parent, MeshSaveFilter::FromSettings);
}

std::string saveMeshDialog(QWidget* parent, MeshSaveFilter filter)
{
    const QString format = filter == MeshSaveFilter::Stl ? QStringLiteral("stl-bin") : exportFormatSetting();
    QString selected = format == QLatin1String("obj")       ? QStringLiteral("OBJ Files (*.obj)")
                       : format == QLatin1String("stl-bin") ? QStringLiteral("STL Files (*.stl)")
                                                            : QStringLiteral("PLY Files (*.ply)");
    QString path = DialogProvider::instance().getSaveFileNameWithFilter(
        parent, Lang::tr("sys_file_dialog_save_model"), QString(),
        QStringLiteral("PLY Files (*.ply);;STL Files (*.stl);;OBJ Files (*.obj);;VTP Files (*.vtp)"), &selected);
    if (path.isEmpty())
        return {};
    // A suffix the user typed names the format; the filter only fills in a missing one.
    if (!hasModelSuffix(path))
        path += suffixOfFilter(selected);
    return path.toStdString();
}

} // namespace ortivex::ui
