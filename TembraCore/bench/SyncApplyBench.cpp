#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TembraCore/Sync/NaturalKeyDedupSweep.h"
#include "TembraCore/tests/Sync/SyncDeviceSupport.h"

namespace sync_apply_bench {

using namespace TembraCore;
using Testing::cloudRecordOf;
using Testing::withEnvelope;

std::string idOf(const char* prefix, int index) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%06d", prefix, index);
    return text;
}

// A meeting of `segments` lines, as another device pushed it: the recording first, so nothing
// waits on its parent.
std::vector<SyncRecord> meetingRecords(int segments) {
    Transcription meeting;
    meeting.state = "completed";
    std::vector<SyncRecord> records{cloudRecordOf(withEnvelope(meeting, "m0", 1, 10, "device-A"))};
    for (int index = 0; index < segments; ++index) {
        TranscriptSegment line("m0", "we agreed to ship the quarterly budget review on friday " +
                                         std::to_string(index));
        line.sequence = index;
        records.push_back(cloudRecordOf(withEnvelope(line, idOf("s", index), 1, 10, "device-A")));
    }
    return records;
}

// A pull of 20,000 records in 200 pages from the in-memory server into a fresh device, with
// the segment index kept on every write.
void BM_PullTwentyThousandRecords(benchmark::State& state) {
    InMemoryCloudLimits limits;
    limits.zoneChangesPageSize = 100;
    limits.maxRecordsPerRequest = 20'000;
    auto server = std::make_shared<InMemoryCloudServer>(limits);
    {
        InMemoryCloudKitDatabase writer(server, Testing::syncTestUser);
        Async::blockOn([&] { return writer.ensureZone(Testing::syncTestZone); });
        auto records = meetingRecords(19'999);
        Async::blockOn([&] { return writer.modifyRecords(records, {}); });
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<Testing::SyncDevice>(server, "device-B");
        state.ResumeTiming();
        const auto summary = device->pull();
        benchmark::DoNotOptimize(summary.ingested);
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 20'000);
}
// The pull runs on the executor's threads, so its rate is read on the wall clock.
BENCHMARK(BM_PullTwentyThousandRecords)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The applier alone on 10,000 remote segments of one meeting: decode, local lookup, write and
// full-text upkeep per record.
void BM_ApplyTenThousandRemoteRecords(benchmark::State& state) {
    auto server = std::make_shared<InMemoryCloudServer>();
    const auto records = meetingRecords(10'000);
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<Testing::SyncDevice>(server, "device-B");
        state.ResumeTiming();
        for (const auto& record : records) {
            const auto outcome =
                device->applier->apply(record, *device->registry.binding(record.recordType));
            benchmark::DoNotOptimize(outcome);
        }
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_ApplyTenThousandRemoteRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

// The duplicate sweep over 10,000 live persons in 1,000 groups of ten sharing an address, each
// folded through the persons merge.
void BM_SweepTenThousandPersons(benchmark::State& state) {
    auto server = std::make_shared<InMemoryCloudServer>();
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<Testing::SyncDevice>(server, "device-B");
        device->database.pool->write([&](SQLite::Connection& db) {
            db.execute("DROP INDEX IF EXISTS ux_persons_dedup");
            for (int index = 0; index < 10'000; ++index) {
                const auto email = "person" + std::to_string(index % 1'000) + "@example.com";
                auto person =
                    withEnvelope(Person::make(email, 1), idOf("p", index), 1, 10, "device-A");
                db.save("persons", person.columnValues(), {"id"});
            }
        });
        state.ResumeTiming();
        const auto tables = NaturalKeyDedupSweep(device->registry).run();
        benchmark::DoNotOptimize(tables);
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_SweepTenThousandPersons)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace sync_apply_bench
