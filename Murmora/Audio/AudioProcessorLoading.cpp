#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <limits>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Audio/ResampledFileReader.h"
#include "Murmora/Core/Constants.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Utilities/AudioAppending.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

using TessaronCore::Logging;

constexpr std::uint32_t defaultMaxReadFrameSize = 1323000;
constexpr double floatArrayPieceSeconds = 600;

[[noreturn]] void throwLoadFailed(const std::string& message) {
    throw WhisperError(WhisperError::Case::loadAudioFailed, message);
}

void requireFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throwLoadFailed("Resource path does not exist " + path);
}

std::string details(double rate, int channels, std::int64_t frames) {
    return "Sample Rate: " + Logging::describe(rate) +
           " Hz, Channel Count: " + std::to_string(channels) +
           ", Frame Length: " + std::to_string(frames) +
           ", Duration: " + Logging::describe(static_cast<double>(frames) / rate) + "s";
}

// The frame range [start, end) of the file for times in seconds, clamped to the file and never
// running backwards.
std::pair<std::int64_t, std::int64_t> frameRange(const Audio::AudioFile& file,
                                                 std::optional<double> startTime,
                                                 std::optional<double> endTime) {
    const double rate = file.processingFormat().sampleRate;
    const std::int64_t length = file.length();
    auto frameAt = [&](double seconds) {
        const double frame = std::trunc(seconds * rate);
        return static_cast<std::int64_t>(std::clamp(frame, 0.0, static_cast<double>(length)));
    };
    const std::int64_t start = frameAt(startTime.value_or(0));
    const std::int64_t end = endTime ? std::max(start, frameAt(*endTime)) : length;
    return {start, end};
}

}  // namespace

Audio::PCMBuffer AudioProcessor::loadAudio(const std::string& path, const ChannelMode& channelMode,
                                           std::optional<double> startTime,
                                           std::optional<double> endTime,
                                           std::optional<std::uint32_t> maxReadFrameSize) {
    requireFile(path);
    Audio::AudioFile file(path);
    return loadAudio(file, channelMode, startTime, endTime, maxReadFrameSize);
}

Audio::PCMBuffer AudioProcessor::loadAudio(Audio::AudioFile& file, const ChannelMode& channelMode,
                                           std::optional<double> startTime,
                                           std::optional<double> endTime,
                                           std::optional<std::uint32_t> maxReadFrameSize) {
    const Audio::Format& format = file.processingFormat();
    const auto range = frameRange(file, startTime, endTime);
    if (range.second - range.first > std::numeric_limits<std::uint32_t>::max())
        throwLoadFailed("Failed to read audio file: the range spans too many frames");
    const auto frameCount = static_cast<std::uint32_t>(range.second - range.first);
    file.setFramePosition(range.first);

    std::optional<Audio::PCMBuffer> buffer;
    if (format.sampleRate == Constants::sampleRate && format.channelCount == 1) {
        try {
            buffer = readFramesFully(file, frameCount);
        } catch (const std::exception& error) {
            throwLoadFailed("Failed to read audio file: " + std::string(error.what()));
        }
    } else {
        buffer = resampleAudio(file, Constants::sampleRate, 1, channelMode, frameCount,
                               maxReadFrameSize.value_or(defaultMaxReadFrameSize));
        if (!buffer)
            throwLoadFailed("Failed to process audio buffer");
    }
    Logging::debug("Audio source details - " +
                   details(format.sampleRate, format.channelCount, file.length()));
    Logging::debug("Audio buffer details - " + details(buffer->format().sampleRate,
                                                       buffer->format().channelCount,
                                                       buffer->frameLength()));
    Logging::logCurrentMemoryUsage("After loadAudio function");
    return std::move(*buffer);
}

std::vector<float> AudioProcessor::loadAudioAsFloatArray(const std::string& path,
                                                         const ChannelMode& channelMode,
                                                         std::optional<double> startTime,
                                                         std::optional<double> endTime) {
    requireFile(path);
    Audio::AudioFile file(path);
    ResampledFileReader reader(file, channelMode);
    const double start = std::max(0.0, startTime.value_or(0));
    const double end = endTime ? std::min(*endTime, reader.duration()) : reader.duration();
    file.setFramePosition(frameRange(file, start, std::nullopt).first);
    std::vector<float> samples;
    try {
        for (double from = start; from < end && !reader.atEnd();) {
            const double until = std::min(end, from + floatArrayPieceSeconds);
            const std::vector<float> piece = reader.readUntil(until, until >= end);
            samples.insert(samples.end(), piece.begin(), piece.end());
            from = until;
        }
    } catch (const Audio::Error& error) {
        throwLoadFailed("Failed to read audio file: " + std::string(error.what()));
    }
    return samples;
}

