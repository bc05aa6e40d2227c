#include "Murmora/Inference/SegmentSeeker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "Murmora/Core/Constants.h"
#include "Murmora/Core/WhisperError.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

using TessaronCore::Float16;

// Samples of 16 kHz audio per alignment-weight column (one encoder frame, 0.02 s).
constexpr std::int64_t samplesPerColumn = 320;

TranscriptionSegment makeSegment(const DecodingResult& result, int id, int seek, float start,
                                 float end, std::vector<int> tokens,
                                 std::vector<std::map<int, float>> logProbs,
                                 const DecodingOptions& options,
                                 const WhisperTokenizer& tokenizer) {
    std::vector<int> textTokens = tokens;
    if (options.skipSpecialTokens) {
        const int specialBegin = tokenizer.specialTokens().specialTokenBegin;
        std::erase_if(textTokens, [&](int token) { return token >= specialBegin; });
    }
    TranscriptionSegment segment;
    segment.id = id;
    segment.seek = seek;
    segment.start = start;
    segment.end = end;
    segment.text = tokenizer.decode(textTokens);
    segment.tokens = std::move(tokens);
    segment.tokenLogProbs = std::move(logProbs);
    segment.temperature = result.temperature;
    segment.avgLogprob = result.avgLogProb;
    segment.compressionRatio = result.compressionRatio;
    segment.noSpeechProb = result.noSpeechProb;
    return segment;
}

template <class T>
std::vector<T> slice(const std::vector<T>& values, std::size_t begin, std::size_t end) {
    begin = std::min(begin, values.size());
    end = std::clamp(end, begin, values.size());
    return {values.begin() + begin, values.begin() + end};
}

}  // namespace

SeekPointAndSegments SegmentSeeker::findSeekPointAndSegments(
    const DecodingResult& result, const DecodingOptions& options, int allSegmentsCount,
    int currentSeek, int segmentSize, int sampleRate, int timeToken, int,
    const WhisperTokenizer& tokenizer) const {
    const bool looksSilent =
        options.noSpeechThreshold && result.noSpeechProb > *options.noSpeechThreshold;
    const bool confident =
        options.logProbThreshold && result.avgLogProb > *options.logProbThreshold;
    if (looksSilent && !confident)
        return {currentSeek + segmentSize, std::nullopt};

    const std::vector<int>& tokens = result.tokens;
    const std::size_t count = tokens.size();
    const float offset = static_cast<float>(currentSeek) / static_cast<float>(sampleRate);
    // A timestamp may name any point of the padded window; a segment never outlasts the audio
    // the window really holds.
    const float contentSeconds = static_cast<float>(segmentSize) / static_cast<float>(sampleRate);
    const float contentEnd = offset + contentSeconds;
    auto inContent = [contentEnd](float time) { return std::min(time, contentEnd); };
    auto isTimestamp = [&](std::size_t i) { return tokens[i] >= timeToken; };
    const bool endsWithSingleTimestamp =
        count >= 3 && !isTimestamp(count - 3) && isTimestamp(count - 2) && !isTimestamp(count - 1);
    const bool endsWithoutTimestamp =
        count >= 3 && !isTimestamp(count - 3) && !isTimestamp(count - 2) && !isTimestamp(count - 1);

    std::vector<std::size_t> sliceEnds;
    for (std::size_t i = 1; i < count; ++i) {
        if (isTimestamp(i - 1) && isTimestamp(i))
            sliceEnds.push_back(i);
    }

    if (sliceEnds.empty()) {
        float duration = contentSeconds;
        const auto last = std::find_if(tokens.rbegin(), tokens.rend(),
                                       [&](int token) { return token > timeToken; });
        if (last != tokens.rend())
            duration = static_cast<float>(*last - timeToken) * Constants::secondsPerTimeToken;
        std::vector<TranscriptionSegment> segments{
            makeSegment(result, allSegmentsCount, currentSeek, offset, inContent(offset + duration),
                        tokens, result.tokenLogProbs, options, tokenizer)};
        return {currentSeek + segmentSize, std::move(segments)};
    }

    if (endsWithSingleTimestamp) {
        const auto lastTimestamp = std::find_if(tokens.rbegin(), tokens.rend(),
                                                [&](int token) { return token >= timeToken; });
        sliceEnds.push_back(static_cast<std::size_t>(tokens.rend() - lastTimestamp));
    } else if (endsWithoutTimestamp) {
        sliceEnds.push_back(count);
    }

    std::vector<TranscriptionSegment> segments;
    std::size_t lastStart = 0;
    for (std::size_t end : sliceEnds) {
        std::vector<int> sliceTokens = slice(tokens, lastStart, end);
        std::vector<std::map<int, float>> sliceLogProbs =
            slice(result.tokenLogProbs, lastStart, end);
        lastStart = end;
        const auto first = std::find_if(sliceTokens.begin(), sliceTokens.end(),
                                        [&](int token) { return token >= timeToken; });
        const auto last = std::find_if(sliceTokens.rbegin(), sliceTokens.rend(),
                                       [&](int token) { return token >= timeToken; });
        const float start =
            offset + static_cast<float>(*first - timeToken) * Constants::secondsPerTimeToken;
        const float finish =
            offset + static_cast<float>(*last - timeToken) * Constants::secondsPerTimeToken;
        const int id = allSegmentsCount + static_cast<int>(segments.size());
        segments.push_back(makeSegment(result, id, currentSeek, inContent(start), inContent(finish),
                                       std::move(sliceTokens), std::move(sliceLogProbs), options,
                                       tokenizer));
    }

    if (endsWithoutTimestamp)
        return {currentSeek + segmentSize, std::move(segments)};
    const int seekToken = endsWithSingleTimestamp ? tokens[lastStart - 1] : tokens[lastStart];
    const float advance = static_cast<float>(seekToken - timeToken) *
                          Constants::secondsPerTimeToken * static_cast<float>(sampleRate);
    return {currentSeek + static_cast<int>(advance), std::move(segments)};
}

