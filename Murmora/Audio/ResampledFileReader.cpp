#include "Murmora/Audio/ResampledFileReader.h"

#include <algorithm>
#include <cmath>

#include "Murmora/Audio/AudioProcessor.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

// At most this many source frames are decoded at once (30 s at 44.1 kHz)...
constexpr std::uint32_t readPiece = 1323000;
// ...and at most this many samples over all channels (30 s of stereo at 44.1 kHz), so that a file
// of many channels decodes in shorter pieces.
constexpr std::int64_t readPieceSamples = 2 * std::int64_t(readPiece);

std::uint32_t pieceFrames(int channelCount) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(readPieceSamples / std::max(channelCount, 1), 1, readPiece));
}

}  // namespace

ResampledFileReader::ResampledFileReader(Audio::AudioFile& file, ChannelMode channelMode,
                                         double targetRate)
    : file_(file), channelMode_(std::move(channelMode)) {
    const double rate = file_.processingFormat().sampleRate;
    if (rate != targetRate)
        converter_.emplace(Audio::Format{rate, 1}, Audio::Format{targetRate, 1});
}

double ResampledFileReader::duration() const {
    return static_cast<double>(file_.length()) / file_.processingFormat().sampleRate;
}

std::vector<float> ResampledFileReader::readUntil(double seconds, bool finish) {
    const double frame = std::trunc(seconds * file_.processingFormat().sampleRate);
    return readFramesUntil(static_cast<std::int64_t>(std::max(frame, 0.0)), finish);
}

std::vector<float> ResampledFileReader::readFramesUntil(std::int64_t endFrame, bool finish) {
    const double rate = file_.processingFormat().sampleRate;
    const std::int64_t end = std::clamp<std::int64_t>(endFrame, 0, file_.length());
    std::vector<float> samples;
    auto append = [&samples](const Audio::PCMBuffer& buffer) {
        samples.insert(samples.end(), buffer.channel(0), buffer.channel(0) + buffer.frameLength());
    };
    const std::uint32_t maxFrames = pieceFrames(file_.processingFormat().channelCount);
    if (!piece_) {
        const auto capacity = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(file_.length() - file_.framePosition(), 1, maxFrames));
        piece_.emplace(file_.processingFormat(), capacity);
    }
    Audio::PCMBuffer& piece = *piece_;
    while (!ended_ && file_.framePosition() < end) {
        const std::int64_t position = file_.framePosition();
        const auto frames = static_cast<std::uint32_t>(
            std::min<std::int64_t>(end - position, piece.frameCapacity()));
        TessaronCore::Logging::debug("Resampling " + TextUtilities::twoDecimals(position / rate) +
                                     "s - " +
                                     TextUtilities::twoDecimals((position + frames) / rate) + "s");
        file_.read(piece, frames);
        if (piece.frameLength() == 0) {
            ended_ = true;
            break;
        }
        const std::optional<Audio::PCMBuffer> mono =
            AudioProcessor::convertToMono(piece, channelMode_);
        if (!mono)
            throw Audio::Error("Failed to process audio channels");
        append(converter_ ? converter_->convert(*mono) : *mono);
    }
    // Whole and incremental reads of a file that ends early then give the same samples.
    if (converter_ && !flushed_ && (finish || atEnd())) {
        append(converter_->flush());
        flushed_ = true;
    }
    return samples;
}

}  // namespace Murmora
