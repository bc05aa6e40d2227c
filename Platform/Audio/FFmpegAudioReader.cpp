#include "Platform/Audio/FFmpegAudioReader.h"
#include "Platform/Audio/ByteOrder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

namespace Audio {

namespace {

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct DecoderCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FormatPointer = std::unique_ptr<AVFormatContext, FormatCloser>;
using DecoderPointer = std::unique_ptr<AVCodecContext, DecoderCloser>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFreer>;

// FFmpeg writes every complaint about a damaged file to standard error; the reader reports the
// failures that matter through its errors instead.
void quietLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

struct Input {
    FormatPointer container;
    int streamIndex = -1;
    const AVCodec* codec = nullptr;

    AVStream* stream() const { return container->streams[streamIndex]; }
};

Input openInput(const std::string& path) {
    AVFormatContext* context = nullptr;
    int code = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
    if (code < 0)
        throw Error("FFmpeg cannot open it: " + describe(code));
    Input input;
    input.container.reset(context);
    code = avformat_find_stream_info(context, nullptr);
    if (code < 0)
        throw Error("FFmpeg finds no stream information: " + describe(code));
    input.streamIndex = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, &input.codec, 0);
    if (input.streamIndex < 0 || !input.codec)
        throw Error("FFmpeg finds no decodable audio stream");
    return input;
}

DecoderPointer openDecoder(const Input& input) {
    DecoderPointer decoder(avcodec_alloc_context3(input.codec));
    if (!decoder)
        throw Error("FFmpeg cannot allocate a decoder");
    int code = avcodec_parameters_to_context(decoder.get(), input.stream()->codecpar);
    if (code >= 0)
        code = avcodec_open2(decoder.get(), input.codec, nullptr);
    if (code < 0)
        throw Error("FFmpeg cannot open the audio decoder: " + describe(code));
    return decoder;
}

// Frames at the start and at the end of the packet's decoded audio that the decoder drops.
std::int64_t droppedFrames(const AVPacket& packet) {
    std::size_t size = 0;
    const std::uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!data || size < 8)
        return 0;
    return std::int64_t(littleEndian32(data)) + littleEndian32(data + 4);
}

// The frames the stream decodes to, from its packets' durations without decoding them; absent
// when a packet gives no duration.
std::optional<std::int64_t> framesFromPackets(const std::string& path, int sampleRate) {
    Input input = openInput(path);
    const AVRational timeBase = input.stream()->time_base;
    PacketPointer packet(av_packet_alloc());
    std::int64_t frames = 0;
    int code = 0;
    while ((code = av_read_frame(input.container.get(), packet.get())) >= 0) {
        if (packet->stream_index == input.streamIndex) {
            if (packet->duration <= 0)
                return std::nullopt;
            const std::int64_t decoded = av_rescale_q(packet->duration, timeBase, {1, sampleRate});
            frames += std::max<std::int64_t>(0, decoded - droppedFrames(*packet));
        }
        av_packet_unref(packet.get());
    }
    if (code != AVERROR_EOF)
        throw Error("FFmpeg cannot read the audio packets: " + describe(code));
    return frames;
}

float sampleValue(const std::uint8_t* data, AVSampleFormat format, std::size_t index) {
    switch (format) {
        case AV_SAMPLE_FMT_U8:
            return (float(data[index]) - 128.0f) / 128.0f;
        case AV_SAMPLE_FMT_S16:
            return float(reinterpret_cast<const std::int16_t*>(data)[index]) / 32768.0f;
        case AV_SAMPLE_FMT_S32:
            return float(double(reinterpret_cast<const std::int32_t*>(data)[index]) / 2147483648.0);
        case AV_SAMPLE_FMT_S64:
            return float(double(reinterpret_cast<const std::int64_t*>(data)[index]) /
                         9223372036854775808.0);
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(data)[index];
        case AV_SAMPLE_FMT_DBL:
            return float(reinterpret_cast<const double*>(data)[index]);
        default:
            throw Error("FFmpeg decodes to an unsupported sample format");
    }
}

}  // namespace

struct FFmpegAudioReader::State {
    std::string path;
    Input input;
    DecoderPointer decoder;
    PacketPointer packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> frame{av_frame_alloc()};
    bool draining = false;

