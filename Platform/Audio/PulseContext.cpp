#include "Platform/Audio/PulseContext.h"

#include <cstdlib>
#include <thread>

#include "Platform/Audio/PulseConnection.h"
#include "Platform/Audio/PulseRecordStream.h"

namespace Audio {

namespace {

std::string text(const char* value) {
    return value ? value : "";
}

void signalLoop(pa_operation*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

std::optional<PulseEvent> eventFrom(pa_subscription_event_type_t type, std::uint32_t index) {
    PulseEvent event;
    event.index = index;
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
        case PA_SUBSCRIPTION_EVENT_SINK:
            event.facility = PulseEvent::Facility::sink;
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            event.facility = PulseEvent::Facility::source;
            break;
        case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
            event.facility = PulseEvent::Facility::sinkInput;
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
            event.facility = PulseEvent::Facility::sourceOutput;
            break;
        case PA_SUBSCRIPTION_EVENT_SERVER:
            event.facility = PulseEvent::Facility::server;
            break;
        case PA_SUBSCRIPTION_EVENT_CARD:
            event.facility = PulseEvent::Facility::card;
            break;
        default:
            event.facility = PulseEvent::Facility::other;
    }
    switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
        case PA_SUBSCRIPTION_EVENT_NEW:
            event.kind = PulseEvent::Kind::added;
            break;
        case PA_SUBSCRIPTION_EVENT_REMOVE:
            event.kind = PulseEvent::Kind::removed;
            break;
        case PA_SUBSCRIPTION_EVENT_CHANGE:
            event.kind = PulseEvent::Kind::changed;
            break;
        default:
            return std::nullopt;
    }
    return event;
}

void onSubscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                    void* userdata) {
    auto* connection = static_cast<PulseContext::Connection*>(userdata);
    const std::optional<PulseEvent> event = eventFrom(type, index);
    if (!event)
        return;
    // A handler may remove itself (or another) while we dispatch: walk a snapshot of the ids.
    std::vector<int> ids;
    for (const auto& entry : connection->handlers)
        ids.push_back(entry.first);
    for (int id : ids) {
        const auto found = connection->handlers.find(id);
        if (found == connection->handlers.end())
            continue;
        const PulseContext::EventHandler handler = found->second;
        handler(*event);
    }
}

void onContextState(pa_context* context, void* userdata) {
    auto* connection = static_cast<PulseContext::Connection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        connection->wasReady = true;
    const bool ended = state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
    if (ended && connection->wasReady && !connection->disconnectReported) {
        connection->disconnectReported = true;
        // A copy: the handler may destroy the context, which clears the stored one.
        const PulseContext::DisconnectHandler handler = connection->onDisconnect;
        if (handler)
            handler(connection->lastError());
    }
    pa_threaded_mainloop_signal(connection->loop, 0);
}

// Collects one introspection list; the server calls back once per item and once with eol set.
template <typename Item>
struct ListRequest {
    pa_threaded_mainloop* loop = nullptr;
    std::vector<Item> items;
    bool failed = false;
};

template <typename Item, typename Info>
void collect(const Info* info, int eol, void* userdata, Item (*convert)(const Info&)) {
    auto* request = static_cast<ListRequest<Item>*>(userdata);
    if (eol < 0)
        request->failed = true;
    if (info && eol == 0)
        request->items.push_back(convert(*info));
    if (eol != 0)
        pa_threaded_mainloop_signal(request->loop, 0);
}

PulseSourceInfo sourceFrom(const pa_source_info& info) {
    PulseSourceInfo source;
    source.index = info.index;
    source.name = text(info.name);
    source.description = text(info.description);
    if (info.monitor_of_sink != PA_INVALID_INDEX)
        source.monitorOfSink = info.monitor_of_sink;
    source.sampleRate = info.sample_spec.rate;
    source.channelCount = info.sample_spec.channels;
    return source;
}

PulseSinkInfo::PortType portType(int type) {
    switch (type) {
        case PA_DEVICE_PORT_TYPE_UNKNOWN:
            return PulseSinkInfo::PortType::unknown;
        case PA_DEVICE_PORT_TYPE_SPEAKER:
            return PulseSinkInfo::PortType::speaker;
        case PA_DEVICE_PORT_TYPE_HEADPHONES:
            return PulseSinkInfo::PortType::headphones;
        case PA_DEVICE_PORT_TYPE_HEADSET:
            return PulseSinkInfo::PortType::headset;
        default:
            return PulseSinkInfo::PortType::other;
    }
}

