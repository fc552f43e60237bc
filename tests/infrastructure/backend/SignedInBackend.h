#pragma once
// A local test backend with the clinic and storage tables and a doctor
// signed in to it, for the storage client and the alignment history tests;
// an authentication stand-in whose refresh hands the user manager a new
// token (or none), and a log sink that keeps what it receives.

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "core/EventBus.h"
#include "core/logging/ILogger.h"
#include "core/logging/LogManager.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/AuthManager.h"
#include "infrastructure/backend/SupabaseConfig.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

/// Counts refreshes; with `renews` each refresh gives the signed-in user a
/// new, valid access token, as a background refresh would.
class RefreshingAuth : public AuthManager {
public:
    RefreshingAuth(testbackend::TestBackend& backend, UserManager& users)
        : backend_(backend)
        , users_(users)
    {
    }
    void login(const std::string&, const std::string&) override { }
    void logout() override { }
    void refreshIfStale() override { refreshNow(); }
    void refreshNow() override
    {
        ++refreshes;
        if (!renews || !users_.getCurrentUser())
            return;
        // A different lifetime makes a different token within the same second.
        backend_.setAccessTokenLifetime(3600 + refreshes);
        const std::string id = users_.getCurrentUserId();
        users_.handleTokenRefreshed(AuthTokenRefreshedEvent {
            id, backend_.issueAccessToken(QString::fromStdString(id)).toStdString()});
    }

    int refreshes = 0;
    bool renews = false;

private:
    testbackend::TestBackend& backend_;
    UserManager& users_;
};

/// Keeps every log entry it is handed (any thread).
class KeptLog : public core::logging::ILogger {
public:
    KeptLog() { core::logging::LogManager::instance().registerLogger(this, false); }
    ~KeptLog() override { core::logging::LogManager::instance().unregisterLogger(this); }
    void log(const std::string& event, const std::map<std::string, std::string>& fields) override
    {
        const std::lock_guard lock(mutex_);
        entries_.push_back({event, fields});
    }
    /// The entries named `event` so far (queued ones delivered first).
    std::vector<std::map<std::string, std::string>> entries(const std::string& event)
    {
        core::logging::LogManager::instance().flush();
        const std::lock_guard lock(mutex_);
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& [name, fields] : entries_)
            if (name == event)
                out.push_back(fields);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> entries_;
};

/// The backend started, a doctor of clinic "t-1" and a second user (of no
/// clinic) added, the doctor signed in.
class SignedInBackend : public testing::Test {
protected:
    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        doctorId = backend.addUser(QStringLiteral("doc@clinic.invalid"), QStringLiteral("pw"));
        otherId = backend.addUser(QStringLiteral("other@clinic.invalid"), QStringLiteral("pw2"));
        // The doctor works in clinic "t-1", the clinic their sign-in names.
        backend.seedRows(QStringLiteral("ops_tenants"),
            QJsonArray {QJsonObject {{"id", "t-1"}, {"ad", "Klinik"}, {"abonelik", "aktif"}}});
        backend.seedRows(QStringLiteral("ops_uyelikler"),
            QJsonArray {QJsonObject {{"tenant_id", "t-1"}, {"user_id", doctorId},
                {"roller", QJsonArray {"doktor"}}, {"aktif", true}, {"created_at", "2026-01-01T00:00:00Z"}}});
        signIn(doctorId);
    }

    void signIn(const QString& userId)
    {
        UserLoggedInEvent login {std::make_shared<User>(userId.toStdString(), "doc@clinic.invalid",
            backend.issueAccessToken(userId).toStdString(), "t-1", "Klinik",
            std::vector<std::string> {"doktor"}, "")};
        users.handleUserLoggedIn(login);
    }

    void signOut()
    {
        UserLoggedInEvent none; // an event without a user signs out
        users.handleUserLoggedIn(none);
    }

    SupabaseConfig config() const { return SupabaseConfig(backend.baseUrl(), backend.anonKey()); }

    testbackend::TestBackend backend;
    QString doctorId;
    QString otherId;
    EventBus bus;
    UserManager users {nullptr};
    RefreshingAuth auth {backend, users};
};

} // namespace testsupport
