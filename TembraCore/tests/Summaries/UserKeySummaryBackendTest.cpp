#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Summaries/SummaryNotifier.h"
#include "TembraCore/Summaries/UserKeySummaryBackend.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore {
namespace user_key_summary_backend_test {

using nlohmann::json;

constexpr const char* openAIKey = "sk-user-9b2f-secret";
constexpr const char* geminiKey = "AIza-user-51c0-secret";
constexpr const char* summaryJSON =
    R"({"summary":"Ship on Friday.","sections":[],"key_topics":["release"],"action_items":[]})";

// A keychain whose every call fails, as a locked or unreachable store does.
class FailingKeychain final : public KeychainManaging {
  public:
    void set(const std::string&, const std::string&) override { fail(); }
    std::optional<std::string> read(const std::string&) override { fail(); }
    void delete_(const std::string&) override { fail(); }

  private:
    [[noreturn]] static void fail() { throw std::runtime_error("keyring locked"); }
};

class UserKeySummaryBackendTest : public ::testing::Test {
  protected:
    UserKeySummaryBackend backend(std::shared_ptr<KeychainManaging> store) {
        return UserKeySummaryBackend(settings,
                                     SummaryProviderFactory(http, std::move(store), hosts()));
    }
    SummaryProviderHosts hosts() const { return {server.endpoint(), server.endpoint()}; }
    static bool ready(UserKeySummaryBackend& backend) {
        return Async::blockOn([&] { return backend.isReady(); });
    }
    static std::optional<SummaryRoute> route(UserKeySummaryBackend& backend) {
        return Async::blockOn([&] { return backend.makeRoute(); });
    }

