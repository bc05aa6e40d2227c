#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <variant>

#include "Platform/Async/Spawn.h"
#include "TembraCore/ActionItems/ActionItemExtractionSink.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/SummaryConsentRepository.h"
#include "TembraCore/Summaries/Gateway/ProxySummaryBackend.h"
#include "TembraCore/Summaries/SummaryGenerator.h"
#include "TembraCore/Summaries/SummaryNotifier.h"
#include "TembraCore/Summaries/UserKeySummaryBackend.h"
#include "TembraCore/tests/ActionItems/ActionItemTestSupport.h"
#include "TembraCore/tests/Support/ReplayServer.h"

namespace TembraCore::Testing {

// A model service that answers from a script, runs a hook before each answer and keeps every
// request; an empty script answers with an empty body.
class ScriptedSummaryService final : public SummaryService {
  public:
    using Step = std::variant<SummaryResult, std::exception_ptr>;

    void answer(SummaryResult result) {
        std::lock_guard guard(lock_);
        script_.push_back(std::move(result));
    }
    void fail(std::exception_ptr error) {
        std::lock_guard guard(lock_);
        script_.push_back(std::move(error));
    }
    void onCall(std::function<void()> hook) { hook_ = std::move(hook); }

    Async::Task<SummaryResult> summarize(SummaryRequest request) override {
        Step next = SummaryResult{};
        {
            std::lock_guard guard(lock_);
            requests_.push_back(std::move(request));
            if (!script_.empty()) {
                next = script_.front();
                script_.pop_front();
            }
        }
        if (hook_)
            hook_();
        if (auto* error = std::get_if<std::exception_ptr>(&next))
            std::rethrow_exception(*error);
        co_return std::get<SummaryResult>(next);
    }

    std::vector<SummaryRequest> requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }

  private:
    std::mutex lock_;
    std::deque<Step> script_;
    std::vector<SummaryRequest> requests_;
    std::function<void()> hook_;
};

// A backend whose route carries a scripted service and the price table's meter of OpenAI.
class ScriptedSummaryBackend final : public SummaryBackend {
  public:
    explicit ScriptedSummaryBackend(double dailyCapUsd = 2.0)
        : meter_(std::make_shared<PriceTableMetering>(SummaryProviderKind::openai, "gpt-4o-mini",
                                                      dailyCapUsd)) {}

    Async::Task<bool> isReady() override { co_return true; }
    SummaryCostRegime costRegime() const override { return SummaryCostRegime::localCap; }
    Async::Task<std::optional<SummaryRoute>> makeRoute() override {
        co_return SummaryRoute{"openai", "gpt-4o-mini", ModelPriceTable::gpt4oMini, service,
                               meter_};
    }

    std::shared_ptr<ScriptedSummaryService> service = std::make_shared<ScriptedSummaryService>();

  private:
    std::shared_ptr<SummaryMetering> meter_;
};

class FixedCredentials final : public ProxyCredentialProviding {
  public:
    Async::Task<ProxySessionCredential> credential() override {
        co_return ProxySessionCredential{"acct-token-secret"};
    }
};

// Counts the "summary generated" notices of a private centre.
class SummaryNotices {
  public:
    SummaryNotices() {
        center_.addObserver(std::string(summaryGeneratedNotification), nullptr,
                            [this](const Notification&) { ++count_; });
    }
    std::shared_ptr<SummaryNotifying> notifier() { return notifier_; }
    int count() const { return count_.load(); }

  private:
    NotificationCenter center_;
    std::shared_ptr<SummaryNotifying> notifier_ = std::make_shared<DefaultSummaryNotifier>(center_);
    std::atomic<int> count_ = 0;
};

// An account file with a recording to summarise, the repositories a generator needs, a loopback
// server to stand in for the gateway or OpenAI, and pinned clock and display zone.
struct GeneratorHarness {
    static constexpr std::int64_t nowMs = 1'760'000'000'000;  // 2025-10-09T08:53:20Z

    RecordingStore store;
    IdentityContext identity = testIdentity();
    std::shared_ptr<AuthorizationPolicy> policy = store.policy;
    std::shared_ptr<SummaryRepository> summaries = std::make_shared<SummaryRepository>(
        store.database.pool, identity, policy, store.database.telemetry());
    std::shared_ptr<ActionItemRepository> actionItems = std::make_shared<ActionItemRepository>(
        store.database.pool, identity, policy, store.database.telemetry());
    std::shared_ptr<TranscriptSegmentRepository> segments =
        std::make_shared<TranscriptSegmentRepository>(store.database.pool, identity, policy,
                                                      store.database.telemetry());
    std::shared_ptr<TranscriptionRepository> transcriptions =
        std::make_shared<TranscriptionRepository>(store.database.pool, identity, policy,
                                                  store.database.telemetry());
    std::shared_ptr<PersonRepository> persons = std::make_shared<PersonRepository>(
        store.database.pool, identity, policy, store.database.telemetry());
    std::shared_ptr<SpeakerAttributionRepository> attributions =
        std::make_shared<SpeakerAttributionRepository>(store.database.pool, identity, policy,
                                                       store.database.telemetry());
    std::shared_ptr<AccountStateRepository> accountState = std::make_shared<AccountStateRepository>(
        store.database.pool, identity, policy, store.database.telemetry());
    std::shared_ptr<SummaryConsentRepository> consent =
        std::make_shared<SummaryConsentRepository>(store.database.pool, identity);
    AccountStateSettings settings{accountState};

