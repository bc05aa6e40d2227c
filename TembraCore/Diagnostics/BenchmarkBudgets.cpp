#include "TembraCore/Diagnostics/BenchmarkBudgets.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace TembraCore {

namespace {

// Launch, engine and pipeline budgets.
std::vector<BenchmarkBudget> pipelineBudgets() {
    return {
        {"cold-launch-to-first-run-ready", 2.0,
         "Wall time of a cold start, from the process launch until the first-run-ready launch "
         "marker appears in the log, on development-class hardware with nothing cached. Two "
         "seconds is the point past which a person starts to wonder whether the click "
         "registered; the launch script reads the marker from the log and applies the usual "
         "10 % tolerance."},
        {"cold-launch-to-interactive", 3.0,
         "Wall time of a launch until the settled interactive root: the composed main shell when "
         "an account is signed in, the sign-in screen otherwise. The launch script samples warm "
         "starts, since a truly cold cache cannot be reproduced from run to run, and judges the "
         "median with the same 10 % rule. Three seconds leaves a second beyond first-run-ready "
         "for opening the databases and composing the shell."},
        {"transcription-real-time-factor", 1.0,
         "A ratio, not seconds: decode time divided by audio duration for the speech engine on "
         "a fixed audio fixture, measured for each model tier. At most 1.0 means the engine "
         "keeps up with real time, the least a live meeting transcript needs; any tier slower "
         "than that falls behind during a meeting and is a regression."},
        {"summary-roundtrip-local", 0.5,
         "The local part of a summary request without the network call: scrubbing personal data "
         "from a long fixed transcript and assembling the map-reduce chunks and the final "
         "prompt. Half a second keeps the local work small beside the model's own answer time, "
         "so a slow summary can always be blamed on the backend, not on us."},
        {"sync-drain-pull-cycle", 0.25,
         "One outbox drain followed by one pull of a fixed payload against a mocked cloud "
         "database, so only the engine's own overhead is timed (encoding, batching, "
         "reconciliation and the database writes) and no network. A quarter of a second lets a "
         "sync pass run after every edit without being noticed."},
        {"federated-calendar-fetch", 0.3,
         "One federated fetch of calendar events over fixed source databases, including the "
         "merge across sources and the visibility filter. The calendar view waits on this call "
         "when the user changes the visible range, and 300 ms is about the longest such a "
         "change may take before it feels sluggish."},
        {"diarization-transcription-latency-ratio", 1.0,
         "A ratio, not seconds: the median per-chunk speech decode latency while a speaker "
         "diarization pass runs concurrently over the same audio, divided by the median without "
         "it. 1.0 is parity, so with the 10 % rule diarization may slow live decoding by at most "
         "a tenth; beyond that the two passes compete for the CPU and live transcripts lag."},
        {"streaming-confirm-merge-cadence", 0.002,
         "The near-live hot path over a full 40-hop two-channel recording without any model: "
         "splitting words, finding the committed word prefix and releasing segments through the "
         "merger. This runs on every hop of a live meeting, so its share must stay negligible "
         "beside decoding; 2 ms for the whole recording keeps it far below a single frame."},
        {"segment-persist-burst", 4.5,
         "A dense one-hour transcript written through the production batch path: 3,000 segments "
         "in 1,000 batch upserts of three rows, each its own transaction with the full write "
         "path (authorisation, audit, envelope stamping and outbox). 4.5 seconds, under 5 ms per "
         "transaction, keeps persistence well ahead of any real meeting's pace and bounds the "
         "catch-up after an import."},
        {"reminder-plan-reconcile", 0.15,
         "Planning the reminders of a 24-hour window, 40 events and about 100 reminders under "
         "the operating system's cap of 64 pending notifications, and reconciling that plan "
         "with the ledger and the notifications already scheduled. It runs after each calendar "
         "change in the background; 150 ms keeps it from stacking up under bursts of changes."},
        {"insights-window-read", 0.2,
         "The four analytics reads behind the insights page over a 12-month window of a "
         "2,000-recording corpus. The page shows nothing until all four are back, so their sum "
         "is what the user waits for; 200 ms keeps opening the page immediate."},
    };
}

// Database reads and screen budgets.
std::vector<BenchmarkBudget> screenBudgets() {
    return {
        {"fts-query", 0.05,
         "One full-text query over a seeded corpus of transcripts, notes and summaries, through "
         "the query sanitiser and the FTS5 tables. Search runs as the user types, so a query "
         "must come back within 50 ms to keep results in step with the keystrokes."},
        {"transcript-voice-counts", 0.02,
         "One grouped count of distinct speakers over the 50-row window of the transcripts "
         "switcher, on a corpus of 50,000 segments. The switcher asks for it whenever its window "
         "moves, so it must cost no more than a small fraction of a frame budget: 20 ms."},
        {"meeting-list-query", 0.1,
         "The meetings screen's browse query, a capped newest-first join, over 2,000 meetings. "
         "It fills the first screen of the list, and 100 ms is the limit under which the list "
         "appears to be there at once."},
        {"action-items-screen-load", 0.22,
         "Both database reads of the action-items screen's first load, over 5,000 items linked "
         "to 500 transcriptions. The budget is the sum of the two reads, about 100 ms each with "
         "some room for the join of source titles, so the screen opens without a visible "
         "placeholder."},
        {"action-items-completed-page", 0.05,
         "One keyset page of 50 completed action items together with the batch lookup of their "
         "source titles. Pages load while the user scrolls, so each must arrive within 50 ms, "
         "before the scroll reaches the end of the previous page."},
        {"action-items-trash-page", 0.05,
         "One keyset page of 50 deleted action items plus the count of deleted items, on 5,000 "
         "items of which a fifth are deleted. The trash pages as the active list does and gets "
         "the same 50 ms, count included."},
        {"notes-trash-page", 0.05,
         "One keyset page of 50 deleted notes with the names of their notebooks, on 5,000 notes "
         "of which a fifth are deleted. Like the other trash, 50 ms per page keeps scrolling "
         "smooth."},
        {"large-list-scroll-render", 0.016,
         "One width-change layout pass of the 2,000-row action-items list. Resizing the window "
         "relays the list on every frame, so a pass must fit one frame at 60 frames per second: "
         "16 ms."},
        {"meeting-search-query", 0.055,
         "One meeting search over 2,000 meetings: title, transcript and summary full text plus "
         "the attendee legs. It runs per keystroke like the plain full-text query and gets its "
         "50 ms plus 5 ms for the attendee join."},
        {"student-search-query", 0.025,
         "One student search across lectures, courses and coursework over one term of data. The "
         "corpus is a single term, much smaller than the meeting corpus, so the budget is half "
         "of the general search's."},
        {"person-meeting-history", 0.7,
         "Both meeting-history reads of a person's page: the first page of 10 meetings and the "
         "statistics window over 1,000 meetings. The page shows its header first and fills the "
         "history as it arrives, which tolerates a longer wait; 700 ms keeps it within the time "
         "a person takes to read the header."},
        {"calendar-month-render", 0.13,
         "One width-change layout pass of the month view over a dense month. The month grid "
         "lays out every day's events at once; 130 ms keeps a resize responsive even though it "
         "cannot hold a frame rate."},
        {"live-feed-scroll-churn", 0.01,
         "One model write and the layout pass it causes on a live feed of 1,000 rows. New "
         "transcript turns arrive during a meeting while the user may be scrolling, so each "
         "update must leave most of a 16 ms frame for drawing: 10 ms."},
        {"transcript-find-per-key", 0.015,
         "One keystroke of the transcript find bar over a loaded transcript of 965 turns: "
         "matching, counting and moving the highlight. The result must show before the next "
         "frame, hence 15 ms."},
        {"live-feed-turn-maintenance", 0.3,
         "A meeting of 1,000 rows appended to the live feed's turn cache one row at a time. This "
         "is the cache's total work across a long meeting, so 300 ms over 1,000 appends keeps "
         "each append well under a millisecond."},
    };
}

}  // namespace