PulseServerInfo serverInfoFrom(const pa_server_info& info) {
    PulseServerInfo server;
    server.serverName = text(info.server_name);
    server.serverVersion = text(info.server_version);
    server.defaultSinkName = text(info.default_sink_name);
    server.defaultSourceName = text(info.default_source_name);
    return server;
}

// One request without a waiter: the answer goes to `done`, exactly once, and the request frees
// itself when its operation ends (done or cut off).
template <typename Value>
struct PendingRequest {
    std::function<void(std::optional<Value>)> done;
    bool answered = false;

    void answer(std::optional<Value> value) {
        if (answered)
            return;
        answered = true;
        done(std::move(value));
    }

    static void onOperationState(pa_operation* operation, void* userdata) {
        auto* request = static_cast<PendingRequest*>(userdata);
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            return;
        request->answer(std::nullopt);
        pa_operation_set_state_callback(operation, nullptr, nullptr);
        pa_operation_unref(operation);
        delete request;
    }

    // Takes over `operation`, or answers none at once when it could not be sent.
    static void start(PendingRequest* request, pa_operation* operation) {
        if (!operation) {
            request->answer(std::nullopt);
            delete request;
            return;
        }
        pa_operation_set_state_callback(operation, onOperationState, request);
    }
};

PulseSinkInfo sinkFrom(const pa_sink_info& info) {
    PulseSinkInfo sink;
    sink.index = info.index;
    sink.name = text(info.name);
    sink.description = text(info.description);
    sink.monitorSourceName = text(info.monitor_source_name);
    sink.sampleRate = info.sample_spec.rate;
    sink.channelCount = info.sample_spec.channels;
    if (info.active_port) {
        sink.activePortName = text(info.active_port->name);
        sink.activePortType = portType(info.active_port->type);
    }
    sink.bus = text(pa_proplist_gets(info.proplist, PA_PROP_DEVICE_BUS));
    sink.formFactor = text(pa_proplist_gets(info.proplist, PA_PROP_DEVICE_FORM_FACTOR));
    sink.latencyMicroseconds = info.latency;
    return sink;
}

PulseSinkInputInfo sinkInputFrom(const pa_sink_input_info& info) {
    PulseSinkInputInfo input;
    input.index = info.index;
    input.name = text(info.name);
    input.sinkIndex = info.sink;
    input.applicationName = text(pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_NAME));
    const char* pid = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (pid) {
        char* end = nullptr;
        const long long value = std::strtoll(pid, &end, 10);
        if (end != pid && *end == '\0')
            input.processID = value;
    }
    return input;
}

}  // namespace

