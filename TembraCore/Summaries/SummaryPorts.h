#pragma once

#include <optional>
#include <set>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Summaries/SummaryBodyCodec.h"
#include "TembraCore/Summaries/SummaryOutcome.h"
#include "TembraCore/Summaries/SummaryRoute.h"

namespace TembraCore {

// What the action-item store knows about the recording an extraction writes for.
struct ExtractionContext;

// Whether the backend could route a summary now.
class SummaryBackendReadiness {
  public:
    virtual ~SummaryBackendReadiness() = default;
    virtual Async::Task<bool> isReady() = 0;
};

// A way to make summaries: its cost regime is fixed per backend type, and each route it makes is
// fresh. No route when the backend has none usable (the user's own key backend without a key).
class SummaryBackend : public SummaryBackendReadiness {
  public:
    virtual SummaryCostRegime costRegime() const = 0;
    virtual Async::Task<std::optional<SummaryRoute>> makeRoute() = 0;
};

// Told once a recording's summary was made. Never fails.
class SummaryNotifying {
  public:
    virtual ~SummaryNotifying() = default;
    virtual void summaryGenerated(const std::string& transcriptionId,
                                  const std::optional<std::string>& summaryId) = 0;
};

// Where the extracted action items of a summary go.
class ExtractionSink {
  public:
    virtual ~ExtractionSink() = default;
    // `displayOrder` is the item's position in the summary.
    virtual void write(const SummaryActionItem& item, const std::optional<std::string>& personId,
                       std::int64_t displayOrder, const ExtractionContext& context) = 0;
    // The description keys already present for the recording.
    virtual std::set<std::string> existingKeys(const ExtractionContext& context) = 0;
};

// The meeting flow's way to ask for a summary. Never fails: failures are outcomes.
class SummaryGenerating {
  public:
    virtual ~SummaryGenerating() = default;
    virtual Async::Task<SummaryOutcome> generate(std::string transcriptionId) = 0;
};

}  // namespace TembraCore
