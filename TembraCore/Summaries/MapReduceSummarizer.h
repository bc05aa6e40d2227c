#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/SummaryRoute.h"
#include "TembraCore/Summaries/SummaryTypes.h"

namespace TembraCore {

// Summarises one recording's scrubbed lines: in one call when they fit the route's input budget,
// otherwise one map call per chunk of lines and a reduce call over the rendered partial summaries.
// Each call's output cap is sized from what that call sends, so a long transcript never leaves a
// call without room to answer.
struct MapReduceSummarizer {
    enum class GenerationMode { single, mapReduce };

    struct Output {
        SummaryBody body;
        GenerationMode mode = GenerationMode::single;
        std::int64_t chunkCount = 0;  // map chunks; 1 for a single pass
        std::int64_t promptTokens = 0;
        std::int64_t completionTokens = 0;
        std::optional<double> costUsd;  // US dollars; absent when any call reported none

        SummaryUsage usage() const { return {promptTokens, completionTokens, costUsd}; }

        bool operator==(const Output&) const = default;
    };

    // The margin kept free in every call for the instructions around the transcript, in tokens.
    static constexpr std::int64_t promptMarginTokens = 1500;

    std::shared_ptr<SummaryService> service;
    std::string model;
    std::int64_t maxOutputTokens = 1;  // the route's output ceiling, in tokens
    std::int64_t contextWindow = 0;    // the route's context window, in tokens
    std::int64_t inputBudget = 0;      // the route's effective input budget, in tokens
    SummaryPromptRegister register_ = SummaryPromptRegister::meeting;
    TembraLogger log{"summary"};

    MapReduceSummarizer(std::shared_ptr<SummaryService> service, std::string model,
                        std::int64_t maxOutputTokens, std::int64_t contextWindow,
                        std::int64_t inputBudget, SummaryPromptRegister register_);

    // max(inputBudget - 1500, 1).
    std::int64_t chunkBudget() const;
    // The output cap of a call that sends `text`: at most maxOutputTokens and at most what the
    // context window leaves after the text and the margin, but at least 1.
    std::int64_t outputCap(std::string_view text) const;

    // The summariser must outlive the task. Any call's failure ends the run with that failure.
    // `lineEstimates`, when given, are the lines' token estimates in line order (the caller has
    // made them already); otherwise they are made here.
    Async::Task<Output> summarize(std::vector<std::string> lines,
                                  std::vector<ResolvedAttendee> attendees,
                                  std::optional<CaptureOccurrence> occurrence,
                                  std::vector<std::int64_t> lineEstimates = {}) const;

    // "Part <i+1> summary:" with the body's sections, topics and action items, as the reduce call
    // reads it.
    static std::string renderPartial(const SummaryBody& body, std::size_t index);
    // Drops key topics and action items that repeat an earlier one but for case and spacing.
    static SummaryBody mergeDuplicates(SummaryBody body);

  private:
    SummaryRequest request(SummaryChunk::Role role, std::string text,
                           const std::vector<ResolvedAttendee>& attendees,
                           const std::optional<CaptureOccurrence>& occurrence) const;
};

// "single", "map_reduce".
std::string_view rawValue(MapReduceSummarizer::GenerationMode mode);

}  // namespace TembraCore
