#include "TembraCore/Logging/PIIRedactor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using TembraCore::PIIRedactor::redactIfNeeded;

// About 200 bytes each: a line naming a row, a person's address and a phone number, and a line of
// fixed words as most log lines are.
const std::string lineWithPII =
    "sync push failed for row id=3f2504e0-4f89-11d3-9a0c-0305e82c3301 owner=jane.doe@example.com "
    "contact +1 (555) 123-4567 after retry; will back off and retry the outbox entry shortly, "
    "keeping order";
const std::string lineWithoutPII =
    "calendar sync pass skipped because the database is suspended; the coordinator will run the "
    "pass again once the suspension ends and the source is reachable, keeping the stored cursor as "
    "it is.";

void BM_RedactLineWithPII(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(redactIfNeeded(lineWithPII));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lineWithPII.size()));
}
BENCHMARK(BM_RedactLineWithPII);

void BM_RedactLineWithoutPII(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(redactIfNeeded(lineWithoutPII));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lineWithoutPII.size()));
}
BENCHMARK(BM_RedactLineWithoutPII);

// Digits send a line past the pre-check though it holds nothing to redact.
const std::string lineWithNumbers =
    "session stopped state=completed segments=42 duration=318s channels=2 late=0 reason=none; "
    "drain finished within the deadline and the merger reported no order breaches this time.";

void BM_RedactLineWithNumbersOnly(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(redactIfNeeded(lineWithNumbers));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lineWithNumbers.size()));
}
BENCHMARK(BM_RedactLineWithNumbersOnly);

// A long run of address characters (base64-like) used to cost time quadratic in its length.
void BM_RedactLongEncodedBlob(benchmark::State& state) {
    std::string blob = "payload ";
    for (int64_t i = 0; i < state.range(0); ++i) {
        blob += "aB3+"[i % 4];
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(redactIfNeeded(blob));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_RedactLongEncodedBlob)->Arg(4096)->Arg(65536);

}  // namespace