namespace {

const std::vector<std::string> sentenceEndMarks{".", "。", "!", "！", "?", "？"};

bool isSentenceEnd(const std::string& word) {
    return std::find(sentenceEndMarks.begin(), sentenceEndMarks.end(), word) !=
           sentenceEndMarks.end();
}

bool isSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
           character == '\v' || character == '\f';
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Words and tokens joined; times and probability from `timing`.
WordTiming merged(const WordTiming& first, const WordTiming& second, const WordTiming& timing) {
    WordTiming result = timing;
    result.word = first.word + second.word;
    result.tokens = first.tokens;
    result.tokens.insert(result.tokens.end(), second.tokens.begin(), second.tokens.end());
    return result;
}

// Two decimals, halves away from zero.
float rounded2(float value) {
    return std::round(value * 100.0f) / 100.0f;
}

std::string shapeDescription(const std::vector<std::int64_t>& shape) {
    std::ostringstream text;
    text << "[";
    for (std::size_t i = 0; i < shape.size(); ++i)
        text << (i ? ", " : "") << shape[i];
    text << "]";
    return text.str();
}

template <class Element>
void copyLeadingColumns(const Element* source, Element* target, std::int64_t rows,
                        std::int64_t columns, std::int64_t kept) {
    for (std::int64_t row = 0; row < rows; ++row)
        std::copy_n(source + row * columns, kept, target + row * kept);
}

// The first `rows` rows of the [.., columns] weights, cut to their first `kept` columns, as a
// [rows, kept] matrix of the same element type.
MLMultiArray leadingBlock(const MLMultiArray& weights, std::int64_t rows, std::int64_t columns,
                          std::int64_t kept) {
    MLMultiArray matrix({rows, kept}, weights.dataType());
    switch (weights.dataType()) {
        case TessaronCore::MLMultiArrayDataType::float16:
            copyLeadingColumns(weights.data<Float16>(), matrix.data<Float16>(), rows, columns,
                               kept);
            break;
        case TessaronCore::MLMultiArrayDataType::float32:
            copyLeadingColumns(weights.data<float>(), matrix.data<float>(), rows, columns, kept);
            break;
        case TessaronCore::MLMultiArrayDataType::int32:
            copyLeadingColumns(weights.data<std::int32_t>(), matrix.data<std::int32_t>(), rows,
                               columns, kept);
            break;
    }
    return matrix;
}

// The columns that hold the window's audio: the rest is padding, which the path would otherwise
// cross to reach the window's end and so pin the last word there.
std::int64_t contentColumns(std::int64_t columns, int segmentSize) {
    if (segmentSize <= 0 || columns <= 0)
        return columns;
    const std::int64_t content = (segmentSize + samplesPerColumn - 1) / samplesPerColumn;
    return std::clamp<std::int64_t>(content, 1, columns);
}

// Pulls every time of the segments and their words back inside [.., contentEnd], keeping each
// end at or after its start.
void keepInsideContent(std::vector<TranscriptionSegment>& segments, float contentEnd) {
    auto clampSpan = [contentEnd](float& start, float& end) {
        start = std::min(start, contentEnd);
        end = std::max(std::min(end, contentEnd), start);
    };
    for (TranscriptionSegment& segment : segments) {
        clampSpan(segment.start, segment.end);
        if (!segment.words)
            continue;
        for (WordTiming& word : *segment.words)
            clampSpan(word.start, word.end);
    }
}

}  // namespace

