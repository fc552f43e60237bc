#include "infrastructure/backend/HeadAlignmentHistorySyncService.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/logging/LogManager.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManager.h"
#include "scene/ShellEvents.h"
#include "scene/StorageEvents.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

const QStringList& alignmentTypes()
{
    static const QStringList types {QStringLiteral("PLACE_HEAD_MARKER"),
        QStringLiteral("APPLY_HEAD_ALIGNMENT"), QStringLiteral("ROTATE_MESH"),
        QStringLiteral("TRANSLATE_MESH")};
    return types;
}

constexpr int kMarkerTypes = 6; // the head marker types 0 to 5
constexpr double kIdentityTolerance = 1e-3;

using Matrix = std::array<double, 16>; // row by row

constexpr Matrix kIdentity {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix out {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
    return out;
}

Matrix translation(double x, double y, double z)
{
    Matrix m = kIdentity;
    m[3] = x;
    m[7] = y;
    m[11] = z;
    return m;
}

/// Rotation by `degrees` about the X, Y or Z axis (0, 1, 2) through `centre`,
/// right-handed; the identity for any other axis.
Matrix rotationAbout(int axis, double degrees, double cx, double cy, double cz)
{
    if (axis < 0 || axis > 2)
        return kIdentity;
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    Matrix r = kIdentity;
    const int i = (axis + 1) % 3; // the plane turned: (y, z), (z, x) or (x, y)
    const int j = (axis + 2) % 3;
    r[i * 4 + i] = c;
    r[i * 4 + j] = -s;
    r[j * 4 + i] = s;
    r[j * 4 + j] = c;
    return multiply(translation(cx, cy, cz), multiply(r, translation(-cx, -cy, -cz)));
}

QString typeOf(const QJsonValue& entry)
{
    return entry.toObject().value(QLatin1String("type")).toString();
}

/// Whether an alignment entry's matrix is a real alignment: not 16 elements,
/// or an element off the identity by more than the tolerance (NaN is not).
bool isRealAlignment(const QJsonObject& entry)
{
    const QJsonArray matrix = entry.value(QLatin1String("finalTransformMatrix")).toArray();
    if (!entry.value(QLatin1String("finalTransformMatrix")).isArray() || matrix.size() != 16)
        return true;
    for (int i = 0; i < 16; ++i) {
        const double value = matrix.at(i).toDouble(0.0) - kIdentity[static_cast<std::size_t>(i)];
        if (std::abs(value) > kIdentityTolerance)
            return true;
    }
    return false;
}

/// The marker type of a PLACE_HEAD_MARKER entry; -1 when missing or not an integer.
int markerTypeOf(const QJsonObject& entry)
{
    const QJsonValue value = entry.value(QLatin1String("markerType"));
    if (!value.isDouble() || value.toDouble() != std::floor(value.toDouble()))
        return -1;
    return value.toInt(-1);
}

/// The newest marker of each type 0 to 5, then the alignment that matters.
QJsonArray condensedOperations(const QJsonArray& history)
{
    const QString apply = QStringLiteral("APPLY_HEAD_ALIGNMENT");
    qsizetype chosen = -1;
    qsizetype realAt = -1;
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (typeOf(history.at(i)) != apply)
            continue;
        if (chosen < 0)
            chosen = i;
        if (isRealAlignment(history.at(i).toObject())) {
            chosen = realAt = i;
            break;
        }
    }
    std::array<QJsonObject, kMarkerTypes> markers;
    std::array<bool, kMarkerTypes> taken {};
    for (qsizetype i = (realAt >= 0 ? realAt : history.size()) - 1; i >= 0; --i) {
        const QJsonObject entry = history.at(i).toObject();
        if (entry.value(QLatin1String("type")).toString() != QLatin1String("PLACE_HEAD_MARKER"))
            continue;
        const int type = markerTypeOf(entry);
        if (type < 0 || type >= kMarkerTypes || taken[static_cast<std::size_t>(type)])
            continue;
        taken[static_cast<std::size_t>(type)] = true;
        markers[static_cast<std::size_t>(type)] = entry;
    }
    QJsonArray operations;
    for (int type = 0; type < kMarkerTypes; ++type)
        if (taken[static_cast<std::size_t>(type)])
            operations.append(markers[static_cast<std::size_t>(type)]);
    if (chosen >= 0)
        operations.append(history.at(chosen));
    return operations;
}

