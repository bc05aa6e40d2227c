#include "TembraApp/Audio/LinuxAudioOutputRoute.h"

#include "Platform/Audio/PulseContext.h"
#include "TembraApp/Audio/LinuxAudioInputDevices.h"

namespace TembraApp {

namespace {

bool mentionsHeadphones(const std::string& portName) {
    return portName.find("headphone") != std::string::npos ||
           portName.find("headset") != std::string::npos;
}

}  // namespace

// One observing registration: its connection, and the default sink and port last seen, so that a
// change is reported once and unrelated server changes (volumes, other devices) not at all.
struct LinuxAudioOutputRoute::Observation {
    std::unique_ptr<Audio::PulseContext> context;
    int handler = 0;
    std::function<void()> onChange;
    std::mutex mutex;
    std::string sinkName;
    std::uint32_t sinkIndex = 0;
    std::string portName;

    // Takes what the default sink looks like now; true when its port changed.
    bool takeSink(const Audio::PulseSinkInfo& sink) {
        std::lock_guard lock(mutex);
        const bool portChanged = sink.name == sinkName && sink.activePortName != portName;
        sinkIndex = sink.index;
        portName = sink.activePortName;
        return portChanged;
    }
    bool takeDefault(const std::string& name) {
        std::lock_guard lock(mutex);
        if (name == sinkName)
            return false;
        sinkName = name;
        return true;
    }
    bool isDefaultSink(std::uint32_t index) {
        std::lock_guard lock(mutex);
        return index == sinkIndex;
    }
    std::string defaultSinkName() {
        std::lock_guard lock(mutex);
        return sinkName;
    }
};

std::optional<bool> LinuxAudioOutputRoute::speakersActive(const Audio::PulseSinkInfo& sink) {
    const bool builtIn = sink.formFactor == "internal" || sink.bus == "pci";
    if (!builtIn)
        return std::nullopt;
    using PortType = Audio::PulseSinkInfo::PortType;
    if (sink.activePortType == PortType::headphones || sink.activePortType == PortType::headset)
        return false;
    // A port the server did not classify still tells by its name; anything else counts as the
    // speakers, the cautious answer for echo.
    if (sink.activePortType != PortType::speaker && mentionsHeadphones(sink.activePortName))
        return false;
    return true;
}

LinuxAudioOutputRoute::LinuxAudioOutputRoute() = default;

LinuxAudioOutputRoute::~LinuxAudioOutputRoute() {
    removeListeners();
}

Async::Task<std::optional<bool>> LinuxAudioOutputRoute::speakersActive() {
    try {
        Audio::PulseContext context(LinuxAudioInputDevices::clientName);
        const std::string name = context.serverInfo().defaultSinkName;
        for (const Audio::PulseSinkInfo& sink : context.sinks())
            if (sink.name == name)
                co_return speakersActive(sink);
        co_return std::nullopt;
    } catch (const Audio::PulseError&) {
        co_return std::nullopt;
    }
}

Async::Task<void> LinuxAudioOutputRoute::startObserving(std::function<void()> onChange) {
    removeListeners();
    auto observation = std::make_shared<Observation>();
    observation->onChange = std::move(onChange);
    try {
        observation->context =
            std::make_unique<Audio::PulseContext>(LinuxAudioInputDevices::clientName);
    } catch (const Audio::PulseError& error) {
        log_.error(std::string("output-route listener: default-output add failed (status=") +
                   error.what() + ")");
        log_.error(std::string("output-route listener: data-source add failed (status=") +
                   error.what() + ")");
        co_return;
    }
    Audio::PulseContext& context = *observation->context;
    try {
        const std::string name = context.serverInfo().defaultSinkName;
        observation->takeDefault(name);
        for (const Audio::PulseSinkInfo& sink : context.sinks())
            if (sink.name == name)
                observation->takeSink(sink);
    } catch (const Audio::PulseError& error) {
        log_.error(std::string("output-route listener: data-source add failed (status=") +
                   error.what() + ")");
    }
    // The handler holds the observation weakly: a registration being torn down is not kept alive.
    std::weak_ptr<Observation> weak = observation;
    observation->handler = context.addEventHandler([weak](const Audio::PulseEvent& event) {
        const std::shared_ptr<Observation> self = weak.lock();
        if (!self)
            return;
        using Event = Audio::PulseEvent;
        if (event.facility == Event::Facility::server) {
            self->context->requestServerInfo([weak](std::optional<Audio::PulseServerInfo> info) {
                const std::shared_ptr<Observation> self = weak.lock();
                if (!self || !info || !self->takeDefault(info->defaultSinkName))
                    return;
                self->onChange();
                // Follow the new default sink's port from now on.
                self->context->requestSink(info->defaultSinkName,
                                           [weak](std::optional<Audio::PulseSinkInfo> sink) {
                                               const auto self = weak.lock();
                                               if (self && sink)
                                                   self->takeSink(*sink);
                                           });
            });
            return;
        }
        if (event.facility != Event::Facility::sink || event.kind != Event::Kind::changed ||
            !self->isDefaultSink(event.index))
            return;
        self->context->requestSink(self->defaultSinkName(),
                                   [weak](std::optional<Audio::PulseSinkInfo> sink) {
                                       const auto self = weak.lock();
                                       if (self && sink && self->takeSink(*sink))
                                           self->onChange();
                                   });
    });
    std::lock_guard lock(mutex_);
    observation_ = std::move(observation);
}

Async::Task<void> LinuxAudioOutputRoute::stopObserving() {
    removeListeners();
    co_return;
}

void LinuxAudioOutputRoute::removeListeners() {
    std::shared_ptr<Observation> observation;
    {
        std::lock_guard lock(mutex_);
        observation.swap(observation_);
    }
    if (observation && observation->context)
        observation->context->removeEventHandler(observation->handler);
}

}  // namespace TembraApp
