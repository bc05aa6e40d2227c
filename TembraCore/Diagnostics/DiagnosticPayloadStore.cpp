#include "TembraCore/Diagnostics/DiagnosticPayloadStore.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>

#include "TembraCore/Files/PrivateFiles.h"
#include "TembraCore/Diagnostics/OperatingSystemVersion.h"
#include "TembraCore/Errors/DiagnosticDescription.h"

namespace TembraCore {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr std::string_view namePrefix = "mx-";
constexpr std::string_view nameSuffix = ".json";

// Reports are dated when they arrive, so a date before 1970 only comes from a clock set far back;
// it is stored as 0 rather than wrapping around.
std::uint64_t millisecondsSince1970(system_clock::time_point date) {
    const auto milliseconds = floor<std::chrono::milliseconds>(date).time_since_epoch().count();
    return milliseconds < 0 ? 0 : static_cast<std::uint64_t>(milliseconds);
}

// YYYY-MM-DDTHH:MM:SS.mmmZ in UTC.
std::string iso8601WithMilliseconds(system_clock::time_point date) {
    const auto milliseconds = floor<std::chrono::milliseconds>(date);
    const auto day = floor<days>(milliseconds);
    const year_month_day calendarDay{day};
    const hh_mm_ss time{milliseconds - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ldZ",
                  static_cast<int>(calendarDay.year()), static_cast<unsigned>(calendarDay.month()),
                  static_cast<unsigned>(calendarDay.day()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()),
                  static_cast<long>(time.subseconds().count()));
    return text;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view bytes) {
    size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++index;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (bytes.size() - index < length)
            return false;
        for (size_t offset = 1; offset < length; ++offset) {
            const auto next = static_cast<unsigned char>(bytes[index + offset]);
            const unsigned char min = offset == 1 ? low : 0x80;
            const unsigned char max = offset == 1 ? high : 0xBF;
            if (next < min || next > max)
                return false;
        }
        index += length;
    }
    return true;
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group = static_cast<unsigned char>(bytes[index]) << 16 |
                                    static_cast<unsigned char>(bytes[index + 1]) << 8 |
                                    static_cast<unsigned char>(bytes[index + 2]);
        text += alphabet[group >> 18 & 0x3F];
        text += alphabet[group >> 12 & 0x3F];
        text += alphabet[group >> 6 & 0x3F];
        text += alphabet[group & 0x3F];
    }
    const size_t rest = bytes.size() - index;
    if (rest == 0)
        return text;
    std::uint32_t group = static_cast<unsigned char>(bytes[index]) << 16;
    if (rest == 2)
        group |= static_cast<unsigned char>(bytes[index + 1]) << 8;
    text += alphabet[group >> 18 & 0x3F];
    text += alphabet[group >> 12 & 0x3F];
    text += rest == 2 ? alphabet[group >> 6 & 0x3F] : '=';
    text += '=';
    return text;
}

// The call-stack tree as a JSON value when it is JSON, else as text, else as Base64 text, so that
// nothing a report carries is lost.
nlohmann::json callStackTreeValue(std::string_view payload) {
    nlohmann::json parsed = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!parsed.is_discarded())
        return parsed;
    if (isValidUTF8(payload))
        return std::string(payload);
    return base64(payload);
}

// Decimal digits with an optional leading "+", as integers are commonly read from text.
template <typename Integer>
std::optional<Integer> decimalNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const size_t dash = text.find('-');
        const std::string_view piece = text.substr(0, dash);
        if (!piece.empty())
            pieces.push_back(piece);
        if (dash == std::string_view::npos)
            break;
        text.remove_prefix(dash + 1);
    }
    return pieces;
}

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

fs::path freeFileName(const fs::path& directory, std::string_view kind,
                      std::uint64_t milliseconds) {
    const std::string stem =
        std::string(namePrefix) + std::string(kind) + "-" + std::to_string(milliseconds);
    fs::path candidate = directory / (stem + std::string(nameSuffix));
    for (std::uint64_t sequence = 1; pathExists(candidate); ++sequence) {
        candidate = directory / (stem + "-" + std::to_string(sequence) + std::string(nameSuffix));
    }
    return candidate;
}

}  // namespace

