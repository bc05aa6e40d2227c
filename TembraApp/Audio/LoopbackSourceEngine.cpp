#include "TembraApp/Audio/LoopbackSourceEngine.h"

#include <algorithm>
#include <cctype>

#include "Platform/Audio/PulseContext.h"

namespace TembraApp {

namespace {

constexpr std::string_view loopbackWord = "blackhole";

bool containsLoopbackWord(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find(loopbackWord) != std::string::npos;
}

std::string couldNotSelect(const std::string& status) {
    return "system-audio blackHole: could not select device (status=" + status + ")";
}

}  // namespace

LoopbackSourceEngine::LoopbackSourceEngine(std::string source, std::string server)
    : SourceTapEngine(
          std::move(server),
          Lines{
              .dropLabel = "blackhole-raw",
              .fellBehind = "system-audio blackHole: the processing task fell behind — dropping "
                            "the oldest raw frames",
              .formatFailed = couldNotSelect("no usable format"),
              .recordFailed = couldNotSelect,
              .started = "system-audio blackHole started",
              .suspended = "system-audio blackHole suspended (paused)",
              .resumed = "system-audio blackHole resumed",
              .resumeMismatch =
                  "system-audio blackHole: resume format mismatch — ending the system leg",
              .resumeFailed = "system-audio blackHole: resume failed to restart the engine — "
                              "ending the system leg",
              .sourceGone =
                  "system-audio blackHole: the loopback device went away — ending the system leg",
              .stopped = "system-audio blackHole stopped",
              .droppedTotal =
                  [](int count) {
                      return "system-audio blackHole: " + std::to_string(count) +
                             " raw frame(s) dropped this session";
                  },
          }),
      source_(std::move(source)) {}

std::optional<std::string> LoopbackSourceEngine::findLoopbackSource(const std::string& server) {
    try {
        Audio::PulseContext context("Tembra", server);
        for (const auto& source : context.sources()) {
            if (containsLoopbackWord(source.name) || containsLoopbackWord(source.description))
                return source.name;
        }
    } catch (const Audio::Error&) {
    }
    return std::nullopt;
}

SourceTapEngine::Resolution LoopbackSourceEngine::resolve(bool resuming) {
    try {
        auto context = std::make_shared<Audio::PulseContext>("Tembra", server_);
        for (const auto& source : context->sources()) {
            if (source.name != source_ || !(source.sampleRate > 0) || source.channelCount < 1)
                continue;
            const Audio::Format format{source.sampleRate, source.channelCount};
            return {Target{context, source_, format, 4096, 16384}};
        }
        // A loopback device that vanished during a pause counts as one that changed.
        log_.error(resuming
                       ? std::string("system-audio blackHole: resume format mismatch — ending the "
                                     "system leg")
                       : couldNotSelect("no such source"));
        return {std::nullopt, resuming};
    } catch (const Audio::Error& error) {
        if (!resuming)
            log_.error(couldNotSelect(error.what()));
        return {};
    }
}

}  // namespace TembraApp
