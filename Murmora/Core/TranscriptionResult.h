#pragma once

// The results of a transcription: segments with optional word timings, the whole text, the
// language and the timings. TranscriptionResult is shared by reference and guards each property
// with its own lock; TranscriptionResultStruct is a plain value copy.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Murmora/Core/TranscriptionTimings.h"
#include "TessaronCore/Concurrency/UnfairLock.h"

namespace Murmora {

struct WordTiming {
    std::string word;
    std::vector<int> tokens;
    float start = 0;
    float end = 0;
    float probability = 0;

    float duration() const { return end - start; }
    bool operator==(const WordTiming&) const = default;
};

struct TranscriptionSegment {
    int id = 0;
    int seek = 0;
    float start = 0;
    float end = 0;
    std::string text;
    std::vector<int> tokens;
    std::vector<std::map<int, float>> tokenLogProbs;
    float temperature = 0;
    float avgLogprob = 0;
    float compressionRatio = 0;
    float noSpeechProb = 0;
    // Present only when word timings were asked for.
    std::optional<std::vector<WordTiming>> words;

    float duration() const { return end - start; }
    bool operator==(const TranscriptionSegment&) const = default;
};

// Told the segments a transcription has just found.
using SegmentDiscoveryCallback = std::function<void(const std::vector<TranscriptionSegment>&)>;

struct TranscriptionResultStruct {
    std::string text;
    std::vector<TranscriptionSegment> segments;
    std::string language;
    TranscriptionTimings timings;
    std::optional<float> seekTime;

    // "seekTime" is left out when absent.
    std::string toJSON() const;
    static TranscriptionResultStruct fromJSON(std::string_view json);

    bool operator==(const TranscriptionResultStruct&) const = default;
};

class TranscriptionResult {
  public:
    TranscriptionResult(std::string text, std::vector<TranscriptionSegment> segments,
                        std::string language, TranscriptionTimings timings,
                        std::optional<float> seekTime = std::nullopt);

    std::string text() const { return text_.get(); }
    void setText(std::string value) { text_.set(std::move(value)); }
    std::vector<TranscriptionSegment> segments() const { return segments_.get(); }
    void setSegments(std::vector<TranscriptionSegment> value) { segments_.set(std::move(value)); }
    std::string language() const { return language_.get(); }
    void setLanguage(std::string value) { language_.set(std::move(value)); }
    TranscriptionTimings timings() const { return timings_.get(); }
    void setTimings(TranscriptionTimings value) { timings_.set(value); }
    std::optional<float> seekTime() const { return seekTime_.get(); }
    void setSeekTime(std::optional<float> value) { seekTime_.set(value); }

    // In-place changes hold the property's lock for the whole change.
    template <class Mutation>
    void modifySegments(Mutation&& mutation) {
        segments_.modify(std::forward<Mutation>(mutation));
    }
    template <class Mutation>
    void modifyTimings(Mutation&& mutation) {
        timings_.modify(std::forward<Mutation>(mutation));
    }

    // Every segment's words in order; segments without word timings contribute nothing.
    std::vector<WordTiming> allWordTimings() const;
    // One debug line per segment: "[Segment i] [start --> end] text".
    void logSegmentLines() const;
    // The timings report, logged once at info level.
    void logTimingsReport() const;
    std::string timingsReport() const;

    TranscriptionResultStruct snapshot() const;

    // "seekTime" is always written, as null when absent, and required when read.
    std::string toJSON() const;
    std::string toPrettyJSON() const;
    static std::shared_ptr<TranscriptionResult> fromJSON(std::string_view json);

  private:
    TessaronCore::PropertyLock<std::string> text_;
    TessaronCore::PropertyLock<std::vector<TranscriptionSegment>> segments_;
    TessaronCore::PropertyLock<std::string> language_;
    TessaronCore::PropertyLock<TranscriptionTimings> timings_;
    TessaronCore::PropertyLock<std::optional<float>> seekTime_;
};

std::string toJSON(const TranscriptionSegment& segment);
TranscriptionSegment transcriptionSegmentFromJSON(std::string_view json);
std::string toJSON(const WordTiming& word);
WordTiming wordTimingFromJSON(std::string_view json);

}  // namespace Murmora
