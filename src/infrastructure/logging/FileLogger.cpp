#include "infrastructure/logging/FileLogger.h"

#include "core/logging/LogManager.h"

namespace infrastructure::logging {

FileLogger::FileLogger(const std::string& pathPrefix)
    : m_pathPrefix(pathPrefix)
{
}

FileLogger::~FileLogger()
{
    core::logging::LogManager::instance().unregisterLogger(this);
}

void FileLogger::log(const std::string& event, const std::map<std::string, std::string>& fields)
{
    m_records.add(event, fields);
}

bool FileLogger::rotateIfOlderThan(qint64)
{
    return false;
}

QString FileLogger::currentFilePath() const
{
    return {};
}

void FileLogger::setFileFinalizedCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_callbackMutex);
    m_fileFinalized = std::move(callback);
}

} // namespace infrastructure::logging
