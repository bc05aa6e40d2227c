#include "Murmora/Utilities/TranscriptionUtilities.h"

#include <algorithm>
#include <limits>

#include "Murmora/Core/Constants.h"
#include "Murmora/Utilities/TextUtilities.h"

namespace Murmora {

namespace {

TranscriptionSegment shifted(const TranscriptionSegment& segment, std::int64_t seekDelta,
                             float seconds) {
    TranscriptionSegment result = segment;
    result.seek = static_cast<int>(segment.seek + seekDelta);
    result.start += seconds;
    result.end += seconds;
    if (result.words) {
        for (auto& word : *result.words) {
            word.start += seconds;
            word.end += seconds;
        }
    }
    return result;
}

// Decodes one UTF-8 sequence at `i`; returns the code point and advances `i`. Invalid bytes come
// back as themselves so no text is lost.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80           ? 1
                       : (byte >> 5) == 0x6  ? 2
                       : (byte >> 4) == 0xE  ? 3
                       : (byte >> 3) == 0x1E ? 4
                                             : 1;
    if (length == 1 || i + length > text.size()) {
        ++i;
        return byte;
    }
    char32_t code = byte & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return code;
}

// ASCII punctuation and the general, CJK and full-width punctuation blocks.
bool isPunctuation(char32_t code) {
    if (code < 0x80)
        return (code >= '!' && code <= '/' && code != '$' && code != '+') ||
               (code >= ':' && code <= '@' && code != '<' && code != '=' && code != '>') ||
               (code >= '[' && code <= '`' && code != '^' && code != '`') || code == '{' ||
               code == '}';
    return code == 0xA1 || code == 0xA7 || code == 0xAB || code == 0xB6 || code == 0xB7 ||
           code == 0xBB || code == 0xBF || (code >= 0x2010 && code <= 0x2027) ||
           (code >= 0x2030 && code <= 0x205E) || (code >= 0x3001 && code <= 0x3003) ||
           (code >= 0x3008 && code <= 0x3011) ||
           (code >= 0xFF01 && code <= 0xFF0F && code != 0xFF04 && code != 0xFF0B) ||
           code == 0xFF1A || code == 0xFF1B || code == 0xFF1F;
}

}  // namespace

