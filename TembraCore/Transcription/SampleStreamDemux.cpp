#include "TembraCore/Transcription/SampleStreamDemux.h"

#include <algorithm>
#include <string>

namespace TembraCore {

namespace sample_stream_demux_detail {

std::string counterLabel(CaptureSource source) {
    return "demux." + std::string(rawValue(source));
}

}  // namespace sample_stream_demux_detail

SampleStreamDemux::SampleStreamDemux(const std::vector<CaptureSource>& sources,
                                     const std::vector<CaptureSource>& tapSources) {
    using sample_stream_demux_detail::counterLabel;
    for (CaptureSource source : sources) {
        if (streams_.contains(source))
            continue;
        streams_.emplace(
            source, Outlet{Async::Channel<CapturedSamples>(Async::BufferingPolicy::bufferingNewest(
                               providerStreamCapacityFrames)),
                           std::make_unique<FrameDropCounter>(counterLabel(source))});
    }
    for (CaptureSource source : tapSources) {
        if (!streams_.contains(source) || taps_.contains(source))
            continue;
        taps_.emplace(source,
                      Outlet{Async::Channel<CapturedSamples>(
                                 Async::BufferingPolicy::bufferingNewest(tapCapacityFrames)),
                             std::make_unique<FrameDropCounter>(counterLabel(source) + ".tap")});
    }
}

Async::Channel<CapturedSamples> SampleStreamDemux::stream(CaptureSource source) const {
    if (const auto found = streams_.find(source); found != streams_.end())
        return found->second.channel;
    Async::Channel<CapturedSamples> ended;
    ended.finish();
    return ended;
}

std::optional<Async::Channel<CapturedSamples>> SampleStreamDemux::tapStream(
    CaptureSource source) const {
    if (const auto found = taps_.find(source); found != taps_.end())
        return found->second.channel;
    return std::nullopt;
}

void SampleStreamDemux::finish(CaptureSource source) const {
    if (const auto found = streams_.find(source); found != streams_.end())
        found->second.channel.finish();
    if (const auto found = taps_.find(source); found != taps_.end())
        found->second.channel.finish();
}

int SampleStreamDemux::droppedFrames(CaptureSource source, bool tap) const {
    const auto& outlets = tap ? taps_ : streams_;
    const auto found = outlets.find(source);
    return found == outlets.end() ? 0 : found->second.drops->dropped();
}

void SampleStreamDemux::deliver(const CapturedSamples& frame, const Outlet& outlet,
                                const char* kind) const {
    outlet.drops->yield(frame, outlet.channel);
    if (outlet.drops->claimFirstReport())
        log_.warn(std::string("demux: the ") + kind + " " + outlet.drops->label() +
                  " fell behind and is dropping the oldest frames");
}

Async::Task<void> SampleStreamDemux::run(Async::Channel<CapturedSamples> input) {
    while (auto frame = co_await input.next()) {
        if (const auto found = streams_.find(frame->source); found != streams_.end())
            deliver(*frame, found->second, "provider stream");
        if (const auto found = taps_.find(frame->source); found != taps_.end())
            deliver(*frame, found->second, "diarizer tap");
    }
    for (const auto& [source, outlet] : streams_)
        outlet.channel.finish();
    for (const auto& [source, outlet] : taps_)
        outlet.channel.finish();
    logLossSummary(streams_);
    logLossSummary(taps_);
}

void SampleStreamDemux::logLossSummary(const std::map<CaptureSource, Outlet>& outlets) const {
    std::vector<const FrameDropCounter*> counters;
    for (const auto& [source, outlet] : outlets)
        counters.push_back(outlet.drops.get());
    std::sort(counters.begin(), counters.end(),
              [](const auto* a, const auto* b) { return a->label() < b->label(); });
    for (const auto* counter : counters) {
        if (counter->dropped() < 1)
            continue;
        log_.warn("demux: " + counter->label() + " dropped " + std::to_string(counter->dropped()) +
                  " frame(s) this session");
    }
}

}  // namespace TembraCore
