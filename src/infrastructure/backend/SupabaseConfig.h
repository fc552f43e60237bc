#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

/// The cloud backend's address and anonymous API key.
///
/// Both come from configuration, never from the program's code: the
/// environment variables ORTIVEX_BACKEND_URL and ORTIVEX_BACKEND_ANON_KEY when
/// set and not empty, else the settings `backend/url` and `backend/anonKey`.
/// Either may be empty, which leaves the program working locally. The key is
/// never logged. Read once, on first use of instance().
/// Threading: instance() is safe to call from any thread.
class SupabaseConfig {
public:
    SupabaseConfig() = default;
    SupabaseConfig(QString baseUrl, QByteArray anonKey)
        : m_baseUrl(std::move(baseUrl))
        , m_anonKey(std::move(anonKey))
    {
    }

    static const SupabaseConfig& instance();

    /// Reads the configuration now (used by instance(); tests call it directly).
    static SupabaseConfig fromEnvironmentAndSettings();

    /// Base URL without a trailing "/", e.g. "https://example.invalid".
    QString baseUrl() const { return m_baseUrl; }
    /// The anonymous API key as bytes.
    QByteArray anonKey() const { return m_anonKey; }

private:
    QString m_baseUrl;
    QByteArray m_anonKey;
};
