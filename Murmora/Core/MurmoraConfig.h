#pragma once

// Everything a caller decides when it sets up the engine: which model and where it comes from,
// where it is kept, where each stage runs, which stages the caller supplies itself, how much the
// engine logs, and whether the engine prewarms, loads and downloads while it is created. A plain
// holder shared by reference: the engine object decides what absent values mean.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Murmora/Audio/AudioInputOptions.h"
#include "Murmora/Models/ModelComputeOptions.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

class AudioProcessing;
class FeatureExtracting;
class AudioEncoding;
class TextDecoding;
class LogitsFiltering;
class SegmentSeeking;
class VoiceActivityDetector;

struct MurmoraConfig {
    // The model variant to fetch or load; absent: the engine chooses.
    std::optional<std::string> model;
    // Where models are downloaded; also the tokenizer folder when none is given.
    std::optional<std::filesystem::path> downloadBase;
    std::optional<std::string> modelRepo;
    // The model hub's access token; held in memory only.
    std::optional<std::string> modelToken;
    std::optional<std::string> modelEndpoint;
    // A folder holding the model: taken from there, nothing downloaded.
    std::optional<std::string> modelFolder;
    std::optional<std::filesystem::path> tokenizerFolder;
    std::optional<ModelComputeOptions> computeOptions;
    std::optional<AudioInputOptions> audioInputConfigStorage;
    // Stages the caller supplies; the engine keeps them shared with the caller.
    std::shared_ptr<AudioProcessing> audioProcessor;
    std::shared_ptr<FeatureExtracting> featureExtractor;
    std::shared_ptr<AudioEncoding> audioEncoder;
    std::shared_ptr<TextDecoding> textDecoder;
    // When present, replaces the text decoder's filter list.
    std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters;
    std::shared_ptr<SegmentSeeking> segmentSeeker;
    std::shared_ptr<VoiceActivityDetector> voiceActivityDetector;
    // Off: the engine's logger is silenced; on: it logs at `logLevel`.
    bool verbose = false;
    TessaronCore::Logging::LogLevel logLevel = TessaronCore::Logging::LogLevel::info;
    std::optional<bool> prewarm;
    std::optional<bool> load;
    bool download = true;
    bool useBackgroundDownloadSession = false;

    // The stored audio input options, or the engine's default when none are stored: all channels
    // summed, the whole file read at once.
    AudioInputOptions audioInputOptions() const {
        return audioInputConfigStorage.value_or(
            AudioInputOptions{ChannelMode::sumChannels(), AudioLoadingMode::fullFile()});
    }
    void setAudioInputOptions(AudioInputOptions options) {
        audioInputConfigStorage = std::move(options);
    }
};

}  // namespace Murmora