std::vector<TranscriptionSegment> SegmentSeeker::addWordTimestamps(
    const std::vector<TranscriptionSegment>& segments, const MLMultiArray& alignmentWeights,
    const WhisperTokenizer& tokenizer, int seek, int segmentSize,
    const std::string& prependPunctuations, const std::string& appendPunctuations,
    float lastSpeechTimestamp, const DecodingOptions&, const TranscriptionTimings&) const {
    // One matrix row per decoded token of the window, in decoding order.
    std::vector<int> wordTokenIds;
    std::vector<std::optional<float>> logProbs;
    for (const TranscriptionSegment& segment : segments) {
        for (std::size_t i = 0; i < segment.tokens.size(); ++i) {
            const int token = segment.tokens[i];
            wordTokenIds.push_back(token);
            std::optional<float> logProb;
            if (i < segment.tokenLogProbs.size()) {
                const auto found = segment.tokenLogProbs[i].find(token);
                if (found != segment.tokenLogProbs[i].end())
                    logProb = found->second;
            }
            logProbs.push_back(logProb);
        }
    }

    const std::vector<std::int64_t>& shape = alignmentWeights.shape();
    if (shape.empty())
        throw WhisperError(WhisperError::Case::segmentingFailed,
                           "Invalid shape in alignmentWeights");
    const std::int64_t columns = shape.back();
    const auto rows = static_cast<std::int64_t>(wordTokenIds.size());
    if (rows == 0) {
        std::vector<TranscriptionSegment> unchanged = segments;
        for (TranscriptionSegment& segment : unchanged)
            segment.words = std::vector<WordTiming>{};
        return unchanged;
    }
    // Reading rows the decoder never wrote would run past the weights.
    if (rows * columns > alignmentWeights.count())
        throw WhisperError(WhisperError::Case::segmentingFailed,
                           "Invalid shape in alignmentWeights");

    const MLMultiArray matrix =
        leadingBlock(alignmentWeights, rows, columns, contentColumns(columns, segmentSize));
    TessaronCore::Logging::debug("Alignment weights shape: " + shapeDescription(matrix.shape()));

    std::vector<WordTiming> alignment = alignWords(wordTokenIds, matrix, logProbs, tokenizer);
    const WordDurationConstraints constraints = calculateWordDurationConstraints(alignment);
    alignment =
        truncateLongWordsAtSentenceBoundaries(std::move(alignment), constraints.maxDuration);
    if (!alignment.empty())
        alignment = attachPunctuation(alignment, prependPunctuations, appendPunctuations);
    std::vector<TranscriptionSegment> timed = updateSegmentsWithWordTimings(
        segments, alignment, seek, lastSpeechTimestamp, constraints.medianDuration,
        constraints.maxDuration, tokenizer);
    // Rounding to hundredths and the duration floors can step a little past the audio.
    if (segmentSize > 0)
        keepInsideContent(timed, static_cast<float>(seek) / 16000.0f +
                                     static_cast<float>(segmentSize) / 16000.0f);
    return timed;
}

WarpPath SegmentSeeker::warpPath(const MLMultiArray& matrix) const {
    if (matrix.shape().size() != 2)
        throw WhisperError(WhisperError::Case::segmentingFailed, "Invalid alignment matrix shape");
    const auto rows = static_cast<std::size_t>(matrix.shape()[0]);
    const auto columns = static_cast<std::size_t>(matrix.shape()[1]);
    const std::vector<float> weights = matrix.toFloatArray();

    const std::size_t width = columns + 1;
    std::vector<double> cost((rows + 1) * width, std::numeric_limits<double>::infinity());
    std::vector<int> trace((rows + 1) * width, -1);
    cost[0] = 0;
    for (std::size_t j = 1; j <= columns; ++j)
        trace[j] = 2;
    for (std::size_t i = 1; i <= rows; ++i)
        trace[i * width] = 1;

    for (std::size_t i = 1; i <= rows; ++i) {
        for (std::size_t j = 1; j <= columns; ++j) {
            const double value = weights[(i - 1) * columns + (j - 1)];
            const double diagonal = cost[(i - 1) * width + (j - 1)] - value;
            const double above = cost[(i - 1) * width + j] - value;
            const double left = cost[i * width + (j - 1)] - value;
            double best = left;
            int move = 2;
            if (diagonal < above && diagonal < left) {
                best = diagonal;
                move = 0;
            } else if (above < diagonal && above < left) {
                best = above;
                move = 1;
            }
            cost[i * width + j] = best;
            trace[i * width + j] = move;
        }
    }

    WarpPath path;
    std::size_t i = rows;
    std::size_t j = columns;
    while (i > 0 || j > 0) {
        path.textIndices.push_back(static_cast<int>(i) - 1);
        path.timeIndices.push_back(static_cast<int>(j) - 1);
        const int move = trace[i * width + j];
        if (move == 0 || move == 1)
            --i;
        if (move == 0 || move == 2)
            --j;
        if (move < 0)
            break;
    }
    std::reverse(path.textIndices.begin(), path.textIndices.end());
    std::reverse(path.timeIndices.begin(), path.timeIndices.end());
    return path;
}

