#include <cmath>
#include <filesystem>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Audio/IncrementalLoadController.h"
#include "Murmora/Audio/ResampledFileReader.h"
#include "Murmora/Audio/VADAudioChunker.h"
#include "Murmora/Core/WhisperError.h"
#include "Platform/Async/Spawn.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

constexpr std::int64_t windowPadding = 16000;

struct IncrementalRead {
    std::string path;
    ChannelMode channelMode;
    double chunkDurationSeconds;
    std::int64_t maxChunkLength;
    std::shared_ptr<VoiceActivityDetector> vad;
    std::shared_ptr<IncrementalLoadController> controller;
    Async::Channel<IncrementalFileChunk> channel;
};

// How many leading chunks can be handed out: all once the file is read; before that only those
// whose whole window (and so the pause search that cut them) lies in audio already read.
std::size_t settledChunks(const std::vector<AudioChunk>& chunks, std::size_t buffered,
                          std::int64_t maxChunkLength, bool fullyRead) {
    if (fullyRead)
        return chunks.size();
    std::size_t count = 0;
    while (count < chunks.size() &&
           chunks[count].seekOffsetIndex + maxChunkLength <= static_cast<std::int64_t>(buffered))
        ++count;
    return count;
}

Async::Task<void> readIncrementally(IncrementalRead read) {
    Audio::AudioFile file(read.path);
    ResampledFileReader reader(file, read.channelMode);
    const double duration = reader.duration();
    VADAudioChunker chunker(windowPadding, read.vad);
    co_await Async::checkCancellation();

    std::vector<float> buffer;
    std::int64_t base = 0;
    double readTime = 0;
    auto fill = [&] {
        while (static_cast<std::int64_t>(buffer.size()) <= read.maxChunkLength &&
               readTime < duration) {
            const double end = std::min(duration, readTime + read.chunkDurationSeconds);
            const std::vector<float> samples = reader.readUntil(end);
            buffer.insert(buffer.end(), samples.begin(), samples.end());
            readTime = end;
        }
    };
    auto releaseSlot = [controller = read.controller] {
        Async::spawn(Async::ThreadPool::shared(),
                     [controller] { return controller->releaseChunkSlot(); });
    };

    fill();
    while (!buffer.empty()) {
        std::vector<AudioChunk> chunks =
            chunker.chunkAll(buffer, read.maxChunkLength, std::nullopt);
        const bool fullyRead = readTime >= duration;
        const std::size_t ready =
            settledChunks(chunks, buffer.size(), read.maxChunkLength, fullyRead);
        if (ready == 0) {
            if (fullyRead)
                break;
            co_await Async::checkCancellation();
            fill();
            continue;
        }
        std::int64_t consumed = 0;
        for (std::size_t i = 0; i < ready; ++i) {
            co_await read.controller->requestChunkSlot();
            co_await Async::checkCancellation();
            AudioChunk& chunk = chunks[i];
            consumed = chunk.seekOffsetIndex + static_cast<std::int64_t>(chunk.audioSamples.size());
            IncrementalFileChunk item{
                AudioChunk{base + chunk.seekOffsetIndex, std::move(chunk.audioSamples)},
                releaseSlot};
            read.channel.yield(std::move(item));
        }
        if (fullyRead)
            break;
        buffer.erase(buffer.begin(), buffer.begin() + consumed);
        base += consumed;
        co_await Async::checkCancellation();
        fill();
    }
}

// Ends the stream however the reader ends: normally, quietly when cancelled, or with its error.
Async::Task<void> produce(IncrementalRead read) {
    Async::Channel<IncrementalFileChunk> channel = read.channel;
    std::exception_ptr failure;
    try {
        co_await readIncrementally(std::move(read));
    } catch (const Async::CancellationError&) {
    } catch (const std::exception& error) {
        TessaronCore::Logging::error("Error loading audio file incrementally: " +
                                     std::string(error.what()));
        failure = std::current_exception();
    }
    if (failure)
        channel.finish(failure);
    else
        channel.finish();
}

}  // namespace

Async::Channel<IncrementalFileChunk> AudioProcessor::incrementalChunks(
    const std::string& path, const ChannelMode& channelMode, double chunkDurationSeconds,
    int maxBufferedChunks, std::int64_t maxChunkLength,
    std::shared_ptr<VoiceActivityDetector> vad) {
    if (!std::isfinite(chunkDurationSeconds) || !(chunkDurationSeconds > 0))
        throw WhisperError(WhisperError::Case::loadAudioFailed,
                           "Incremental chunk duration must be greater than 0");
    if (maxBufferedChunks < 1)
        throw WhisperError(WhisperError::Case::loadAudioFailed,
                           "Incremental chunk buffer size must be greater than 0");
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw WhisperError(WhisperError::Case::loadAudioFailed,
                           "Audio file not found at path: " + path);

    auto controller = std::make_shared<IncrementalLoadController>(maxBufferedChunks);
    auto cancellation = std::make_shared<Async::CancellationState>();
    Async::Channel<IncrementalFileChunk> channel;
    // However the stream ends, the reader stops and a reader waiting for a slot is let go.
    channel.onTermination([cancellation, controller](Async::Termination) {
        cancellation->cancel();
        Async::spawn(Async::ThreadPool::shared(), [controller] { return controller->terminate(); });
    });
    IncrementalRead read{path,
                         channelMode,
                         chunkDurationSeconds,
                         maxChunkLength,
                         vad ? std::move(vad) : std::make_shared<EnergyVAD>(),
                         controller,
                         channel};
    Async::spawn(
        Async::ThreadPool::shared(), [read] { return produce(read); }, cancellation);
    return channel;
}

}  // namespace Murmora
