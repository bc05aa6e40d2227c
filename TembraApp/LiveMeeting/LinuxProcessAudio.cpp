#include "TembraApp/LiveMeeting/LinuxProcessAudio.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

namespace TembraApp::LinuxProcessAudio {

namespace linux_process_audio_detail {

// Files read from /proc stay small; more than this is not what we look for.
constexpr std::size_t maxProcFileBytes = 64 * 1024;

std::string readBounded(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text(maxProcFileBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
    return text;
}

// The "name=" of the [Application] group of a sandbox's metadata.
std::optional<std::string> flatpakAppId(long pid) {
    const std::string info = readBounded("/proc/" + std::to_string(pid) + "/root/.flatpak-info");
    if (info.empty())
        return std::nullopt;
    bool inApplication = false;
    std::size_t at = 0;
    while (at < info.size()) {
        const std::size_t end = std::min(info.find('\n', at), info.size());
        const std::string line = info.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.front() == '[') {
            inApplication = line == "[Application]";
            continue;
        }
        if (inApplication && line.rfind("name=", 0) == 0 && line.size() > 5)
            return line.substr(5);
    }
    return std::nullopt;
}

std::string binaryName(long pid) {
    std::string comm = readBounded("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
        comm.pop_back();
    return comm;
}

struct Stream {
    std::optional<long> pid;
    std::optional<std::string> binary;  // as the client told the server
    bool running = false;
    bool input = false;
};

struct Listing {
    std::vector<Stream> streams;
    int pendingLists = 0;
    bool failed = false;
};

template <class Info>
void collect(Listing& listing, const Info* info, int eol, bool input) {
    if (eol < 0) {
        listing.failed = true;
        --listing.pendingLists;
        return;
    }
    if (eol > 0) {
        --listing.pendingLists;
        return;
    }
    if (!info || listing.streams.size() >= maxStreams)
        return;
    Stream stream;
    stream.input = input;
    stream.running = info->corked == 0;
    if (const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
        char* end = nullptr;
        const long value = std::strtol(pid, &end, 10);
        if (end && *end == '\0' && value > 0)
            stream.pid = value;
    }
    if (const char* binary = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY))
        stream.binary = binary;
    listing.streams.push_back(std::move(stream));
}

struct LoopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

// Runs the loop until `done` answers true; false past the deadline or on a loop failure.
template <class Done>
bool runUntil(pa_mainloop* loop, Done done, std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (pa_mainloop_prepare(loop, 50'000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

}  // namespace linux_process_audio_detail

using namespace linux_process_audio_detail;

TembraCore::LinuxProcessIdentity identity(std::optional<std::string> flatpakAppId,
                                          std::string binaryName) {
    return {std::move(flatpakAppId), std::move(binaryName)};
}

std::optional<std::string> catalogueName(std::optional<long> pid,
                                         std::optional<std::string> declaredBinary) {
    const auto sandboxed = pid ? flatpakAppId(*pid) : std::nullopt;
    std::string binary = declaredBinary.value_or("");
    if (binary.empty() && pid)
        binary = binaryName(*pid);
    if (auto known =
            TembraCore::MeetingAppCatalog::bundleIdForLinuxProcess(identity(sandboxed, binary)))
        return known;
    if (sandboxed)
        return sandboxed;
    if (!binary.empty())
        return binary;
    return std::nullopt;
}

std::optional<std::vector<TembraCore::ProcessAudioReading>> readProcesses() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::unique_ptr<pa_mainloop, LoopDeleter> loop(pa_mainloop_new());
    if (!loop)
        return std::nullopt;
    std::unique_ptr<pa_context, ContextDeleter> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Tembra detection"));
    if (!context)
        return std::nullopt;
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::nullopt;
    pa_context* ctx = context.get();
    const bool ready = runUntil(
        loop.get(),
        [ctx] {
            const auto state = pa_context_get_state(ctx);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        deadline);
    if (!ready || pa_context_get_state(ctx) != PA_CONTEXT_READY)
        return std::nullopt;

    Listing listing;
    listing.pendingLists = 2;
    pa_operation* outputs = pa_context_get_sink_input_info_list(
        ctx,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
            collect(*static_cast<Listing*>(data), info, eol, false);
        },
        &listing);
    pa_operation* inputs = pa_context_get_source_output_info_list(
        ctx,
        [](pa_context*, const pa_source_output_info* info, int eol, void* data) {
            collect(*static_cast<Listing*>(data), info, eol, true);
        },
        &listing);
    const bool listed = outputs && inputs &&
                        runUntil(
                            loop.get(), [&listing] { return listing.pendingLists <= 0; }, deadline);
    if (outputs)
        pa_operation_unref(outputs);
    if (inputs)
        pa_operation_unref(inputs);
    if (!listed || listing.failed)
        return std::nullopt;

    const long self = static_cast<long>(::getpid());
    std::map<std::string, TembraCore::ProcessAudioReading> byName;
    std::vector<TembraCore::ProcessAudioReading> unnamed;
    for (const Stream& stream : listing.streams) {
        if (stream.pid == self)
            continue;
        const std::optional<std::string> name = catalogueName(stream.pid, stream.binary);
        TembraCore::ProcessAudioReading& reading = name ? byName[*name] : unnamed.emplace_back();
        if (name)
            reading.bundleId = *name;
        if (stream.input)
            reading.isRunningInput = reading.isRunningInput || stream.running;
        else
            reading.isRunningOutput = reading.isRunningOutput || stream.running;
    }
    std::vector<TembraCore::ProcessAudioReading> readings;
    for (auto& [name, reading] : byName)
        readings.push_back(std::move(reading));
    readings.insert(readings.end(), unnamed.begin(), unnamed.end());
    return readings;
}

std::optional<std::string> frontmostBundleId() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return std::nullopt;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return std::nullopt;
    }
    std::optional<std::string> answer;
    const auto atom = [connection](const char* name) -> xcb_atom_t {
        auto cookie =
            xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const auto cardinal = [connection](xcb_window_t window, xcb_atom_t property,
                                       xcb_atom_t type) -> std::optional<std::uint32_t> {
        auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        std::optional<std::uint32_t> value;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    };
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_atom_t activeAtom = atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    if (screens.rem > 0 && activeAtom != XCB_ATOM_NONE && pidAtom != XCB_ATOM_NONE) {
        const auto window = cardinal(screens.data->root, activeAtom, XCB_ATOM_WINDOW);
        const auto pid =
            window && *window ? cardinal(*window, pidAtom, XCB_ATOM_CARDINAL) : std::nullopt;
        if (pid && *pid > 0)
            answer = catalogueName(static_cast<long>(*pid), std::nullopt);
    }
    xcb_disconnect(connection);
    return answer;
}

}  // namespace TembraApp::LinuxProcessAudio