std::vector<WordTiming> SegmentSeeker::alignWords(
    const std::vector<int>& wordTokenIds, const MLMultiArray& alignmentWeights,
    const std::vector<std::optional<float>>& tokenLogProbs,
    const WhisperTokenizer& tokenizer) const {
    const WarpPath path = warpPath(alignmentWeights);

    // The text tokens and the matrix row each of them sits on.
    const int specialBegin = tokenizer.specialTokens().specialTokenBegin;
    std::vector<int> textTokens;
    std::vector<std::size_t> textRows;
    for (std::size_t row = 0; row < wordTokenIds.size(); ++row) {
        if (wordTokenIds[row] < specialBegin) {
            textTokens.push_back(wordTokenIds[row]);
            textRows.push_back(row);
        }
    }
    const WordGroups groups = tokenizer.wordGroups(textTokens);
    if (groups.words.size() < 2)
        return {};

    // starts[r] and ends[r]: when the path enters and leaves matrix row r.
    std::vector<float> starts{0.0f};
    std::vector<float> ends;
    if (!path.textIndices.empty()) {
        int previous = path.textIndices.front();
        for (std::size_t k = 0; k < path.textIndices.size(); ++k) {
            if (path.textIndices[k] != previous) {
                const float time =
                    static_cast<float>(path.timeIndices[k]) * Constants::secondsPerTimeToken;
                starts.push_back(time);
                ends.push_back(time);
                previous = path.textIndices[k];
            }
        }
    }
    const int lastTime = path.timeIndices.empty() ? 1500 : path.timeIndices.back();
    ends.push_back(static_cast<float>(lastTime) * Constants::secondsPerTimeToken);
    auto at = [](const std::vector<float>& times, std::size_t row) {
        return times[std::min(row, times.size() - 1)];
    };

    std::vector<WordTiming> alignment;
    std::size_t position = 0;
    for (std::size_t w = 0; w < groups.words.size(); ++w) {
        const std::vector<int>& tokens = groups.tokens[w];
        if (tokens.empty() || position + tokens.size() > textRows.size())
            break;
        const std::size_t firstRow = textRows[position];
        const std::size_t lastRow = textRows[position + tokens.size() - 1];
        double logProbSum = 0;
        int known = 0;
        for (std::size_t k = position; k < position + tokens.size(); ++k) {
            if (const std::optional<float>& logProb = tokenLogProbs[textRows[k]]) {
                logProbSum += *logProb;
                ++known;
            }
        }
        const float probability = known ? static_cast<float>(std::exp(logProbSum / known)) : 0.0f;
        alignment.push_back(WordTiming{groups.words[w], tokens, at(starts, firstRow),
                                       at(ends, lastRow), probability});
        position += tokens.size();
    }
    return alignment;
}

WordDurationConstraints SegmentSeeker::calculateWordDurationConstraints(
    const std::vector<WordTiming>& alignment) const {
    std::vector<float> durations;
    for (const WordTiming& timing : alignment) {
        if (timing.duration() > 0)
            durations.push_back(timing.duration());
    }
    std::sort(durations.begin(), durations.end());
    const float median = durations.empty() ? 0.0f : durations[durations.size() / 2];
    const float constrained = std::min(median, 0.7f);
    return {constrained, 2 * constrained};
}

std::vector<WordTiming> SegmentSeeker::truncateLongWordsAtSentenceBoundaries(
    std::vector<WordTiming> alignment, float maxDuration) const {
    for (std::size_t i = 1; i < alignment.size(); ++i) {
        WordTiming& timing = alignment[i];
        if (timing.duration() <= maxDuration)
            continue;
        if (isSentenceEnd(timing.word))
            timing.end = timing.start + maxDuration;
        else if (isSentenceEnd(alignment[i - 1].word))
            timing.start = timing.end - maxDuration;
    }
    return alignment;
}

