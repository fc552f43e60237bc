#include "infrastructure/backend/HeadAlignmentHistorySyncService.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManager.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace {

const QStringList& alignmentTypes()
{
    static const QStringList types {QStringLiteral("PLACE_HEAD_MARKER"),
        QStringLiteral("APPLY_HEAD_ALIGNMENT"), QStringLiteral("ROTATE_MESH"),
        QStringLiteral("TRANSLATE_MESH")};
    return types;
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
        m_bus->subscribe<HeadAlignmentPersistRequestedEvent>(
            [this](HeadAlignmentPersistRequestedEvent&) { requestSave(); }),
        // The command manager goes with the workspace; the scan's key stays.
        m_bus->subscribe<WorkspaceTeardownEvent>(
            [this](WorkspaceTeardownEvent&) { setFileManager(nullptr, nullptr); }),
    };
}

void HeadAlignmentHistorySyncService::onFileLoaded(const std::string& filePath)
{
    meshKey_ = meshKeyForPath(filePath);
    if (m_bus)
        m_bus->publish(HeadAlignmentHistoryFetchRequestedEvent {{}, meshKey_, {}, {}});
}

void HeadAlignmentHistorySyncService::requestSave()
{
    if (!m_bus || !m_commandManager || meshKey_.empty())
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
    HeadAlignmentHistorySaveRequestedEvent request;
    request.meshFileName = meshKey_;
    request.operationsJson = QJsonDocument(history).toJson(QJsonDocument::Compact).toStdString();
    m_bus->publish(request);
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
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString key;
    for (const QChar c : name) {
        const bool ascii = c.unicode() < 0x80;
        if ((ascii
                && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.')
                    || c == QLatin1Char('_')))
            || (!ascii && c.isLetterOrNumber()))
            key.append(c);
    }
    if (key.isEmpty())
        key = QStringLiteral("mesh");
    return (key + QStringLiteral(".vtp")).toStdString();
}
