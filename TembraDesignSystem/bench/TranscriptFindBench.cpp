// One keystroke of the transcript find bar over a loaded transcript of 965 turns: the model's
// search and the document ranges of every match that the turn list marks. Budget
// "transcript-find-per-key": 15 ms per keystroke (10 % tolerance).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Transcript/PreviewTranscriptReader.h"
#include "TembraDesignSystem/Transcript/TranscriptDetailModel.h"
#include "TembraDesignSystem/Transcript/TranscriptFind.h"

namespace transcript_find_bench {

using namespace TembraDesignSystem;

constexpr int turnCount = 965;

std::vector<TranscriptTurn> meeting() {
    static const char* const sentences[] = {
        "We agreed to ship the reader before the editor and keep search in scope for launch.",
        "The café pilot needs a weekly digest, with the open questions at the very top.",
        "Nobody objected to moving the budget review to Thursday afternoon this time.",
        "Follow up with design on the empty states and on the dark appearance of the marks.",
        "Support asked whether exports keep speaker names when the recording was imported."};
    std::vector<TranscriptTurn> turns;
    turns.reserve(turnCount);
    std::int64_t offset = 0;
    for (int i = 0; i < turnCount; ++i) {
        std::vector<TranscriptLine> lines;
        std::string text;
        for (int k = 0; k <= i % 3; ++k) {
            const std::string line = sentences[(i + k) % 5];
            lines.push_back({offset, line, true});
            text += (text.empty() ? "" : " ") + line;
            offset += 4000;
        }
        turns.push_back(TranscriptTurn::make(
            i, i % 2 == 0 ? TembraCore::Speaker::system : TembraCore::Speaker::mic, std::nullopt,
            std::nullopt, lines[0].startOffsetMs, text, lines));
    }
    return turns;
}

std::unique_ptr<TranscriptDetailModel> loadedModel() {
    auto model = std::make_unique<TranscriptDetailModel>(
        std::make_shared<PreviewTranscriptReader>(meeting(),
                                                  PreviewTranscriptReader::sampleMetadata()),
        std::string("bench"));
    auto handle = Async::spawn(Async::MainActor::executor(), [&model] { return model->load(); });
    Async::MainActor::executor().runPending();
    return model;
}

// What the turn list marks after the model has searched: the document range of every match.
std::size_t markRanges(TranscriptDetailModel& model) {
    const TranscriptDocument& document = model.document(TranscriptDocument::Register::reading);
    std::size_t marked = 0;
    const TranscriptMatchRef* previous = nullptr;
    for (const auto& match : model.matchOrder()) {
        if (previous != nullptr && previous->turnId == match.turnId &&
            previous->lineIndex == match.lineIndex) {
            continue;
        }
        previous = &match;
        const auto id = TranscriptDocument::lineBlockID(match.turnId, match.lineIndex);
        const auto entry = document.lineEntry(id);
        const auto local = TranscriptHighlighter::ranges(entry->line.text, model.query());
        marked += document.documentRanges(id, local, entry->line.text).size();
    }
    return marked;
}

// Alternates between "revie" and "review": every other key extends the query (the previous
// matches are searched) and every other one deletes a letter (the whole transcript is).
void findKeystroke(benchmark::State& state) {
    auto model = loadedModel();
    model->document(TranscriptDocument::Register::reading);
    const std::string queries[] = {"revie", "review"};
    int next = 0;
    std::size_t marked = 0;
    for (auto _ : state) {
        model->setQuery(queries[next]);
        marked = markRanges(*model);
        next = 1 - next;
    }
    state.counters["matches"] = static_cast<double>(model->matchCount());
    state.counters["marked"] = static_cast<double>(marked);
}
BENCHMARK(findKeystroke)->Unit(benchmark::kMillisecond);

// The worst key: a first letter, which finds a match in nearly every line.
void findFirstLetter(benchmark::State& state) {
    auto model = loadedModel();
    model->document(TranscriptDocument::Register::reading);
    const std::string queries[] = {"e", "a"};
    int next = 0;
    for (auto _ : state) {
        model->setQuery(queries[next]);
        benchmark::DoNotOptimize(markRanges(*model));
        next = 1 - next;
    }
    state.counters["matches"] = static_cast<double>(model->matchCount());
}
BENCHMARK(findFirstLetter)->Unit(benchmark::kMillisecond);

}  // namespace transcript_find_bench
