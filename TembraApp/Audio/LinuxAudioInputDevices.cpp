#include "TembraApp/Audio/LinuxAudioInputDevices.h"

#include <mutex>

#include "Platform/Audio/PulseContext.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp::LinuxAudioInputDevices {

namespace {

// The default source as last seen, so that server changes for other reasons are not reported.
struct DefaultSource {
    std::mutex mutex;
    std::string name;

    bool replace(const std::string& now) {
        std::lock_guard lock(mutex);
        if (now == name)
            return false;
        name = now;
        return true;
    }
};

}  // namespace

std::vector<TembraCore::AudioInputDevice> inputDevices() {
    try {
        Audio::PulseContext context(clientName);
        std::vector<TembraCore::AudioInputDevice> devices;
        for (const Audio::PulseSourceInfo& source : context.sources()) {
            if (source.monitorOfSink || source.name.empty())
                continue;
            devices.push_back(
                {source.name, source.description.empty() ? source.name : source.description});
        }
        return devices;
    } catch (const Audio::PulseError& error) {
        TembraCore::TembraLogger("audio").error(std::string("input devices: query failed (") +
                                                error.what() + ")");
        return {};
    }
}

std::optional<std::string> defaultInputDeviceName() {
    try {
        Audio::PulseContext context(clientName);
        const std::string name = context.serverInfo().defaultSourceName;
        if (name.empty())
            return std::nullopt;
        for (const Audio::PulseSourceInfo& source : context.sources())
            if (source.name == name)
                return source.description.empty() ? source.name : source.description;
        return std::nullopt;
    } catch (const Audio::PulseError& error) {
        TembraCore::TembraLogger("audio").error(std::string("input devices: query failed (") +
                                                error.what() + ")");
        return std::nullopt;
    }
}

WatchResult watch(Watch what, std::function<void()> onChange) {
    std::shared_ptr<Audio::PulseContext> context;
    auto current = std::make_shared<DefaultSource>();
    try {
        context = std::make_shared<Audio::PulseContext>(clientName);
        current->name = context->serverInfo().defaultSourceName;
    } catch (const Audio::PulseError& error) {
        return {std::make_unique<Cancellable>(), error.what()};
    }
    Audio::PulseContext* server = context.get();
    const auto changed = std::make_shared<std::function<void()>>(std::move(onChange));
    const int handler = context->addEventHandler([=](const Audio::PulseEvent& event) {
        using Event = Audio::PulseEvent;
        if (what.deviceList && event.facility == Event::Facility::source &&
            event.kind != Event::Kind::changed) {
            (*changed)();
            return;
        }
        if (!what.defaultInput || event.facility != Event::Facility::server)
            return;
        server->requestServerInfo([current, changed](std::optional<Audio::PulseServerInfo> info) {
            if (info && current->replace(info->defaultSourceName))
                (*changed)();
        });
    });
    auto teardown = [context, handler]() mutable {
        context->removeEventHandler(handler);
        context.reset();
    };
    return {std::make_unique<Cancellable>(std::move(teardown)), {}};
}

std::unique_ptr<Cancellable> listen(std::function<void()> onChange) {
    WatchResult result = watch({true, true}, std::move(onChange));
    if (!result.failure.empty())
        TembraCore::TembraLogger("audio").error(
            "input-device listeners: add failed (devices=" + result.failure +
            ", default=" + result.failure + ")");
    return std::move(result.registration);
}

}  // namespace TembraApp::LinuxAudioInputDevices
