/*
 * Keeps each visit in a folder of its own below the patient's folder, as a JSON record with an
 * optional scan beside it. Storing settles the date and id, makes the folder, writes the scan and
 * then the record, because the record states whether the scan was written. Listing reads just the
 * JSON records; a scan is read on request by key and id. Paths start from patientVisitDir, and an
 * empty path from it means the key is unusable, so callers test for that before they touch the
 * disk.
 */
#include "tools/scoliosis/geometry/VisitStore.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/MeshFileReaders.h"
#include "scene/MeshFileWriters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStandardPaths>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace scoliosis {

namespace {

constexpr qsizetype kPatientKeyUnits = 80;
const QString kVisitFile = QStringLiteral("visit.json");
const QString kScanFile = QStringLiteral("scan.vtp");

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The keys here must match those in recordFromJson, since a key that differs on one side silently
// loads as the field's default. The version and id are written but not read back.
QJsonObject recordToJson(const VisitRecord& r)
{
    return {
        {QStringLiteral("version"), 1},
        {QStringLiteral("id"), text(r.id)},
        {QStringLiteral("date"), text(r.date)},
        {QStringLiteral("scan"), text(r.scan)},
        {QStringLiteral("note"), text(r.note)},
        {QStringLiteral("ptCobb"), r.ptCobb},
        {QStringLiteral("mtCobb"), r.mtCobb},
        {QStringLiteral("tlCobb"), r.tlCobb},
        {QStringLiteral("mtRight"), r.mtRight},
        {QStringLiteral("tlRight"), r.tlRight},
        {QStringLiteral("mtApex"), r.mtApex},
        {QStringLiteral("tlApex"), r.tlApex},
        {QStringLiteral("radiograph"), r.radiograph},
        {QStringLiteral("atr"), r.atr},
        {QStringLiteral("ribHump"), r.ribHump},
        {QStringLiteral("coronalShift"), r.coronalShift},
        {QStringLiteral("kyphosis"), r.kyphosis},
        {QStringLiteral("lordosis"), r.lordosis},
        {QStringLiteral("pelvicObliquity"), r.pelvicObliquity},
        {QStringLiteral("trunkTilt"), r.trunkTilt},
        {QStringLiteral("age"), r.age},
        {QStringLiteral("risser"), r.risser},
        {QStringLiteral("hasDesign"), r.hasDesign},
        {QStringLiteral("template"), text(r.templateId)},
        {QStringLiteral("maxCompression"), r.maxCompression},
        {QStringLiteral("hasScan"), r.hasScan},
    };
}

// A value of the wrong type keeps the field's default.
void read(const QJsonObject& o, const char* key, std::string& field)
{
    if (const QJsonValue v = o.value(QLatin1String(key)); v.isString())
        field = v.toString().toStdString();
}

// JSON has one number type, so a whole number such as 12 is accepted here and becomes 12.0.
void read(const QJsonObject& o, const char* key, double& field)
{
    if (const QJsonValue v = o.value(QLatin1String(key)); v.isDouble())
        field = v.toDouble();
}

void read(const QJsonObject& o, const char* key, bool& field)
{
    if (const QJsonValue v = o.value(QLatin1String(key)); v.isBool())
        field = v.toBool();
}

// A number with a fraction or beyond the range of int is mistyped.
void read(const QJsonObject& o, const char* key, int& field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    const double number = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    // 3.0 is stored as 3, while 3.5 and 3000000000 leave the field as it was. The range has to be
    // tested before the cast, because converting a double that does not fit an int is undefined
    // behaviour.
    if (v.isDouble() && std::floor(number) == number && number >= std::numeric_limits<int>::min()
        && number <= std::numeric_limits<int>::max())
        field = static_cast<int>(number);
}

// The C++ type of each field selects the read overload and with it the JSON type that is accepted.
// The id stays empty here; loadStoredVisits fills it in.
VisitRecord recordFromJson(const QJsonObject& o)
{
    VisitRecord r;
    read(o, "date", r.date);
    read(o, "scan", r.scan);
    read(o, "note", r.note);
    read(o, "ptCobb", r.ptCobb);
    read(o, "mtCobb", r.mtCobb);
    read(o, "tlCobb", r.tlCobb);
    read(o, "mtRight", r.mtRight);
    read(o, "tlRight", r.tlRight);
    read(o, "mtApex", r.mtApex);
    read(o, "tlApex", r.tlApex);
    read(o, "radiograph", r.radiograph);
    read(o, "atr", r.atr);
    read(o, "ribHump", r.ribHump);
    read(o, "coronalShift", r.coronalShift);
    read(o, "kyphosis", r.kyphosis);
    read(o, "lordosis", r.lordosis);
    read(o, "pelvicObliquity", r.pelvicObliquity);
    read(o, "trunkTilt", r.trunkTilt);
    read(o, "age", r.age);
    read(o, "risser", r.risser);
    read(o, "hasDesign", r.hasDesign);
    read(o, "template", r.templateId);
    read(o, "maxCompression", r.maxCompression);
    read(o, "hasScan", r.hasScan);
    return r;
}

bool readVisitFile(const QString& path, VisitRecord& record)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // Valid JSON whose top level is an array is refused as well. The caller's record is assigned
    // only after this test, so a failed read leaves it untouched.
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return false;
    record = recordFromJson(document.object());
    return true;
}

