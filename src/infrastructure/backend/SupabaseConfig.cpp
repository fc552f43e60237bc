#include "infrastructure/backend/SupabaseConfig.h"

#include <QSettings>

namespace {

QString configured(const char* environmentName, const QString& settingsKey)
{
    const QString fromEnvironment = qEnvironmentVariable(environmentName).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QSettings().value(settingsKey).toString().trimmed();
}

} // namespace

const SupabaseConfig& SupabaseConfig::instance()
{
    static const SupabaseConfig config = fromEnvironmentAndSettings();
    return config;
}

SupabaseConfig SupabaseConfig::fromEnvironmentAndSettings()
{
    SupabaseConfig config;
    config.m_baseUrl = configured("ORTIVEX_BACKEND_URL", QStringLiteral("backend/url"));
    while (config.m_baseUrl.endsWith(QLatin1Char('/')))
        config.m_baseUrl.chop(1);
    config.m_anonKey = configured("ORTIVEX_BACKEND_ANON_KEY", QStringLiteral("backend/anonKey")).toUtf8();
    return config;
}
