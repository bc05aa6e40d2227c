#pragma once

// The speech engine: owns the pipeline's stages, the tokenizer, the model folder and the state of
// the loaded models; sets itself up from a configuration, loads, prewarms and unloads its models,
// and transcribes sample arrays on them.
//
// One engine is shared by reference (always held in a shared_ptr) and may serve several
// transcriptions at once, so every field sits behind the engine's own lock. Loading, prewarming
// and unloading are single-flight: a call that arrives while the same operation runs waits for it
// and shares its outcome; a call of another kind waits for the running one to end first. A failed
// load or prewarm leaves no stage holding a model and the engine `unloaded`.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Core/MurmoraConfig.h"
#include "Murmora/Core/TranscriptionOutcome.h"
#include "Murmora/Core/TranscriptionRecords.h"
#include "Murmora/Core/TranscriptionResult.h"
#include "Murmora/Core/TranscriptionTimings.h"
#include "Murmora/Models/ModelSupport.h"
#include "Murmora/Models/ModelVariant.h"
#include "Platform/Async/Channel.h"
#include "Platform/Async/Spawn.h"
#include "Platform/Async/Task.h"
#include "TessaronCore/Models/ModelState.h"

namespace TessaronCore {
class HubHTTPClient;
}

namespace Murmora {

class AudioProcessing;
struct IncrementalFileChunk;
class Progress;
class TranscribeTask;
class WhisperTokenizer;

// The language spoken at the start of some audio, with the score of every language.
struct LanguageDetection {
    std::string language;
    std::map<std::string, float> languageProbs;
    bool operator==(const LanguageDetection&) const = default;
};

using TessaronCore::ModelState;

class Murmora : public std::enable_shared_from_this<Murmora> {
  public:
    // Called with the previous and the new state, on the thread that changes it.
    using ModelStateCallback = std::function<void(ModelState previous, ModelState current)>;
    using SegmentDiscoveryCallback = ::Murmora::SegmentDiscoveryCallback;
    using TranscriptionStateCallback = std::function<void(TranscriptionState)>;
    using Results = std::vector<std::shared_ptr<TranscriptionResult>>;

    // Creates the engine, sets up its model folder (downloading when the configuration asks for
    // it) and prewarms or loads the models as the configuration says. The first failure is thrown
    // and nothing is kept. `httpClient` replaces the network for every hub request (tests).
    static Async::Task<std::shared_ptr<Murmora>> create(
        MurmoraConfig config, std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr);

    virtual ~Murmora();
    Murmora(const Murmora&) = delete;
    Murmora& operator=(const Murmora&) = delete;

    ModelVariant modelVariant() const;
    ModelState modelState() const;
    ModelComputeOptions modelCompute() const;
    void setModelCompute(ModelComputeOptions options);
    // The same value as audioInputOptions.
    AudioInputOptions audioInputConfig() const { return audioInputOptions(); }
    void setAudioInputConfig(AudioInputOptions options) {
        setAudioInputOptions(std::move(options));
    }
    AudioInputOptions audioInputOptions() const;
    void setAudioInputOptions(AudioInputOptions options);
    // Setting it also gives it to the text decoder, so the two never differ.
    std::shared_ptr<WhisperTokenizer> tokenizer() const;
    void setTokenizer(std::shared_ptr<WhisperTokenizer> tokenizer);
    std::shared_ptr<AudioProcessing> audioProcessor() const;
    void setAudioProcessor(std::shared_ptr<AudioProcessing> processor);
    std::shared_ptr<FeatureExtracting> featureExtractor() const;
    void setFeatureExtractor(std::shared_ptr<FeatureExtracting> extractor);
    std::shared_ptr<AudioEncoding> audioEncoder() const;
    void setAudioEncoder(std::shared_ptr<AudioEncoding> encoder);
    std::shared_ptr<TextDecoding> textDecoder() const;
    void setTextDecoder(std::shared_ptr<TextDecoding> decoder);
    std::shared_ptr<SegmentSeeking> segmentSeeker() const;
    void setSegmentSeeker(std::shared_ptr<SegmentSeeking> seeker);
    std::shared_ptr<VoiceActivityDetector> voiceActivityDetector() const;
    void setVoiceActivityDetector(std::shared_ptr<VoiceActivityDetector> detector);
    TranscriptionTimings currentTimings() const;
    // Gathers one child per transcription run in flight.
    std::shared_ptr<Progress> progress() const;
    void setProgress(std::shared_ptr<Progress> progress);
    std::optional<std::filesystem::path> modelFolder() const;
    void setModelFolder(std::optional<std::filesystem::path> folder);
    std::optional<std::filesystem::path> tokenizerFolder() const;
    void setTokenizerFolder(std::optional<std::filesystem::path> folder);
    bool useBackgroundDownloadSession() const;
    SegmentDiscoveryCallback segmentDiscoveryCallback() const;
    void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback);
    ModelStateCallback modelStateCallback() const;
    void setModelStateCallback(ModelStateCallback callback);
    TranscriptionStateCallback transcriptionStateCallback() const;
    void setTranscriptionStateCallback(TranscriptionStateCallback callback);

