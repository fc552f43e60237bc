/*
 * Checks how the backend address and key are resolved when neither source is set, when only the
 * settings are, and when both are. The steps share one test because each starts from the state the
 * previous one left.
 */
#include "infrastructure/backend/SupabaseConfig.h"

#include <gtest/gtest.h>

#include <QSettings>

// The backend address and key come from configuration only: environment first, then settings.
TEST(SupabaseConfig, ReadsEnvironmentThenSettings)
{
    qunsetenv("ORTIVEX_BACKEND_URL");
    qunsetenv("ORTIVEX_BACKEND_ANON_KEY");
    EXPECT_TRUE(SupabaseConfig::fromEnvironmentAndSettings().baseUrl().isEmpty());
    EXPECT_TRUE(SupabaseConfig::fromEnvironmentAndSettings().anonKey().isEmpty());

    QSettings().setValue("backend/url", "https://settings.invalid/");
    QSettings().setValue("backend/anonKey", "settings-key");
    auto config = SupabaseConfig::fromEnvironmentAndSettings();
    // The stored address ends in a slash and the result does not, so the value is normalised
    // rather than returned verbatim.
    EXPECT_EQ(config.baseUrl(), "https://settings.invalid");
    EXPECT_EQ(config.anonKey(), "settings-key");

    // The settings written above are still stored, which makes this a test of precedence. The
    // spaces around the address must be trimmed too.
    qputenv("ORTIVEX_BACKEND_URL", " https://env.invalid ");
    qputenv("ORTIVEX_BACKEND_ANON_KEY", "env-key");
    config = SupabaseConfig::fromEnvironmentAndSettings();
    EXPECT_EQ(config.baseUrl(), "https://env.invalid");
    EXPECT_EQ(config.anonKey(), "env-key");
    qunsetenv("ORTIVEX_BACKEND_URL");
    qunsetenv("ORTIVEX_BACKEND_ANON_KEY");
}
