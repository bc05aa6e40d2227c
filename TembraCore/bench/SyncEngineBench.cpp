#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TembraCore/tests/Sync/SyncEngineSupport.h"

namespace sync_engine_bench {

using namespace TembraCore;
using Testing::withEnvelope;

std::string idOf(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "item-%07d", index);
    return text;
}

ActionItem itemOf(int index) {
    ActionItem item;
    item.description = "follow up on the quarterly budget review " + std::to_string(index);
    return withEnvelope(item, idOf(index), 1, 10, "device-A");
}

// The drain and the seed run on the executor's threads: their rates are read on the wall clock.

// 50,000 queued action items drained through the in-memory server: 250 save requests of 200
// records, each followed by the outbox delete of its rows.
void BM_DrainFiftyThousandRows(benchmark::State& state) {
    InMemoryCloudLimits limits;
    limits.maxRecordsPerRequest = 400;
    auto clock = std::make_shared<Async::ManualClock>();
    for (auto _ : state) {
        state.PauseTiming();
        auto server = std::make_shared<InMemoryCloudServer>(limits);
        auto device = std::make_unique<Testing::SyncEngineDevice>(server, "device-A", clock);
        std::vector<SyncSeedEnqueueRow> rows;
        rows.reserve(50'000);
        for (int index = 0; index < 50'000; ++index)
            rows.push_back(
                {"action_items", idOf(index), MutationOp::update, syncPayloadJSON(itemOf(index))});
        device->queue->enqueueSeedRows(rows);
        state.ResumeTiming();
        const auto outcome = Async::blockOn([&] { return device->drainer->drain(); });
        state.PauseTiming();
        if (outcome.evicted != 50'000 || outcome.stoppedBy)
            state.SkipWithError("the drain did not empty the outbox");
        device.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrainFiftyThousandRows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A seed of 100,000 action items against an empty zone: 200 pages read and queued, each in one
// write transaction.
void BM_SeedHundredThousandRows(benchmark::State& state) {
    auto server = std::make_shared<InMemoryCloudServer>();
    auto clock = std::make_shared<Async::ManualClock>();
    Testing::SyncEngineDevice device(server, "device-A", clock);
    std::vector<ActionItem> items;
    items.reserve(100'000);
    for (int index = 0; index < 100'000; ++index)
        items.push_back(itemOf(index));
    device.repositories.actionItems->applyBatch(std::move(items), {});
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::int64_t> queued;
        for (const auto& entry : device.queue->pending(200'000))
            queued.push_back(*entry.id);
        device.queue->deleteDrained(queued);
        state.ResumeTiming();
        const auto written =
            Async::blockOn([&] { return device.seeder->seed({}, "bench-lineage"); });
        if (written != 100'000)
            state.SkipWithError("the seed did not queue every row");
    }
}
BENCHMARK(BM_SeedHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace sync_engine_bench
