#include "TembraCore/Transcription/BleedReconciler.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "TembraCore/Transcription/SegmentMerger.h"
#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraCore {

namespace bleed_reconciler_detail {

constexpr std::int64_t maxSkewMs = 24LL * 60 * 60 * 1000;

const std::unordered_map<std::string, std::vector<std::string>>& expansions() {
    static const auto table = [] {
        std::unordered_map<std::string, std::vector<std::string>> map = {{"gonna", {"going", "to"}},
                                                                         {"wanna", {"want", "to"}},
                                                                         {"gotta", {"got", "to"}},
                                                                         {"&", {"and"}}};
        const char* small[] = {
            "zero",     "one",     "two",     "three",     "four",     "five",     "six",
            "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
            "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
        for (int n = 0; n <= 20; ++n)
            map[std::to_string(n)] = {small[n]};
        const char* tens[] = {"thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
        for (int i = 0; i < 7; ++i)
            map[std::to_string(30 + 10 * i)] = {tens[i]};
        return map;
    }();
    return table;
}

const std::unordered_set<std::string>& fillers() {
    static const std::unordered_set<std::string> words = {
        "yeah", "ok", "okay", "right", "so", "um", "uh", "like", "well", "no", "yes", "hmm"};
    return words;
}

std::int64_t longestCommonSubsequence(const std::vector<std::string>& a,
                                      const std::vector<std::string>& b) {
    std::vector<std::int64_t> previous(b.size() + 1, 0);
    std::vector<std::int64_t> current(b.size() + 1, 0);
    for (const std::string& token : a) {
        current[0] = 0;
        for (std::size_t j = 0; j < b.size(); ++j)
            current[j + 1] =
                token == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::int64_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const auto& longer = a.size() >= b.size() ? a : b;
    const auto& shorter = a.size() >= b.size() ? b : a;
    std::vector<std::int64_t> previous(shorter.size() + 1);
    std::vector<std::int64_t> current(shorter.size() + 1);
    for (std::size_t j = 0; j <= shorter.size(); ++j)
        previous[j] = static_cast<std::int64_t>(j);
    for (std::size_t i = 0; i < longer.size(); ++i) {
        current[0] = static_cast<std::int64_t>(i + 1);
        for (std::size_t j = 0; j < shorter.size(); ++j) {
            const std::int64_t substitution = previous[j] + (longer[i] == shorter[j] ? 0 : 1);
            current[j + 1] = std::min({substitution, previous[j + 1] + 1, current[j] + 1});
        }
        std::swap(previous, current);
    }
    return previous[shorter.size()];
}

}  // namespace bleed_reconciler_detail

BleedReconcilerConfig::BleedReconcilerConfig(std::int64_t crossChannelSkewMs) {
    const std::int64_t skew =
        std::clamp<std::int64_t>(crossChannelSkewMs, 0, bleed_reconciler_detail::maxSkewMs);
    systemRetentionMs = skew + 1200;
    maxPlausibleSegmentSpanMs = skew + 1200;
}

namespace BleedTextSimilarity {

std::vector<std::string> tokens(std::string_view text) {
    const std::u32string scalars =
        TranscriptText::codePoints(TranscriptText::lowercased(TranscriptText::composed(text)));
    std::u32string spaced;
    spaced.reserve(scalars.size());
    for (char32_t c : scalars) {
        if (c == U'&')
            spaced += U" & ";
        else if (TranscriptText::isPunctuationOrSymbol(c))
            spaced += U' ';
        else
            spaced += c;
    }
    std::vector<std::string> result;
    for (const std::u32string& piece : TranscriptText::splitOnWhiteSpace(spaced)) {
        std::string token = TranscriptText::utf8(piece);
        const auto& table = bleed_reconciler_detail::expansions();
        if (const auto expansion = table.find(token); expansion != table.end())
            result.insert(result.end(), expansion->second.begin(), expansion->second.end());
        else
            result.push_back(std::move(token));
        if (result.size() >= maxTokensPerText)
            break;
    }
    if (result.size() > maxTokensPerText)
        result.resize(maxTokensPerText);
    return result;
}

std::vector<std::string> contentTokens(std::string_view text) {
    std::vector<std::string> result = tokens(text);
    std::erase_if(result, [](const std::string& token) {
        return bleed_reconciler_detail::fillers().contains(token);
    });
    return result;
}

double jaccard(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::set<std::string> left(a.begin(), a.end());
    const std::set<std::string> right(b.begin(), b.end());
    std::size_t both = 0;
    for (const std::string& token : left)
        both += right.count(token);
    const std::size_t either = left.size() + right.size() - both;
    return either == 0 ? 0 : static_cast<double>(both) / static_cast<double>(either);
}

double orderedCoverage(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty())
        return 0;
    return static_cast<double>(bleed_reconciler_detail::longestCommonSubsequence(a, b)) /
           static_cast<double>(a.size());
}

double editSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t longer = std::max(a.size(), b.size());
    if (longer == 0)
        return 0;
    return 1.0 - static_cast<double>(bleed_reconciler_detail::editDistance(a, b)) /
                     static_cast<double>(longer);
}

double score(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() && b.empty())
        return 0;
    return std::max({jaccard(a, b), orderedCoverage(a, b), editSimilarity(a, b)});
}

std::int64_t matchedReferenceSpan(const std::vector<std::string>& microphone,
                                  const std::vector<std::string>& reference) {
    struct Cell {
        std::int64_t length = 0;
        std::int64_t firstRefIndex = -1;
        std::int64_t lastRefIndex = -1;
    };
    if (microphone.empty() || reference.empty())
        return 0;
    const std::size_t width = microphone.size() + 1;
    std::vector<Cell> previous(width);
    std::vector<Cell> current(width);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const auto refIndex = static_cast<std::int64_t>(i);
        current[0] = Cell{};
        for (std::size_t j = 0; j < microphone.size(); ++j) {
            if (microphone[j] == reference[i]) {
                const Cell& diagonal = previous[j];
                current[j + 1] = {diagonal.length + 1,
                                  diagonal.firstRefIndex == -1 ? refIndex : diagonal.firstRefIndex,
                                  refIndex};
            } else {
                const Cell& above = previous[j + 1];
                current[j + 1] = above.length < current[j].length ? current[j] : above;
            }
        }
        std::swap(previous, current);
    }
    const Cell& last = previous[microphone.size()];
    return last.length == 0 ? 0 : last.lastRefIndex - last.firstRefIndex + 1;
}

}  // namespace BleedTextSimilarity