    ReplayServer server;
    std::shared_ptr<HTTPClient> http = std::make_shared<HttplibTestClient>();
    SummaryNotices summaryNotices;
    PostedNotices itemNotices;
    std::shared_ptr<const ActionItemNotifying> itemNotifier{std::shared_ptr<void>{},
                                                            &itemNotices.notifier()};
    std::shared_ptr<ExtractionSink> sink =
        std::make_shared<ActionItemExtractionSink>(actionItems, itemNotifier);
    std::function<Async::Task<bool>(std::string)> suppression =
        [](std::string) -> Async::Task<bool> { co_return false; };

    GeneratorHarness() { settings.setSendsTranscriptsToOpenAI(true); }

    MeetingAttendeeResolver attendeeResolver() const { return {persons}; }
    SpeakerAttributionResolver attributionResolver() const { return {attributions, persons}; }

    std::shared_ptr<SummaryGenerator> generator(std::shared_ptr<SummaryBackend> backend) {
        SummaryGate gate{settings, backend, consent};
        auto suppressed = suppression;
        return std::make_shared<SummaryGenerator>(
            summaries, actionItems, segments, transcriptions, attendeeResolver(),
            attributionResolver(), gate, backend, summaryNotices.notifier(), sink,
            [suppressed](std::string uid) { return suppressed(std::move(uid)); },
            [] { return nowMs; }, [] { return std::string("Europe/Berlin"); });
    }

    std::shared_ptr<SummaryBackend> gatewayBackend() {
        GatewayConfig gateway{server.endpoint()};
        auto credentials = std::make_shared<FixedCredentials>();
        auto session = std::make_shared<ProxySession>(
            gateway, ProxyClientDescriptor{ProxyClientDescriptor::Platform::macos, "2.4", 311},
            http, credentials, nullptr,
            [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs)); });
        return std::make_shared<ProxySummaryBackend>(session, gateway, http, credentials,
                                                     "gemini-3.6-flash");
    }

    std::shared_ptr<InMemoryKeychainManager> keychain = std::make_shared<InMemoryKeychainManager>();

    std::shared_ptr<SummaryBackend> openAIBackend() {
        settings.setSummaryProvider(SummaryProviderKind::openai);
        keychain->set("sk-user-key-secret", keychainKey(SummaryProviderKind::openai));
        return std::make_shared<UserKeySummaryBackend>(
            settings,
            SummaryProviderFactory(http, keychain, {server.endpoint(), server.endpoint()}));
    }

    std::string segment(const std::string& recording, std::optional<std::string> speaker,
                        std::optional<std::string> subSpeaker, std::string text,
                        std::int64_t sequence) {
        TranscriptSegment value(recording, std::move(text));
        value.speaker = std::move(speaker);
        value.subSpeakerId = std::move(subSpeaker);
        value.sequence = sequence;
        value.startMs = sequence * 1000;
        return segments->insert(value).id;
    }

    SummaryOutcome generate(const std::shared_ptr<SummaryGenerator>& generator,
                            const std::string& recording) {
        return Async::blockOn([&] { return generator->generate(recording); });
    }

    std::vector<Summary> summaryRows(const std::string& recording) {
        return store.database.pool->read([&](SQLite::Connection& db) {
            std::vector<Summary> rows;
            for (const auto& row : db.fetchAll(
                     "SELECT * FROM summaries WHERE transcription_id = ? ORDER BY id", {recording}))
                rows.push_back(Summary::fromRow(row));
            return rows;
        });
    }
};

// The summary JSON a model answers with.
inline std::string summaryJSON(const nlohmann::json& actionItems = nlohmann::json::array()) {
    return nlohmann::json{{"summary", "Ship on Friday."},
                          {"sections", nlohmann::json::array()},
                          {"key_topics", {"release"}},
                          {"action_items", actionItems}}
        .dump();
}

inline nlohmann::json modelItem(const std::string& description, const std::string& type,
                                std::optional<std::string> name = std::nullopt) {
    nlohmann::json item{{"description", description}, {"assignee_type", type}};
    if (name)
        item["assignee_name"] = *name;
    return item;
}

}  // namespace TembraCore::Testing
