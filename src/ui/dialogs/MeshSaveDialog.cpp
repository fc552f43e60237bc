#include "ui/dialogs/MeshSaveDialog.h"

#include "scene/ExportSettings.h"
#include "scene/Lang.h"
#include "ui/dialogs/DialogProvider.h"

#include <QRegularExpression>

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

/// The suffix a filter's pattern names ("STL Dosyaları (*.stl)" gives
/// ".stl"), read from the pattern so that every language's label serves.
QString suffixOfFilter(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\*(\\.[A-Za-z0-9]+)\\)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    const QString suffix = match.hasMatch() ? match.captured(1).toLower() : QString();
    return hasModelSuffix(suffix) ? suffix : QStringLiteral(".ply");
}

} // namespace

QString modelSaveFilter(const QString& suffix)
{
    const QString wanted = QStringLiteral("(*") + suffix.toLower() + QLatin1Char(')');
    for (const QString& filter : modelSaveFilters().split(QStringLiteral(";;")))
        if (filter.endsWith(wanted))
            return filter;
    return suffix.mid(1).toUpper() + QStringLiteral(" (*") + suffix.toLower() + QLatin1Char(')');
}

QString modelSaveFilters()
{
    return Lang::tr("save_model_filter");
}

std::string saveMeshDialog(QWidget* parent)
{
    return saveMeshDialog(parent, MeshSaveFilter::FromSettings);
}

std::string saveMeshDialog(QWidget* parent, MeshSaveFilter filter)
{
    const QString format = filter == MeshSaveFilter::Stl ? QStringLiteral("stl-bin") : exportFormatSetting();
    QString selected = modelSaveFilter(format == QLatin1String("obj")       ? QStringLiteral(".obj")
                                       : format == QLatin1String("stl-bin") ? QStringLiteral(".stl")
                                                                            : QStringLiteral(".ply"));
    QString path = DialogProvider::instance().getSaveFileNameWithFilter(
        parent, Lang::tr("sys_file_dialog_save_model"), QString(), modelSaveFilters(), &selected);
    if (path.isEmpty())
        return {};
    // A suffix the user typed names the format; the filter only fills in a missing one.
    if (!hasModelSuffix(path))
        path += suffixOfFilter(selected);
    return path.toStdString();
}

} // namespace ortivex::ui