BleedReconciler::BleedReconciler(BleedReconcilerConfig config) : config_(config) {}

std::vector<TranscribedSegment> BleedReconciler::reconcile(std::vector<TranscribedSegment> batch) {
    lastDropped_.clear();
    if (batch.empty())
        return batch;

    std::int64_t newest = batch.front().endWall;
    for (const TranscribedSegment& row : batch) {
        newest = std::max(newest, row.endWall);
        if (row.speaker == Speaker::system)
            systemBuffer_.push_back(row);
    }
    std::stable_sort(systemBuffer_.begin(), systemBuffer_.end(),
                     [](const TranscribedSegment& a, const TranscribedSegment& b) {
                         return compareInMergeOrder(a, b) < 0;
                     });
    std::erase_if(systemBuffer_, [&](const TranscribedSegment& row) {
        return row.endWall < newest - config_.systemRetentionMs;
    });
    const auto limit =
        static_cast<std::size_t>(std::max<std::int64_t>(config_.maxBufferedSystemRows, 0));
    if (systemBuffer_.size() > limit)
        systemBuffer_.erase(
            systemBuffer_.begin(),
            systemBuffer_.begin() + static_cast<std::ptrdiff_t>(systemBuffer_.size() - limit));

    std::vector<TranscribedSegment> passed;
    passed.reserve(batch.size());
    for (TranscribedSegment& row : batch) {
        if (row.speaker == Speaker::mic) {
            const Verdict judged = verdict(row);
            if (judged == Verdict::drop) {
                ++droppedBleedCount_;
                lastDropped_.push_back({Speaker::mic, row.startOffsetMs});
                continue;
            }
            if (judged == Verdict::nearMiss)
                ++nearMissCount_;
        }
        passed.push_back(std::move(row));
    }
    return passed;
}

BleedReconciler::Verdict BleedReconciler::verdict(const TranscribedSegment& row) const {
    const auto content =
        static_cast<std::int64_t>(BleedTextSimilarity::contentTokens(row.text).size());
    if (content < config_.minContentTokensToDrop)
        return Verdict::pass;
    const std::int64_t windowStart = row.startWall - config_.leadMs;
    const std::int64_t windowEnd = row.startWall + config_.lagMs;
    const std::int64_t earliestStart = windowStart - config_.maxPlausibleSegmentSpanMs;

    // The buffer is kept in merge order, so the candidates come out in it too.
    std::vector<std::string> reference;
    for (const TranscribedSegment& candidate : systemBuffer_) {
        if (candidate.startWall > windowEnd || candidate.endWall < windowStart ||
            candidate.startWall < earliestStart)
            continue;
        const auto tokens = BleedTextSimilarity::tokens(candidate.text);
        reference.insert(reference.end(), tokens.begin(), tokens.end());
    }
    if (reference.empty())
        return Verdict::pass;

    const auto microphone = BleedTextSimilarity::tokens(row.text);
    const double similarity = BleedTextSimilarity::score(microphone, reference);
    // The span only matters for a repeat, so its programme runs only then.
    const std::int64_t span = similarity >= config_.similarityThreshold
                                  ? BleedTextSimilarity::matchedReferenceSpan(microphone, reference)
                                  : 0;
    return judge(similarity, span, content, config_);
}

BleedReconciler::Verdict BleedReconciler::judge(double similarity, std::int64_t matchedSpan,
                                                std::int64_t contentTokens,
                                                const BleedReconcilerConfig& config) {
    if (similarity >= config.similarityThreshold)
        return contentTokens * config.contiguityMultiplier >= matchedSpan ? Verdict::drop
                                                                          : Verdict::nearMiss;
    if (similarity >= config.similarityThreshold - 0.1)
        return Verdict::nearMiss;
    return Verdict::pass;
}

std::optional<std::string> BleedReconciler::summaryLine() const {
    if (droppedBleedCount_ < 1 && nearMissCount_ < 1)
        return std::nullopt;
    return "mic-bleed reconciliation — dropped=" + std::to_string(droppedBleedCount_) +
           " nearMiss=" + std::to_string(nearMissCount_);
}

}  // namespace TembraCore