namespace TranscriptionUtilities {

std::vector<std::string> formatSegments(const std::vector<TranscriptionSegment>& segments,
                                        bool withTimestamps) {
    std::vector<std::string> lines;
    for (const auto& segment : segments) {
        if (!withTimestamps) {
            lines.push_back(segment.text);
            continue;
        }
        lines.push_back("[" + TextUtilities::twoDecimals(segment.start) + " --> " +
                        TextUtilities::twoDecimals(segment.end) + "] " + segment.text);
    }
    return lines;
}

TranscriptionSegment updateSegmentTimings(const TranscriptionSegment& segment, float seekTime) {
    const auto seekDelta = static_cast<std::int64_t>(seekTime * Constants::sampleRate);
    return shifted(segment, seekDelta, seekTime);
}

TranscriptionSegment updateSegmentTimings(const TranscriptionSegment& segment,
                                          std::int64_t seekOffsetIndex) {
    const float seconds = static_cast<float>(seekOffsetIndex) / Constants::sampleRate;
    return shifted(segment, seekOffsetIndex, seconds);
}

std::vector<WordTiming> findLongestCommonPrefix(const std::vector<WordTiming>& words1,
                                                const std::vector<WordTiming>& words2) {
    std::vector<WordTiming> prefix;
    const std::size_t n = std::min(words1.size(), words2.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (normalized(words1[i].word) != normalized(words2[i].word))
            break;
        prefix.push_back(words2[i]);
    }
    return prefix;
}

std::vector<WordTiming> findLongestDifferentSuffix(const std::vector<WordTiming>& words1,
                                                   const std::vector<WordTiming>& words2) {
    const auto prefixLength = findLongestCommonPrefix(words1, words2).size();
    return std::vector<WordTiming>(words2.begin() + static_cast<std::ptrdiff_t>(prefixLength),
                                   words2.end());
}

std::shared_ptr<TranscriptionResult> mergeTranscriptionResults(
    const std::vector<std::shared_ptr<TranscriptionResult>>& results,
    const std::optional<std::vector<WordTiming>>& confirmedWords) {
    std::string text;
    if (confirmedWords) {
        for (const auto& word : *confirmedWords)
            text += word.word;
    } else {
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i > 0)
                text += ' ';
            if (results[i])
                text += results[i]->text();
        }
    }

    std::vector<std::shared_ptr<TranscriptionResult>> valid;
    for (const auto& result : results) {
        if (result)
            valid.push_back(result);
    }

    std::vector<TranscriptionSegment> segments;
    int nextId = 0;
    for (const auto& result : valid) {
        for (auto segment : result->segments()) {
            segment.id = nextId++;
            segments.push_back(std::move(segment));
        }
    }

    const std::string language =
        valid.empty() ? std::string(Constants::englishCode) : valid.front()->language();

    TranscriptionTimings merged;
    std::vector<TranscriptionTimings> all;
    for (const auto& result : valid)
        all.push_back(result->timings());

    const auto sum = [&](double TranscriptionTimings::*field) {
        double total = 0;
        for (const auto& t : all)
            total += t.*field;
        return total;
    };
    const auto largest = [&](double TranscriptionTimings::*field) {
        if (all.empty())
            return 0.0;
        double value = -std::numeric_limits<double>::infinity();
        for (const auto& t : all)
            value = std::max(value, t.*field);
        return value;
    };
    const auto smallest = [&](double TranscriptionTimings::*field) {
        if (all.empty())
            return 0.0;
        double value = std::numeric_limits<double>::infinity();
        for (const auto& t : all)
            value = std::min(value, t.*field);
        return value;
    };

    using T = TranscriptionTimings;
    merged.pipelineStart = smallest(&T::pipelineStart);
    merged.firstTokenTime = smallest(&T::firstTokenTime);
    merged.inputAudioSeconds = sum(&T::inputAudioSeconds);
    for (auto field : {&T::modelLoading, &T::prewarmLoadTime, &T::encoderLoadTime,
                       &T::decoderLoadTime, &T::tokenizerLoadTime})
        merged.*field = largest(field);
    merged.encoderSpecializationTime = 0;
    merged.decoderSpecializationTime = 0;
    for (auto field : {&T::audioLoading,
                       &T::audioProcessing,
                       &T::logmels,
                       &T::encoding,
                       &T::decodingInit,
                       &T::decodingLoop,
                       &T::decodingPredictions,
                       &T::decodingFiltering,
                       &T::decodingSampling,
                       &T::decodingFallback,
                       &T::decodingWindowing,
                       &T::decodingKvCaching,
                       &T::decodingWordTimestamps,
                       &T::decodingNonPrediction,
                       &T::totalAudioProcessingRuns,
                       &T::totalLogmelRuns,
                       &T::totalEncodingRuns,
                       &T::totalDecodingLoops,
                       &T::totalKVUpdateRuns,
                       &T::totalTimestampAlignmentRuns,
                       &T::totalDecodingFallbacks,
                       &T::totalDecodingWindows})
        merged.*field = sum(field);

    if (all.empty()) {
        merged.fullPipeline = 0;
    } else {
        double latestEnd = -std::numeric_limits<double>::infinity();
        for (const auto& t : all)
            latestEnd = std::max(latestEnd, t.pipelineStart + t.fullPipeline);
        merged.fullPipeline = std::min(latestEnd - merged.pipelineStart, sum(&T::fullPipeline));
    }

    return std::make_shared<TranscriptionResult>(std::move(text), std::move(segments), language,
                                                 merged, std::nullopt);
}

}  // namespace TranscriptionUtilities

std::string normalized(std::string_view word) {
    std::string stripped;
    std::size_t i = 0;
    while (i < word.size()) {
        const std::size_t begin = i;
        const char32_t code = nextCodePoint(word, i);
        if (code == '-') {
            stripped += ' ';
            continue;
        }
        if (isPunctuation(code))
            continue;
        if (code >= 'A' && code <= 'Z') {
            stripped += static_cast<char>(code - 'A' + 'a');
            continue;
        }
        stripped.append(word.substr(begin, i - begin));
    }

    std::string collapsed;
    for (char c : stripped) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ')
            continue;
        collapsed += c;
    }
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    const auto first = std::find_if_not(collapsed.begin(), collapsed.end(), isSpace);
    const auto last = std::find_if_not(collapsed.rbegin(), collapsed.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string trimmingSpecialTokenCharacters(std::string_view text) {
    const auto special = [](char c) { return c == '<' || c == '|' || c == '>'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && special(text[begin]))
        ++begin;
    while (end > begin && special(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool contains(const std::vector<TranscriptionSegment>& segments,
              const TranscriptionSegment& segment) {
    return std::any_of(segments.begin(), segments.end(), [&](const TranscriptionSegment& other) {
        return other.start == segment.start;
    });
}

}  // namespace Murmora