namespace BenchmarkBudgets {

const std::vector<BenchmarkBudget>& all() {
    static const std::vector<BenchmarkBudget> budgets = [] {
        std::vector<BenchmarkBudget> joined = pipelineBudgets();
        std::vector<BenchmarkBudget> screens = screenBudgets();
        joined.insert(joined.end(), std::make_move_iterator(screens.begin()),
                      std::make_move_iterator(screens.end()));
        return joined;
    }();
    return budgets;
}

std::optional<BenchmarkBudget> budget(std::string_view operation) {
    const auto& budgets = all();
    const auto found = std::find_if(budgets.begin(), budgets.end(), [&](const auto& budget) {
        return budget.operation == operation;
    });
    if (found == budgets.end())
        return std::nullopt;
    return *found;
}

}  // namespace BenchmarkBudgets

// The ceiling is the budget plus the tolerance, which is exactly the budget times 1.1.
static_assert(1.0 + BenchmarkBudgets::tolerance == 1.1);

BenchmarkVerdict BenchmarkVerdict::judge(std::string operation, double measuredSeconds,
                                         const BenchmarkBudget& budget) {
    const double ceilingSeconds = budget.budgetSeconds * (1.0 + BenchmarkBudgets::tolerance);
    return BenchmarkVerdict{
        .operation = std::move(operation),
        .measuredSeconds = measuredSeconds,
        .budgetSeconds = budget.budgetSeconds,
        .ceilingSeconds = ceilingSeconds,
        .passed = measuredSeconds <= ceilingSeconds,
    };
}

std::string BenchmarkVerdict::summary() const {
    static constexpr const char* format = "%.1fms (budget %.1fms, ceiling %.1fms)";
    const double values[] = {measuredSeconds * 1000, budgetSeconds * 1000, ceilingSeconds * 1000};
    const int length = std::snprintf(nullptr, 0, format, values[0], values[1], values[2]);
    std::string numbers(static_cast<size_t>(std::max(length, 0)), '\0');
    std::snprintf(numbers.data(), numbers.size() + 1, format, values[0], values[1], values[2]);
    return std::string(passed ? "PASS" : "FAIL") + " " + operation + ": " + numbers;
}

}  // namespace TembraCore