    // Sets the model folder: the given path as it is, else the folder of `model` (this machine's
    // default model when absent) downloaded from `modelRepo`, else nothing. A failed search or
    // download throws WhisperError (modelsUnavailable) and keeps the folder.
    virtual Async::Task<void> setupModels(std::optional<std::string> model,
                                          std::optional<std::filesystem::path> downloadBase,
                                          std::optional<std::string> modelRepo,
                                          std::optional<std::string> modelToken,
                                          std::optional<std::string> modelFolder, bool download,
                                          std::string configName, std::string endpoint);

    // Prepares the three stage models and keeps none of them: ends `prewarmed`.
    virtual Async::Task<void> prewarmModels();
    // Loads the stage models from the model folder (and, unless prewarming, the tokenizer): ends
    // `loaded` or `prewarmed`. Throws WhisperError (modelsUnavailable) for a missing folder or
    // model file, and the runtime's and the tokenizer's errors; a failure releases every stage's
    // model, ends `unloaded` and leaves the variant, tokenizer and timings as they were.
    virtual Async::Task<void> loadModels(bool prewarmMode = false);
    // Finds the tokenizer of the loaded models' variant when the engine has none; the variant and
    // the decoder's multilingual flag change only when that succeeds.
    virtual Async::Task<void> loadTokenizerIfNeeded();
    // Releases every stage's model; keeps the tokenizer, variant, folder and timings. Never fails.
    virtual Async::Task<void> unloadModels();

    // Stops microphone capture and starts the timings afresh.
    virtual void clearState();
    // Every engine log line goes to `callback` (standard error again when it is empty).
    virtual void loggingCallback(TessaronCore::Logging::Callback callback);

    // The language spoken in the first 30 seconds of the file. Throws WhisperError
    // (loadAudioFailed) for a missing file, and what reading it or the detection throws.
    virtual Async::Task<LanguageDetection> detectLanguage(std::string audioPath);
    // The language spoken in the first model window of the samples; loads the models first when
    // they are not loaded. Throws WhisperError: decodingFailed for an English-only model or a
    // failed detection, tokenizerUnavailable, transcriptionFailed when a stage gives nothing; the
    // stages' own errors, and Async::CancellationError when the calling task is cancelled.
    virtual Async::Task<LanguageDetection> detectLanguage(std::vector<float> audioArray);

    // Transcribes 16 kHz mono samples in one run (loading the models first when they are not
    // loaded) and returns its one result. The segment callback (else the engine's own) hears of
    // each window's segments; with `audioArrayOffset` above 0 it sees them moved by that many
    // samples, as parts of a longer recording. Throws the load's and the run's errors,
    // WhisperError (tokenizerUnavailable) without a tokenizer, and Async::CancellationError.
    virtual Async::Task<Results> transcribe(std::vector<float> audioArray,
                                            std::optional<DecodingOptions> decodeOptions = {},
                                            TranscriptionCallback callback = {},
                                            SegmentDiscoveryCallback segmentCallback = {});
    virtual Async::Task<Results> transcribe(std::vector<float> audioArray,
                                            std::int64_t audioArrayOffset,
                                            std::optional<DecodingOptions> decodeOptions,
                                            TranscriptionCallback callback,
                                            SegmentDiscoveryCallback segmentCallback);
    // The run's task, made afresh for every run; override to adjust it.
    virtual std::shared_ptr<TranscribeTask> setupTranscribeTask(
        TranscriptionTimings currentTimings, std::shared_ptr<Progress> progress,
        std::shared_ptr<AudioProcessing> audioProcessor,
        std::shared_ptr<AudioEncoding> audioEncoder,
        std::shared_ptr<FeatureExtracting> featureExtractor,
        std::shared_ptr<SegmentSeeking> segmentSeeker, std::shared_ptr<TextDecoding> textDecoder,
        std::shared_ptr<WhisperTokenizer> tokenizer);
    virtual Async::Task<Results> runTranscribeTask(std::vector<float> audioArray,
                                                   std::optional<DecodingOptions> decodeOptions,
                                                   TranscriptionCallback callback,
                                                   SegmentDiscoveryCallback segmentCallback);

