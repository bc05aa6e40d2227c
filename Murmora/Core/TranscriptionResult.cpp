#include "Murmora/Core/TranscriptionResult.h"

#include <cstdio>

#include "Murmora/Core/ResultCoding.h"
#include "TessaronCore/Concurrency/PropertyLockJSON.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

using TessaronCore::Logging;

namespace JSONCoding {

namespace {

Json encodeLogProbs(const std::vector<std::map<int, float>>& maps) {
    Json array = Json::array();
    for (const auto& map : maps) {
        Json object = Json::object();
        for (const auto& [token, probability] : map)
            object[std::to_string(token)] = number(probability);
        array.push_back(std::move(object));
    }
    return array;
}

int tokenKey(const std::string& key) {
    std::size_t used = 0;
    int token = 0;
    try {
        token = std::stoi(key, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != key.size())
        throw CodingError("token log-probability keys must be token ids, got \"" + key + "\"");
    return token;
}

std::vector<std::map<int, float>> decodeLogProbs(const Json& array) {
    if (!array.is_array())
        wrongKind("tokenLogProbs", "an array of objects");
    std::vector<std::map<int, float>> maps;
    for (const auto& object : array) {
        if (!object.is_object())
            wrongKind("tokenLogProbs", "an array of objects");
        std::map<int, float> map;
        for (const auto& [key, value] : object.items())
            map[tokenKey(key)] = static_cast<float>(real(value, "tokenLogProbs"));
        maps.push_back(std::move(map));
    }
    return maps;
}

std::vector<TranscriptionSegment> decodeSegments(const Json& array) {
    if (!array.is_array())
        wrongKind("segments", "an array of segments");
    std::vector<TranscriptionSegment> segments;
    for (const auto& object : array)
        segments.push_back(decodeSegment(object));
    return segments;
}

Json encodeSegments(const std::vector<TranscriptionSegment>& segments) {
    Json array = Json::array();
    for (const auto& segment : segments)
        array.push_back(encode(segment));
    return array;
}

}  // namespace

Json encode(const WordTiming& word) {
    Json object = Json::object();
    object["word"] = word.word;
    object["tokens"] = word.tokens;
    object["start"] = number(word.start);
    object["end"] = number(word.end);
    object["probability"] = number(word.probability);
    return object;
}

WordTiming decodeWordTiming(const Json& object) {
    WordTiming word;
    word.word = requiredText(object, "word");
    word.tokens = integers(member(object, "tokens"), "tokens");
    word.start = requiredFloat(object, "start");
    word.end = requiredFloat(object, "end");
    word.probability = requiredFloat(object, "probability");
    return word;
}

Json encode(const TranscriptionSegment& segment) {
    Json object = Json::object();
    object["id"] = segment.id;
    object["seek"] = segment.seek;
    object["start"] = number(segment.start);
    object["end"] = number(segment.end);
    object["text"] = segment.text;
    object["tokens"] = segment.tokens;
    object["tokenLogProbs"] = encodeLogProbs(segment.tokenLogProbs);
    object["temperature"] = number(segment.temperature);
    object["avgLogprob"] = number(segment.avgLogprob);
    object["compressionRatio"] = number(segment.compressionRatio);
    object["noSpeechProb"] = number(segment.noSpeechProb);
    if (segment.words) {
        Json words = Json::array();
        for (const auto& word : *segment.words)
            words.push_back(encode(word));
        object["words"] = std::move(words);
    }
    return object;
}

TranscriptionSegment decodeSegment(const Json& object) {
    TranscriptionSegment segment;
    segment.id = static_cast<int>(requiredInt(object, "id"));
    segment.seek = static_cast<int>(requiredInt(object, "seek"));
    segment.start = requiredFloat(object, "start");
    segment.end = requiredFloat(object, "end");
    segment.text = requiredText(object, "text");
    segment.tokens = integers(member(object, "tokens"), "tokens");
    segment.tokenLogProbs = decodeLogProbs(member(object, "tokenLogProbs"));
    segment.temperature = requiredFloat(object, "temperature");
    segment.avgLogprob = requiredFloat(object, "avgLogprob");
    segment.compressionRatio = requiredFloat(object, "compressionRatio");
    segment.noSpeechProb = requiredFloat(object, "noSpeechProb");
    if (present(object, "words")) {
        const auto& words = object.at("words");
        if (!words.is_array())
            wrongKind("words", "an array of words");
        segment.words.emplace();
        for (const auto& word : words)
            segment.words->push_back(decodeWordTiming(word));
    }
    return segment;
}

Json encode(const TranscriptionResult& result) {
    Json object = Json::object();
    object["text"] = result.text();
    object["segments"] = encodeSegments(result.segments());
    object["language"] = result.language();
    object["timings"] = encode(result.timings());
    const auto seekTime = result.seekTime();
    object["seekTime"] = seekTime ? Json(number(*seekTime)) : Json(nullptr);
    return object;
}

namespace {

Json encodeStruct(const TranscriptionResultStruct& result) {
    Json object = Json::object();
    object["text"] = result.text;
    object["segments"] = encodeSegments(result.segments);
    object["language"] = result.language;
    object["timings"] = encode(result.timings);
    if (result.seekTime)
        object["seekTime"] = number(*result.seekTime);
    return object;
}

}  // namespace

}  // namespace JSONCoding

using namespace JSONCoding;

std::string toJSON(const TranscriptionSegment& segment) {
    return serialize(encode(segment));
}

TranscriptionSegment transcriptionSegmentFromJSON(std::string_view json) {
    return decodeSegment(parse(json));
}

std::string toJSON(const WordTiming& word) {
    return serialize(encode(word));
}

WordTiming wordTimingFromJSON(std::string_view json) {
    return decodeWordTiming(parse(json));
}

std::string TranscriptionResultStruct::toJSON() const {
    return serialize(encodeStruct(*this));
}

TranscriptionResultStruct TranscriptionResultStruct::fromJSON(std::string_view json) {
    const Json object = parse(json);
    TranscriptionResultStruct result;
    result.text = requiredText(object, "text");
    result.segments = decodeSegments(member(object, "segments"));
    result.language = requiredText(object, "language");
    result.timings = decodeTimings(member(object, "timings"));
    result.seekTime = optionalFloat(object, "seekTime");
    return result;
}

TranscriptionResult::TranscriptionResult(std::string text,
                                         std::vector<TranscriptionSegment> segments,
                                         std::string language, TranscriptionTimings timings,
                                         std::optional<float> seekTime)
    : text_(std::move(text)),
      segments_(std::move(segments)),
      language_(std::move(language)),
      timings_(timings),
      seekTime_(seekTime) {}

std::string TranscriptionResult::toJSON() const {
    return serialize(encode(*this));
}

std::string TranscriptionResult::toPrettyJSON() const {
    return serialize(encode(*this), 2);
}

std::shared_ptr<TranscriptionResult> TranscriptionResult::fromJSON(std::string_view json) {
    const Json object = parse(json);
    auto text = requiredText(object, "text");
    auto segments = decodeSegments(member(object, "segments"));
    auto language = requiredText(object, "language");
    auto timings = decodeTimings(member(object, "timings"));
    const auto& seek = member(object, "seekTime");
    std::optional<float> seekTime;
    if (!seek.is_null())
        seekTime = static_cast<float>(real(seek, "seekTime"));
    return std::make_shared<TranscriptionResult>(std::move(text), std::move(segments),
                                                 std::move(language), timings, seekTime);
}

TranscriptionResultStruct TranscriptionResult::snapshot() const {
    return {text(), segments(), language(), timings(), seekTime()};
}

std::vector<WordTiming> TranscriptionResult::allWordTimings() const {
    std::vector<WordTiming> words;
    segments_.read([&](const std::vector<TranscriptionSegment>& segments) {
        for (const auto& segment : segments) {
            if (segment.words)
                words.insert(words.end(), segment.words->begin(), segment.words->end());
        }
    });
    return words;
}

namespace {

std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string padded(std::string_view label, std::size_t width) {
    std::string text(label);
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

void TranscriptionResult::logSegmentLines() const {
    const auto all = segments();
    for (std::size_t i = 0; i < all.size(); ++i) {
        Logging::debug("[Segment " + std::to_string(i) + "] [" + format("%.2f", all[i].start) +
                       " --> " + format("%.2f", all[i].end) + "] " + all[i].text);
    }
}

std::string TranscriptionResult::timingsReport() const {
    const auto t = timings();
    const auto all = segments();
    std::size_t totalTokens = 0;
    for (const auto& segment : all)
        totalTokens += segment.tokens.size();
    const double reference = 1000 * std::max(t.fullPipeline, t.decodingLoop);

    const auto stage = [&](std::string_view label, double seconds, double runs) {
        return padded(label, 21) + Logging::formatTimeWithPercentage(seconds, runs, reference);
    };
    const auto seconds = [](std::string_view label, double value) {
        return padded(label, 31) + format("%.2f", value) + " seconds";
    };
    const double realTimeFactor = t.fullPipeline / t.inputAudioSeconds;

    const std::vector<std::string> lines = {
        "---- Transcription Timings ----",
        stage("Audio Load:", t.audioLoading, 1),
        stage("Audio Processing:", t.audioProcessing, t.totalAudioProcessingRuns),
        stage("Mels:", t.logmels, t.totalLogmelRuns),
        stage("Encoding:", t.encoding, t.totalEncodingRuns),
        stage("Matrices Init:", t.decodingInit, 1),
        stage("Decoding:", t.decodingPredictions, t.totalDecodingLoops),
        stage("Non-inference:", t.decodingNonPrediction, t.totalDecodingLoops),
        stage("- Logit Filtering:", t.decodingFiltering, t.totalDecodingLoops),
        stage("- Sampling:", t.decodingSampling, t.totalDecodingLoops),
        stage("- Kv Caching:", t.decodingKvCaching, t.totalKVUpdateRuns),
        stage("- Word Timestamps:", t.decodingWordTimestamps, t.totalTimestampAlignmentRuns),
        stage("- Windowing:", t.decodingWindowing - t.decodingWordTimestamps,
              t.totalDecodingWindows),
        stage("Fallbacks:", t.decodingFallback, t.totalDecodingFallbacks),
        stage("Decoding Full Loop:", t.decodingLoop, t.totalDecodingLoops),
        "-------------------------------",
        seconds("Model Load Time:", t.modelLoading),
        seconds("- Prewarm:", t.prewarmLoadTime),
        seconds("- Encoder:", t.encoderLoadTime),
        seconds("- Decoder:", t.decoderLoadTime),
        seconds("- Tokenizer:", t.tokenizerLoadTime),
        seconds("Inference Duration (Global):", t.fullPipeline),
        seconds("- Decoding Loop (Avg/window):", t.decodingLoop / t.totalAudioProcessingRuns),
        padded("- Audio Windows:", 31) + format("%.2f", t.totalAudioProcessingRuns),
        seconds("Time to first token:", t.firstTokenTime - t.pipelineStart),
        padded("Total Tokens:", 31) + std::to_string(totalTokens),
        padded("Tokens per Second:", 31) + format("%.2f", t.totalDecodingLoops / t.fullPipeline) +
            " tok/s",
        padded("Real Time Factor:", 31) + format("%.3f", realTimeFactor),
        padded("Speed Factor:", 31) + format("%.3f", 1 / realTimeFactor),
        padded("Fallbacks:", 31) + Logging::describe(t.totalDecodingFallbacks),
    };
    std::string report;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            report += '\n';
        report += lines[i];
    }
    return report;
}

void TranscriptionResult::logTimingsReport() const {
    Logging::info(timingsReport());
}

}  // namespace Murmora