    Format format;
    std::int64_t length = 0;
    // Decoded frames cut from a seek's pre-roll: enough for the decoder's overlap to settle.
    std::int64_t preroll = 0;
    // The time stamp, in frames, of the file's first frame; absent when the stream has none.
    std::optional<std::int64_t> origin;

    // Decoded frames not yet read, per channel, from `offset`; `next` is the file frame there.
    std::vector<std::vector<float>> pending;
    std::size_t offset = 0;
    std::int64_t next = 0;

    explicit State(std::string filePath) : path(std::move(filePath)) {
        if (!packet || !frame)
            throw Error("FFmpeg cannot allocate its buffers");
        open();
        format = {double(decoder->sample_rate), decoder->ch_layout.nb_channels};
        if (decoder->sample_rate <= 0 || format.channelCount < 1)
            throw Error("FFmpeg finds no sample rate or channels in the audio stream");
        preroll = std::max<std::int64_t>(
            {input.stream()->codecpar->seek_preroll, decoder->sample_rate / 4, 4096});
        // The first frame fixes the time origin and shows the stream really decodes.
        if (decodeFrame()) {
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                origin = framesAt(frame->best_effort_timestamp);
            appendFrame();
        }
        length = measureLength();
    }

    void open() {
        input = openInput(path);
        decoder = openDecoder(input);
        draining = false;
        pending.assign(std::size_t(std::max(decoder->ch_layout.nb_channels, 1)), {});
        offset = 0;
        next = 0;
    }

    std::int64_t framesAt(std::int64_t timestamp) const {
        return av_rescale_q(timestamp, input.stream()->time_base, {1, decoder->sample_rate});
    }

    // Whether the stream's time stamps name single frames (Matroska counts milliseconds).
    bool timestampsResolveFrames() const {
        const AVRational timeBase = input.stream()->time_base;
        return std::int64_t(timeBase.num) * decoder->sample_rate <= timeBase.den;
    }

