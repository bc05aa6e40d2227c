// A table-driven harness: scripted hypotheses, frames and channel segments go through the
// streaming policies and the merge and bleed stages as the provider and the manager apply them,
// and every decision is printed as one line of a trace compared with the expected trace.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <variant>

#include "TembraCore/Transcription/BleedReconciler.h"
#include "TembraCore/Transcription/DiarizationWindowBuffer.h"
#include "TembraCore/Transcription/InterimDisplayPolicy.h"
#include "TembraCore/Transcription/SegmentMerger.h"
#include "TembraCore/Transcription/StreamingBufferFrame.h"
#include "TembraCore/Transcription/StreamingGates.h"
#include "TembraCore/Transcription/TokenCycleDetector.h"
#include "TembraCore/Transcription/WordPrefixCommit.h"
#include "TembraCore/tests/Transcription/TranscriptionTestSupport.h"

namespace transcription_policy_harness_test {

using namespace TembraCore;
using TranscriptionTesting::makeSegment;

struct Hop {
    std::vector<StreamSegment> decoded;
};
struct Finalize {};
struct Frame {
    std::size_t samples;
    std::int64_t atSessionMs;
};
struct SilenceStep {
    double toSeconds;
};
struct Loudness {
    std::optional<double> loudestDBFS;
};
struct Segment {
    TranscribedSegment segment;
};
struct Progress {
    Speaker speaker;
    std::int64_t wallMs;
};
struct Retire {
    Speaker speaker;
};
struct Drain {};
struct Tokens {
    std::vector<std::int64_t> ids;
};
struct DiarizerChunk {
    std::size_t samples;
    std::int64_t startMs;
};
struct Align {
    std::int64_t startMs;
    std::int64_t endMs;
    std::vector<DiarizedTurn> turns;
};
using Step = std::variant<Hop, Finalize, Frame, SilenceStep, Loudness, Segment, Progress, Retire,
                          Drain, Tokens, DiarizerChunk, Align>;

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

class PolicyHarness {
  public:
    std::vector<std::string> run(const std::vector<Step>& steps) {
        for (const Step& step : steps)
            std::visit([this](const auto& s) { apply(s); }, step);
        trace_.push_back("summary breaches=" + std::to_string(merger_.breachCount()) + " " +
                         bleed_.summaryLine().value_or("no bleed"));
        return trace_;
    }

  private:
    void rows(const std::vector<StreamSegment>& rows) {
        for (const StreamSegment& row : rows)
            trace_.push_back("row " + seconds(row.startSeconds) + "-" + seconds(row.endSeconds) +
                             " \"" + row.text + "\"");
    }

    void apply(const Hop& hop) {
        const auto result = commit_.ingest(TranscriptWord::words(hop.decoded));
        if (const auto* held = std::get_if<IngestOutcome::Held>(&result.ingest.value)) {
            trace_.push_back("ingest held words=" + std::to_string(held->evidence.words) +
                             " behind=" + std::to_string(held->evidence.behindBoundary) +
                             " subFloor=" + std::to_string(held->evidence.subFloor));
        } else {
            trace_.push_back(
                "ingest agreed " +
                std::to_string(std::get<IngestOutcome::Agreed>(result.ingest.value).words));
        }
        rows(result.rows);
        const auto decision =
            InterimDisplayPolicy::decide(result.hypothesis.stable, result.hypothesis.volatileWords,
                                         pushedEdge_, commit_.commitSeconds());
        if (const auto* push = std::get_if<InterimDisplayDecision::Push>(&decision.value)) {
            pushedEdge_ = push->hypothesis.edgeSeconds();
            trace_.push_back("interim push \"" + push->hypothesis.stableText() + "\" | \"" +
                             push->hypothesis.volatileText() + "\"");
        } else if (std::holds_alternative<InterimDisplayDecision::Clear>(decision.value)) {
            pushedEdge_.reset();
            trace_.push_back("interim clear");
        } else {
            trace_.push_back("interim hold");
        }
    }
    void apply(const Finalize&) {
        const auto last = commit_.finalize();
        if (last.empty())
            trace_.push_back("finalize nothing");
        rows(last);
    }
    void apply(const Frame& frame) {
        const auto gap = frame_.append(std::vector<float>(frame.samples, 0.01f), frame.atSessionMs);
        trace_.push_back(
            "frame at " + std::to_string(frame.atSessionMs) +
            (gap ? " discontinuity gapMs=" + std::to_string(gap->gapMs) : " continuous"));
    }
    void apply(const SilenceStep& step) {
        commit_.advanceOverSilence(step.toSeconds);
        trace_.push_back("silence to " + seconds(step.toSeconds) + " horizon " +
                         seconds(commit_.commitSeconds()));
    }
    void apply(const Loudness& level) {
        const auto decision =
            StreamingSilenceGate::decide(level.loudestDBFS, commit_.hasPendingWords());
        trace_.push_back(std::string("gate ") +
                         (decision == StreamingSilenceGate::Decision::decode ? "decode" : "skip"));
    }
    void apply(const Segment& segment) { released(merger_.ingest(segment.segment)); }
    void apply(const Progress& progress) {
        released(merger_.advance(progress.speaker, progress.wallMs));
    }
    void apply(const Retire& retire) { released(merger_.retire(retire.speaker)); }
    void apply(const Drain&) { released(merger_.drain()); }