DiagnosticPayloadStore::DiagnosticPayloadStore(const fs::path& parent, std::size_t keepNewest)
    : directory_(parent / "metrickit"), keepNewest_(keepNewest), log_("diagnostics") {}

std::optional<fs::path> DiagnosticPayloadStore::persist(std::string_view kind,
                                                        std::string_view payload,
                                                        std::string_view buildSHA,
                                                        std::string_view appVersion,
                                                        system_clock::time_point date) const {
    try {
        const nlohmann::json object = {
            {"appVersion", appVersion},
            {"buildSHA", buildSHA},
            {"callStackTree", callStackTreeValue(payload)},
            {"date", iso8601WithMilliseconds(date)},
            {"kind", kind},
            {"osVersion", operatingSystemVersionText()},
        };
        createPrivateDirectories(directory_);
        const fs::path file = freeFileName(directory_, kind, millisecondsSince1970(date));
        writeFileAtomically(file, object.dump(2));
        prune();
        log_.info("metrickit diagnostic persisted kind=" + std::string(kind) +
                  " file=" + file.filename().string());
        return file;
    } catch (const std::exception& error) {
        log_.warn("metrickit diagnostic persist failed kind=" + std::string(kind) + ": " +
                  diagnosticDescription(error));
        return std::nullopt;
    }
}

std::vector<fs::path> DiagnosticPayloadStore::storedPayloads() const {
    std::vector<std::pair<PayloadKey, fs::path>> payloads;
    std::error_code error;
    fs::directory_iterator entries(directory_, error);
    // A listing that breaks off part way counts as no listing: pruning a partial list could remove
    // files newer than those it never saw.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        if (const auto key = payloadKey(path.filename().string()))
            payloads.emplace_back(*key, path);
    }
    if (error)
        return {};
    std::sort(payloads.begin(), payloads.end(),
              [](const auto& left, const auto& right) { return left > right; });
    std::vector<fs::path> newestFirst;
    newestFirst.reserve(payloads.size());
    for (auto& payload : payloads)
        newestFirst.push_back(std::move(payload.second));
    return newestFirst;
}

void DiagnosticPayloadStore::prune() const {
    const std::vector<fs::path> payloads = storedPayloads();
    if (payloads.size() <= keepNewest_)
        return;
    for (size_t index = keepNewest_; index < payloads.size(); ++index) {
        std::error_code ignored;
        fs::remove(payloads[index], ignored);
    }
}

std::optional<DiagnosticPayloadStore::PayloadKey> DiagnosticPayloadStore::payloadKey(
    std::string_view fileName) {
    if (fileName.size() < namePrefix.size() + nameSuffix.size())
        return std::nullopt;
    if (!fileName.starts_with(namePrefix) || !fileName.ends_with(nameSuffix))
        return std::nullopt;
    const std::string_view between =
        fileName.substr(namePrefix.size(), fileName.size() - namePrefix.size() - nameSuffix.size());
    const std::vector<std::string_view> pieces = nonEmptyPieces(between);
    if (pieces.size() < 2)
        return std::nullopt;

    const std::string_view last = pieces.back();
    if (last.size() >= 10) {
        if (const auto milliseconds = decimalNumber<std::uint64_t>(last)) {
            return PayloadKey{*milliseconds, 0};
        }
    }
    if (pieces.size() < 3)
        return std::nullopt;
    const std::string_view beforeLast = pieces[pieces.size() - 2];
    const auto sequence = decimalNumber<std::int64_t>(last);
    if (!sequence || beforeLast.size() < 10)
        return std::nullopt;
    const auto milliseconds = decimalNumber<std::uint64_t>(beforeLast);
    if (!milliseconds)
        return std::nullopt;
    return PayloadKey{*milliseconds, *sequence};
}

}  // namespace TembraCore