std::vector<WordTiming> SegmentSeeker::attachPunctuation(const std::vector<WordTiming>& alignment,
                                                         const std::string& prepended,
                                                         const std::string& appended) const {
    if (alignment.empty())
        return {};
    std::vector<WordTiming> opened;
    if (!contains(prepended, trimmed(alignment[0].word)))
        opened.push_back(alignment[0]);
    for (std::size_t i = 1; i < alignment.size(); ++i) {
        const std::string& previous = alignment[i - 1].word;
        const bool previousOpens = !previous.empty() && isSpace(previous.front()) &&
                                   contains(prepended, trimmed(previous));
        if (!previousOpens)
            opened.push_back(alignment[i]);
        else if (opened.empty())
            opened.push_back(merged(alignment[i - 1], alignment[i], alignment[i]));
        else
            opened.back() = merged(opened.back(), alignment[i], alignment[i]);
    }
    if (opened.empty())
        return {};

    std::vector<WordTiming> closed{opened[0]};
    for (std::size_t i = 1; i < opened.size(); ++i) {
        const std::string& last = closed.back().word;
        const bool lastEndsWithSpace = !last.empty() && last.back() == ' ';
        if (!lastEndsWithSpace && contains(appended, trimmed(opened[i].word)))
            closed.back() = merged(closed.back(), opened[i], closed.back());
        else
            closed.push_back(opened[i]);
    }

    std::erase_if(closed, [&](const WordTiming& timing) {
        return timing.word.empty() || contains(appended, timing.word) ||
               contains(prepended, timing.word);
    });
    return closed;
}

std::vector<TranscriptionSegment> SegmentSeeker::updateSegmentsWithWordTimings(
    const std::vector<TranscriptionSegment>& segments,
    const std::vector<WordTiming>& mergedAlignment, int seek, float lastSpeechTimestamp,
    float median, float maxDuration, const WhisperTokenizer& tokenizer) const {
    const float offset = static_cast<float>(seek) / 16000.0f;
    const int specialBegin = tokenizer.specialTokens().specialTokenBegin;
    std::size_t next = 0;
    std::optional<float> previousSegmentEnd;
    std::vector<TranscriptionSegment> updated;
    updated.reserve(segments.size());

    for (TranscriptionSegment segment : segments) {
        const auto textCount = std::count_if(segment.tokens.begin(), segment.tokens.end(),
                                             [&](int token) { return token < specialBegin; });
        std::ptrdiff_t saved = 0;
        std::vector<WordTiming> words;
        while (saved < textCount && next < mergedAlignment.size()) {
            const WordTiming& entry = mergedAlignment[next++];
            std::vector<int> kept;
            std::copy_if(entry.tokens.begin(), entry.tokens.end(), std::back_inserter(kept),
                         [&](int token) { return token < specialBegin; });
            if (kept.empty())
                continue;
            const std::string text =
                kept.size() == entry.tokens.size() ? entry.word : tokenizer.decode(kept);
            float start = rounded2(offset + entry.start);
            const float end = rounded2(offset + entry.end);
            if (end - start < 0.25f * median) {
                const std::optional<float> previous =
                    words.empty() ? previousSegmentEnd : std::optional<float>(words.back().end);
                if (previous && *previous < start)
                    start = rounded2(start - std::min(0.5f * median, start - *previous));
            }
            saved += static_cast<std::ptrdiff_t>(kept.size());
            words.push_back(
                WordTiming{text, std::move(kept), start, end, rounded2(entry.probability)});
        }

        if (!words.empty()) {
            WordTiming& first = words.front();
            if (first.end - lastSpeechTimestamp > 4 * median &&
                (first.duration() > maxDuration ||
                 (words.size() > 1 && words[1].end - first.start > 2 * maxDuration))) {
                if (words.size() > 1 && words[1].duration() > maxDuration) {
                    WordTiming& second = words[1];
                    const float boundary = std::max(0.5f * second.end, second.end - maxDuration);
                    first.end = boundary;
                    second.start = boundary;
                }
                first.start = std::max(lastSpeechTimestamp, first.end - maxDuration);
            }
            if (segment.start < first.end && first.start < segment.start - 0.5f)
                first.start = std::max(0.0f, std::min(segment.start, first.end - median));
            else
                segment.start = first.start;

            WordTiming& last = words.back();
            if (last.start < segment.end && segment.end + 0.5f < last.end)
                last.end = std::max(segment.end, last.start + median);
            else
                segment.end = last.end;
            lastSpeechTimestamp = segment.end;
        }
        previousSegmentEnd = segment.end;
        segment.words = std::move(words);
        updated.push_back(std::move(segment));
    }
    return updated;
}

}  // namespace Murmora
