// Scrubbing, the prompt guard and the token estimate over a long transcript (one text of up to
// 3.6 MB) and over many short lines. The sizes step up so the reported complexity shows whether a
// pass stays linear (ICU's look-behind and unbounded repeats could make one quadratic).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "TembraCore/Summaries/ModelPriceTable.h"
#include "TembraCore/Summaries/Providers/PIIScrubber.h"
#include "TembraCore/Summaries/Providers/PromptEmailGuard.h"

namespace summary_scrub_bench {

using namespace TembraCore;

// Lines as a meeting produces them: mostly speech, now and then a date, a figure, an address or a
// number that looks like one.
const std::vector<std::string>& shortLines() {
    static const std::vector<std::string> lines = [] {
        const char* speech[] = {
            "You: Let's move the launch to 2026-03-14 and keep the 4,462 target.",
            "Speaker 2: I'll mail ana.lima@example.com the draft by Friday.",
            "Speaker 3: The build v12.34.56 fixed it, see ticket "
            "123e4567-e89b-12d3-a456-426614174000.",
            "Ana: Call me on +49 30 1234 5678 or (030) 1234-5678 after 10:30.",
            "You: Pi is 3.14 and the card 4111 1111 1111 1111 must never be read out.",
            "Speaker 2: Okay, so the next step is that everyone reviews the plan before we meet.",
            "Bo: Café notes \xE2\x80\x94 \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 and "
            "555-1234.",
            "Speaker 4: Nothing else from me today, thanks everyone for the good discussion.",
        };
        std::vector<std::string> built;
        for (int i = 0; i < 20'000; ++i)
            built.emplace_back(speech[i % 8]);
        return built;
    }();
    return lines;
}

std::string transcript(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 128);
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += shortLines()[i % shortLines().size()];
        text += '\n';
    }
    return text;
}

void BM_ScrubTranscript(benchmark::State& state) {
    const std::string text = transcript(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PIIScrubber::scrub(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScrubTranscript)
    ->Arg(900'000)
    ->Arg(1'800'000)
    ->Arg(3'600'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_GuardTranscript(benchmark::State& state) {
    const std::string text = transcript(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PromptEmailGuard::strip(text, "user"));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GuardTranscript)
    ->Arg(900'000)
    ->Arg(1'800'000)
    ->Arg(3'600'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_EstimateTranscript(benchmark::State& state) {
    const std::string text = transcript(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TokenEstimator::estimateTokens(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EstimateTranscript)
    ->Arg(900'000)
    ->Arg(1'800'000)
    ->Arg(3'600'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ScrubShortLines(benchmark::State& state) {
    const auto& lines = shortLines();
    for (auto _ : state)
        for (const auto& line : lines)
            benchmark::DoNotOptimize(PIIScrubber::scrub(line));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ScrubShortLines)->Unit(benchmark::kMillisecond);

void BM_GuardShortLines(benchmark::State& state) {
    const auto& lines = shortLines();
    for (auto _ : state)
        for (const auto& line : lines)
            benchmark::DoNotOptimize(PromptEmailGuard::strip(line, "user"));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_GuardShortLines)->Unit(benchmark::kMillisecond);

void BM_EstimateShortLines(benchmark::State& state) {
    const auto& lines = shortLines();
    for (auto _ : state)
        for (const auto& line : lines)
            benchmark::DoNotOptimize(TokenEstimator::estimateTokens(line));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_EstimateShortLines)->Unit(benchmark::kMillisecond);

}  // namespace summary_scrub_bench
