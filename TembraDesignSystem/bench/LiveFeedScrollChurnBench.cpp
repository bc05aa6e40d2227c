// One model write and the layout pass it causes, on a live feed of 1,000 final rows shown in the
// live feed view inside its scroll host: a new final row arrives, is folded into the turns, and
// the feed is evaluated and laid out again, pinned to its live edge. Budget
// "live-feed-scroll-churn": 0.01 s per write (10 % tolerance).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Executor.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/LiveFeed/LiveFeedView.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace live_feed_scroll_churn_bench {

using TembraCore::FeedRow;
using TembraCore::Speaker;

// Rows appended before the feed is put back to 1,000 rows, outside the timing.
constexpr int writesPerRound = 100;

FeedRow row(std::int64_t sequence) {
    static const char* const texts[] = {
        "We agreed to ship the reader before the editor and",
        "keep search in scope for the launch. Does that still hold?",
        "The pilot needs a weekly digest with the open questions at the top.",
        "Let us follow up with design on the empty states. Then the dark marks.",
    };
    static const char* const voices[] = {"spk-1", "spk-2", "spk-3"};
    const bool far = (sequence / 3) % 2 == 1;
    std::optional<std::string> label;
    if (far) {
        label = voices[(sequence / 6) % 3];
    }
    const std::int64_t start = sequence * 3900;
    return FeedRow(sequence, texts[sequence % 4], far ? Speaker::system : Speaker::mic, label,
                   false, start, start + 3500);
}

void appendRowAndLayOut(benchmark::State& state) {
    UI::Testing::ensureOffscreenApplication();
    const auto feedRows = static_cast<int>(state.range(0));
    std::vector<FeedRow> meeting;
    for (int i = 0; i < feedRows; ++i) {
        meeting.push_back(row(i));
    }
    auto feed = std::make_shared<TembraDesignSystem::LiveFeedModel>(std::nullopt, std::nullopt);
    auto interim =
        std::make_shared<TembraDesignSystem::LiveInterimModel>([] { return std::int64_t{0}; });
    Async::Channel<FeedRow> stream;
    feed->subscribe(stream);
    UI::ViewHost host(
        TembraDesignSystem::applyTheme(
            UI::View(TembraDesignSystem::LiveFeedView(
                feed, interim, nullptr, TembraDesignSystem::LiveFeedView::InterimRegister::docked)),
            TembraDesignSystem::Theme::light()),
        {900, 700});
    auto reset = [&] {
        feed->replaceRows(meeting, false);
        host.update();
        host.update();
    };
    reset();
    std::int64_t next = feedRows;
    int written = 0;
    const auto evaluationsBefore = host.evaluationCount();
    std::int64_t writes = 0;
    for (auto _ : state) {
        stream.yield(row(next++));
        Async::MainActor::executor().runPending();
        host.update();
        ++writes;
        if (++written == writesPerRound) {
            state.PauseTiming();
            written = 0;
            next = feedRows;
            reset();
            state.ResumeTiming();
        }
    }
    state.counters["turns"] = static_cast<double>(feed->turns.peek().size());
    state.counters["evaluationsPerWrite"] =
        static_cast<double>(host.evaluationCount() - evaluationsBefore) /
        static_cast<double>(writes);
    feed->stop();
    Async::MainActor::executor().runPending();
}
// 1,000 rows is the budgeted case; 100 shows how the cost grows with the feed.
BENCHMARK(appendRowAndLayOut)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace live_feed_scroll_churn_bench
