#include "infrastructure/logging/SupabaseLoggerImpl.h"

#include "core/logging/LogManager.h"

SupabaseLoggerImpl::SupabaseLoggerImpl(EventBus* bus, const std::string& userId, QObject* parent,
                                       QNetworkAccessManager*)
    : QObject(parent)
    , m_bus(bus)
    , m_defaultUserId(userId)
{
}

SupabaseLoggerImpl::~SupabaseLoggerImpl()
{
    core::logging::LogManager::instance().unregisterLogger(this);
}

void SupabaseLoggerImpl::log(const std::string& event, const std::map<std::string, std::string>& fields)
{
    m_records.add(event, fields);
}

void SupabaseLoggerImpl::setUserIdProvider(std::function<std::string()> provider)
{
    std::lock_guard lock(m_providerMutex);
    m_userIdProvider = std::move(provider);
}

void SupabaseLoggerImpl::setAuthTokenProvider(std::function<std::string()> provider)
{
    std::lock_guard lock(m_providerMutex);
    m_authTokenProvider = std::move(provider);
}

void SupabaseLoggerImpl::setSessionIdProvider(std::function<std::string()> provider)
{
    std::lock_guard lock(m_providerMutex);
    m_sessionIdProvider = std::move(provider);
}
