#include <benchmark/benchmark.h>

#include <string>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Models/TranscriptionRecords.h"
#include "TembraCore/Sync/RecordMapper.h"
#include "TembraCore/Sync/SyncPayloadJSON.h"

namespace sync_codec_bench {

using namespace TembraCore;

template <class Record>
void stamp(Record& record, std::string id) {
    record.id = std::move(id);
    record.userSub = "user-sub";
    record.originDeviceId = "device-1";
    record.createdAt = 1'765'929'600'000;
    record.updatedAt = 1'765'929'600'000;
    record.version = 4;
    record.schemaVersion = 43;
}

// A 50 KB Markdown body: paragraphs with a link, a quote and non-ASCII text, as notes hold.
std::string noteBody() {
    const std::string paragraph =
        "## Budget review\n- \"Q3\" numbers from https://example.com/reports/q3 — café ✓\n"
        "Action: follow up with the vendor\tby Friday.\n\n";
    std::string body;
    while (body.size() < 50 * 1024)
        body += paragraph;
    return body;
}

// One row's trip through the outbox and back: its payload, the cloud record the drainer pushes,
// and the payload the receiving device decodes.
void roundTrip(benchmark::State& state, const std::string& table, const std::string& payload) {
    for (auto _ : state) {
        const auto record = RecordMapper::record(table, "row", "tembra-zone", payload);
        benchmark::DoNotOptimize(RecordMapper::payloadJSON(record));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void BM_CodecRoundTripOf50KBNote(benchmark::State& state) {
    auto note = Note::make("nb-1", "Weekly sync", noteBody());
    stamp(note, "0193d2a0-0000-7000-8000-0000000000a1");
    roundTrip(state, "notes", syncPayloadJSON(note));
}
BENCHMARK(BM_CodecRoundTripOf50KBNote);

void BM_CodecRoundTripOfSegment(benchmark::State& state) {
    TranscriptSegment segment("0193d2a0-0000-7000-8000-0000000000b2",
                              "so the plan is to ship the beta on Thursday and gather feedback");
    stamp(segment, "0193d2a0-0000-7000-8000-0000000000c3");
    segment.startMs = 61'250;
    segment.endMs = 64'980;
    segment.speaker = "Speaker 2";
    segment.sequence = 42;
    segment.confidence = 0.87;
    roundTrip(state, "transcript_segments", syncPayloadJSON(segment));
}
BENCHMARK(BM_CodecRoundTripOfSegment);

void BM_PayloadOf50KBNote(benchmark::State& state) {
    auto note = Note::make("nb-1", "Weekly sync", noteBody());
    stamp(note, "0193d2a0-0000-7000-8000-0000000000a1");
    for (auto _ : state)
        benchmark::DoNotOptimize(syncPayloadJSON(note));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PayloadOf50KBNote);

}  // namespace sync_codec_bench
