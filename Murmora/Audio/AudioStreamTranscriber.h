#pragma once

// A live transcript of the microphone with the engine's own stages. While recording, each pass
// transcribes everything captured since the start, decoding from the end of the last confirmed
// segment, and splits the result: the newest `requiredSegmentsForConfirmation` segments stay
// unconfirmed (the next pass may rewrite them), the ones before them are confirmed for good.
// Every change of the published state goes to the optional callback, on the actor.
//
// Hold it in a shared_ptr: capture and progress callbacks reach it weakly, each through a task of
// its own that hops onto the actor.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Core/TranscriptionRecords.h"
#include "Murmora/Core/TranscriptionResult.h"
#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"

namespace Murmora {

class AudioEncoding;
class AudioProcessing;
class FeatureExtracting;
class SegmentSeeking;
class TextDecoding;
class TranscribeTask;
class WhisperTokenizer;

class AudioStreamTranscriber : public Async::Actor,
                               public std::enable_shared_from_this<AudioStreamTranscriber> {
  public:
    struct State {
        bool isRecording = false;
        // The fallback count of the latest progress record.
        int currentFallbacks = 0;
        // Captured samples at the start of the last transcribed pass.
        std::int64_t lastBufferSize = 0;
        // Each pass decodes from here, in seconds since the start of capture.
        float lastConfirmedSegmentEndSeconds = 0;
        // The relative level of every captured buffer, oldest first.
        std::vector<float> bufferEnergy;
        // The text of the window being decoded, or "Waiting for speech...".
        std::string currentText;
        std::vector<TranscriptionSegment> confirmedSegments;
        std::vector<TranscriptionSegment> unconfirmedSegments;
        // Texts of the earlier windows of the current pass.
        std::vector<std::string> unconfirmedText;

        bool operator==(const State&) const = default;
    };

    using StateChangeCallback = std::function<void(const State& oldState, const State& newState)>;
    // Whether the microphone may be used; the sound server's answer unless a caller replaces it.
    using RecordPermissionRequest = std::function<Async::Task<bool>()>;

    // `clock` paces the waits for new audio; an absent permission request asks the sound server.
    AudioStreamTranscriber(std::shared_ptr<AudioEncoding> audioEncoder,
                           std::shared_ptr<FeatureExtracting> featureExtractor,
                           std::shared_ptr<SegmentSeeking> segmentSeeker,
                           std::shared_ptr<TextDecoding> textDecoder,
                           std::shared_ptr<WhisperTokenizer> tokenizer,
                           std::shared_ptr<AudioProcessing> audioProcessor,
                           DecodingOptions decodingOptions, int requiredSegmentsForConfirmation,
                           float silenceThreshold, int compressionCheckWindow, bool useVAD,
                           StateChangeCallback stateChangeCallback = {},
                           Async::Clock& clock = Async::ContinuousClock::shared(),
                           RecordPermissionRequest requestRecordPermission = {});
    ~AudioStreamTranscriber() override;

    // A consistent copy, readable from any thread.
    State state() const;

    // Starts capture on the default input and runs passes until stopped; lasts as long as the
    // recording. Returns at once while already recording. Throws WhisperError
    // (microphoneUnavailable) when the microphone is refused, and capture's own error when it
    // cannot start. A new start decodes the new capture from its beginning; the transcript stays.
    virtual Async::Task<void> startStreamTranscription();
    // Stops capture; the pass in progress still completes and is applied, unless a new start
    // comes first: a pass only ever lands on the recording it was taken from.
    virtual Async::Task<void> stopStreamTranscription();

    // The level list of the captured buffers, taken into the state.
    virtual Async::Task<void> handleAudioBuffer();
    // A decoder progress record: a shorter text at the same fallback count means the decoder
    // moved on to a new window, so the old text is kept as unconfirmed.
    virtual Async::Task<void> handleProgress(TranscriptionProgress progress);

    // The decoder's verdict after each token: false stops the window (a repeating tail, or a
    // mean log-probability under the threshold), absent goes on.
    static std::optional<bool> shouldStopDecoding(const TranscriptionProgress& progress,
                                                  const DecodingOptions& options,
                                                  int compressionCheckWindow);

  protected:
    // Passes while recording; a failed pass ends the recording.
    virtual Async::Task<void> runLoop();
    // One pass, or a 100 ms wait while there is not more than a second of new audio (with voice,
    // when asked for).
    virtual Async::Task<void> transcribeNewAudio();
    // All samples, decoded from the last confirmed end.
    virtual Async::Task<std::shared_ptr<TranscriptionResult>> transcribe(
        const std::vector<float>& samples);

  private:
    // One assignment of the state: the callback sees it before and after.
    template <class Change>
    void assign(Change&& change);
    void confirmSegments(const std::vector<TranscriptionSegment>& segments);
    Async::Task<void> waitForAudio();
    // A progress record of a pass, dropped when its recording is no longer the current one.
    Async::Task<void> handleProgressOfRecording(std::uint64_t recording,
                                                TranscriptionProgress progress);

    mutable std::mutex stateMutex_;
    State state_;
    StateChangeCallback stateChangeCallback_;
    int requiredSegmentsForConfirmation_;
    bool useVAD_;
    float silenceThreshold_;
    int compressionCheckWindow_;
    std::unique_ptr<TranscribeTask> transcribeTask_;
    std::shared_ptr<AudioProcessing> audioProcessor_;
    DecodingOptions decodingOptions_;
    Async::Clock& clock_;
    RecordPermissionRequest requestRecordPermission_;
    // Counts the starts: a loop, a pass and its progress belong to the recording that was current
    // when they began, and end or are dropped once another start has made a new one.
    std::uint64_t recording_ = 0;
};

}  // namespace Murmora
