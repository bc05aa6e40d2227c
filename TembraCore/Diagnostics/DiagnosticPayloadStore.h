#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

// Keeps the raw diagnostic reports of earlier runs (crashes, hangs, CPU exceptions) as JSON files
// in the folder "metrickit" of the log folder, at most `keepNewest` of the newest. Holds no state
// of its own: every call reads the folder afresh.
class DiagnosticPayloadStore {
  public:
    static constexpr std::size_t defaultKeepNewest = 20;

    // Where a payload file sorts: newer milliseconds first, then the higher sequence number.
    struct PayloadKey {
        std::uint64_t milliseconds = 0;
        std::int64_t sequence = 0;

        auto operator<=>(const PayloadKey&) const = default;
    };

    // The folder is "metrickit" inside `parent`. Touches no file.
    explicit DiagnosticPayloadStore(const std::filesystem::path& parent,
                                    std::size_t keepNewest = defaultKeepNewest);

    const std::filesystem::path& directory() const { return directory_; }
    std::size_t keepNewest() const { return keepNewest_; }
    const TembraLogger& log() const { return log_; }

    // Writes one report as "mx-<kind>-<ms>[-<n>].json" and prunes the folder. The payload is the
    // report's call-stack tree as JSON bytes. Returns the written file, or nothing after logging
    // why it could not be written; never throws.
    std::optional<std::filesystem::path> persist(std::string_view kind, std::string_view payload,
                                                 std::string_view buildSHA,
                                                 std::string_view appVersion,
                                                 std::chrono::system_clock::time_point date) const;

    // The payload files of the folder, newest first; an unreadable folder holds none.
    std::vector<std::filesystem::path> storedPayloads() const;

    // Removes every payload file after the newest `keepNewest`; failures are skipped silently.
    void prune() const;

    // The sort key of a payload file's name, or nothing for a file that is not a payload file.
    static std::optional<PayloadKey> payloadKey(std::string_view fileName);

  private:
    std::filesystem::path directory_;
    std::size_t keepNewest_;
    TembraLogger log_;
};

}  // namespace TembraCore
