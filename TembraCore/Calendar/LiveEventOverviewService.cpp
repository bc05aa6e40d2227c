#include "TembraCore/Calendar/LiveEventOverviewService.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <string_view>
#include <utility>

#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/Repositories/SummaryRepository.h"
#include "TembraCore/Summaries/ModelPriceTable.h"
#include "TembraCore/Summaries/Providers/PIIScrubber.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/Summaries/SummaryGenerationError.h"

namespace TembraCore {

namespace live_event_overview_detail {

bool isWhitespaceOrNewline(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && isWhitespaceOrNewline(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhitespaceOrNewline(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::vector<std::string> bulletsOf(const SummaryBody& body) {
    std::vector<std::string> bullets;
    for (const std::string& topic : body.keyTopics) {
        std::string bullet = trimmed(topic);
        if (!bullet.empty())
            bullets.push_back(std::move(bullet));
    }
    return bullets;
}

std::string bulletsJSON(const std::vector<std::string>& bullets) {
    try {
        return nlohmann::json(bullets).dump();
    } catch (const nlohmann::json::exception&) {
        return "[]";  // a bullet that is not UTF-8
    }
}

}  // namespace live_event_overview_detail

LiveEventOverviewService::LiveEventOverviewService(
    std::shared_ptr<EventDescriptionOverviewRepository> cache,
    std::shared_ptr<SummaryRepository> summaries, SummaryGate gate,
    std::shared_ptr<SummaryBackend> backend, std::function<std::int64_t()> now)
    : cache(std::move(cache)),
      summaries(std::move(summaries)),
      gate(std::move(gate)),
      backend(std::move(backend)),
      now(std::move(now)) {}

Async::Task<std::optional<std::vector<std::string>>> LiveEventOverviewService::generate(
    std::string eventId, std::string description, std::string descriptionHash) {
    try {
        auto generation =
            generateOrThrow(std::move(eventId), std::move(description), std::move(descriptionHash));
        std::optional<std::vector<std::string>> bullets = co_await std::move(generation);
        co_return bullets;
    } catch (const SummaryGenerationError& error) {
        log.debug(error.logDescription());
    } catch (...) {
        // A failed read or store gives no overview; the description is shown instead.
    }
    co_return std::nullopt;
}

Async::Task<std::optional<std::vector<std::string>>> LiveEventOverviewService::generateOrThrow(
    std::string eventId, std::string description, std::string descriptionHash) {
    namespace detail = live_event_overview_detail;
    const std::string text = detail::trimmed(description);
    if (text.empty())
        co_return std::nullopt;
    if (!gate.settings.sendsTranscriptsToOpenAI())
        co_return std::nullopt;
    const bool ready = co_await gate.readiness->isReady();
    if (!ready)
        co_return std::nullopt;
    std::optional<SummaryRoute> route = co_await backend->makeRoute();
    if (!route)
        co_return std::nullopt;

    const ScrubbedText scrubbed = PIIScrubber::scrub(text);
    const std::int64_t promptTokens =
        TokenEstimator::estimateTokens(scrubbed.text) + instructionTokens;
    const SummarySpendBudget budget = route->meter->budget(promptTokens, outputTokens);
    const SummaryReservation reservation = summaries->reserveSpend(
        std::nullopt, route->model, route->provider, budget.estimateUsd, budget.dailyCapUsd, now());
    const auto release = [&] {
        try {
            summaries->softDelete(reservation.summaryId);
        } catch (...) {
            // The row stays pending; the launch sweep of pending rows releases it.
        }
    };

    SummaryRequest request;
    request.chunk = {SummaryChunk::Role::overview, scrubbed.text};
    request.model = route->model;
    request.maxOutputTokens = outputTokens;
    request.register_ = SummaryPromptRegister::meeting;
    std::optional<SummaryResult> result;
    try {
        auto call = route->service->summarize(std::move(request));
        result = co_await std::move(call);
    } catch (...) {
        release();
        throw;
    }

    std::vector<std::string> bullets = detail::bulletsOf(result->body);
    if (bullets.empty()) {
        release();
        co_return std::nullopt;
    }
    SummaryFinalization finalization;
    try {
        finalization.bodyJson = SummaryBodyCodec::encode(result->body);
        finalization.id = reservation.summaryId;
        finalization.actualCostUsd = route->meter->costUsd(
            {result->promptTokens.value_or(promptTokens),
             result->completionTokens.value_or(outputTokens), result->costUsd});
        finalization.promptTokens = result->promptTokens;
        finalization.completionTokens = result->completionTokens;
        finalization.mode = "single";
        finalization.redactionCount = 0;
        finalization.attempt = 1;
        summaries->finalizeSpend(finalization);
    } catch (...) {
        release();
        throw;
    }

    // Settled spend stays booked even when the overview cannot be stored: the model was paid.
    EventDescriptionOverview overview("", eventId, descriptionHash);
    overview.bodyJson = detail::bulletsJSON(bullets);
    cache->insert(std::move(overview));
    log.debug("event overview generated event=" + eventId +
              " bullets=" + std::to_string(bullets.size()));
    co_return bullets;
}

}  // namespace TembraCore