    // Batch, voice-activity chunked and file transcription.

    // Several sample arrays at once, in batches of the largest concurrentWorkerCount among the
    // options (one batch of all when that is 0), one outcome per array in input order. Never
    // throws: a count mismatch between arrays and options (or offsets) gives a single failure.
    // `seekOffsets` move only the segments the engine's segment callback sees.
    virtual Async::Task<std::vector<TranscriptionOutcome>> transcribeWithOptions(
        std::vector<std::vector<float>> audioArrays,
        std::vector<std::optional<DecodingOptions>> decodeOptionsArray,
        std::optional<std::vector<std::int64_t>> seekOffsets = std::nullopt,
        TranscriptionCallback callback = {});
    virtual Async::Task<std::vector<TranscriptionOutcome>> transcribeWithResults(
        std::vector<std::vector<float>> audioArrays,
        std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {});
    // Each failed array is absent.
    virtual Async::Task<std::vector<std::optional<Results>>> transcribe(
        std::vector<std::vector<float>> audioArrays,
        std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {});

    // The samples cut at pauses into chunks of at most one window, transcribed as a batch: one
    // result per chunk that succeeded, placed on the samples' time line. Failed chunks are
    // logged with their time ranges; when every chunk fails, the first chunk's error is thrown.
    virtual Async::Task<Results> transcribeWithVAD(std::vector<float> audioArray,
                                                   std::int64_t audioArrayOffset,
                                                   DecodingOptions decodeOptions,
                                                   TranscriptionCallback callback);

    // One file, read whole or streamed in voice-bounded chunks as its input options (the
    // engine's when absent) say. Reports its stages to the transcription-state callback and
    // writes the loading time into the current timings.
    virtual Async::Task<Results> transcribe(
        std::string audioPath, std::optional<AudioInputOptions> audioInputOptions = std::nullopt,
        std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {});
    // Many files, one outcome per path in path order; never throws.
    virtual Async::Task<std::vector<TranscriptionOutcome>> transcribeWithResults(
        std::vector<std::string> audioPaths,
        std::optional<AudioInputOptions> audioInputOptions = std::nullopt,
        std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {});
    virtual Async::Task<std::vector<std::optional<Results>>> transcribe(
        std::vector<std::string> audioPaths,
        std::optional<AudioInputOptions> audioInputOptions = std::nullopt,
        std::optional<DecodingOptions> decodeOptions = std::nullopt,
        TranscriptionCallback callback = {});
    // Transcribes the chunks of an incremental read one after another, each moved to its place
    // in the file, and completes every chunk it took. A failed chunk is logged with its time
    // range and the others are kept; when no chunk succeeds the first error is thrown, as are a
    // read error and cancellation. Refuses clip timestamps. The stream is ended whenever this
    // stops reading it early, so its reader never waits for a slot that will not come.
    virtual Async::Task<Results> transcribeChunkStream(Async::Channel<IncrementalFileChunk> stream,
                                                       std::optional<DecodingOptions> decodeOptions,
                                                       TranscriptionCallback callback,
                                                       bool reportsState);

  private:
    void reportTranscriptionState(TranscriptionState state) const;
    void setAudioTimings(std::optional<double> audioLoading, std::optional<double> audioProcessing);
    // The detector of voice-bounded chunks: the engine's, else the default energy detector.
    std::shared_ptr<VoiceActivityDetector> chunkingDetector() const;
    // Logs at error level the time range of a chunk whose transcription failed.
    static void logFailedChunk(std::int64_t startSample, std::size_t sampleCount,
                               const std::exception_ptr& error);

