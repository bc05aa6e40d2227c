#include <algorithm>
#include <limits>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Core/WhisperError.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

using TessaronCore::Logging;

namespace {

// How many of the newest buffers the relative level is measured against.
constexpr std::size_t energyReferenceBuffers = 20;
constexpr double captureSampleRate = 16000;
constexpr const char* clientName = "Murmora";

// There is no capture permission on the sound server: a server that takes our connection lets us
// open its sources, and one that refuses it denies us the microphone.
bool serverLetsUsRecord() {
    try {
        Audio::PulseContext context(clientName);
        return true;
    } catch (const Audio::PulseError& error) {
        Logging::error("Microphone access denied");
        Logging::debug(error.what());
        return false;
    }
}

}  // namespace

struct AudioProcessor::SelfReference {
    std::mutex mutex;
    AudioProcessor* processor = nullptr;
};

// A record stream on the sound server, which converts the device's audio to 16 kHz mono float
// for us; its buffers are regrouped into blocks of the requested length, since the server picks
// its own fragment sizes and the energy entries assume one level per block.
class AudioCaptureEngine {
  public:
    using Deliver = std::function<void(std::vector<float>&)>;

    // Opens the stream paused. Throws WhisperError (microphoneUnavailable) for an unknown device
    // and Audio::PulseError when the server cannot be reached or refuses the stream.
    AudioCaptureEngine(std::optional<std::uint32_t> inputDeviceID, std::uint32_t blockFrames,
                       Deliver deliver)
        : blockFrames_(blockFrames), deliver_(std::move(deliver)) {
        block_.reserve(blockFrames_);
        Audio::PulseContext context(clientName);
        Audio::PulseRecordOptions options;
        if (inputDeviceID)
            options.sourceName = sourceName(context, *inputDeviceID);
        options.sampleRate = captureSampleRate;
        options.channelCount = 1;
        options.fragmentFrames = blockFrames_;
        options.streamName = "Live transcription";
        options.startCorked = true;
        options.onBuffer = [this](const Audio::PulseRecordBuffer& buffer) { append(buffer); };
        options.onEnd = [](const Audio::PulseStreamEnd& end) {
            Logging::error("Audio capture ended:", end.message);
        };
        stream_ = context.record(options);
    }

    void start() { stream_->cork(false); }
    void pause() {
        try {
            stream_->cork(true);
        } catch (const Audio::PulseError& error) {
            // The stream has already ended on its own (logged then); nothing is left to pause.
            Logging::debug(error.what());
        }
    }
    void stop() { stream_->stop(); }

  private:
    static std::string sourceName(Audio::PulseContext& context, std::uint32_t deviceID) {
        for (const Audio::PulseSourceInfo& source : context.sources()) {
            if (source.index == deviceID)
                return source.name;
        }
        // Recording the default device instead would quietly capture the wrong input.
        throw WhisperError(WhisperError::Case::microphoneUnavailable,
                           "No audio input device with id " + std::to_string(deviceID));
    }

    // On the server's thread.
    void append(const Audio::PulseRecordBuffer& buffer) {
        const float* samples = buffer.samples;
        std::uint32_t remaining = buffer.frameCount;
        while (remaining > 0) {
            const std::uint32_t taken =
                std::min(remaining, blockFrames_ - static_cast<std::uint32_t>(block_.size()));
            block_.insert(block_.end(), samples, samples + taken);
            samples += taken;
            remaining -= taken;
            if (block_.size() < blockFrames_)
                return;
            deliver_(block_);
            block_.clear();
        }
    }

    std::uint32_t blockFrames_;
    Deliver deliver_;
    std::vector<float> block_;
    std::unique_ptr<Audio::PulseRecordStream> stream_;
};

AudioProcessor::AudioProcessor() : self_(std::make_shared<SelfReference>()) {
    self_->processor = this;
}

AudioProcessor::~AudioProcessor() {
    {
        std::lock_guard lock(self_->mutex);
        self_->processor = nullptr;
    }
    stopRecording();
}

