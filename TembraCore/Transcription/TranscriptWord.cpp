#include "TembraCore/Transcription/TranscriptWord.h"

#include <cmath>
#include <unordered_set>

#include "TembraCore/Transcription/NonSpeechMarker.h"
#include "TembraCore/Transcription/TranscriptText.h"

namespace TembraCore {

namespace transcript_word_detail {

bool isClusterWhiteSpace(const std::u32string& cluster) {
    return !cluster.empty() && TranscriptText::isWhiteSpace(cluster.front());
}

bool isTerminator(char32_t c) {
    return c == U'.' || c == U'?' || c == U'!';
}

const std::unordered_set<std::string>& abbreviations() {
    static const std::unordered_set<std::string> list = [] {
        std::unordered_set<std::string> words = {"mr",     "mrs", "ms",   "dr",  "prof", "sr",
                                                 "jr",     "st",  "vs",   "etc", "eg",   "ie",
                                                 "approx", "no",  "dept", "inc", "ltd",  "co"};
        for (char letter = 'a'; letter <= 'z'; ++letter)
            words.insert(std::string(1, letter));
        return words;
    }();
    return list;
}

// Whether the terminator run text[runStart, runEnd) ends a sentence.
bool runEndsSentence(std::u32string_view text, std::size_t runStart, std::size_t runEnd) {
    const std::u32string_view run = text.substr(runStart, runEnd - runStart);
    if (run.find_first_of(U"?!") != std::u32string_view::npos)
        return true;
    if (run.size() >= 2)
        return false;
    // A single dot: the letters and dots before it, with it, decide whether it closes an
    // abbreviation.
    std::size_t wordStart = runStart;
    while (wordStart > 0 &&
           (TranscriptText::isLetter(text[wordStart - 1]) || text[wordStart - 1] == U'.'))
        --wordStart;
    std::string word = TranscriptText::lowercased(
        TranscriptText::utf8(text.substr(wordStart, runEnd - wordStart)));
    const auto first = word.find_first_not_of('.');
    if (first == std::string::npos)
        return true;
    word = word.substr(first, word.find_last_not_of('.') - first + 1);
    if (abbreviations().contains(word))
        return false;
    const auto lastDot = word.rfind('.');
    const std::string lastPart = lastDot == std::string::npos ? word : word.substr(lastDot + 1);
    return lastPart.empty() || !abbreviations().contains(lastPart);
}

}  // namespace transcript_word_detail

std::string TranscriptWord::normalize(std::string_view text) {
    const std::u32string lowered = TranscriptText::codePoints(TranscriptText::lowercased(text));
    std::size_t begin = 0;
    std::size_t end = lowered.size();
    while (begin < end && TranscriptText::isPunctuationOrSymbol(lowered[begin]))
        ++begin;
    while (end > begin && TranscriptText::isPunctuationOrSymbol(lowered[end - 1]))
        --end;
    return TranscriptText::utf8(std::u32string_view(lowered).substr(begin, end - begin));
}

std::vector<TranscriptWord> TranscriptWord::words(const std::vector<StreamSegment>& segments) {
    std::vector<TranscriptWord> words;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const StreamSegment& segment = segments[s];
        const std::string cleaned = NonSpeechMarker::stripped(segment.text);
        const auto runs = WordSplit::split(cleaned);
        if (runs.empty())
            continue;
        const auto length = static_cast<double>(TranscriptText::graphemes(cleaned).size());
        const double duration = segment.endSeconds - segment.startSeconds;
        const bool probabilitiesFit =
            segment.wordProbabilities && segment.wordProbabilities->size() == runs.size();
        for (std::size_t j = 0; j < runs.size(); ++j) {
            TranscriptWord word;
            word.text = runs[j].text;
            word.normalized = normalize(runs[j].text);
            word.startSeconds =
                segment.startSeconds + (static_cast<double>(runs[j].start) / length) * duration;
            word.endSeconds =
                segment.startSeconds + (static_cast<double>(runs[j].end) / length) * duration;
            word.avgLogprob = segment.avgLogprob;
            word.audioDBFS = segment.audioDBFS;
            word.segmentIndex = static_cast<std::int64_t>(s);
            word.isSegmentEnd = j + 1 == runs.size();
            if (probabilitiesFit)
                word.probability = (*segment.wordProbabilities)[j];
            words.push_back(std::move(word));
        }
    }
    return words;
}