  public:
    // (end of batch, voice-activity chunked and file transcription)

    // Which models suit this machine: the repository's support file merged with the built-in
    // table, or the built-in table alone when it cannot be read. Never fail.
    static Async::Task<ModelSupportConfig> fetchModelSupportConfig(
        std::string repo, std::optional<std::filesystem::path> downloadBase = std::nullopt,
        std::optional<std::string> token = std::nullopt,
        std::string configName = std::string(Constants::supportConfigFileName),
        std::string endpoint = {},
        std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr);
    static Async::Task<ModelSupport> recommendedRemoteModels(
        std::string repo, std::optional<std::filesystem::path> downloadBase = std::nullopt,
        std::optional<std::string> token = std::nullopt,
        std::string configName = std::string(Constants::supportConfigFileName),
        std::string endpoint = {},
        std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr);
    static ModelSupport recommendedModels();
    // The supported model names of this machine that match any of the glob patterns, once each,
    // in display order.
    static Async::Task<std::vector<std::string>> fetchAvailableModels(
        std::string repo, std::vector<std::string> matching,
        std::optional<std::filesystem::path> downloadBase = std::nullopt,
        std::optional<std::string> token = std::nullopt,
        std::string configName = std::string(Constants::supportConfigFileName),
        std::string endpoint = {},
        std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr);
    // The machine's hardware identifier the support table is matched against, read once.
    static const std::string& deviceIdentifier();

  protected:
    // Creation's first part: every field from the configuration, nothing loaded or downloaded.
    explicit Murmora(const MurmoraConfig& config,
                     std::shared_ptr<TessaronCore::HubHTTPClient> httpClient = nullptr);
    // Creation's second part: the model set-up, then prewarming and loading as configured.
    Async::Task<void> setUpFromConfig(MurmoraConfig config);

  private:
    enum class ModelOperation { load, prewarm, unload };
    struct InflightOperation {
        ModelOperation kind;
        Async::TaskHandle<void> handle;
    };
    class TokenizerChanges;

    // Joins the running operation of this kind, or waits out one of another kind and starts it.
    Async::Task<void> runModelOperation(ModelOperation kind);
    // Loads unless the models are loaded, joining a load in flight: concurrent first runs load
    // the stages once.
    Async::Task<void> loadModelsIfNeeded();
    // Samples per model window: the mel model's, or 30 seconds without one.
    std::int64_t windowSampleCount() const;
    // The flight of `kind` started under the lock; cleared by the flight itself when it ends.
    Async::TaskHandle<void> startModelOperationLocked(ModelOperation kind);
    Async::Task<void> performModelOperation(ModelOperation kind);
    Async::Task<void> performLoad(bool prewarmMode);
    void performUnload();
    void releaseStageModels();
    void setModelState(ModelState state);

    std::shared_ptr<TessaronCore::HubHTTPClient> httpClient_;

    mutable std::mutex mutex_;
    ModelVariant modelVariant_ = ModelVariant::tiny;
    ModelState modelState_ = ModelState::unloaded;
    ModelComputeOptions modelCompute_;
    AudioInputOptions audioInputOptions_;
    std::shared_ptr<WhisperTokenizer> tokenizer_;
    std::shared_ptr<AudioProcessing> audioProcessor_;
    std::shared_ptr<FeatureExtracting> featureExtractor_;
    std::shared_ptr<AudioEncoding> audioEncoder_;
    std::shared_ptr<TextDecoding> textDecoder_;
    std::shared_ptr<SegmentSeeking> segmentSeeker_;
    std::shared_ptr<VoiceActivityDetector> voiceActivityDetector_;
    TranscriptionTimings currentTimings_;
    std::shared_ptr<Progress> progress_;
    std::optional<std::filesystem::path> modelFolder_;
    std::optional<std::filesystem::path> tokenizerFolder_;
    bool useBackgroundDownloadSession_ = false;
    SegmentDiscoveryCallback segmentDiscoveryCallback_;
    ModelStateCallback modelStateCallback_;
    TranscriptionStateCallback transcriptionStateCallback_;
    std::optional<InflightOperation> inflightOperation_;
};

}  // namespace Murmora
