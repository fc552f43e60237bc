#include "tools/scoliosis/geometry/DesignFiles.h"

#include "core/io/AtomicFileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace scoliosis {

namespace {

constexpr qsizetype kTemplateNameUnits = 60;

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The file of a template, or empty when the name cannot be one: empty after
// sanitising, or starting with "." (hidden, and "." / ".." would address the
// folder itself or its parent). Slashes and backslashes never survive the
// sanitising, so the file always lies directly in the template folder.
QString templatePath(const QString& name)
{
    const QString stored = sanitizeTemplateName(name);
    if (stored.isEmpty() || stored.startsWith(QLatin1Char('.')))
        return {};
    // The list also shows files whose suffix is written in other case
    // ("Clinic.JSON"): such a file is the template of its name, so that what
    // is listed can be loaded, replaced and deleted.
    const QString folder = userTemplateDir();
    QString fileName = stored + QStringLiteral(".json");
    if (!QFileInfo::exists(folder + QLatin1Char('/') + fileName)) {
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        const auto same = std::find_if(files.begin(), files.end(), [&](const QString& file) {
            return file.size() == fileName.size() && file.startsWith(stored)
                && file.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
        });
        if (same != files.end())
            fileName = *same;
    }
    return folder + QLatin1Char('/') + fileName;
}

bool writeJson(const QString& path, const QJsonObject& object, QString* error)
{
    const ortivex::io::WriteResult written
        = ortivex::io::writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!written)
        fail(error, written.reason);
    return written.ok;
}

// Reads the whole file; `isObject` tells whether it held a JSON object (a
// parse error, an array or an empty file do not). False only when the file
// cannot be opened.
bool readJsonObject(const QString& path, QJsonObject* object, bool* isObject, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.errorString());
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    *isObject = parse.error == QJsonParseError::NoError && document.isObject();
    if (*isObject)
        *object = document.object();
    return true;
}

} // namespace

QString userTemplateDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/scoliosis_templates");
}

QString sanitizeTemplateName(const QString& name)
{
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|\x{0000}-\x{001F}])"));
    QString text = name.trimmed();
    text.replace(forbidden, QStringLiteral("_"));
    return cutToUtf16Units(text, kTemplateNameUnits);
}

QStringList listUserTemplates()
{
    const QDir folder(userTemplateDir());
    if (!folder.exists())
        return {};
    // Name filters match without regard to case unless QDir::CaseSensitive
    // is given; without QDir::Hidden, dot files are left out.
    QStringList names;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        names.append(file.completeBaseName());
    return names;
}

bool saveUserTemplate(const QString& name, const BraceDesign& design, QString* error)
{
    const QString path = templatePath(name);
    if (path.isEmpty()) {
        fail(error, QStringLiteral("name"));
        return false;
    }
    if (!QDir().mkpath(userTemplateDir())) {
        fail(error, QStringLiteral("mkdir"));
        return false;
    }
    const QJsonObject object {
        {QStringLiteral("format"), QLatin1String(kDesignFileFormat) + QStringLiteral(".template")},
        {QStringLiteral("formatVersion"), 2},
        {QStringLiteral("name"), sanitizeTemplateName(name)},
        {QStringLiteral("design"), designToJson(design)},
    };
    return writeJson(path, object, error);
}

bool loadUserTemplate(const QString& name, BraceDesign* design, QString* error)
{
    const QString path = templatePath(name);
    if (path.isEmpty()) {
        fail(error, QStringLiteral("name"));
        return false;
    }
    QJsonObject object;
    bool isObject = false;
    if (!readJsonObject(path, &object, &isObject, error))
        return false;
    if (!isObject) {
        fail(error, QStringLiteral("json"));
        return false;
    }
    return designFromJson(object.value(QStringLiteral("design")).toObject(), design, error);
}

bool deleteUserTemplate(const QString& name)
{
    const QString path = templatePath(name);
    return !path.isEmpty() && QFile::remove(path);
}

bool writeDesignFile(const QString& path, const BraceDesign& design, const ClinicalData& clinical,
    const QString& patientRef, QString* error)
{
    const QJsonObject object {
        {QStringLiteral("format"), QLatin1String(kDesignFileFormat)},
        {QStringLiteral("formatVersion"), 2},
        {QStringLiteral("created"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("patientRef"), patientRef},
        {QStringLiteral("design"), designToJson(design)},
        {QStringLiteral("clinical"), clinicalToJson(clinical)},
    };
    return writeJson(path, object, error);
}

bool readDesignFile(const QString& path, BraceDesign* design, ClinicalData* clinical, QString* error)
{
    QJsonObject object;
    bool isObject = false;
    if (!readJsonObject(path, &object, &isObject, error))
        return false;
    if (!isObject || object.value(QStringLiteral("format")).toString() != QLatin1String(kDesignFileFormat)) {
        fail(error, QStringLiteral("format"));
        return false;
    }
    if (!designFromJson(object.value(QStringLiteral("design")).toObject(), design, error))
        return false;
    return clinicalFromJson(object.value(QStringLiteral("clinical")).toObject(), clinical);
}

} // namespace scoliosis
