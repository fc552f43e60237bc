#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

/// The cloud backend's address, anonymous API key and the names of its
/// tables, buckets and storage endpoints.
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
    /// Whether both the address and the key are set; without them nobody can sign in.
    bool isConfigured() const { return !m_baseUrl.isEmpty() && !m_anonKey.isEmpty(); }
    /// Table the telemetry rows go into.
    QString eventsTable() const { return QStringLiteral("user_events"); }
    /// The release table.
    QString appVersionsTable() const { return QStringLiteral("app_versions"); }
    /// A model-upload bucket (the storage client names its own).
    QString modelUploadBucket() const { return QStringLiteral("ortivex_model_upload"); }
    /// Region of the storage's S3-compatible interface.
    QString s3Region() const { return QStringLiteral("eu-west-1"); }
    /// The storage's S3-compatible endpoint: the base URL followed by
    /// "/storage/v1/s3"; empty when no base URL is configured.
    QString s3Endpoint() const
    {
        return m_baseUrl.isEmpty() ? QString() : m_baseUrl + QStringLiteral("/storage/v1/s3");
    }

private:
    QString m_baseUrl;
    QByteArray m_anonKey;
};