std::vector<AudioLoadResult> AudioProcessor::loadAudio(const std::vector<std::string>& paths,
                                                       const ChannelMode& channelMode) {
    std::vector<std::future<std::vector<float>>> loads;
    loads.reserve(paths.size());
    for (const std::string& path : paths) {
        loads.push_back(std::async(std::launch::async, [path, channelMode] {
            return loadAudioAsFloatArray(path, channelMode);
        }));
    }
    std::vector<AudioLoadResult> results;
    results.reserve(paths.size());
    for (auto& load : loads) {
        try {
            results.push_back({load.get(), nullptr});
        } catch (...) {
            results.push_back({{}, std::current_exception()});
        }
    }
    return results;
}

Audio::PCMBuffer AudioProcessor::readFramesFully(Audio::AudioFile& file, std::uint32_t frameCount) {
    // The count comes from the file's header: memory follows the frames that really decode, in
    // pieces, and the whole buffer is made only once they are known.
    std::vector<Audio::PCMBuffer> pieces;
    std::uint32_t total = 0;
    while (total < frameCount) {
        const std::uint32_t wanted = std::min(frameCount - total, defaultMaxReadFrameSize);
        Audio::PCMBuffer piece(file.processingFormat(), wanted);
        file.read(piece, wanted);
        if (piece.frameLength() == 0)
            break;
        total += piece.frameLength();
        pieces.push_back(std::move(piece));
    }
    Audio::PCMBuffer buffer(file.processingFormat(), total);
    for (const Audio::PCMBuffer& piece : pieces)
        buffer.append(piece, 0, piece.frameLength());
    return buffer;
}

std::optional<Audio::PCMBuffer> AudioProcessor::resampleAudio(
    Audio::AudioFile& file, double toSampleRate, int channelCount, const ChannelMode& channelMode,
    std::optional<std::uint32_t> frameCount, std::uint32_t maxReadFrameSize) {
    const double inputRate = file.processingFormat().sampleRate;
    const std::int64_t start = file.framePosition();
    const std::int64_t count = frameCount ? *frameCount : file.length();
    const std::int64_t end = std::min(start + count, file.length());
    if (channelCount != 1 || !(toSampleRate > 0)) {
        Logging::error("Failed to create output audio format");
        return std::nullopt;
    }
    const Audio::Format output{toSampleRate, channelCount};
    Logging::debug("Resampling " +
                   TextUtilities::twoDecimals(static_cast<double>(count) / inputRate) +
                   " seconds of audio");
    const double capacity = std::trunc(static_cast<double>(count) / inputRate * toSampleRate);
    if (capacity > std::numeric_limits<std::uint32_t>::max()) {
        Logging::error("Failed to create output buffer");
        return std::nullopt;
    }
    // Nothing to read: the capacity a count asks for is no reason to allocate.
    if (start >= end)
        return Audio::PCMBuffer(output, 0);

    // The capacity comes from the file's header: the output buffer is made once the samples that
    // really decode are known, so a header cannot make the loader allocate for audio it lacks.
    std::vector<float> samples;
    try {
        ResampledFileReader reader(file, channelMode, toSampleRate);
        while (file.framePosition() < end && !reader.atEnd()) {
            const std::int64_t pieceEnd = std::min<std::int64_t>(
                end, file.framePosition() + std::max<std::uint32_t>(maxReadFrameSize, 1));
            const std::vector<float> piece = reader.readFramesUntil(pieceEnd, pieceEnd >= end);
            samples.insert(samples.end(), piece.begin(), piece.end());
        }
    } catch (const Audio::Error& error) {
        Logging::error("Error reading audio file: " + std::string(error.what()));
        return std::nullopt;
    }
    const auto frames =
        static_cast<std::uint32_t>(std::min<double>(capacity, static_cast<double>(samples.size())));
    Audio::PCMBuffer converted(output, frames);
    std::copy_n(samples.begin(), frames, converted.channel(0));
    converted.setFrameLength(frames);
    return converted;
}

