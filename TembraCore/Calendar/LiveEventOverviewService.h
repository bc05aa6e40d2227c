#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/EventOverviewService.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/SummaryGate.h"
#include "TembraCore/Summaries/SummaryPorts.h"

namespace TembraCore {

class EventDescriptionOverviewRepository;
class SummaryRepository;

// Writes overviews through the summary stack: only with the account's consent to send content to
// the model provider and a ready backend, with the description scrubbed of personal data, its spend
// reserved under the daily cap and settled as a summary without a recording, and the bullets
// stored for the event. Every failure is no overview; only the summary road's own errors are
// logged, at debug level.
struct LiveEventOverviewService final : EventOverviewService {
    static constexpr std::int64_t instructionTokens = 1500;  // added to the description's estimate
    static constexpr std::int64_t outputTokens =
        400;  // the request's cap and the answer's estimate

    std::shared_ptr<EventDescriptionOverviewRepository> cache;
    std::shared_ptr<SummaryRepository> summaries;
    SummaryGate gate;  // its settings and readiness
    std::shared_ptr<SummaryBackend> backend;
    std::function<std::int64_t()> now;  // ms since 1970
    TembraLogger log{"summary"};

    LiveEventOverviewService(std::shared_ptr<EventDescriptionOverviewRepository> cache,
                             std::shared_ptr<SummaryRepository> summaries, SummaryGate gate,
                             std::shared_ptr<SummaryBackend> backend,
                             std::function<std::int64_t()> now);

    // The service must outlive the task.
    Async::Task<std::optional<std::vector<std::string>>> generate(
        std::string eventId, std::string description, std::string descriptionHash) override;

  private:
    Async::Task<std::optional<std::vector<std::string>>> generateOrThrow(
        std::string eventId, std::string description, std::string descriptionHash);
};

}  // namespace TembraCore