QString compactText(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

HeadAlignmentHistorySyncService::HeadAlignmentHistorySyncService(EventBus* bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

HeadAlignmentHistorySyncService::~HeadAlignmentHistorySyncService()
{
    if (m_bus)
        for (const std::uint64_t id : subscriptions_)
            m_bus->unsubscribe(id);
}

void HeadAlignmentHistorySyncService::setFileManager(CommandManager* commandManager, FileManager* fileManager)
{
    m_commandManager = commandManager;
    if (fileLoadedConnection_)
        disconnect(fileLoadedConnection_);
    m_fileManager = fileManager;
    if (fileManager && m_bus)
        fileLoadedConnection_ = connect(fileManager, &FileManager::fileLoaded, this,
            [this](const std::string& path) { onFileLoaded(path); });
}

void HeadAlignmentHistorySyncService::subscribeToEvents()
{
    if (!m_bus)
        return;
    for (const std::uint64_t id : subscriptions_)
        m_bus->unsubscribe(id);
    subscriptions_ = {
        m_bus->subscribe<CurrentPatientChangedEvent>(
            [this](CurrentPatientChangedEvent& e) { currentPatientId_ = e.patientId; }),
        m_bus->subscribe<MeshUploadedEvent>([this](MeshUploadedEvent& e) {
            if (!e.success)
                return;
            meshUuid_ = e.meshUuid.empty() ? e.fileHash : e.meshUuid;
            meshKey_ = meshKeyForPath(e.fileName);
            meshPatientId_ = e.patientId;
        }),
        m_bus->subscribe<MeshDownloadedEvent>([this](MeshDownloadedEvent& e) {
            // Another requester's download (a comparison panel) is not the scene's scan.
            if (!e.success || !e.requester.empty())
                return;
            meshUuid_ = e.meshUuid;
            if (!e.url.empty())
                meshKey_ = meshKeyForPath(e.url);
        }),
        m_bus->subscribe<HeadAlignmentPersistRequestedEvent>(
            [this](HeadAlignmentPersistRequestedEvent&) { persist(); }),
        // The command manager goes with the workspace; the scan's identity stays.
        m_bus->subscribe<WorkspaceTeardownEvent>(
            [this](WorkspaceTeardownEvent&) { setFileManager(nullptr, nullptr); }),
    };
}

void HeadAlignmentHistorySyncService::onFileLoaded(const std::string& filePath)
{
    meshKey_ = meshKeyForPath(filePath);
    meshUuid_.clear();
    meshPatientId_ = currentPatientId_;
    if (m_bus)
        m_bus->publish(HeadAlignmentHistoryFetchRequestedEvent {{}, meshKey_, currentPatientId_, {}});
}

void HeadAlignmentHistorySyncService::persist()
{
    qInfo("[HeadAlignment] Persist request received. meshKey=%s meshUuid=%s patientId=%s", meshKey_.c_str(),
        meshUuid_.c_str(), meshPatientId_.c_str());
    if (meshKey_.empty()) {
        qWarning("[HeadAlignment] Save skipped: mesh context missing (load/download a mesh first).");
        core::logging::LogManager::instance().log(
            "history_save_skipped", {{"reason", "mesh_context_missing"}});
        return;
    }
    requestSave(meshKey_, meshPatientId_);
}

void HeadAlignmentHistorySyncService::requestSave(const std::string& meshKey, const std::string& patientId)
{
    if (!m_bus || !m_commandManager || meshKey.empty())
        return;
    // A history that was only loaded, with nothing done since, is not stored again.
    const bool changed = std::any_of(
        m_commandManager->undoStack().begin(), m_commandManager->undoStack().end(), [](const auto& command) {
            return command
                && alignmentTypes().contains(command->parameters().value(QStringLiteral("type")).toString());
        });
    const QJsonArray history = m_commandManager->historyJson(alignmentTypes());
    if (!changed || history.isEmpty())
        return;
    const QJsonArray operations = condensedOperations(history);
    HeadAlignmentHistorySaveRequestedEvent request;
    request.meshUuid = meshUuid_;
    request.meshFileName = meshKey;
    request.patientId = patientId;
    request.operationsJson = compactText(operations).toStdString();
    request.finalTransformMatrixJson = compactText(composeFinalTransform(history)).toStdString();
    m_bus->publish(request);
    qInfo("[HeadAlignment] Save requested to backend. meshKey=%s meshUuid=%s entries=%lld", meshKey.c_str(),
        meshUuid_.c_str(), static_cast<long long>(operations.size()));
}

QJsonArray HeadAlignmentHistorySyncService::composeFinalTransform(const QJsonArray& entries)
{
    Matrix composed = kIdentity;
    for (const QJsonValue& value : entries) {
        const QJsonObject e = value.toObject();
        const QString type = e.value(QLatin1String("type")).toString();
        const auto number = [&e](const char* key) { return e.value(QLatin1String(key)).toDouble(0.0); };
        if (type == QLatin1String("TRANSLATE_MESH")) {
            composed = multiply(translation(number("tx"), number("ty"), number("tz")), composed);
        } else if (type == QLatin1String("ROTATE_MESH")) {
            const QJsonValue axis = e.value(QLatin1String("axisId"));
            composed = multiply(rotationAbout(axis.isDouble() ? axis.toInt(-1) : -1, number("angleDegrees"),
                                    number("centerX"), number("centerY"), number("centerZ")),
                composed);
        } else if (type == QLatin1String("APPLY_HEAD_ALIGNMENT")) {
            const QJsonArray m = e.value(QLatin1String("finalTransformMatrix")).toArray();
            if (m.size() != 16)
                continue;
            Matrix applied {};
            for (int i = 0; i < 16; ++i)
                applied[static_cast<std::size_t>(i)] = m.at(i).toDouble(0.0);
            composed = multiply(applied, composed);
        }
    }
    QJsonArray out;
    for (const double v : composed)
        out.append(v);
    return out;
}

std::string HeadAlignmentHistorySyncService::meshKeyForPath(const std::string& path)
{
    QString text = QString::fromStdString(path);
    if (const qsizetype query = text.indexOf(QLatin1Char('?')); query >= 0)
        text.truncate(query);
    const QFileInfo info(text);
    QString name = info.completeBaseName();
    if (name.isEmpty())
        name = info.fileName();
    // Turkish and common accented Latin letters keep their base letter.
    static const std::pair<char16_t, char> folds[] = {{u'ç', 'c'}, {u'Ç', 'C'}, {u'ğ', 'g'}, {u'Ğ', 'G'},
        {u'ı', 'i'}, {u'İ', 'I'}, {u'ö', 'o'}, {u'Ö', 'O'}, {u'ş', 's'}, {u'Ş', 'S'}, {u'ü', 'u'},
        {u'Ü', 'U'}, {u'é', 'e'}, {u'É', 'E'}, {u'è', 'e'}, {u'È', 'E'}, {u'ê', 'e'}, {u'Ê', 'E'},
        {u'à', 'a'}, {u'À', 'A'}, {u'â', 'a'}, {u'Â', 'A'}, {u'ã', 'a'}, {u'Ã', 'A'}};
    for (const auto& [from, to] : folds)
        name.replace(QChar(from), QLatin1Char(to));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString key;
    for (const QChar c : name) {
        const bool ascii = c.unicode() < 0x80;
        if ((ascii
                && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.')
                    || c == QLatin1Char('_')))
            || (!ascii && !c.isSurrogate() && c.isLetterOrNumber()))
            key.append(c);
    }
    if (key.isEmpty())
        key = QStringLiteral("mesh");
    return (key + QStringLiteral(".vtp")).toStdString();
}
