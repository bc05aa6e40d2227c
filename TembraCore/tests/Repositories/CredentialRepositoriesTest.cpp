#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/Repositories/LocalCredentialRepository.h"
#include "TembraCore/tests/Auth/CredentialTestSupport.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"

namespace TembraCore {
namespace credential_repositories_test {

using Testing::MigratedDatabase;

TEST(LocalCredentialRepository, StampsOnSaveAndKeepsTheCreationTimeOnResave) {
    MigratedDatabase database(DatabaseTier::global);
    auto accounts = database.repository<KnownAccountRepository>();
    auto credentials = database.repository<LocalCredentialRepository>();
    accounts.insert(KnownAccount::make("u-1", "local", 1));

    const auto stored = credentials.save(LocalCredential::make("u-1", "hash-1"));
    ASSERT_TRUE(stored.createdAt);
    EXPECT_EQ(stored.createdAt, stored.updatedAt);
    EXPECT_EQ(credentials.credential("u-1"), stored);

    auto changed = stored;
    changed.passwordHash = "hash-2";
    changed.updatedAt = std::int64_t{0};
    const auto resaved = credentials.insert(changed);
    EXPECT_EQ(resaved.createdAt, stored.createdAt);
    EXPECT_GE(*resaved.updatedAt, *stored.updatedAt);
    EXPECT_EQ(credentials.credential("u-1")->passwordHash, "hash-2");
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM local_credentials"), 1);
    EXPECT_EQ(credentials.credential("missing"), std::nullopt);

    // Only an existing known account can hold a credential.
    EXPECT_THROW(credentials.save(LocalCredential::make("nobody", "h")), TembraDatabaseError);
}

TEST(KnownAccountRepository, InsertsALocalAccountWithItsCredentialOrNeither) {
    MigratedDatabase database(DatabaseTier::global);
    auto accounts = database.repository<KnownAccountRepository>();
    auto account = KnownAccount::make("u-1", "local", 1);
    account.email = "ada@example.com";
    const auto credential = LocalCredential::make("u-1", "hash");
    using Insert = KnownAccountRepository::LocalAccountInsert;

    database.execute(
        "CREATE TRIGGER refuse_credentials BEFORE INSERT ON local_credentials BEGIN "
        "SELECT RAISE(ABORT, 'credential store refused'); END");
    EXPECT_THROW(accounts.insertLocalAccount(account, credential), TembraDatabaseError);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM known_accounts"), 0);

    database.execute("DROP TRIGGER refuse_credentials");
    EXPECT_EQ(accounts.insertLocalAccount(account, credential), Insert::inserted);
    auto sameAddress = KnownAccount::make("u-2", "local", 2);
    sameAddress.email = "ada@example.com";
    EXPECT_EQ(accounts.insertLocalAccount(sameAddress, LocalCredential::make("u-2", "h2")),
              Insert::accountConflict);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM known_accounts"), 1);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM local_credentials"), 1);
}

TEST(ConnectedAccountRepository, UpsertStampsOnlyAMissingCreationTimeAndUpdatesInPlace) {
    MigratedDatabase database(DatabaseTier::account);
    auto accounts = database.repository<ConnectedAccountRepository>();

    auto kept = ConnectedAccount::make("s-1", "a@example.com", "calendar");
    kept.createdAtMs = 42;
    EXPECT_EQ(accounts.upsert(kept).createdAtMs, 42);

    const auto stamped = accounts.insert(ConnectedAccount::make("s-2", std::nullopt, std::nullopt));
    ASSERT_TRUE(stamped.createdAtMs);
    EXPECT_GT(*stamped.createdAtMs, 0);

    auto renamed = kept;
    renamed.email = "b@example.com";
    Async::blockOn([&] { return accounts.upsertAsync(renamed); });
    EXPECT_EQ(accounts.account("s-1"), renamed);
    EXPECT_EQ(Async::blockOn([&] { return accounts.accountAsync("s-1"); }), renamed);
    EXPECT_EQ(accounts.account("missing"), std::nullopt);
    EXPECT_EQ(accounts.all().size(), 2u);
    EXPECT_EQ(Async::blockOn([&] { return accounts.allAsync(); }).size(), 2u);
}

}  // namespace credential_repositories_test
}  // namespace TembraCore
