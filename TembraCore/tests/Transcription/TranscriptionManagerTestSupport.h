#pragma once

// A transcription manager over a real account file, with scripted providers and resolvers, for
// the manager's tests.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Transcription/MockTranscriptionProvider.h"
#include "TembraCore/Transcription/TranscriptionManager.h"
#include "TembraCore/tests/Repositories/RecordingFixtures.h"
#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace TembraCore::ManagerTesting {

using namespace std::chrono_literals;

// Wall time and offset share one origin here: the recording started at wall 0.
inline TranscribedSegment segmentAt(Speaker speaker, std::int64_t startMs, std::int64_t endMs,
                                    std::string text) {
    return TranscriptionTesting::makeSegment(speaker, startMs, endMs, std::move(text));
}

// Labels ranges by the diarizer's turns, but only those it has covered so far.
class ScriptedResolver final : public SubSpeakerResolving {
  public:
    struct Turn {
        std::string label;
        std::int64_t startMs = 0;
        std::int64_t endMs = 0;
    };

    explicit ScriptedResolver(std::vector<Turn> turns, std::int64_t coveredThroughMs)
        : turns_(std::move(turns)), covered_(coveredThroughMs) {}

    void cover(std::int64_t throughMs) {
        std::lock_guard guard(lock_);
        covered_ = throughMs;
    }

    Async::Task<std::optional<std::string>> resolve(std::int64_t startMs,
                                                    std::int64_t endMs) override {
        co_return label(startMs, endMs);
    }
    Async::Task<std::optional<std::string>> resolveLatest(std::int64_t startMs,
                                                          std::int64_t endMs) override {
        co_return label(startMs, endMs);
    }
    Async::Task<SubSpeakerCoverageReach> coverageReach() override {
        co_return SubSpeakerCoverageReach{3, static_cast<std::int64_t>(turns_.size())};
    }

  private:
    std::optional<std::string> label(std::int64_t startMs, std::int64_t endMs) {
        std::lock_guard guard(lock_);
        if (endMs > covered_)
            return std::nullopt;
        for (const auto& turn : turns_)
            if (turn.startMs <= startMs && endMs <= turn.endMs)
                return turn.label;
        return std::nullopt;
    }

    std::mutex lock_;
    std::vector<Turn> turns_;
    std::int64_t covered_;
};

// The real segment store, with the sizes of the batches it was given, and a hook that runs
// inside a chosen batch call.
class ObservedSegmentStore final : public TranscriptSegmentPersisting {
  public:
    explicit ObservedSegmentStore(TranscriptSegmentRepository& store) : store_(store) {}

    std::function<void(std::size_t batchIndex)> duringBatch;

    std::vector<std::size_t> batchSizes() {
        std::lock_guard guard(lock_);
        return sizes_;
    }

    TranscriptSegment upsert(TranscriptSegment segment) override {
        return store_.upsert(std::move(segment));
    }
    BatchWriteOutcome<TranscriptSegment> upsertBatch(
        std::vector<TranscriptSegment> segments) override {
        std::size_t index = 0;
        {
            std::lock_guard guard(lock_);
            index = sizes_.size();
            sizes_.push_back(segments.size());
        }
        if (duringBatch)
            duringBatch(index);
        return store_.upsertBatch(std::move(segments));
    }
    std::vector<TranscriptSegment> segments(const std::string& transcriptionId) override {
        return store_.segments(transcriptionId);
    }
    void softDelete(const std::string& id) override { store_.softDelete(id); }
    std::vector<std::string> enrichSubSpeakers(
        const std::string& transcriptionId,
        const std::vector<std::pair<std::string, std::string>>& assignments) override {
        return store_.enrichSubSpeakers(transcriptionId, assignments);
    }

  private:
    TranscriptSegmentRepository& store_;
    std::mutex lock_;
    std::vector<std::size_t> sizes_;
};

// A provider whose stop() never returns, not even when cancelled, and whose streams never end
// until the test lets go of it.
class StuckProvider final : public TranscriptionProvider {
  public:
    ~StuckProvider() override { release(); }

    Async::Channel<ProviderEvent> start(Async::Channel<CapturedSamples>, Speaker,
                                        SyncAnchor) override {
        return events_;
    }
    Async::Channel<TranscriptionProviderError> errors() override { return errors_; }
    Async::Task<void> stop() override {
        co_await Async::withContinuation<void>([this](Async::Continuation<void> never) {
            std::lock_guard guard(lock_);
            held_.push_back(std::move(never));
        });
    }
    Async::Task<void> flush() override { co_return; }

    // Lets the stuck calls and the streams end, so nothing outlives the test.
    void release() {
        std::vector<Async::Continuation<void>> held;
        {
            std::lock_guard guard(lock_);
            held.swap(held_);
        }
        for (auto& continuation : held)
            continuation.resume();
        events_.finish();
        errors_.finish();
    }

    bool stopCalled() {
        std::lock_guard guard(lock_);
        return !held_.empty();
    }

  private:
    std::mutex lock_;
    std::vector<Async::Continuation<void>> held_;
    Async::Channel<ProviderEvent> events_;
    Async::Channel<TranscriptionProviderError> errors_;
};

// A recording store and a manager on virtual time.
struct ManagerHarness {
    Testing::RecordingStore store;
    ObservedSegmentStore segments{store.segments};
    Async::ManualClock clock;
    std::atomic<std::int64_t> nowMs{100000};
    std::shared_ptr<TranscriptionManager> manager;

    explicit ManagerHarness(bool bleedReconciliation = true) {
        manager = std::make_shared<TranscriptionManager>(
            store.transcriptions, segments, BleedReconcilerConfig::streamingSkewMs, 2s, 500ms,
            bleedReconciliation, [this] { return nowMs.load(); }, clock, 10s);
    }

    template <class Make>
    auto run(Make make) {
        return Async::blockOn(std::move(make));
    }
    template <class Make>
    auto spawn(Make make) {
        return Async::spawn(Async::ThreadPool::shared(), std::move(make));
    }

    TranscriptionId start(std::vector<ProviderBinding> bindings,
                          CaptureMode mode = CaptureMode::dualStream) {
        return run([&] {
            return manager->startSession(RecordingContext{}, "base.en", mode, std::move(bindings));
        });
    }

    std::optional<Transcription> row(const TranscriptionId& id) {
        return store.transcriptions.fetchIncludingDeleted(id.rawValue);
    }

    std::vector<TranscriptSegment> liveSegments(const TranscriptionId& id) {
        return store.segments.segments(id.rawValue);
    }

    template <class T>
    static std::vector<T> drainAll(const Async::Channel<T>& channel) {
        std::vector<T> values;
        while (true) {
            auto value = Async::blockOn([channel]() -> Async::Task<std::optional<T>> {
                co_return co_await channel.next();
            });
            if (!value)
                return values;
            values.push_back(std::move(*value));
        }
    }

    template <class T>
    static T next(const Async::Channel<T>& channel) {
        auto value = Async::blockOn(
            [channel]() -> Async::Task<std::optional<T>> { co_return co_await channel.next(); });
        if (!value)
            throw std::runtime_error("stream ended");
        return *value;
    }
};

inline ProviderBinding binding(std::shared_ptr<TranscriptionProvider> provider, Speaker speaker) {
    return ProviderBinding{std::move(provider), speaker, std::nullopt,
                           Async::Channel<CapturedSamples>()};
}

inline std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

}  // namespace TembraCore::ManagerTesting
