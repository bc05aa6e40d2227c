#pragma once

// One client connection to the sound server (PulseAudio, or PipeWire through its PulseAudio
// service), run on its own main-loop thread: server info, device lists and change events.
//
// Threading: every handler registered here runs on the connection's main-loop thread, with the
// connection's lock held. A handler must return quickly and must not call the blocking queries
// below (they wait for that same thread and throw PulseError when called from it); it may start
// or stop record streams' corking, and it may hand work to another thread. Once removeEventHandler
// or the destructor returns on another thread, the handler is not running and is never called
// again. A handler may destroy the context it belongs to.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"

namespace Audio {

class PulseError : public Error {
  public:
    using Error::Error;
};

struct PulseServerInfo {
    std::string serverName;
    std::string serverVersion;
    std::string defaultSinkName;
    std::string defaultSourceName;
    bool operator==(const PulseServerInfo&) const = default;
};

struct PulseSourceInfo {
    std::uint32_t index = 0;
    std::string name;
    std::string description;
    // The sink whose output this source monitors; none for a real input.
    std::optional<std::uint32_t> monitorOfSink;
    double sampleRate = 0;
    int channelCount = 0;
    bool operator==(const PulseSourceInfo&) const = default;
};

struct PulseSinkInfo {
    // What the sink's active port leads to, as the server classifies it.
    enum class PortType { unknown, speaker, headphones, headset, other };

    std::uint32_t index = 0;
    std::string name;
    std::string description;
    std::string monitorSourceName;
    double sampleRate = 0;
    int channelCount = 0;
    std::string activePortName;
    PortType activePortType = PortType::unknown;
    // The device properties "device.bus" (pci, usb, bluetooth, ...) and "device.form_factor"
    // (internal, speaker, headphone, headset, ...); empty when the server does not say.
    std::string bus;
    std::string formFactor;
    // How long what is written to the output now takes to be heard, as the server reports it; 0
    // when it does not say.
    std::uint64_t latencyMicroseconds = 0;
    bool operator==(const PulseSinkInfo&) const = default;
};

// One application's playback stream.
struct PulseSinkInputInfo {
    std::uint32_t index = 0;
    std::string name;
    std::uint32_t sinkIndex = 0;
    std::string applicationName;
    // From the client's properties, when it told the server.
    std::optional<std::int64_t> processID;
    bool operator==(const PulseSinkInputInfo&) const = default;
};

struct PulseEvent {
    enum class Facility { sink, source, sinkInput, sourceOutput, server, card, other };
    enum class Kind { added, changed, removed };
    Facility facility = Facility::other;
    Kind kind = Kind::changed;
    std::uint32_t index = 0;
    bool operator==(const PulseEvent&) const = default;
};

struct PulseRecordOptions;
class PulseRecordStream;

class PulseContext {
  public:
    using EventHandler = std::function<void(const PulseEvent&)>;
    using DisconnectHandler = std::function<void(const std::string& reason)>;

    // Connects and waits until the server accepts or refuses. `server` empty means the usual
    // lookup (PULSE_SERVER, then the user's server); the server is never spawned. Throws
    // PulseError when no connection can be made.
    explicit PulseContext(const std::string& applicationName, const std::string& server = {});
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    bool isConnected() const;

    // Blocking queries; throw PulseError when the connection is gone, the server refuses, or when
    // called from the main-loop thread.
    PulseServerInfo serverInfo();
    std::vector<PulseSourceInfo> sources();
    std::vector<PulseSinkInfo> sinks();
    std::vector<PulseSinkInputInfo> sinkInputs();

    // Non-blocking forms, callable from any thread (handlers included): `done` runs once on the
    // main-loop thread with the answer, or with none when the server refuses or the connection
    // ends first (or at once on the calling thread when the request cannot be sent).
    void requestServerInfo(std::function<void(std::optional<PulseServerInfo>)> done);
    void requestSink(const std::string& name,
                     std::function<void(std::optional<PulseSinkInfo>)> done);

    // Change events of sinks, sources, playback and record streams, cards and the server (a new
    // default device arrives as a server change). Returns an id for removeEventHandler.
    int addEventHandler(EventHandler handler);
    void removeEventHandler(int id);
    // Called once when an established connection ends (the server quit or dropped us).
    void setDisconnectHandler(DisconnectHandler handler);

    // Opens a record stream and waits until it records (or throws PulseError). The stream keeps
    // the connection's main loop alive, so it may outlive this object.
    std::unique_ptr<PulseRecordStream> record(const PulseRecordOptions& options);

    struct Connection;

  private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace Audio