    Testing::AccountDatabase database;
    std::shared_ptr<AccountStateRepository> repository = std::make_shared<AccountStateRepository>(
        database.pool, Testing::testIdentity(), std::make_shared<PermissiveLoggingPolicy>(),
        database.telemetry());
    AccountStateSettings settings{repository};
    Testing::ReplayServer server;
    std::shared_ptr<HTTPClient> http = std::make_shared<Testing::HttplibTestClient>();
    std::shared_ptr<InMemoryKeychainManager> keychain = std::make_shared<InMemoryKeychainManager>();
};

TEST_F(UserKeySummaryBackendTest, ReadyOnlyForTheSelectedProvidersKey) {
    auto subject = backend(keychain);
    EXPECT_EQ(subject.costRegime(), SummaryCostRegime::localCap);
    EXPECT_FALSE(ready(subject));
    EXPECT_EQ(route(subject), std::nullopt);

    keychain->set(openAIKey, keychainKey(SummaryProviderKind::openai));
    EXPECT_FALSE(ready(subject));  // the provider is still Gemini
    settings.setSummaryProvider(SummaryProviderKind::openai);
    EXPECT_TRUE(ready(subject));

    keychain->set("", keychainKey(SummaryProviderKind::openai));
    EXPECT_FALSE(ready(subject));
    EXPECT_EQ(route(subject), std::nullopt);
    keychain->set("   ", keychainKey(SummaryProviderKind::openai));
    EXPECT_TRUE(ready(subject));
}

TEST_F(UserKeySummaryBackendTest, AKeychainFailureIsNotReadyButTheRouteThrows) {
    auto subject = backend(std::make_shared<FailingKeychain>());
    EXPECT_FALSE(ready(subject));
    EXPECT_THROW(route(subject), std::runtime_error);
}

TEST_F(UserKeySummaryBackendTest, RoutesCarryTheStoredModelAndThePriceTableRow) {
    using Key = AccountStateSettings::Key;
    keychain->set(geminiKey, keychainKey(SummaryProviderKind::gemini));
    keychain->set(openAIKey, keychainKey(SummaryProviderKind::openai));
    auto subject = backend(keychain);

    auto gemini = route(subject);
    ASSERT_TRUE(gemini);
    EXPECT_EQ(gemini->provider, "gemini");
    EXPECT_EQ(gemini->model, "gemini-3.6-flash");
    EXPECT_EQ(gemini->limits, (ModelPricing{0.75, 3.75, 1048576, 900000, 16384}));
    EXPECT_NEAR(gemini->meter->budget(900000, 16384).estimateUsd, 0.8248128, 1e-9);
    EXPECT_EQ(gemini->meter->budget(900000, 16384).dailyCapUsd, 2.0);

    settings.setSummaryModelId("gemini-3.5-flash-lite");
    EXPECT_EQ(route(subject)->limits, ModelPriceTable::gemini35FlashLite);

    settings.setSummaryProvider(SummaryProviderKind::openai);
    settings.setSummaryModelId("gpt-5-unlisted");
    settings.setDailyCostCapUsd(7.5);
    auto openAI = route(subject);
    ASSERT_TRUE(openAI);
    EXPECT_EQ(openAI->provider, "openai");
    EXPECT_EQ(openAI->model, "gpt-5-unlisted");
    EXPECT_EQ(openAI->limits, ModelPriceTable::gpt4oMini);
    EXPECT_EQ(openAI->meter->budget(1000, 1000).dailyCapUsd, 7.5);
    // The meter books the price table's cost, not what the provider reported.
    const double priced = openAI->meter->costUsd({1'000'000, 1'000'000, std::nullopt});
    EXPECT_NEAR(priced, (0.15 + 0.60) * 1.12, 1e-9);
    EXPECT_EQ(openAI->meter->costUsd({1'000'000, 1'000'000, 5.0}), priced);

    for (const char* cap : {"0", "-3", "plenty"}) {
        settings.set(Key::dailyCostCapUsd, cap);
        EXPECT_EQ(route(subject)->meter->budget(1, 1).dailyCapUsd, 2.0) << cap;
    }
}

TEST_F(UserKeySummaryBackendTest, FactoryProvidersReachTheirEndpointsWithTheirKeys) {
    Testing::LogCapture logs;
    keychain->set(openAIKey, keychainKey(SummaryProviderKind::openai));
    SummaryProviderFactory factory(http, keychain, hosts());
    EXPECT_EQ(factory.makeService(SummaryProviderKind::gemini), nullptr);
    auto openAI = factory.makeService(SummaryProviderKind::openai);
    ASSERT_NE(openAI, nullptr);
    EXPECT_NE(openAI, factory.makeService(SummaryProviderKind::openai));

    SummaryRequest request;
    request.chunk = {SummaryChunk::Role::singlePass, "You: ship it"};
    request.model = "gpt-4o-mini";
    request.maxOutputTokens = 500;
    server.enqueue({200,
                    {},
                    json{{"choices", json::array({{{"finish_reason", "stop"},
                                                   {"message", {{"content", summaryJSON}}}}})}}
                        .dump()});
    Async::blockOn([&] { return openAI->summarize(request); });

    keychain->set(geminiKey, keychainKey(SummaryProviderKind::gemini));
    auto gemini = factory.makeService(SummaryProviderKind::gemini);
    ASSERT_NE(gemini, nullptr);
    request.model = "gemini-3.6-flash";
    server.enqueue(
        {200,
         {},
         json{{"candidates",
               json::array({{{"finishReason", "STOP"},
                             {"content", {{"parts", json::array({{{"text", summaryJSON}}})}}}}})}}
             .dump()});
    Async::blockOn([&] { return gemini->summarize(request); });

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/v1/chat/completions");
    EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer ") + openAIKey);
    EXPECT_EQ(sent[1].target.rfind("/v1beta/models/gemini-3.6-flash", 0), 0u) << sent[1].target;
    const std::string log = logs.text();
    EXPECT_EQ(log.find(openAIKey), std::string::npos);
    EXPECT_EQ(log.find(geminiKey), std::string::npos);
}

TEST(DefaultSummaryNotifier, UserInfoHoldsTheSummaryIdOnlyWhenGiven) {
    NotificationCenter center;
    std::vector<Notification> seen;
    center.addObserver(std::string(summaryGeneratedNotification), nullptr,
                       [&](const Notification& notification) { seen.push_back(notification); });
    DefaultSummaryNotifier notifier(center);
    notifier.summaryGenerated("t-1", std::nullopt);
    notifier.summaryGenerated("t-2", "s-2");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].object, nullptr);
    EXPECT_EQ(seen[0].userInfo, (NotificationUserInfo{{"transcriptionId", std::string("t-1")}}));
    EXPECT_EQ(seen[1].userInfo, (NotificationUserInfo{{"transcriptionId", std::string("t-2")},
                                                      {"summaryId", std::string("s-2")}}));
}

}  // namespace user_key_summary_backend_test
}  // namespace TembraCore
