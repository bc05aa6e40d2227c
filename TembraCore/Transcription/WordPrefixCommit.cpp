#include "TembraCore/Transcription/WordPrefixCommit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "TembraCore/Transcription/StreamingConstants.h"

namespace TembraCore {

namespace word_prefix_commit_detail {

bool isAudibleOrUnmeasured(const TranscriptWord& word) {
    return !word.audioDBFS || *word.audioDBFS >= audibleFloorDBFS;
}

StreamSegment rowFromRun(const std::vector<TranscriptWord>& run) {
    StreamSegment row;
    row.startSeconds = run.front().startSeconds;
    row.endSeconds = run.back().endSeconds;
    double logprobSum = 0;
    bool everyWordHasProbability = true;
    std::vector<double> probabilities;
    for (const TranscriptWord& word : run) {
        if (!row.text.empty())
            row.text += ' ';
        row.text += word.text;
        logprobSum += word.avgLogprob;
        if (word.audioDBFS)
            row.audioDBFS = std::min(row.audioDBFS.value_or(*word.audioDBFS), *word.audioDBFS);
        if (word.probability)
            probabilities.push_back(*word.probability);
        else
            everyWordHasProbability = false;
    }
    row.avgLogprob = logprobSum / static_cast<double>(run.size());
    if (everyWordHasProbability)
        row.wordProbabilities = std::move(probabilities);
    return row;
}

}  // namespace word_prefix_commit_detail

std::vector<StreamSegment> CommittedRowAssembler::append(const std::vector<TranscriptWord>& words) {
    std::vector<StreamSegment> rows;
    for (const TranscriptWord& word : words) {
        pendingRun_.push_back(word);
        const bool cut = word.isSegmentEnd || pendingRun_.size() >= rowWordLimit ||
                         TranscriptSentences::endsSentence(word.text);
        if (!cut)
            continue;
        rows.push_back(word_prefix_commit_detail::rowFromRun(pendingRun_));
        pendingRun_.clear();
    }
    return rows;
}

std::optional<StreamSegment> CommittedRowAssembler::flush() {
    if (pendingRun_.empty())
        return std::nullopt;
    StreamSegment row = word_prefix_commit_detail::rowFromRun(pendingRun_);
    pendingRun_.clear();
    return row;
}

void WordPrefixCommit::append(std::vector<StreamSegment>& rows, std::vector<StreamSegment> more) {
    rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
}

InterimHypothesis WordPrefixCommit::hypothesis() const {
    return {assembler_.pendingRun(), pendingWords_};
}

double WordPrefixCommit::retainFromSeconds() const {
    const auto& run = assembler_.pendingRun();
    return run.empty() ? commitSeconds_ : run.front().startSeconds;
}

std::optional<double> WordPrefixCommit::firstPendingStartSeconds() const {
    if (pendingWords_.empty())
        return std::nullopt;
    return pendingWords_.front().startSeconds;
}

std::vector<TranscriptWord> WordPrefixCommit::skipCommitted(
    const std::vector<TranscriptWord>& words) const {
    std::size_t first = 0;
    while (first < words.size() && words[first].endSeconds <= commitSeconds_ - skipLookbackSeconds)
        ++first;
    const std::size_t left = words.size() - first;
    const std::size_t longest = std::min({committedTailLimit, committedTail_.size(), left});
    for (std::size_t k = longest; k >= 1; --k) {
        bool matches = true;
        for (std::size_t i = 0; i < k && matches; ++i)
            matches = words[first + i].normalized == committedTail_[committedTail_.size() - k + i];
        if (matches) {
            first += k;
            break;
        }
    }
    while (first < words.size() && words[first].endSeconds <= commitSeconds_)
        ++first;
    return {words.begin() + static_cast<std::ptrdiff_t>(first), words.end()};
}

std::vector<StreamSegment> WordPrefixCommit::commitWords(const std::vector<TranscriptWord>& words) {
    if (words.empty())
        return {};
    std::vector<TranscriptWord> clamped;
    clamped.reserve(words.size());
    for (TranscriptWord word : words) {
        word.startSeconds = std::max(word.startSeconds, commitSeconds_);
        word.endSeconds = std::max(word.endSeconds, word.startSeconds);
        commitSeconds_ = std::max(commitSeconds_, word.endSeconds);
        if (word.isSegmentEnd)
            decodeSeconds_ = std::max(decodeSeconds_, word.endSeconds);
        committedTail_.push_back(word.normalized);
        if (committedTail_.size() > committedTailLimit)
            committedTail_.pop_front();
        clamped.push_back(std::move(word));
    }
    return assembler_.append(clamped);
}

WordPrefixCommit::CommitResult WordPrefixCommit::ingest(std::vector<TranscriptWord> words) {
    isFinalized_ = false;
    if (words.size() > maxHypothesisWords)
        words.resize(maxHypothesisWords);

    std::vector<TranscriptWord> candidates;
    for (const TranscriptWord& word : words) {
        if (InterimDisplayPolicy::isAtOrAfterBoundary(word, commitSeconds_) &&
            word_prefix_commit_detail::isAudibleOrUnmeasured(word))
            candidates.push_back(word);
    }

    if (candidates.empty()) {
        HoldEvidence evidence = HoldEvidence::from(words, commitSeconds_);
        std::erase_if(pendingWords_, [this](const TranscriptWord& word) {
            return word.endSeconds <= commitSeconds_;
        });
        return {{}, hypothesis(), IngestOutcome::held(std::move(evidence))};
    }

    const std::vector<TranscriptWord> fresh = skipCommitted(words);
    std::size_t agreed = 0;
    while (agreed < pendingWords_.size() && agreed < fresh.size() &&
           pendingWords_[agreed].normalized == fresh[agreed].normalized)
        ++agreed;

    std::vector<StreamSegment> rows = commitWords({fresh.begin(), fresh.begin() + agreed});

    std::map<std::int64_t, std::pair<double, double>> spans;
    for (const TranscriptWord& word : candidates) {
        auto [entry, inserted] =
            spans.try_emplace(word.segmentIndex, word.startSeconds, word.endSeconds);
        if (!inserted) {
            entry->second.first = std::min(entry->second.first, word.startSeconds);
            entry->second.second = std::max(entry->second.second, word.endSeconds);
        }
    }
    auto overlapsAnySpan = [&spans](const TranscriptWord& word) {
        for (const auto& [index, span] : spans) {
            if (word.startSeconds < span.second && span.first < word.endSeconds)
                return true;
        }
        return false;
    };
    std::vector<TranscriptWord> next;
    for (const TranscriptWord& word : pendingWords_) {
        const bool orphan = word.endSeconds > commitSeconds_ &&
                            word.startSeconds >= commitSeconds_ - boundarySlackSeconds &&
                            word_prefix_commit_detail::isAudibleOrUnmeasured(word) &&
                            !overlapsAnySpan(word);
        if (orphan)
            next.push_back(word);
    }
    next.insert(next.end(), fresh.begin() + static_cast<std::ptrdiff_t>(agreed), fresh.end());
    std::stable_sort(next.begin(), next.end(),
                     [](const TranscriptWord& a, const TranscriptWord& b) {
                         return a.startSeconds < b.startSeconds;
                     });
    pendingWords_ = std::move(next);
    return {std::move(rows), hypothesis(),
            IngestOutcome::agreed(static_cast<std::int64_t>(agreed))};
}

std::vector<StreamSegment> WordPrefixCommit::finalize() {
    if (isFinalized_)
        return {};
    isFinalized_ = true;
    std::vector<StreamSegment> rows = commitWords(pendingWords_);
    if (auto last = assembler_.flush())
        rows.push_back(std::move(*last));
    pendingWords_.clear();
    return rows;
}

std::vector<StreamSegment> WordPrefixCommit::commitThrough(double sessionSeconds) {
    std::vector<TranscriptWord> due;
    std::vector<TranscriptWord> kept;
    for (TranscriptWord& word : pendingWords_)
        (word.startSeconds < sessionSeconds ? due : kept).push_back(std::move(word));
    pendingWords_ = std::move(kept);
    std::vector<StreamSegment> rows = commitWords(due);
    if (auto last = assembler_.flush())
        rows.push_back(std::move(*last));
    commitSeconds_ = std::max(commitSeconds_, sessionSeconds);
    decodeSeconds_ = commitSeconds_;
    return rows;
}

std::vector<StreamSegment> WordPrefixCommit::discardPending(double beforeSessionSeconds) {
    std::erase_if(pendingWords_, [beforeSessionSeconds](const TranscriptWord& word) {
        return word.startSeconds < beforeSessionSeconds;
    });
    commitSeconds_ = std::max(commitSeconds_, beforeSessionSeconds);
    decodeSeconds_ = commitSeconds_;
    std::vector<StreamSegment> rows;
    if (auto last = assembler_.flush())
        rows.push_back(std::move(*last));
    return rows;
}

void WordPrefixCommit::advanceOverSilence(double toSessionSeconds) {
    double target = toSessionSeconds;
    if (!pendingWords_.empty())
        target = std::min(target, pendingWords_.front().startSeconds);
    const double steps = std::floor((target - commitSeconds_) / silenceStepSeconds);
    if (!(steps >= 1))
        return;
    commitSeconds_ += steps * silenceStepSeconds;
    decodeSeconds_ = commitSeconds_;
}

}  // namespace TembraCore
