#include "infrastructure/backend/HeadAlignmentHistoryManager.h"

#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/io/AtomicFileWrite.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/Lang.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

const QLatin1String kOperations("operations");
const QLatin1String kFinalMatrix("final_transform_matrix");

QByteArray compact(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return {};
}

} // namespace

HeadAlignmentHistoryManager::HeadAlignmentHistoryManager(EventBus* bus, UserManager* users, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_users(users)
    , folder_(QDir(appDataDirectory()).filePath(QStringLiteral("alignment_histories")))
{
}

HeadAlignmentHistoryManager::~HeadAlignmentHistoryManager()
{
    if (m_bus)
        for (const std::uint64_t id : subscriptions_)
            m_bus->unsubscribe(id);
}

void HeadAlignmentHistoryManager::subscribeToEvents()
{
    if (!m_bus)
        return;
    // Called again for every workspace: one subscription each, never two.
    for (const std::uint64_t id : subscriptions_)
        m_bus->unsubscribe(id);
    subscriptions_ = {
        m_bus->subscribe<HeadAlignmentHistoryFetchRequestedEvent>(
            [this](HeadAlignmentHistoryFetchRequestedEvent& e) { fetchHistory(e); }),
        m_bus->subscribe<HeadAlignmentHistorySaveRequestedEvent>(
            [this](HeadAlignmentHistorySaveRequestedEvent& e) { saveHistory(e); }),
    };
}

QString HeadAlignmentHistoryManager::fileFor(const std::string& meshKey) const
{
    const QString name = QString::fromStdString(meshKey);
    // A mesh key is a file name of its own: nothing that leaves the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.startsWith(QLatin1Char('.')))
        return {};
    return QDir(folder_).filePath(name + QStringLiteral(".json"));
}

bool HeadAlignmentHistoryManager::saveHistory(const HeadAlignmentHistorySaveRequestedEvent& request)
{
    const QString path = fileFor(request.meshFileName);
    if (path.isEmpty())
        return false;
    QJsonObject row;
    row.insert(QStringLiteral("mesh_uuid"), QString::fromStdString(request.meshUuid));
    row.insert(QStringLiteral("mesh_file_name"), QString::fromStdString(request.meshFileName));
    row.insert(QStringLiteral("patient_id"), QString::fromStdString(request.patientId));
    row.insert(
        kOperations, QJsonDocument::fromJson(QByteArray::fromStdString(request.operationsJson)).array());
    if (!request.finalTransformMatrixJson.empty())
        row.insert(kFinalMatrix,
            QJsonDocument::fromJson(QByteArray::fromStdString(request.finalTransformMatrixJson)).array());
    QDir().mkpath(folder_);
    const ortivex::io::WriteResult written
        = ortivex::io::writeFileAtomically(path, QJsonDocument(row).toJson(QJsonDocument::Indented));
    if (!written) {
        qWarning("Alignment history not stored: %s", qUtf8Printable(written.error));
        if (m_bus)
            m_bus->publish(
                OverlayHintRequestedEvent {Lang::tr("alignment_history_store_failed").toStdString(), 0});
    }
    return written.ok;
}

void HeadAlignmentHistoryManager::fetchHistory(const HeadAlignmentHistoryFetchRequestedEvent& request)
{
    if (!m_bus)
        return;
    HeadAlignmentHistoryLoadedEvent answer;
    answer.requester = request.requestSource;
    const QString path = fileFor(request.meshFileName);
    if (!path.isEmpty() && QFile::exists(path)) {
        QFile file(path);
        const QJsonDocument document
            = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
        if (document.isObject()) {
            const QJsonObject row = document.object();
            const QJsonValue operations = row.value(kOperations);
            answer.success = true;
            answer.found = operations.isArray() || operations.isObject();
            answer.operationsJson = compact(operations).toStdString();
            if (row.value(kFinalMatrix).isArray())
                answer.finalTransformJson = compact(row.value(kFinalMatrix)).toStdString();
        }
    } else {
        answer.success = !path.isEmpty(); // nothing stored for this scan
    }
    // Answered later, as the backend's reply would be: the scan that asked
    // is adopted by then.
    QPointer<HeadAlignmentHistoryManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, answer]() mutable {
            if (self && self->m_bus)
                self->m_bus->publish(answer);
        },
        Qt::QueuedConnection);
}
