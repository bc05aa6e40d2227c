#pragma once

// Turns the streaming provider's hop-by-hop hypotheses into final text: a word is committed once
// two consecutive hypotheses agree on it, and committed words are cut into rows.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Transcription/InterimDisplayPolicy.h"
#include "TembraCore/Transcription/StreamingBufferFrame.h"
#include "TembraCore/Transcription/TranscriptWord.h"

namespace TembraCore {

// Cuts committed words into rows at decoder segment ends, sentence ends or every 12 words.
class CommittedRowAssembler {
  public:
    static constexpr std::size_t rowWordLimit = 12;

    std::vector<StreamSegment> append(const std::vector<TranscriptWord>& words);
    std::optional<StreamSegment> flush();

    // Committed words in commit order; fewer than the row limit between calls.
    const std::vector<TranscriptWord>& pendingRun() const { return pendingRun_; }

    bool operator==(const CommittedRowAssembler&) const = default;

  private:
    std::vector<TranscriptWord> pendingRun_;
};

class WordPrefixCommit {
  public:
    static constexpr double skipLookbackSeconds = 1.0;
    static constexpr std::size_t committedTailLimit = 5;
    static constexpr double silenceStepSeconds = 0.5;
    // Hypotheses come from one decode window (a few dozen words); a longer one is cut here so the
    // pending list stays bounded whatever a decoder returns.
    static constexpr std::size_t maxHypothesisWords = 1024;

    struct CommitResult {
        std::vector<StreamSegment> rows;
        InterimHypothesis hypothesis;
        IngestOutcome ingest;
        bool operator==(const CommitResult&) const = default;
    };

    CommitResult ingest(std::vector<TranscriptWord> words);
    // Commits everything left; acts once until the next ingest.
    std::vector<StreamSegment> finalize();
    std::vector<StreamSegment> commitThrough(double sessionSeconds);
    // Drops the pending words that start before the time; returns the rows the assembler held.
    std::vector<StreamSegment> discardPending(double beforeSessionSeconds);
    // Moves the commit horizon over silence in whole steps, never past the first pending word.
    void advanceOverSilence(double toSessionSeconds);

    bool hasPendingWords() const { return !pendingWords_.empty(); }
    // No final text will be produced before this time.
    double retainFromSeconds() const;
    std::optional<double> firstPendingStartSeconds() const;

    double commitSeconds() const { return commitSeconds_; }
    double decodeSeconds() const { return decodeSeconds_; }
    const std::vector<TranscriptWord>& pendingWords() const { return pendingWords_; }
    const std::deque<std::string>& committedTail() const { return committedTail_; }
    const CommittedRowAssembler& assembler() const { return assembler_; }
    bool isFinalized() const { return isFinalized_; }

    bool operator==(const WordPrefixCommit&) const = default;

  private:
    std::vector<TranscriptWord> skipCommitted(const std::vector<TranscriptWord>& words) const;
    std::vector<StreamSegment> commitWords(const std::vector<TranscriptWord>& words);
    InterimHypothesis hypothesis() const;
    static void append(std::vector<StreamSegment>& rows, std::vector<StreamSegment> more);

    double commitSeconds_ = 0;  // session seconds; never decreases
    double decodeSeconds_ = 0;  // session seconds; never decreases, never above commitSeconds_
    std::vector<TranscriptWord> pendingWords_;
    std::deque<std::string> committedTail_;
    CommittedRowAssembler assembler_;
    bool isFinalized_ = false;
};

}  // namespace TembraCore