std::optional<Audio::PCMBuffer> AudioProcessor::convertToMono(const Audio::PCMBuffer& buffer,
                                                              const ChannelMode& mode) {
    const int channelCount = buffer.format().channelCount;
    if (channelCount < 2)
        return buffer;
    Audio::PCMBuffer mono({buffer.format().sampleRate, 1}, buffer.frameCapacity());
    mono.setFrameLength(buffer.frameLength());
    const std::uint32_t frames = buffer.frameLength();
    float* target = mono.channel(0);
    auto copyChannel = [&](int index) { std::copy_n(buffer.channel(index), frames, target); };

    if (mode.kind() == ChannelMode::Kind::specificChannel) {
        const int index = mode.channel();
        copyChannel(index >= 0 && index < channelCount ? index : 0);
        return mono;
    }

    std::vector<int> chosen;
    if (mode.channels() && !mode.channels()->empty()) {
        for (int index : *mode.channels()) {
            if (index >= 0 && index < channelCount)
                chosen.push_back(index);
        }
        if (chosen.empty()) {
            copyChannel(0);
            Logging::debug("No valid channel indices provided, defaulting to first channel");
            return mono;
        }
    } else {
        for (int index = 0; index < channelCount; ++index)
            chosen.push_back(index);
    }

    float peak = 0;
    for (int index : chosen) {
        const float* samples = buffer.channel(index);
        for (std::uint32_t i = 0; i < frames; ++i) {
            peak = std::max(peak, std::abs(samples[i]));
            target[i] += samples[i];
        }
    }
    float sumPeak = 0;
    for (std::uint32_t i = 0; i < frames; ++i)
        sumPeak = std::max(sumPeak, std::abs(target[i]));
    // The sum keeps the loudest chosen channel's peak.
    const float scale = peak / (sumPeak > 0.0001f ? sumPeak : 0.0001f);
    for (std::uint32_t i = 0; i < frames; ++i)
        target[i] *= scale;
    return mono;
}

std::optional<Audio::PCMBuffer> AudioProcessor::resampleAudio(const Audio::PCMBuffer& buffer,
                                                              double toSampleRate,
                                                              int channelCount) {
    if (channelCount != buffer.format().channelCount || !(toSampleRate > 0)) {
        Logging::error("Failed to create audio converter");
        return std::nullopt;
    }
    try {
        Audio::AudioConverter converter(buffer.format(), {toSampleRate, channelCount});
        return resampleBuffer(buffer, converter);
    } catch (const WhisperError& error) {
        Logging::error("Failed to resample buffer: " + error.message());
    } catch (const Audio::Error& error) {
        Logging::error("Failed to create audio converter");
    }
    return std::nullopt;
}

Audio::PCMBuffer AudioProcessor::resampleBuffer(const Audio::PCMBuffer& buffer,
                                                Audio::AudioConverter& converter) {
    double capacity = converter.outputFormat().sampleRate * buffer.frameLength() /
                      converter.inputFormat().sampleRate;
    if (capacity != std::trunc(capacity)) {
        const double rounded = std::max(1.0, std::nearbyint(capacity));
        Logging::debug("Rounding buffer frame capacity from", capacity, "to", rounded,
                       "to better fit new sample rate");
        capacity = rounded;
    }
    if (capacity > std::numeric_limits<std::uint32_t>::max())
        throw WhisperError(WhisperError::Case::audioProcessingFailed,
                           "Failed to create converted buffer");
    Audio::PCMBuffer converted(converter.outputFormat(), static_cast<std::uint32_t>(capacity));
    try {
        const Audio::PCMBuffer head = converter.convert(buffer);
        const Audio::PCMBuffer tail = converter.flush();
        for (const Audio::PCMBuffer* part : {&head, &tail}) {
            const std::uint32_t space = converted.frameCapacity() - converted.frameLength();
            converted.append(*part, 0, std::min(space, part->frameLength()));
        }
    } catch (const Audio::Error& error) {
        throw WhisperError(WhisperError::Case::audioProcessingFailed,
                           "Error converting audio: " + std::string(error.what()));
    }
    return converted;
}

std::vector<float> AudioProcessor::convertBufferToArray(Audio::PCMBuffer& buffer, int chunkSize) {
    const std::uint32_t frames = buffer.frameLength();
    float* source = buffer.channel(0);
    std::vector<float> samples;
    samples.reserve(frames);
    const auto piece = static_cast<std::uint32_t>(std::max(chunkSize, 1));
    for (std::uint32_t offset = 0; offset < frames; offset += piece) {
        const std::uint32_t count = std::min(piece, frames - offset);
        samples.insert(samples.end(), source + offset, source + offset + count);
        std::fill_n(source + offset, count, 0.0f);
    }
    return samples;
}

std::optional<TessaronCore::MLMultiArray> AudioProcessor::padOrTrimAudio(
    const std::vector<float>& audioArray, std::int64_t startAt, std::int64_t toLength, bool) {
    const auto count = static_cast<std::int64_t>(audioArray.size());
    if (startAt < 0 || startAt >= count) {
        Logging::error("startIndex is outside the buffer size");
        return std::nullopt;
    }
    const std::int64_t end = std::min(startAt + toLength, count);
    TessaronCore::MLMultiArray window({toLength}, TessaronCore::MLMultiArrayDataType::float32);
    std::copy(audioArray.begin() + startAt, audioArray.begin() + end, window.data<float>());
    return window;
}

std::optional<TessaronCore::MLMultiArray> AudioProcessor::padOrTrim(
    const std::vector<float>& audioArray, std::int64_t startAt, std::int64_t toLength) {
    return padOrTrimAudio(audioArray, startAt, toLength);
}

}  // namespace Murmora