// The folder of a stored visit, or empty when the key or the id cannot name one.
QString visitDir(const QString& patientKey, const std::string& visitId)
{
    const QString dir = patientVisitDir(patientKey);
    // The id is checked before it is joined to the path, so text with a separator or ".." in it
    // cannot lead to another folder.
    if (dir.isEmpty() || !isValidVisitId(visitId))
        return {};
    return dir + QLatin1Char('/') + text(visitId);
}

// The next free id of the second `now` in `dir`.
std::string freeVisitId(const QString& dir, const QDateTime& now)
{
    const QString stem = now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString id = stem;
    // The first visit of a second gets the bare stem, the next ones the stem with "_2", "_3" and
    // so on. The name is only looked up here and the folder is made later by storeVisit, so saves
    // for one patient must not overlap.
    for (int n = 2; QFileInfo::exists(dir + QLatin1Char('/') + id); ++n)
        id = stem + QLatin1Char('_') + QString::number(n);
    return id.toStdString();
}

// VTK XML PolyData in its default form (appended data, zlib), built in memory
// so that the atomic-write helper checks every byte that reaches the disk.
bool writeScan(const QString& path, vtkPolyData* scan)
{
    const meshio::MeshBytes vtp = meshio::vtpBytes(scan);
    // When the bytes cannot be built, the write is skipped and no file is touched.
    return vtp.ok() && ortivex::io::writeFileAtomically(path, vtp.bytes).ok;
}

} // namespace

QString sanitizePatientKey(const QString& key)
{
    // Local patterns: these run on the visit worker and the main thread at once.
    const QRegularExpression other(
        QStringLiteral(R"([^\w\-. ])"), QRegularExpression::UseUnicodePropertiesOption);
    QString sanitised = key.trimmed();
    // Separators become "_" here, so a key always names a single folder level. For example
    // "a/../b" first turns into "a_.._b" and then, by the next step, into "a___b".
    sanitised.replace(other, QStringLiteral("_"));
    sanitised.replace(QStringLiteral(".."), QStringLiteral("_"));
    return cutToUtf16Units(sanitised, kPatientKeyUnits);
}

QString visitsRootDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/scoliosis_visits");
}

QString patientVisitDir(const QString& key)
{
    const QString sanitised = sanitizePatientKey(key);
    // ".." never survives the sanitising; "." alone would be the root itself.
    if (sanitised.isEmpty() || sanitised == QLatin1String("."))
        return {};
    return visitsRootDir() + QLatin1Char('/') + sanitised;
}

bool isValidVisitId(const std::string& id)
{
    // The pattern must match the whole string; otherwise a longer path that merely contains an id
    // would pass. Only the shape is tested, not whether the digits form a real date and time.
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{8}_[0-9]{6}(_[0-9]+)?")));
    return pattern.match(text(id)).hasMatch();
}

VisitRecord makeVisitRecord(
    const CurveSummary& curves, const ClinicalData& clinical, double pelvicObliquityDeg, double trunkTiltDeg)
{
    // Fields not assigned below keep the defaults of VisitRecord. Of the proximal curve only the
    // angle is kept, without side or apex.
    VisitRecord r;
    r.ptCobb = curves.proximalThoracic.cobb;
    r.mtCobb = curves.mainThoracic.cobb;
    r.tlCobb = curves.thoracolumbar.cobb;
    r.mtRight = curves.mainThoracic.convexRight;
    r.tlRight = curves.thoracolumbar.convexRight;
    r.mtApex = curves.mainThoracic.apexLevel;
    r.tlApex = curves.thoracolumbar.apexLevel;
    r.radiograph = curves.radiographMerged;
    r.atr = curves.atr;
    r.ribHump = curves.ribHump;
    r.coronalShift = curves.coronalOffset;
    r.kyphosis = curves.kyphosis;
    r.lordosis = curves.lordosis;
    r.pelvicObliquity = pelvicObliquityDeg;
    r.trunkTilt = trunkTiltDeg;
    r.age = clinical.age;
    r.risser = clinical.risser;
    return r;
}

