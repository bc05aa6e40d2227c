#pragma once

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace TembraCore {

// A 16-byte universally unique identifier, most significant byte first, so byte order, the order
// of `text()` and `operator<=>` agree.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A random identifier (version 4) from the system's secure random source.
    static UUID random();

    // The standard 36-character form (8-4-4-4-12 hexadecimal groups), lower case.
    std::string text() const;

    auto operator<=>(const UUID&) const = default;
};

// Instants as the system stores them: signed milliseconds since 1970 in UTC.
namespace UTCClock {

// Seconds since 1970 times 1000, rounded toward minus infinity.
std::int64_t millis(std::chrono::system_clock::time_point instant);
std::int64_t nowMillis();
// Kept in milliseconds so that every stored value converts without overflow.
std::chrono::sys_time<std::chrono::milliseconds> date(std::int64_t millis);

}  // namespace UTCClock

// Time-ordered identifiers (UUID version 7): 48 bits of UTC milliseconds, the version, a 12-bit
// counter within the millisecond, the variant and 62 random bits. Each identifier is greater than
// the one before it, even within one millisecond or when the clock steps back; beyond 4096 in one
// millisecond the following millisecond is borrowed.
class MonotonicUUIDv7Generator {
  public:
    using Clock = std::function<std::int64_t()>;

    explicit MonotonicUUIDv7Generator(Clock clock);

    // Safe from any thread. Throws std::runtime_error when the secure random source fails.
    UUID next();

  private:
    std::mutex lock_;
    std::int64_t lastMillis_ = 0;
    std::uint16_t counter_ = 0;
    Clock clock_;
};

namespace UUIDv7 {

// The next identifier of the process-wide generator, which runs on UTCClock::nowMillis.
UUID make();
// The millisecond stamp of a version 7 identifier; nothing for other versions.
std::optional<std::int64_t> timestamp(const UUID& uuid);

}  // namespace UUIDv7

}  // namespace TembraCore