std::optional<std::uint32_t> AudioProcessor::lastInputDevice() const {
    std::lock_guard lock(engineMutex_);
    return lastInputDevice_;
}

bool AudioProcessor::hasAudioEngine() const {
    std::lock_guard lock(engineMutex_);
    return audioEngine_ != nullptr;
}

std::vector<float> AudioProcessor::audioSamples() const {
    std::lock_guard lock(mutex_);
    return audioSamples_;
}

std::vector<BufferEnergy> AudioProcessor::audioEnergy() const {
    std::lock_guard lock(mutex_);
    return audioEnergy_;
}

std::vector<float> AudioProcessor::relativeEnergy() const {
    std::lock_guard lock(mutex_);
    std::vector<float> levels;
    levels.reserve(audioEnergy_.size());
    for (const BufferEnergy& entry : audioEnergy_)
        levels.push_back(entry.rel);
    return levels;
}

int AudioProcessor::relativeEnergyWindow() const {
    std::lock_guard lock(mutex_);
    return relativeEnergyWindow_;
}

void AudioProcessor::setRelativeEnergyWindow(int window) {
    std::lock_guard lock(mutex_);
    relativeEnergyWindow_ = std::max(window, 1);
}

AudioBufferCallback AudioProcessor::audioBufferCallback() const {
    std::lock_guard lock(mutex_);
    return audioBufferCallback_;
}

void AudioProcessor::setAudioBufferCallback(AudioBufferCallback callback) {
    std::lock_guard lock(mutex_);
    audioBufferCallback_ = std::move(callback);
}

int AudioProcessor::minBufferLength() const {
    std::lock_guard lock(mutex_);
    return minBufferLength_;
}

void AudioProcessor::setMinBufferLength(int length) {
    std::lock_guard lock(mutex_);
    minBufferLength_ = std::max(length, 1);
}

bool AudioProcessor::isInputSuppressed() const {
    std::lock_guard lock(mutex_);
    return isInputSuppressed_;
}

void AudioProcessor::setInputSuppressed(bool suppressed) {
    std::lock_guard lock(mutex_);
    isInputSuppressed_ = suppressed;
}

void AudioProcessor::purgeAudioSamples(std::size_t keepingLast) {
    std::lock_guard lock(mutex_);
    if (audioSamples_.size() <= keepingLast)
        return;
    audioSamples_.erase(audioSamples_.begin(),
                        audioSamples_.end() - static_cast<std::ptrdiff_t>(keepingLast));
}

void AudioProcessor::processBuffer(const std::vector<float>& samples) {
    BufferEnergy entry;
    AudioBufferCallback callback;
    std::size_t total = 0;
    std::size_t progressPeriod = 1;
    {
        std::lock_guard lock(mutex_);
        audioSamples_.insert(audioSamples_.end(), samples.begin(), samples.end());
        const std::size_t recent = std::min(audioEnergy_.size(), energyReferenceBuffers);
        // Without earlier buffers the reference is infinite, so the first buffer's level is 0.
        float reference = std::numeric_limits<float>::infinity();
        for (auto it = audioEnergy_.end() - static_cast<std::ptrdiff_t>(recent);
             it != audioEnergy_.end(); ++it)
            reference = std::min(reference, it->avg);
        const AudioEnergy energy = calculateEnergy(samples);
        entry = {calculateRelativeEnergy(samples, reference), energy.avg, energy.max, energy.min};
        audioEnergy_.push_back(entry);
        callback = audioBufferCallback_;
        total = audioSamples_.size();
        progressPeriod = static_cast<std::size_t>(minBufferLength_) *
                         static_cast<std::size_t>(relativeEnergyWindow_);
    }
    if (callback)
        callback(samples);
    if (total % progressPeriod != 0)
        return;
    Logging::debug("Current audio size: " + std::to_string(total) +
                   " samples, most recent buffer: " + std::to_string(samples.size()) +
                   " samples, most recent energy: (" + Logging::describe(entry.rel) + ", " +
                   Logging::describe(entry.avg) + ", " + Logging::describe(entry.max) + ", " +
                   Logging::describe(entry.min) + ")");
}

