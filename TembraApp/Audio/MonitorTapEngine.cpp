#include "TembraApp/Audio/MonitorTapEngine.h"

#include <algorithm>

#include "Platform/Audio/PulseContext.h"

namespace TembraApp {

namespace {

struct Monitor {
    std::string source;
    Audio::Format format;
};

// The default output's monitor source; none when there is no default output.
std::optional<Monitor> defaultMonitor(Audio::PulseContext& context) {
    const auto info = context.serverInfo();
    if (info.defaultSinkName.empty())
        return std::nullopt;
    for (const auto& sink : context.sinks()) {
        if (sink.name == info.defaultSinkName && !sink.monitorSourceName.empty())
            return Monitor{sink.monitorSourceName, {sink.sampleRate, sink.channelCount}};
    }
    return std::nullopt;
}

std::string createFailed(const std::string& status) {
    return "system-audio tap: create failed (status=" + status + ") — TCC denied or unavailable";
}

}  // namespace

MonitorTapEngine::MonitorTapEngine(std::string server)
    : SourceTapEngine(
          std::move(server),
          Lines{
              .dropLabel = "system-tap-slots",
              .fellBehind = "system-audio tap: the processing task fell behind — dropping the "
                            "oldest published slots",
              .formatFailed =
                  "system-audio tap: could not read tap format / build the frame pool + converter",
              .recordFailed =
                  [](const std::string& status) {
                      return "system-audio tap: device start failed (status=" + status + ")";
                  },
              .started = "system-audio tap started",
              .suspended = "system-audio tap suspended (paused — tap released)",
              .resumed = "system-audio tap resumed",
              .resumeMismatch = "system-audio tap: resume format mismatch — ending the system leg",
              .resumeFailed = "system-audio tap: resume failed — ending the system leg",
              .sourceGone = "system-audio tap: the output device went away — ending the system leg",
              .stopped = "system-audio tap stopped",
              .droppedTotal =
                  [](int count) {
                      return "system-audio tap: " + std::to_string(count) +
                             " published slot(s) dropped this session (processing task fell "
                             "behind)";
                  },
              .reportsOversized = true,
              .followed =
                  [](const std::string& source) {
                      return "system-audio tap: the default output changed — now recording " +
                             source;
                  },
          }) {}

MonitorTapEngine::~MonitorTapEngine() {
    stopFollowing();
}

std::optional<std::string> MonitorTapEngine::currentDefaultSource(Audio::PulseContext& context) {
    const auto monitor = defaultMonitor(context);
    if (!monitor)
        return std::nullopt;
    return monitor->source;
}

bool MonitorTapEngine::canStart(const std::string& server) {
    try {
        Audio::PulseContext context("Tembra", server);
        return defaultMonitor(context).has_value();
    } catch (const Audio::Error&) {
        return false;
    }
}

SourceTapEngine::Resolution MonitorTapEngine::resolve(bool) {
    try {
        auto context = std::make_shared<Audio::PulseContext>("Tembra", server_);
        const auto monitor = defaultMonitor(*context);
        if (!monitor) {
            log_.error(createFailed("no default output"));
            return {};
        }
        // 20 ms fragments; a slot holds four of them and never less than 4096 frames, as the
        // server may deliver more than one fragment at once.
        const auto fragment = static_cast<std::uint32_t>(monitor->format.sampleRate / 50);
        const std::uint32_t slotFrames = std::clamp<std::uint32_t>(4 * fragment, 4096, 16384);
        return {Target{context, monitor->source, monitor->format, fragment, slotFrames}};
    } catch (const Audio::Error& error) {
        log_.error(createFailed(error.what()));
        return {};
    }
}

}  // namespace TembraApp
