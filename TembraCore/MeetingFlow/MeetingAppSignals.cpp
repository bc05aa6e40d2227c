#include "TembraCore/MeetingFlow/MeetingAppSignals.h"

#include <algorithm>
#include <mutex>

namespace TembraCore {

std::string_view rawValue(MeetingAppTier tier) {
    switch (tier) {
        case MeetingAppTier::browser:
            return "browser";
        case MeetingAppTier::chat:
            return "chat";
        case MeetingAppTier::dedicated:
            return "dedicated";
    }
    return "browser";
}

std::optional<MeetingAppTier> meetingAppTierFromRawValue(std::string_view raw) {
    for (MeetingAppTier tier : allMeetingAppTiers) {
        if (rawValue(tier) == raw)
            return tier;
    }
    return std::nullopt;
}

std::string_view rawValue(MeetingSignalQualification qualification) {
    switch (qualification) {
        case MeetingSignalQualification::mic:
            return "mic";
        case MeetingSignalQualification::micAndOutput:
            return "micAndOutput";
        case MeetingSignalQualification::micAndFrontmost:
            return "micAndFrontmost";
        case MeetingSignalQualification::noMic:
            return "noMic";
        case MeetingSignalQualification::noOutput:
            return "noOutput";
        case MeetingSignalQualification::notFrontmost:
            return "notFrontmost";
    }
    return "noMic";
}

bool isQualifying(MeetingSignalQualification qualification) {
    return qualification == MeetingSignalQualification::mic ||
           qualification == MeetingSignalQualification::micAndOutput ||
           qualification == MeetingSignalQualification::micAndFrontmost;
}

namespace MeetingAppCatalog {

const std::vector<Entry>& entries() {
    using T = MeetingAppTier;
    // Linux identities are those the vendors ship for Linux: the Flathub id and the executable
    // names of their packages. Applications with no Linux build get none.
    static const std::vector<Entry> all = {
        {"us.zoom.xos", "Zoom", T::dedicated, {"us.zoom.Zoom"}, {"zoom", "ZoomWebviewHost"}},
        {"com.microsoft.teams", "Teams", T::dedicated, {}, {"teams"}},
        {"com.microsoft.teams2", "Teams", T::dedicated, {}, {}},
        {"com.cisco.webexmeetingsapp", "Webex", T::dedicated, {}, {}},
        {"Cisco-Systems.Spark", "Webex", T::dedicated, {}, {"CiscoCollabHost"}},
        {"com.apple.FaceTime", "FaceTime", T::dedicated, {}, {}},
        {"com.tinyspeck.slackmacgap", "Slack", T::chat, {"com.slack.Slack"}, {"slack"}},
        {"com.hnc.Discord", "Discord", T::chat, {"com.discordapp.Discord"}, {"Discord", "discord"}},
        {"com.apple.Safari", "Safari", T::browser, {}, {}},
        {"com.google.Chrome",
         "Chrome",
         T::browser,
         {"com.google.Chrome"},
         {"chrome", "google-chrome", "google-chrome-stable"}},
        {"company.thebrowser.Browser", "Arc", T::browser, {}, {}},
        {"com.microsoft.edgemac",
         "Edge",
         T::browser,
         {"com.microsoft.Edge"},
         {"msedge", "microsoft-edge", "microsoft-edge-stable"}},
        {"org.mozilla.firefox",
         "Firefox",
         T::browser,
         {"org.mozilla.firefox"},
         {"firefox", "firefox-esr", "firefox-bin"}},
    };
    return all;
}

std::set<std::string> bundleIds() {
    static std::once_flag once;
    static std::set<std::string> ids;
    std::call_once(once, [] {
        for (const Entry& e : entries())
            ids.insert(e.bundleId);
    });
    return ids;
}

std::optional<Entry> entry(std::string_view bundleId) {
    for (const Entry& e : entries()) {
        if (e.bundleId == bundleId)
            return e;
    }
    return std::nullopt;
}

std::optional<std::string> bundleIdForLinuxProcess(const LinuxProcessIdentity& process) {
    // A sandboxed process is named by its app id alone: its binary name says nothing reliable.
    if (process.flatpakAppId) {
        for (const Entry& e : entries()) {
            if (std::find(e.linuxFlatpakAppIds.begin(), e.linuxFlatpakAppIds.end(),
                          *process.flatpakAppId) != e.linuxFlatpakAppIds.end())
                return e.bundleId;
        }
        return std::nullopt;
    }
    if (process.binaryName.empty())
        return std::nullopt;
    for (const Entry& e : entries()) {
        if (std::find(e.linuxBinaryNames.begin(), e.linuxBinaryNames.end(), process.binaryName) !=
            e.linuxBinaryNames.end())
            return e.bundleId;
    }
    return std::nullopt;
}

}  // namespace MeetingAppCatalog

namespace meeting_app_signals_detail {
// `sorted` ascending: an exact match first, then the first known identifier followed by ".".
std::optional<std::string> resolveKnown(const std::string& id,
                                        const std::vector<std::string>& sorted) {
    for (const std::string& known : sorted) {
        if (known == id)
            return known;
    }
    for (const std::string& known : sorted) {
        if (id.size() > known.size() && id.compare(0, known.size(), known) == 0 &&
            id[known.size()] == '.')
            return known;
    }
    return std::nullopt;
}
}  // namespace meeting_app_signals_detail

namespace AudioActivityFold {

std::vector<AudioActivitySnapshot> fold(std::span<const ProcessAudioReading> readings,
                                        const std::optional<std::string>& frontmostBundleId,
                                        const std::set<std::string>& knownBundleIds) {
    const std::vector<std::string> sorted(knownBundleIds.begin(), knownBundleIds.end());
    std::set<std::string> seen;
    std::set<std::string> input;
    std::set<std::string> output;
    const std::size_t count = std::min(readings.size(), maxReadings);
    for (std::size_t i = 0; i < count; ++i) {
        const ProcessAudioReading& reading = readings[i];
        std::optional<std::string> resolved =
            meeting_app_signals_detail::resolveKnown(reading.bundleId, sorted);
        if (!resolved)
            continue;
        seen.insert(*resolved);
        if (reading.isRunningInput)
            input.insert(*resolved);
        if (reading.isRunningOutput)
            output.insert(*resolved);
    }
    std::optional<std::string> frontmost;
    if (frontmostBundleId)
        frontmost = meeting_app_signals_detail::resolveKnown(*frontmostBundleId, sorted);

    std::vector<AudioActivitySnapshot> snapshots;
    snapshots.reserve(seen.size());
    for (const std::string& id : seen) {
        snapshots.push_back({id, input.contains(id), output.contains(id), frontmost == id});
    }
    return snapshots;
}

}  // namespace AudioActivityFold

namespace TrustTierRules {

MeetingSignalQualification qualification(const AudioActivitySnapshot& snapshot,
                                         MeetingAppTier tier) {
    if (!snapshot.inputActive)
        return MeetingSignalQualification::noMic;
    switch (tier) {
        case MeetingAppTier::dedicated:
            return MeetingSignalQualification::mic;
        case MeetingAppTier::chat:
            return snapshot.outputActive ? MeetingSignalQualification::micAndOutput
                                         : MeetingSignalQualification::noOutput;
        case MeetingAppTier::browser:
            return snapshot.isFrontmost ? MeetingSignalQualification::micAndFrontmost
                                        : MeetingSignalQualification::notFrontmost;
    }
    return MeetingSignalQualification::noMic;
}

bool qualifies(const AudioActivitySnapshot& snapshot, MeetingAppTier tier) {
    return isQualifying(qualification(snapshot, tier));
}

std::optional<MeetingSignalCandidate> bestCandidate(
    std::span<const AudioActivitySnapshot> snapshots) {
    std::optional<MeetingSignalCandidate> best;
    for (const AudioActivitySnapshot& snapshot : snapshots) {
        std::optional<MeetingAppCatalog::Entry> e = MeetingAppCatalog::entry(snapshot.bundleId);
        if (!e || !qualifies(snapshot, e->tier))
            continue;
        if (!best || e->tier > best->tier ||
            (e->tier == best->tier && e->bundleId < best->bundleId))
            best = MeetingSignalCandidate{e->bundleId, e->displayName, e->tier};
    }
    return best;
}

}  // namespace TrustTierRules

std::optional<MeetingSignalCandidate> MeetingSignalDwell::observe(
    const std::optional<MeetingSignalCandidate>& candidate, std::int64_t nowMs) {
    if (!candidate) {
        pending_.reset();
        return std::nullopt;
    }
    if (!pending_ || pending_->candidate.bundleId != candidate->bundleId) {
        pending_ = Pending{*candidate, nowMs};
        return std::nullopt;
    }
    // Identity is the bundle identifier: a refreshed name or tier keeps the clock running.
    pending_->candidate = *candidate;
    if (nowMs - pending_->sinceMs >= dwellMs)
        return pending_->candidate;
    return std::nullopt;
}

}  // namespace TembraCore
