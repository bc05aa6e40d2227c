#include "TembraCore/Database/UUIDv7.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace TembraCore {

namespace {

constexpr std::uint16_t maxCounter = 0x0FFF;

void fillRandom(std::uint8_t* bytes, std::size_t count) {
    if (RAND_bytes(bytes, static_cast<int>(count)) != 1) {
        throw std::runtime_error("secure random source failed");
    }
}

}  // namespace

UUID UUID::random() {
    UUID uuid;
    fillRandom(uuid.bytes.data(), uuid.bytes.size());
    uuid.bytes[6] = static_cast<std::uint8_t>(0x40 | (uuid.bytes[6] & 0x0F));
    uuid.bytes[8] = static_cast<std::uint8_t>(0x80 | (uuid.bytes[8] & 0x3F));
    return uuid;
}

std::string UUID::text() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

namespace UTCClock {

std::int64_t millis(std::chrono::system_clock::time_point instant) {
    return std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch()).count();
}

std::int64_t nowMillis() {
    return millis(std::chrono::system_clock::now());
}

std::chrono::sys_time<std::chrono::milliseconds> date(std::int64_t millis) {
    return std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(millis));
}

}  // namespace UTCClock

MonotonicUUIDv7Generator::MonotonicUUIDv7Generator(Clock clock) : clock_(std::move(clock)) {}

UUID MonotonicUUIDv7Generator::next() {
    std::lock_guard guard(lock_);
    const std::int64_t now = clock_();
    if (lastMillis_ < now) {
        lastMillis_ = now;
        counter_ = 0;
    } else if (counter_ < maxCounter) {
        ++counter_;
    } else {
        ++lastMillis_;
        counter_ = 0;
    }

    UUID uuid;
    fillRandom(uuid.bytes.data() + 8, 8);
    const auto stamp = static_cast<std::uint64_t>(lastMillis_);
    for (int i = 0; i < 6; ++i) {
        uuid.bytes[i] = static_cast<std::uint8_t>(stamp >> (8 * (5 - i)));
    }
    uuid.bytes[6] = static_cast<std::uint8_t>(0x70 | (counter_ >> 8));
    uuid.bytes[7] = static_cast<std::uint8_t>(counter_ & 0xFF);
    uuid.bytes[8] = static_cast<std::uint8_t>(0x80 | (uuid.bytes[8] & 0x3F));
    return uuid;
}

namespace UUIDv7 {

UUID make() {
    static MonotonicUUIDv7Generator generator(&UTCClock::nowMillis);
    return generator.next();
}

std::optional<std::int64_t> timestamp(const UUID& uuid) {
    if ((uuid.bytes[6] >> 4) != 7) {
        return std::nullopt;
    }
    std::int64_t stamp = 0;
    for (int i = 0; i < 6; ++i) {
        stamp = (stamp << 8) | uuid.bytes[i];
    }
    return stamp;
}

}  // namespace UUIDv7

}  // namespace TembraCore