bool storeVisit(const QString& patientKey, VisitRecord& record, vtkPolyData* scan, QString* error)
{
    // The clock is read once, so a generated date and a generated id describe the same second.
    return storeVisit(patientKey, record, scan, error, QDateTime::currentDateTime());
}

bool storeVisit(
    const QString& patientKey, VisitRecord& record, vtkPolyData* scan, QString* error, const QDateTime& now)
{
    const QString dir = patientVisitDir(patientKey);
    if (dir.isEmpty()) {
        fail(error, QStringLiteral("patient key"));
        return false;
    }
    // The date and id go straight into the caller's record, so they stay set there even when a
    // later step fails.
    if (record.date.empty())
        record.date = now.toString(Qt::ISODate).toStdString();
    if (record.id.empty())
        record.id = freeVisitId(dir, now);
    // This comes before mkpath so that a refused id leaves no folder behind.
    if (!isValidVisitId(record.id)) {
        fail(error, QStringLiteral("visit id"));
        return false;
    }
    const QString folder = dir + QLatin1Char('/') + text(record.id);
    // mkpath also creates the missing parents, so a patient's first visit needs no preparation.
    if (!QDir().mkpath(folder)) {
        fail(error, folder);
        return false;
    }
    // The scan has to be written before the JSON, which records hasScan. A null or empty scan
    // skips this and leaves the flag as the caller set it.
    if (scan && scan->GetNumberOfPoints() > 0)
        record.hasScan = writeScan(folder + QLatin1Char('/') + kScanFile, scan);
    const ortivex::io::WriteResult written
        = ortivex::io::writeFileAtomically(folder + QLatin1Char('/') + kVisitFile,
            QJsonDocument(recordToJson(record)).toJson(QJsonDocument::Indented));
    if (!written)
        fail(error, written.reason);
    return written.ok;
}

std::vector<VisitRecord> loadStoredVisits(const QString& patientKey)
{
    const QString dir = patientVisitDir(patientKey);
    if (dir.isEmpty())
        return {};
    std::vector<VisitRecord> visits;
    // A patient without a folder gives an empty list and so no visits. Sorting by name here also
    // settles the order of visits with equal dates further down.
    for (const QString& name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        VisitRecord record;
        if (!readVisitFile(dir + QLatin1Char('/') + name + QLatin1Char('/') + kVisitFile, record))
            continue;
        // The folder name is what loadVisitScan and removeStoredVisit build their paths from, so
        // it is the id that counts, whatever the JSON says.
        record.id = name.toStdString();
        visits.push_back(std::move(record));
    }
    // ISO dates run from year to second in fixed-width parts, so comparing them as text orders
    // them by time. Records without a date come first, and the stable sort keeps equal dates in
    // folder-name order.
    std::stable_sort(visits.begin(), visits.end(),
        [](const VisitRecord& a, const VisitRecord& b) { return a.date < b.date; });
    return visits;
}

vtkSmartPointer<vtkPolyData> loadVisitScan(const QString& patientKey, const std::string& visitId)
{
    const QString folder = visitDir(patientKey, visitId);
    if (folder.isEmpty())
        return nullptr;
    const QString path = folder + QLatin1Char('/') + kScanFile;
    if (!QFileInfo(path).isFile())
        return nullptr;
    return meshio::readMeshFile(path.toStdString(), MeshFileFormat::Vtp).polyData;
}

bool removeStoredVisit(const QString& patientKey, const std::string& visitId)
{
    const QString folder = visitDir(patientKey, visitId);
    if (folder.isEmpty())
        return false;
    // removeRecursively would empty the target of a link to a folder elsewhere.
    const QFileInfo info(folder);
    // isDir follows links, so a link to a folder passes the first test and is refused by the
    // second.
    if (!info.isDir() || info.isSymLink())
        return false;
    // A file that cannot be deleted makes this false, but the others may already be gone by then.
    return QDir(folder).removeRecursively();
}

} // namespace scoliosis
