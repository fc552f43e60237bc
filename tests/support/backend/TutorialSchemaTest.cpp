/*
 * Runs the tutorial media store against the local backend loaded with the demo seed, to check that
 * the media need a signed-in user and that what the store resolves has the expected shape. An
 * anonymous request comes first; then a user is added, and the token issued for that user reaches
 * the store through a callback. The store's ready and telemetry callbacks tell the test when the
 * three prefetched items are settled.
 */
#include "support/backend/TutorialSchema.h"
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include "support/TestUtils.h"
#include "tutorial/TutorialMediaStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

namespace {

using testbackend::TestBackend;

/// The demo seed's tutorial media, as the running program reads them.
TEST(TutorialSchema, DemoMediaAreServedToSignedInUsersOnlyAndMatchTheirManifest)
{
    TestBackend backend;
    ASSERT_NE(backend.start(), 0);
    testbackend::installClinicSchema(backend);
    QFile seed(testbackend::tutorialDemoSeedPath());
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    backend.loadSeed(QJsonDocument::fromJson(seed.readAll()).object());

    // Without a bearer the private bucket answers nothing.
    QNetworkAccessManager network;
    QNetworkRequest anonymous(QUrl(
        backend.baseUrl() + QStringLiteral("/storage/v1/object/authenticated/tutorial-media/manifest.json")));
    // The key is sent, so the bearer is what this request lacks.
    anonymous.setRawHeader("apikey", backend.anonKey());
    QNetworkReply* reply = network.get(anonymous);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return reply->isFinished(); }, 3000));
    EXPECT_NE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    const QString token
        = QString::fromUtf8(backend.issueAccessToken(backend.addUser("t@demo.test", "pw-123456")));
    QTemporaryDir cache;
    ortivex::tutorial::SupabaseTutorialMediaStore store(
        ortivex::tutorial::TutorialMediaStoreConfig {backend.baseUrl(), QString::fromUtf8(backend.anonKey()),
            QStringLiteral("tutorial-media"), cache.path(), QString()},
        [token] { return token; });
    std::vector<std::string> failures;
    // Any telemetry event counts as a failure, whatever its name, so it also ends the wait below:
    // two ready items and one event already make three, and the check for no failures then reports
    // it.
    store.setTelemetrySink([&](const std::string& event, const auto&) { failures.push_back(event); });
    std::vector<std::string> ready;
    store.addReadyListener([&](const std::string& id) { ready.push_back(id); });
    store.prefetch({"rur.welcome.intro", "rur.align.axis", "rur.sample.head"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return ready.size() + failures.size() >= 3; }, 5000));
    EXPECT_TRUE(failures.empty());
    const auto clip = store.resolve("rur.align.axis");
    // Stops here on an empty result, since the next line dereferences it.
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frameCount, 4);
    ASSERT_TRUE(store.resolve("rur.sample.head"));
    EXPECT_EQ(store.resolve("rur.sample.head")->alignment.size(), 16u);
}

} // namespace