namespace WordSplit {

std::vector<WordRun> split(std::string_view text) {
    const auto clusters = TranscriptText::graphemes(text);
    std::vector<WordRun> runs;
    std::optional<std::size_t> runStart;
    std::u32string current;
    auto close = [&](std::size_t end) {
        runs.push_back({TranscriptText::utf8(current), static_cast<std::int64_t>(*runStart),
                        static_cast<std::int64_t>(end)});
        current.clear();
        runStart.reset();
    };
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        if (transcript_word_detail::isClusterWhiteSpace(clusters[i])) {
            if (runStart)
                close(i);
            continue;
        }
        if (!runStart)
            runStart = i;
        current += clusters[i];
    }
    if (runStart)
        close(clusters.size());
    return runs;
}

}  // namespace WordSplit

namespace WordProbability {

std::optional<std::vector<double>> perWord(const std::vector<Piece>& pieces) {
    std::string joinedText;
    for (const Piece& piece : pieces)
        joinedText += piece.text;
    const auto runs = WordSplit::split(joinedText);
    if (runs.empty())
        return std::vector<double>{};
    std::vector<std::vector<double>> perRun(runs.size());
    std::int64_t base = 0;
    for (const Piece& piece : pieces) {
        const auto length = static_cast<std::int64_t>(TranscriptText::graphemes(piece.text).size());
        const std::int64_t rangeEnd = base + length;
        for (std::size_t w = 0; w < runs.size(); ++w) {
            if (runs[w].start < rangeEnd && base < runs[w].end) {
                for (double logProb : piece.tokenLogProbs)
                    perRun[w].push_back(std::exp(logProb));
            }
        }
        base = rangeEnd;
    }
    std::vector<double> means;
    for (const auto& values : perRun) {
        if (values.empty())
            return std::nullopt;
        double sum = 0;
        for (double value : values)
            sum += value;
        means.push_back(sum / static_cast<double>(values.size()));
    }
    return means;
}

}  // namespace WordProbability

namespace TranscriptSentences {

bool endsSentence(std::string_view input) {
    const std::u32string text =
        TranscriptText::trimmedWhiteSpace(TranscriptText::codePoints(input));
    if (text.empty() || !transcript_word_detail::isTerminator(text.back()))
        return false;
    std::size_t runStart = text.size();
    while (runStart > 0 && transcript_word_detail::isTerminator(text[runStart - 1]))
        --runStart;
    return transcript_word_detail::runEndsSentence(text, runStart, text.size());
}

std::vector<std::string> split(std::string_view input) {
    const std::u32string text = TranscriptText::codePoints(input);
    std::vector<std::string> sentences;
    auto emit = [&](std::size_t from, std::size_t to) {
        const std::u32string piece =
            TranscriptText::trimmedWhiteSpace(std::u32string_view(text).substr(from, to - from));
        if (!piece.empty())
            sentences.push_back(TranscriptText::utf8(piece));
    };
    std::size_t lastCut = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!transcript_word_detail::isTerminator(text[i])) {
            ++i;
            continue;
        }
        std::size_t runEnd = i;
        while (runEnd < text.size() && transcript_word_detail::isTerminator(text[runEnd]))
            ++runEnd;
        const bool atBoundary = runEnd == text.size() || TranscriptText::isWhiteSpace(text[runEnd]);
        if (atBoundary && transcript_word_detail::runEndsSentence(text, i, runEnd)) {
            emit(lastCut, runEnd);
            lastCut = runEnd;
        }
        i = runEnd;
    }
    emit(lastCut, text.size());
    return sentences;
}

}  // namespace TranscriptSentences

}  // namespace TembraCore
