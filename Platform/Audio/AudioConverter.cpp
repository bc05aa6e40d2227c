#include "Platform/Audio/AudioConverter.h"

#include <soxr.h>

#include <cmath>
#include <vector>

namespace Audio {

struct AudioConverter::Resampler {
    soxr_t soxr = nullptr;
};

AudioConverter::AudioConverter(Format input, Format output)
    : resampler_(std::make_unique<Resampler>()), input_(input), output_(output) {
    if (input.channelCount != output.channelCount || input.channelCount < 1 ||
        !(input.sampleRate > 0) || !(output.sampleRate > 0))
        throw Error("unsupported conversion");
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    resampler_->soxr =
        soxr_create(input.sampleRate, output.sampleRate, static_cast<unsigned>(input.channelCount),
                    &error, &io, &quality, nullptr);
    if (error || !resampler_->soxr)
        throw Error(std::string("cannot create resampler: ") + (error ? error : "unknown"));
}

AudioConverter::~AudioConverter() {
    soxr_delete(resampler_->soxr);
}

PCMBuffer AudioConverter::convert(const PCMBuffer& input) {
    if (input.format() != input_)
        throw Error("buffer format differs from the converter's input format");
    return process(&input);
}

PCMBuffer AudioConverter::flush() {
    PCMBuffer tail = process(nullptr);
    soxr_clear(resampler_->soxr);
    return tail;
}

PCMBuffer AudioConverter::process(const PCMBuffer* input) {
    const int channels = input_.channelCount;
    const std::size_t inputFrames = input ? input->frameLength() : 0;
    const double ratio = output_.sampleRate / input_.sampleRate;
    std::vector<std::vector<float>> produced(static_cast<std::size_t>(channels));
    std::size_t consumed = 0;
    // Output in blocks until the input is taken (or, when flushing, until the filter is empty).
    const std::size_t block =
        static_cast<std::size_t>(std::ceil(static_cast<double>(inputFrames) * ratio)) + 1024;
    while (true) {
        std::vector<const void*> in(static_cast<std::size_t>(channels));
        std::vector<void*> out(static_cast<std::size_t>(channels));
        const std::size_t offset = produced[0].size();
        for (int c = 0; c < channels; ++c) {
            produced[c].resize(offset + block);
            in[c] = input ? input->channel(c) + consumed : nullptr;
            out[c] = produced[c].data() + offset;
        }
        std::size_t taken = 0;
        std::size_t written = 0;
        const soxr_error_t error =
            soxr_process(resampler_->soxr, input ? in.data() : nullptr, inputFrames - consumed,
                         &taken, out.data(), block, &written);
        for (auto& channel : produced)
            channel.resize(offset + written);
        if (error)
            throw Error(std::string("resampling failed: ") + error);
        consumed += taken;
        const bool inputDone = consumed >= inputFrames;
        if (inputDone && written < block)
            break;
    }
    PCMBuffer result(output_, static_cast<std::uint32_t>(produced[0].size()));
    for (int c = 0; c < channels; ++c)
        std::copy(produced[c].begin(), produced[c].end(), result.channel(c));
    result.setFrameLength(static_cast<std::uint32_t>(produced[0].size()));
    return result;
}

}  // namespace Audio