PulseContext::Connection::~Connection() {
    if (!loop)
        return;
    if (context) {
        pa_threaded_mainloop_lock(loop);
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_threaded_mainloop_unlock(loop);
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseContext::Connection::requireOtherThread(const char* what) const {
    if (inLoopThread())
        throw PulseError(std::string(what) + ": not allowed on the sound-server thread");
}

void PulseContext::Connection::await(pa_operation* operation, const std::string& what) {
    if (!operation)
        throw PulseError(what + ": " + lastError());
    pa_operation_set_state_callback(operation, signalLoop, loop);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    if (!done)
        throw PulseError(what + ": the connection to the sound server ended");
}

namespace {

// The main-loop thread cannot stop and join itself: when the last owner lets go on that thread
// (from a handler), the connection is closed from a short-lived thread of its own instead.
std::shared_ptr<PulseContext::Connection> makeConnection() {
    return std::shared_ptr<PulseContext::Connection>(
        new PulseContext::Connection, [](PulseContext::Connection* connection) {
            if (connection->loop && pa_threaded_mainloop_in_thread(connection->loop)) {
                std::thread([connection] { delete connection; }).detach();
                return;
            }
            delete connection;
        });
}

}  // namespace

PulseContext::PulseContext(const std::string& applicationName, const std::string& server)
    : connection_(makeConnection()) {
    Connection& c = *connection_;
    c.loop = pa_threaded_mainloop_new();
    if (!c.loop)
        throw PulseError("cannot create the sound-server main loop");
    c.context = pa_context_new(pa_threaded_mainloop_get_api(c.loop), applicationName.c_str());
    if (!c.context)
        throw PulseError("cannot create the sound-server context");
    pa_context_set_state_callback(c.context, onContextState, &c);
    pa_context_set_subscribe_callback(c.context, onSubscription, &c);
    if (pa_context_connect(c.context, server.empty() ? nullptr : server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw PulseError("cannot connect to the sound server: " + c.lastError());
    if (pa_threaded_mainloop_start(c.loop) < 0)
        throw PulseError("cannot start the sound-server main loop");

    PulseLock lock(c.loop);
    while (true) {
        const pa_context_state_t state = pa_context_get_state(c.context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            throw PulseError("cannot connect to the sound server: " + c.lastError());
        pa_threaded_mainloop_wait(c.loop);
    }
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK_INPUT |
        PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SERVER |
        PA_SUBSCRIPTION_MASK_CARD);
    c.await(pa_context_subscribe(c.context, mask, nullptr, nullptr), "subscribe to changes");
}

PulseContext::~PulseContext() {
    {
        PulseLock lock(connection_->loop);
        connection_->handlers.clear();
        connection_->onDisconnect = nullptr;
    }
    connection_.reset();
}

bool PulseContext::isConnected() const {
    PulseLock lock(connection_->loop);
    return connection_->isReady();
}

PulseServerInfo PulseContext::serverInfo() {
    Connection& c = *connection_;
    c.requireOtherThread("server info");
    struct Request {
        pa_threaded_mainloop* loop;
        std::optional<PulseServerInfo> info;
    } request{c.loop, {}};
    PulseLock lock(c.loop);
    c.await(pa_context_get_server_info(
                c.context,
                [](pa_context*, const pa_server_info* info, void* userdata) {
                    auto* r = static_cast<Request*>(userdata);
                    if (info)
                        r->info = serverInfoFrom(*info);
                    pa_threaded_mainloop_signal(r->loop, 0);
                },
                &request),
            "server info");
    if (!request.info)
        throw PulseError("server info: " + c.lastError());
    return *request.info;
}

void PulseContext::requestServerInfo(std::function<void(std::optional<PulseServerInfo>)> done) {
    using Request = PendingRequest<PulseServerInfo>;
    auto* request = new Request{std::move(done)};
    PulseLock lock(connection_->loop);
    pa_operation* operation = pa_context_get_server_info(
        connection_->context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* r = static_cast<Request*>(userdata);
            r->answer(info ? std::optional(serverInfoFrom(*info)) : std::nullopt);
        },
        request);
    Request::start(request, operation);
}

void PulseContext::requestSink(const std::string& name,
                               std::function<void(std::optional<PulseSinkInfo>)> done) {
    using Request = PendingRequest<PulseSinkInfo>;
    auto* request = new Request{std::move(done)};
    PulseLock lock(connection_->loop);
    pa_operation* operation = pa_context_get_sink_info_by_name(
        connection_->context, name.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* r = static_cast<Request*>(userdata);
            if (info && eol == 0)
                r->answer(sinkFrom(*info));
            else
                r->answer(std::nullopt);
        },
        request);
    Request::start(request, operation);
}

std::vector<PulseSourceInfo> PulseContext::sources() {
    Connection& c = *connection_;
    c.requireOtherThread("source list");
    ListRequest<PulseSourceInfo> request{c.loop, {}, false};
    PulseLock lock(c.loop);
    c.await(pa_context_get_source_info_list(
                c.context,
                [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                    collect(info, eol, userdata, sourceFrom);
                },
                &request),
            "source list");
    if (request.failed)
        throw PulseError("source list: " + c.lastError());
    return request.items;
}

std::vector<PulseSinkInfo> PulseContext::sinks() {
    Connection& c = *connection_;
    c.requireOtherThread("sink list");
    ListRequest<PulseSinkInfo> request{c.loop, {}, false};
    PulseLock lock(c.loop);
    c.await(pa_context_get_sink_info_list(
                c.context,
                [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                    collect(info, eol, userdata, sinkFrom);
                },
                &request),
            "sink list");
    if (request.failed)
        throw PulseError("sink list: " + c.lastError());
    return request.items;
}

std::vector<PulseSinkInputInfo> PulseContext::sinkInputs() {
    Connection& c = *connection_;
    c.requireOtherThread("playback stream list");
    ListRequest<PulseSinkInputInfo> request{c.loop, {}, false};
    PulseLock lock(c.loop);
    c.await(pa_context_get_sink_input_info_list(
                c.context,
                [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
                    collect(info, eol, userdata, sinkInputFrom);
                },
                &request),
            "playback stream list");
    if (request.failed)
        throw PulseError("playback stream list: " + c.lastError());
    return request.items;
}

int PulseContext::addEventHandler(EventHandler handler) {
    PulseLock lock(connection_->loop);
    const int id = connection_->nextHandlerID++;
    connection_->handlers.emplace(id, std::move(handler));
    return id;
}

void PulseContext::removeEventHandler(int id) {
    PulseLock lock(connection_->loop);
    connection_->handlers.erase(id);
}

void PulseContext::setDisconnectHandler(DisconnectHandler handler) {
    PulseLock lock(connection_->loop);
    connection_->onDisconnect = std::move(handler);
}

}  // namespace Audio
