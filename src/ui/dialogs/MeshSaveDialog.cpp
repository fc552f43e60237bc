#include "ui/dialogs/MeshSaveDialog.h"

#include "scene/ExportSettings.h"
#include "scene/Lang.h"
#include "ui/dialogs/DialogProvider.h"

namespace ortivex::ui {

namespace {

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
    const QString format = exportFormatSetting();
    QString selected = format == QLatin1String("obj")       ? QStringLiteral("OBJ Files (*.obj)")
                       : format == QLatin1String("stl-bin") ? QStringLiteral("STL Files (*.stl)")
                                                            : QStringLiteral("PLY Files (*.ply)");
    QString path = DialogProvider::instance().getSaveFileNameWithFilter(
        parent, Lang::tr("sys_file_dialog_save_model"), projectsDirectory(),
        QStringLiteral("PLY Files (*.ply);;STL Files (*.stl);;OBJ Files (*.obj);;VTP Files (*.vtp)"), &selected);
    if (path.isEmpty())
        return {};
    const QString suffix = suffixOfFilter(selected);
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    return path.toStdString();
}

} // namespace ortivex::ui