    void apply(const Tokens& tokens) {
        const auto cycle = TokenCycleDetector::detect(tokens.ids);
        trace_.push_back(cycle ? "cycle period=" + std::to_string(cycle->period) +
                                     " repeats=" + std::to_string(cycle->repeats)
                               : "cycle none");
    }
    void apply(const DiarizerChunk& chunk) {
        const auto windows =
            windows_.append(std::vector<float>(chunk.samples, 0.1f), chunk.startMs);
        for (const auto& window : windows)
            trace_.push_back("window at " + std::to_string(window.startMs) +
                             " samples=" + std::to_string(window.samples.size()));
        if (windows.empty())
            trace_.push_back("no window, buffered " + std::to_string(windows_.buffer().size()));
    }
    void apply(const Align& align) {
        trace_.push_back(
            "dominant " +
            DiarizationTurnAligner::dominantSubSpeakerId(align.startMs, align.endMs, align.turns)
                .value_or("none") +
            " latest " +
            DiarizationTurnAligner::latestSubSpeakerId(align.startMs, align.endMs, align.turns)
                .value_or("none"));
    }

    void released(std::vector<TranscribedSegment> segments) {
        for (const TranscribedSegment& row : bleed_.reconcile(std::move(segments)))
            trace_.push_back("merged " + std::string(rawValue(row.speaker)) + " " +
                             std::to_string(row.startWall) + " \"" + row.text + "\"");
        for (const BleedDrop& drop : bleed_.lastDropped())
            trace_.push_back("bleed dropped " + std::string(rawValue(drop.speaker)) + " at " +
                             std::to_string(drop.startOffsetMs));
    }

