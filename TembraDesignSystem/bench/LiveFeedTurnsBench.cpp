// A meeting of 1,000 final rows streamed into the live feed model one row at a time: every row is
// folded into the turns and the turns are published again, as during a long recording. Budget
// "live-feed-turn-maintenance": 0.3 s for the whole meeting (10 % tolerance).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Executor.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"

namespace live_feed_turns_bench {

using TembraCore::FeedRow;
using TembraCore::Speaker;

constexpr int rowCount = 1000;

// Two sides taking turns, three far-side voices, rows that end in mid-sentence and rows of two
// sentences, and now and then a long silence that splits an unattributed turn.
std::vector<FeedRow> meeting() {
    static const char* const texts[] = {
        "We agreed to ship the reader before the editor and",
        "keep search in scope for the launch. Does that still hold?",
        "The café pilot needs a weekly digest with the open questions at the top.",
        "Nobody objected to moving the budget review to Thursday, etc. so",
        "let us follow up with design on the empty states. Then the dark marks.",
    };
    static const char* const voices[] = {"spk-1", "spk-2", "spk-3"};
    std::vector<FeedRow> rows;
    rows.reserve(rowCount);
    std::int64_t at = 0;
    for (int i = 0; i < rowCount; ++i) {
        const bool far = (i / 3) % 2 == 1;
        std::optional<std::string> label;
        if (far && i % 7 != 0)
            label = voices[(i / 6) % 3];
        const std::int64_t start = at + (i % 29 == 0 ? 7000 : 400);
        const std::int64_t end = start + 3500;
        rows.emplace_back(i, texts[i % 5], far ? Speaker::system : Speaker::mic, label,
                          far && !label, start, end);
        at = end;
    }
    return rows;
}

void appendMeeting(benchmark::State& state) {
    const std::vector<FeedRow> rows = meeting();
    std::size_t turns = 0;
    for (auto _ : state) {
        auto model =
            std::make_shared<TembraDesignSystem::LiveFeedModel>(std::nullopt, std::nullopt);
        Async::Channel<FeedRow> stream;
        model->subscribe(stream);
        for (const FeedRow& row : rows)
            stream.yield(row);
        stream.finish();
        Async::MainActor::executor().runUntil(
            [&] { return model->rows.peek().size() == rows.size(); });
        turns = model->turns.peek().size();
        model->stop();
        Async::MainActor::executor().runPending();
    }
    state.counters["turns"] = static_cast<double>(turns);
}
BENCHMARK(appendMeeting)->Unit(benchmark::kMillisecond);

}  // namespace live_feed_turns_bench
