#pragma once

// Meeting applications' audio activity folded into one settled signal that a call is running.
// Plain values and pure functions; times are milliseconds since 1970 and are always passed in.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

// One process that uses audio, as the process audio adapter reads it. On Linux the adapter first
// maps the process to a catalogue identifier (`MeetingAppCatalog::bundleIdForLinuxProcess`).
struct ProcessAudioReading {
    std::string bundleId;
    bool isRunningInput = false;
    bool isRunningOutput = false;

    bool operator==(const ProcessAudioReading&) const = default;
};

// One catalogued application after folding its processes together.
struct AudioActivitySnapshot {
    std::string bundleId;  // a catalogue identifier, never an auxiliary process's
    bool inputActive = false;
    bool outputActive = false;
    bool isFrontmost = false;

    bool operator==(const AudioActivitySnapshot&) const = default;
};

// Ordered by declaration: a dedicated meeting application outranks a chat one, which outranks a
// browser.
enum class MeetingAppTier { browser, chat, dedicated };
inline constexpr MeetingAppTier allMeetingAppTiers[] = {
    MeetingAppTier::browser, MeetingAppTier::chat, MeetingAppTier::dedicated};
std::string_view rawValue(MeetingAppTier tier);
std::optional<MeetingAppTier> meetingAppTierFromRawValue(std::string_view raw);

struct MeetingSignalCandidate {
    std::string bundleId;
    std::string displayName;
    MeetingAppTier tier = MeetingAppTier::browser;

    bool operator==(const MeetingSignalCandidate&) const = default;
};

enum class MeetingSignalQualification {
    mic,
    micAndOutput,
    micAndFrontmost,
    noMic,
    noOutput,
    notFrontmost
};
std::string_view rawValue(MeetingSignalQualification qualification);
bool isQualifying(MeetingSignalQualification qualification);

// How a process on this machine is recognised as one of the catalogue's applications.
struct LinuxProcessIdentity {
    std::optional<std::string> flatpakAppId;  // from the sandbox's metadata; none outside Flatpak
    std::string binaryName;                   // base name of the executable
};

namespace MeetingAppCatalog {

struct Entry {
    std::string bundleId;
    std::string displayName;
    MeetingAppTier tier = MeetingAppTier::browser;
    // The same application as it runs on Linux. An entry with neither has no Linux build and
    // never matches a local process.
    std::vector<std::string> linuxFlatpakAppIds;
    std::vector<std::string> linuxBinaryNames;

    // The catalogue's identity is its first three fields; the Linux identities only feed them.
    bool operator==(const Entry& other) const {
        return bundleId == other.bundleId && displayName == other.displayName && tier == other.tier;
    }
};

// The 13 entries, in their fixed order.
const std::vector<Entry>& entries();
// Built once, shared afterwards; callers get their own copy.
std::set<std::string> bundleIds();
// Exact, case-sensitive; no prefix matching.
std::optional<Entry> entry(std::string_view bundleId);
// The catalogue identifier of a local process: its Flatpak app id when it has one, else its
// binary name, each compared exactly. None for a process of no catalogued Linux application.
std::optional<std::string> bundleIdForLinuxProcess(const LinuxProcessIdentity& process);

}  // namespace MeetingAppCatalog

namespace AudioActivityFold {

// Readings past this count are ignored: a machine runs far fewer audio processes.
inline constexpr std::size_t maxReadings = 4096;

std::vector<AudioActivitySnapshot> fold(std::span<const ProcessAudioReading> readings,
                                        const std::optional<std::string>& frontmostBundleId,
                                        const std::set<std::string>& knownBundleIds);

}  // namespace AudioActivityFold

namespace TrustTierRules {

MeetingSignalQualification qualification(const AudioActivitySnapshot& snapshot,
                                         MeetingAppTier tier);
bool qualifies(const AudioActivitySnapshot& snapshot, MeetingAppTier tier);
std::optional<MeetingSignalCandidate> bestCandidate(
    std::span<const AudioActivitySnapshot> snapshots);

}  // namespace TrustTierRules

// Lets a candidate through only once its bundle identifier has held for `dwellMs`.
class MeetingSignalDwell {
  public:
    static constexpr std::int64_t dwellMs = 3000;

    // `nowMs`: ms since 1970. Answers the settled candidate, or none.
    std::optional<MeetingSignalCandidate> observe(
        const std::optional<MeetingSignalCandidate>& candidate, std::int64_t nowMs);
    bool hasPending() const { return pending_.has_value(); }

    bool operator==(const MeetingSignalDwell&) const = default;

  private:
    struct Pending {
        MeetingSignalCandidate candidate;
        std::int64_t sinceMs = 0;  // when this bundle identifier started to hold

        bool operator==(const Pending&) const = default;
    };
    std::optional<Pending> pending_;
};

}  // namespace TembraCore