    WordPrefixCommit commit_;
    std::optional<double> pushedEdge_;
    StreamingBufferFrame frame_{16000};
    DiarizationWindowBuffer windows_{DiarizationTuning::standard().analysisWindowSamples(), 16000};
    SegmentMerger merger_;
    BleedReconciler bleed_{BleedReconcilerConfig(BleedReconcilerConfig::streamingSkewMs)};
    std::vector<std::string> trace_;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

StreamSegment decoded(double start, double end, std::string text,
                      std::optional<double> dbfs = -28.0) {
    return {start, end, std::move(text), -0.3, dbfs, std::nullopt};
}

TranscribedSegment offsetSegment(Speaker speaker, std::int64_t start, std::int64_t end,
                                 std::string text, std::int64_t offset) {
    auto segment = makeSegment(speaker, start, end, std::move(text));
    segment.startOffsetMs = offset;
    return segment;
}

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> table = {
        {"word commit and interim line",
         {Hop{{decoded(0.0, 1.2, "So we ship")}}, Hop{{decoded(0.0, 2.8, "So we ship it Friday.")}},
          Hop{{decoded(0.0, 2.8, "So we ship it Friday.")}}, Hop{{decoded(3.0, 4.0, "[MUSIC]")}},
          Hop{{decoded(3.5, 4.5, "(quiet) maybe", -60.0)}}, Finalize{}},
         {"ingest agreed 0", "interim push \"\" | \"So we ship\"", "ingest agreed 3",
          "interim push \"So we ship\" | \"it Friday.\"", "ingest agreed 2",
          "row 0.00-2.80 \"So we ship it Friday.\"", "interim clear",
          "ingest held words=0 behind=0 subFloor=0", "interim hold",
          "ingest held words=2 behind=0 subFloor=2", "interim hold", "finalize nothing",
          "summary breaches=0 no bleed"}},
        {"buffer clock and silence gate",
         {Frame{16000, 0}, Frame{1600, 1250}, Frame{1600, 1601}, Frame{1600, 1951},
          Frame{16000, 1800}, Loudness{-50.0}, Loudness{-50.1}, Loudness{std::nullopt},
          SilenceStep{0.4}, SilenceStep{1.26}, Hop{{decoded(2.7, 3.2, "later")}}, SilenceStep{9.0},
          Loudness{-80.0}},
         {"frame at 0 continuous", "frame at 1250 continuous",
          "frame at 1601 discontinuity gapMs=251", "frame at 1951 continuous",
          "frame at 1800 discontinuity gapMs=-251", "gate decode", "gate skip", "gate decode",
          "silence to 0.40 horizon 0.00", "silence to 1.26 horizon 1.00", "ingest agreed 0",
          "interim push \"\" | \"later\"", "silence to 9.00 horizon 2.50", "gate decode",
          "summary breaches=0 no bleed"}},
        {"merge order and bleed",
         {Segment{
              offsetSegment(Speaker::system, 10000, 12000, "please send the quarterly report", 0)},
          Segment{
              offsetSegment(Speaker::mic, 10300, 12100, "Please send the quarterly report.", 300)},
          Progress{Speaker::system, 12500},
          Segment{offsetSegment(Speaker::mic, 13000, 14000, "and the budget numbers too", 3000)},
          Segment{offsetSegment(Speaker::mic, 13000, 13500, "and", 3000)}, Retire{Speaker::system},
          Segment{offsetSegment(Speaker::system, 9000, 9500, "late system words", 0)}, Drain{}},
         {"merged system 10000 \"please send the quarterly report\"", "bleed dropped mic at 300",
          "merged system 9000 \"late system words\"", "merged mic 13000 \"and\"",
          "merged mic 13000 \"and the budget numbers too\"",
          "summary breaches=1 mic-bleed reconciliation — dropped=1 nearMiss=0"}},
        {"lead and lag edges of the bleed window",
         {Segment{offsetSegment(Speaker::system, 8000, 9750, "we can ship the release friday", 0)},
          Segment{
              offsetSegment(Speaker::mic, 10000, 11000, "We can ship the release Friday.", 2000)},
          Segment{offsetSegment(Speaker::system, 21200, 22000, "the numbers look good to me", 0)},
          Segment{offsetSegment(Speaker::mic, 20000, 21000, "The numbers look good to me.", 12000)},
          Segment{offsetSegment(Speaker::system, 31300, 32000, "nobody heard this one twice", 0)},
          Segment{offsetSegment(Speaker::mic, 30000, 31000, "Nobody heard this one twice.", 22000)},
          Drain{}},
         {"merged system 8000 \"we can ship the release friday\"", "bleed dropped mic at 2000",
          "merged system 21200 \"the numbers look good to me\"", "bleed dropped mic at 12000",
          "merged mic 30000 \"Nobody heard this one twice.\"",
          "merged system 31300 \"nobody heard this one twice\"",
          "summary breaches=0 mic-bleed reconciliation — dropped=2 nearMiss=0"}},
        {"captions, cycles, windows and ties",
         {Hop{{decoded(0.0, 1.0, "[MUSIC] Thanks for joining."), decoded(1.0, 2.0, "(applause)")}},
          Hop{{decoded(0.0, 1.0, "[Music] Thanks for joining."), decoded(1.0, 2.0, "(applause)")}},
          Tokens{{7, 7, 7, 7, 7}}, Tokens{{7, 7, 7, 7, 7, 7}},
          Tokens{{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
          Tokens{{5, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}}, Tokens{{1, 2, 3, 1, 2, 3, 1, 2, 3}},
          DiarizerChunk{159999, 4000}, DiarizerChunk{1, 14000}, DiarizerChunk{400000, 30000},
          Align{1000, 5000, {{"2", 0, 4000}, {"1", 2000, 6000}}},
          Align{0, 1000, {{"b", 100, 900}, {"a", 100, 900}}}, Align{1000, 2000, {{"x", 0, 1000}}}},
         {"ingest agreed 0", "interim push \"\" | \"Thanks for joining.\"", "ingest agreed 3",
          "row 0.00-1.00 \"Thanks for joining.\"", "interim clear", "cycle none",
          "cycle period=1 repeats=6", "cycle period=2 repeats=6", "cycle period=3 repeats=4",
          "cycle none", "no window, buffered 159999", "window at 4000 samples=160000",
          "window at 30000 samples=160000", "window at 40000 samples=160000", "dominant 2 latest 1",
          "dominant a latest a", "dominant none latest none", "summary breaches=0 no bleed"}},
    };
    return table;
}

TEST(TranscriptionPolicyHarness, ScriptedScenariosProduceTheirTraces) {
    for (const Scenario& scenario : scenarios()) {
        const auto trace = PolicyHarness().run(scenario.steps);
        std::cout << "== " << scenario.name << "\n";
        for (const std::string& line : trace)
            std::cout << "   " << line << "\n";
        EXPECT_EQ(trace, scenario.expected) << scenario.name;
    }
}

}  // namespace transcription_policy_harness_test
