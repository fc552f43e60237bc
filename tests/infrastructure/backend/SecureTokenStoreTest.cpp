#include "infrastructure/backend/SecureTokenStore.h"

#include "InMemoryKeychain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Op = KeychainAccess::Operation;

struct Store {
    std::shared_ptr<testsupport::InMemoryKeychain> keychain
        = std::make_shared<testsupport::InMemoryKeychain>();
    std::unique_ptr<SecureTokenStore> store;
    std::vector<std::string> calls; ///< callbacks in the order they ran

    Store()
    {
        keychain->holdJobs = true;
        store = std::make_unique<SecureTokenStore>(nullptr, keychain);
    }
    std::function<void(bool)> note(const std::string& name)
    {
        return [this, name](bool ok) { calls.push_back(name + (ok ? ":ok" : ":failed")); };
    }
    void finishAll()
    {
        while (keychain->finishNext()) { }
    }
};

} // namespace

TEST(SecureTokenStore, ASaveDuringADeleteWaitsForItAndOnlyTheLastWaitingSaveIsMade)
{
    Store s;
    s.keychain->entry = QStringLiteral("old");
    s.store->clearRefreshToken(s.note("clear"));
    s.store->saveRefreshToken(QStringLiteral("first"), s.note("first"));
    s.store->saveRefreshToken(QStringLiteral("second"), s.note("second"));
    EXPECT_EQ(s.keychain->started, (std::vector<Op> {Op::Delete})) << "no write runs beside the delete";

    ASSERT_TRUE(s.keychain->finishNext());
    EXPECT_EQ(s.keychain->started, (std::vector<Op> {Op::Delete, Op::Write}));
    EXPECT_EQ(s.calls, (std::vector<std::string> {"clear:ok"}))
        << "the delete reports after the write started";
    s.finishAll();
    EXPECT_EQ(s.calls, (std::vector<std::string> {"clear:ok", "second:ok"}))
        << "the first waiting save is dropped";
    EXPECT_EQ(s.keychain->entry, QStringLiteral("second"));
}

TEST(SecureTokenStore, AClearDropsAWaitingSave)
{
    Store s;
    s.store->clearRefreshToken(nullptr);
    s.store->saveRefreshToken(QStringLiteral("waiting"), s.note("save"));
    s.store->clearRefreshToken(s.note("clear"));
    s.finishAll();
    EXPECT_EQ(s.keychain->started, (std::vector<Op> {Op::Delete, Op::Delete}));
    EXPECT_EQ(s.calls, (std::vector<std::string> {"clear:ok"}));
    EXPECT_FALSE(s.keychain->entry);
}

TEST(SecureTokenStore, AMissingEntryIsAFailedLoadButASuccessfulDelete)
{
    Store s;
    std::vector<std::pair<bool, QString>> loads;
    s.store->loadRefreshToken([&](bool ok, const QString& token) { loads.emplace_back(ok, token); });
    s.store->clearRefreshToken(s.note("clear"));
    s.finishAll();
    EXPECT_EQ(loads, (std::vector<std::pair<bool, QString>> {{false, QString()}}));
    EXPECT_EQ(s.calls, (std::vector<std::string> {"clear:ok"}));

    s.keychain->entry = QStringLiteral("stored");
    s.store->loadRefreshToken([&](bool ok, const QString& token) { loads.emplace_back(ok, token); });
    s.finishAll();
    EXPECT_EQ(loads.back(), std::make_pair(true, QStringLiteral("stored")));
}

TEST(SecureTokenStore, KeychainErrorsReachTheCallerOnlyAsFalse)
{
    Store s;
    s.keychain->entry = QStringLiteral("stored");
    s.keychain->failing = true;
    std::vector<std::pair<bool, QString>> loads;
    s.store->saveRefreshToken(QStringLiteral("new"), s.note("save"));
    s.store->loadRefreshToken([&](bool ok, const QString& token) { loads.emplace_back(ok, token); });
    s.store->clearRefreshToken(s.note("clear"));
    s.store->saveRefreshToken(QStringLiteral("later"), nullptr); // an empty callback is never called
    s.finishAll();
    EXPECT_EQ(s.calls, (std::vector<std::string> {"save:failed", "clear:failed"}));
    EXPECT_EQ(loads, (std::vector<std::pair<bool, QString>> {{false, QString()}}))
        << "no token text leaks out";
}

TEST(SecureTokenStore, JobsOfADestroyedStoreNeverCallBack)
{
    Store s;
    s.store->saveRefreshToken(QStringLiteral("t"), s.note("save"));
    s.store.reset();
    s.finishAll();
    EXPECT_TRUE(s.calls.empty());
}
