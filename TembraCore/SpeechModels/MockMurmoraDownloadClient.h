#pragma once

// A scripted download client: replays progress ticks, writes a small file set whose folder digest
// matches or not into the model's real storage folder, and records every call.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/SpeechModels/ModelStorage.h"
#include "TembraCore/SpeechModels/MurmoraDownloadClient.h"

namespace TembraCore {

class MockMurmoraDownloadClient final : public MurmoraDownloadClient {
  public:
    enum class Outcome { matching, mismatching, matchingAfterRetry };

    struct DownloadCall {
        std::string modelId;
        std::int64_t resumingFrom = 0;
        bool operator==(const DownloadCall&) const = default;
    };

    // Awaited with a tick's byte count before the tick is reported.
    using TickPacing = std::function<Async::Task<void>(std::int64_t)>;

    // Without ticks: a quarter, a half, three quarters of the total, then the total.
    MockMurmoraDownloadClient(ModelStorage storage, std::int64_t bytesTotal,
                              std::optional<std::vector<std::int64_t>> progressTicks = std::nullopt,
                              Outcome outcome = Outcome::matching,
                              ModelAvailability availabilityResult = ModelAvailability::available,
                              std::optional<LocalModelState> localStateResult = std::nullopt,
                              TickPacing tickPacing = {});

    void setOutcome(Outcome outcome);
    void setAvailabilityResult(ModelAvailability availability);
    void setLocalStateResult(std::optional<LocalModelState> state);

    std::vector<DownloadCall> downloadCalls() const;
    std::vector<std::string> cancelCalls() const;
    int attemptCount() const;

    // The folder digest a matching download of the model produces.
    static std::string matchingSetDigest(const MurmoraModel& model, const ModelStorage& storage);

    Async::Task<ModelAvailability> availability(MurmoraModel model) override;
    DownloadProgressStream download(const MurmoraModel& model, std::int64_t resumingFrom) override;
    Async::Task<void> cancelDownload(MurmoraModel model) override;
    Async::Task<LocalModelState> localState(MurmoraModel model) override;

  private:
    struct State {
        std::int64_t bytesTotal = 0;
        std::vector<std::int64_t> progressTicks;
        Outcome outcome = Outcome::matching;
        ModelAvailability availabilityResult = ModelAvailability::available;
        std::optional<LocalModelState> localStateResult;
        int attemptCount = 0;
        bool cancelRequested = false;
        std::vector<DownloadCall> downloadCalls;
        std::vector<std::string> cancelCalls;
    };

    struct Shared {
        Shared(ModelStorage storage, TickPacing tickPacing)
            : storage(std::move(storage)), tickPacing(std::move(tickPacing)) {}
        ModelStorage storage;
        mutable std::mutex lock;
        State state;
        TickPacing tickPacing;
    };

    static Async::Task<void> produce(std::shared_ptr<Shared> shared, MurmoraModel model,
                                     std::vector<std::int64_t> ticks, std::int64_t total,
                                     bool matching, Async::Channel<DownloadProgress> channel);

    std::shared_ptr<Shared> shared_;
};

}  // namespace TembraCore