void AudioProcessor::clearCapturedAudio() {
    std::lock_guard lock(mutex_);
    audioSamples_.clear();
    audioEnergy_.clear();
}

std::unique_ptr<AudioCaptureEngine> AudioProcessor::setupEngine(
    std::optional<std::uint32_t> inputDeviceID) {
    const auto frames = static_cast<std::uint32_t>(minBufferLength());
    return std::make_unique<AudioCaptureEngine>(
        inputDeviceID, frames, [this](std::vector<float>& samples) {
            if (isInputSuppressed())
                std::fill(samples.begin(), samples.end(), 0.0f);
            processBuffer(samples);
        });
}

void AudioProcessor::startRecordingLive(std::optional<std::uint32_t> inputDeviceID,
                                        AudioBufferCallback callback) {
    std::lock_guard engineLock(engineMutex_);
    clearCapturedAudio();
    auto engine = setupEngine(inputDeviceID);
    if (audioEngine_)
        audioEngine_->stop();
    // The old capture ran until now: what it added does not belong to the new one.
    clearCapturedAudio();
    audioEngine_ = std::move(engine);
    setAudioBufferCallback(std::move(callback));
    lastInputDevice_ = inputDeviceID;
    audioEngine_->start();
}

Async::Channel<std::vector<float>> AudioProcessor::startStreamingRecordingLive(
    std::optional<std::uint32_t> inputDeviceID) {
    Async::Channel<std::vector<float>> channel;
    channel.onTermination([weak = std::weak_ptr<SelfReference>(self_)](Async::Termination) {
        const auto self = weak.lock();
        if (!self)
            return;
        std::lock_guard lock(self->mutex);
        if (!self->processor)
            return;
        self->processor->setAudioBufferCallback({});
        self->processor->stopRecording();
    });
    try {
        startRecordingLive(inputDeviceID, [channel](const std::vector<float>& samples) {
            channel.yield(samples);
        });
    } catch (...) {
        channel.finish(std::current_exception());
    }
    return channel;
}

void AudioProcessor::pauseRecording() {
    std::lock_guard engineLock(engineMutex_);
    if (audioEngine_)
        audioEngine_->pause();
}

void AudioProcessor::resumeRecordingLive(std::optional<std::uint32_t> inputDeviceID,
                                         AudioBufferCallback callback) {
    std::lock_guard engineLock(engineMutex_);
    if (inputDeviceID == lastInputDevice_) {
        if (callback)
            setAudioBufferCallback(std::move(callback));
        if (audioEngine_)
            audioEngine_->start();
        return;
    }
    auto engine = setupEngine(inputDeviceID);
    if (audioEngine_)
        audioEngine_->stop();
    audioEngine_ = std::move(engine);
    if (callback)
        setAudioBufferCallback(std::move(callback));
    audioEngine_->start();
}

void AudioProcessor::stopRecording() {
    std::lock_guard engineLock(engineMutex_);
    if (!audioEngine_)
        return;
    audioEngine_->stop();
    audioEngine_.reset();
}

std::vector<AudioDevice> AudioProcessor::getAudioDevices() {
    std::vector<Audio::PulseSourceInfo> sources;
    try {
        Audio::PulseContext context(clientName);
        sources = context.sources();
    } catch (const Audio::PulseError& error) {
        Logging::error("Error: Unable to get the audio device IDs.");
        Logging::debug(error.what());
        return {};
    }
    std::vector<AudioDevice> devices;
    for (const Audio::PulseSourceInfo& source : sources) {
        if (source.channelCount >= 1)
            devices.push_back({source.index, source.description});
    }
    return devices;
}

Async::Task<bool> AudioProcessor::requestRecordPermission() {
    co_return serverLetsUsRecord();
}

}  // namespace Murmora
