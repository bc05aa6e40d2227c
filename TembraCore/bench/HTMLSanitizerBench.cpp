#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "TembraCore/Calendar/HTMLSanitizer.h"

namespace html_sanitizer_bench {

// A description of about `bytes` bytes made of one piece repeated, then an optional tail.
std::string repeated(const std::string& piece, std::int64_t bytes, const std::string& tail = "") {
    std::string text;
    text.reserve(static_cast<std::size_t>(bytes) + tail.size());
    while (static_cast<std::int64_t>(text.size()) < bytes)
        text += piece;
    return text + tail;
}

void run(benchmark::State& state, const std::string& description) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TembraCore::HTMLSanitizer::sanitize(description));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(description.size()));
    state.SetComplexityN(state.range(0));
}

// Anchors that are never closed: a backtracking match would scan to the end from each one.
void BM_SanitizeUnclosedAnchors(benchmark::State& state) {
    run(state, repeated("<a href=\"https://example.org/agenda\">agenda ", state.range(0)));
}
BENCHMARK(BM_SanitizeUnclosedAnchors)->RangeMultiplier(2)->Range(25'000, 200'000)->Complexity();

// Opening tags without an address, all inside one tag, closed once at the very end.
void BM_SanitizeAnchorsWithoutAddress(benchmark::State& state) {
    run(state, repeated("<a title=x ", state.range(0), "></a>"));
}
BENCHMARK(BM_SanitizeAnchorsWithoutAddress)
    ->RangeMultiplier(2)
    ->Range(25'000, 200'000)
    ->Complexity();

// Quoted addresses that never close, and "<" that never closes a tag.
void BM_SanitizeUnclosedQuotesAndTags(benchmark::State& state) {
    run(state, repeated("<a href=\"https://x.org <b ", state.range(0), "></a>"));
}
BENCHMARK(BM_SanitizeUnclosedQuotesAndTags)
    ->RangeMultiplier(2)
    ->Range(25'000, 200'000)
    ->Complexity();

// A usual description: paragraphs, entities and closed links.
void BM_SanitizeTypicalDescription(benchmark::State& state) {
    run(state, repeated("<p>Join the <b>weekly</b> sync &amp; review: <a "
                        "href=\"https://meet.example.org/abc-defg\">meeting link</a></p>\n",
                        state.range(0)));
}
BENCHMARK(BM_SanitizeTypicalDescription)->RangeMultiplier(2)->Range(25'000, 200'000)->Complexity();

}  // namespace html_sanitizer_bench
