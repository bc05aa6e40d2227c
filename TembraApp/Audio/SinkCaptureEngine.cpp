#include "TembraApp/Audio/SinkCaptureEngine.h"

#include "Platform/Audio/PulseContext.h"

namespace TembraApp {

namespace {

// The server resamples to this; the converter then never has to follow a format change.
constexpr Audio::Format captureFormat{48000, 2};

bool offersSinkCapture(const Audio::PulseServerInfo& info) {
    return info.serverName.find("PipeWire") != std::string::npos;
}

bool hasSink(Audio::PulseContext& context, const std::string& name) {
    if (name.empty())
        return false;
    for (const auto& sink : context.sinks()) {
        if (sink.name == name)
            return true;
    }
    return false;
}

}  // namespace

SinkCaptureEngine::SinkCaptureEngine(std::string server)
    : SourceTapEngine(
          std::move(server),
          Lines{
              .dropLabel = "system-tap-slots",
              .fellBehind = "system-audio sck: the processing task fell behind — dropping the "
                            "oldest buffers",
              .formatFailed = "system-audio sck: start failed",
              .recordFailed = [](const std::string&) { return "system-audio sck: start failed"; },
              .started = "system-audio sck started",
              .suspended = "system-audio sck suspended (paused — stream released)",
              .resumed = "system-audio sck resumed",
              .resumeMismatch = "system-audio sck: resume failed — ending the system leg",
              .resumeFailed = "system-audio sck: resume failed — ending the system leg",
              .sourceGone = "system-audio sck: the output device went away — ending the system leg",
              .stopped = "system-audio sck stopped",
              .droppedTotal =
                  [](int count) {
                      return "system-audio sck: " + std::to_string(count) +
                             " buffer(s) dropped this session";
                  },
          }) {}

bool SinkCaptureEngine::canStart(const std::string& server) {
    try {
        Audio::PulseContext context("Tembra", server);
        const auto info = context.serverInfo();
        return offersSinkCapture(info) && hasSink(context, info.defaultSinkName);
    } catch (const Audio::Error&) {
        return false;
    }
}

SourceTapEngine::Resolution SinkCaptureEngine::resolve(bool resuming) {
    std::shared_ptr<Audio::PulseContext> context;
    Audio::PulseServerInfo info;
    try {
        context = std::make_shared<Audio::PulseContext>("Tembra", server_);
        info = context->serverInfo();
        if (!hasSink(*context, info.defaultSinkName)) {
            log_.error(resuming
                           ? "system-audio sck: resume found no display — ending the system leg"
                           : "system-audio sck: no display to attach the audio filter to");
            return {std::nullopt, true};
        }
    } catch (const Audio::Error&) {
        if (!resuming)
            log_.error("system-audio sck: shareable content failed (TCC?)");
        return {};
    }
    if (!offersSinkCapture(info)) {
        if (!resuming)
            log_.error("system-audio sck: start failed");
        return {};
    }
    Target target{context, info.defaultSinkName, captureFormat, 960, 4096};
    // The server reports the capture under the output's own name or its monitor's.
    target.exactSource = false;
    return {target};
}

}  // namespace TembraApp