    std::int64_t measureLength() {
        std::optional<std::int64_t> frames;
        // Coarse time stamps, and codecs that drop their delay inside the decoder, make packet
        // durations only close; decoding counts exactly.
        if (timestampsResolveFrames())
            frames = framesFromPackets(path, decoder->sample_rate);
        if (!frames)
            frames = framesByDecoding();
        // MP4's declared duration (its edit list) leaves out the padding of the last AAC frame.
        const AVStream* stream = input.stream();
        if (stream->duration != AV_NOPTS_VALUE &&
            input.container->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            frames = std::min(*frames, framesAt(stream->duration));
        return *frames;
    }

    std::int64_t framesByDecoding() {
        std::int64_t frames = bufferedFrames();
        while (decodeFrame())
            frames += frame->nb_samples;
        rewind();
        return frames;
    }

    void rewind() {
        open();
        if (decodeFrame())
            appendFrame();
    }

    std::int64_t bufferedFrames() const { return std::int64_t(pending[0].size() - offset); }

    // The next decoded frame into `frame`; false at the end of the stream.
    bool decodeFrame() {
        for (;;) {
            int code = avcodec_receive_frame(decoder.get(), frame.get());
            if (code == 0)
                return true;
            if (code == AVERROR_EOF)
                return false;
            if (code != AVERROR(EAGAIN))
                throw Error("FFmpeg cannot decode the audio: " + describe(code));
            code = av_read_frame(input.container.get(), packet.get());
            if (code == AVERROR_EOF) {
                if (draining)
                    return false;
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
                continue;
            }
            if (code < 0)
                throw Error("FFmpeg cannot read the audio: " + describe(code));
            if (packet->stream_index == input.streamIndex)
                code = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (code < 0)
                throw Error("FFmpeg cannot decode the audio: " + describe(code));
        }
    }

    // Appends the decoded `frame` to the pending frames, dropping what was read already.
    void appendFrame() {
        if (frame->ch_layout.nb_channels != format.channelCount)
            throw Error("the audio stream changes its channel count");
        if (frame->sample_rate != decoder->sample_rate)
            throw Error("the audio stream changes its sample rate");
        const auto sampleFormat = static_cast<AVSampleFormat>(frame->format);
        const AVSampleFormat packed = av_get_packed_sample_fmt(sampleFormat);
        const bool planar = av_sample_fmt_is_planar(sampleFormat);
        const auto frames = std::size_t(frame->nb_samples);
        const auto channels = std::size_t(frame->ch_layout.nb_channels);
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<float>& samples = pending[c];
            samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(offset));
            const std::uint8_t* data = planar ? frame->extended_data[c] : frame->extended_data[0];
            for (std::size_t i = 0; i < frames; ++i)
                samples.push_back(sampleValue(data, packed, planar ? i : i * channels + c));
        }
        offset = 0;
    }

    bool decodeMore() {
        if (!decodeFrame())
            return false;
        appendFrame();
        return true;
    }

    // Drops decoded frames up to `target`; past the decoder's end the frames are silence.
    void discardUntil(std::int64_t target) {
        while (next < target) {
            if (bufferedFrames() == 0 && !decodeMore()) {
                next = target;
                return;
            }
            const std::int64_t dropped = std::min(bufferedFrames(), target - next);
            offset += std::size_t(dropped);
            next += dropped;
        }
    }

    // Moves near `target` through the container's index; false when the stream's time stamps
    // cannot place the decoder there, which leaves the state for a rewind.
    bool seekByTimestamp(std::int64_t target) {
        const std::int64_t from = target - preroll;
        if (!origin || from <= 0 || !timestampsResolveFrames())
            return false;
        const std::int64_t timestamp =
            av_rescale_q(from + *origin, {1, decoder->sample_rate}, input.stream()->time_base);
        if (av_seek_frame(input.container.get(), input.streamIndex, timestamp,
                          AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(decoder.get());
        draining = false;
        for (std::vector<float>& samples : pending)
            samples.clear();
        offset = 0;
        if (!decodeFrame() || frame->best_effort_timestamp == AV_NOPTS_VALUE)
            return false;
        const std::int64_t start = framesAt(frame->best_effort_timestamp) - *origin;
        if (start > from)
            return false;
        appendFrame();
        next = start;
        discardUntil(target);
        return true;
    }

    void seek(std::int64_t target) {
        if (target == next)
            return;
        // Decoding on is cheaper than a seek and its pre-roll for short hops forward.
        if (target > next && target - next <= 4 * preroll) {
            discardUntil(target);
            return;
        }
        if (seekByTimestamp(target))
            return;
        rewind();
        discardUntil(target);
    }

    std::uint32_t read(PCMBuffer& buffer, std::uint32_t frames) {
        const auto wanted =
            std::uint32_t(std::clamp<std::int64_t>(length - next, 0, std::int64_t(frames)));
        std::uint32_t done = 0;
        while (done < wanted) {
            if (bufferedFrames() == 0 && !decodeMore()) {
                // A stream that stops far short of what its packets declare (a crafted or
                // damaged file) simply ends there; silence would stand in for audio it never had.
                if (length - next > preroll)
                    return done;
                // A decoder that ends a little short of the packets' count leaves silence.
                for (int c = 0; c < format.channelCount; ++c)
                    std::fill(buffer.channel(c) + done, buffer.channel(c) + wanted, 0.0f);
                next += wanted - done;
                return wanted;
            }
            const auto count =
                std::uint32_t(std::min<std::int64_t>(bufferedFrames(), wanted - done));
            for (int c = 0; c < format.channelCount; ++c) {
                const float* source = pending[std::size_t(c)].data() + offset;
                std::copy(source, source + count, buffer.channel(c) + done);
            }
            offset += count;
            next += count;
            done += count;
        }
        return done;
    }
};

FFmpegAudioReader::FFmpegAudioReader(const std::string& path) {
    quietLogging();
    state_ = std::make_unique<State>(path);
}

FFmpegAudioReader::~FFmpegAudioReader() = default;

const Format& FFmpegAudioReader::format() const {
    return state_->format;
}

std::int64_t FFmpegAudioReader::length() const {
    return state_->length;
}

void FFmpegAudioReader::seek(std::int64_t frame) {
    state_->seek(frame);
}

std::uint32_t FFmpegAudioReader::read(PCMBuffer& buffer, std::uint32_t frames) {
    return state_->read(buffer, frames);
}

}  // namespace Audio
