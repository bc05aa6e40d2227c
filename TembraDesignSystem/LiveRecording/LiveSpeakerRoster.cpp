#include "TembraDesignSystem/LiveRecording/LiveSpeakerRoster.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "TembraCore/Transcription/SessionSpeakerClusterEvidence.h"
#include "TembraCore/Transcription/SubSpeakerResolving.h"

namespace TembraDesignSystem {

namespace live_speaker_roster_detail {

enum class IdentityKind { person, cluster, channel };

// One roster entry: a person, an unassigned cluster or a channel's anonymous voice, on one leg.
struct Key {
    TembraCore::Speaker speaker;
    IdentityKind kind;
    std::string value;  // the person id or the sub-speaker id; empty for a channel
    friend bool operator==(const Key&, const Key&) = default;
};

struct Entry {
    Key key;
    std::vector<std::string> ids;
    TembraCore::SpeakerClusterEvidence evidence;  // clusters only; zero otherwise
    std::size_t position = 0;
};

int rank(const Key& key) {
    if (key.kind == IdentityKind::cluster) {
        return 2;
    }
    return key.kind == IdentityKind::channel && key.speaker == TembraCore::Speaker::mic ? 0 : 1;
}

}  // namespace live_speaker_roster_detail

LiveSpeakerRow::LiveSpeakerRow(TembraCore::Speaker speaker, std::vector<std::string> subSpeakerIds,
                               std::optional<std::int64_t> subSpeakerOrdinal,
                               std::optional<std::string> personId,
                               std::optional<std::string> assignedLabel, bool isSpeaking)
    : speaker(speaker),
      subSpeakerId(subSpeakerIds.empty() ? std::nullopt
                                         : std::optional<std::string>(subSpeakerIds.front())),
      subSpeakerIds(std::move(subSpeakerIds)),
      subSpeakerOrdinal(subSpeakerOrdinal),
      personId(std::move(personId)),
      assignedLabel(this->personId ? std::move(assignedLabel) : std::nullopt),
      isSpeaking(isSpeaking) {}

std::string LiveSpeakerRow::id() const {
    const std::string raw(TembraCore::rawValue(speaker));
    if (personId) {
        return raw + "|person:" + *personId;
    }
    return raw + "|" + subSpeakerId.value_or("");
}

std::int64_t SpeakerRosterFold::unassignedCount() const {
    return std::count_if(rows.begin(), rows.end(), [](const LiveSpeakerRow& row) {
        return row.speaker == TembraCore::Speaker::system && row.subSpeakerId && !row.personId;
    });
}

SpeakerRosterFold LiveSpeakerRoster::fold(const std::vector<TembraCore::FeedRow>& rows,
                                          const std::vector<InterimLine>& interimLines,
                                          const std::map<std::string, std::string>& labels,
                                          const std::map<std::string, std::string>& personIds,
                                          bool revealsBriefVoices) {
    using namespace live_speaker_roster_detail;
    using TembraCore::Speaker;

    std::vector<std::optional<std::string>> allIds;
    allIds.reserve(rows.size());
    bool farSideDiarized = false;
    for (const auto& row : rows) {
        allIds.push_back(row.subSpeakerId);
        farSideDiarized = farSideDiarized || (row.speaker == Speaker::system && row.subSpeakerId);
    }
    const TembraCore::SubSpeakerDisplayOrder order(allIds);
    const auto evidence = TembraCore::SpeakerClusterEvidenceFold::fold(rows);

    // Pending rows never make or extend an entry: their voice is not decided yet.
    std::vector<Entry> entries;
    for (const auto& row : rows) {
        if (row.subSpeakerPending) {
            continue;
        }
        Key key{row.speaker, IdentityKind::channel, {}};
        if (row.subSpeakerId) {
            const auto person = personIds.find(*row.subSpeakerId);
            key = person != personIds.end()
                      ? Key{row.speaker, IdentityKind::person, person->second}
                      : Key{row.speaker, IdentityKind::cluster, *row.subSpeakerId};
        } else if (row.speaker == Speaker::system && farSideDiarized) {
            continue;
        }
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const Entry& e) { return e.key == key; });
        if (entry == entries.end()) {
            Entry made{key, {}, TembraCore::SpeakerClusterEvidence::none, entries.size()};
            if (key.kind == IdentityKind::cluster) {
                const auto found = evidence.find(key.value);
                if (found != evidence.end()) {
                    made.evidence = found->second;
                }
            }
            entries.push_back(std::move(made));
            entry = std::prev(entries.end());
        }
        if (row.subSpeakerId && std::find(entry->ids.begin(), entry->ids.end(),
                                          *row.subSpeakerId) == entry->ids.end()) {
            entry->ids.push_back(*row.subSpeakerId);
        }
    }

    SpeakerRosterFold result;
    std::vector<Entry> kept;
    for (auto& entry : entries) {
        if (entry.key.kind == IdentityKind::cluster && !entry.evidence.isEstablished()) {
            ++result.suppressedClusterCount;
            if (!revealsBriefVoices) {
                continue;
            }
        }
        kept.push_back(std::move(entry));
    }
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        return std::make_tuple(rank(a.key), -a.evidence.spannedMs, -a.evidence.segmentCount,
                               a.position) < std::make_tuple(rank(b.key), -b.evidence.spannedMs,
                                                             -b.evidence.segmentCount, b.position);
    });

    std::set<std::pair<Speaker, std::optional<std::string>>> presence;
    for (const auto& line : interimLines) {
        presence.emplace(line.speaker, line.subSpeakerId);
    }
    for (auto& entry : kept) {
        const Speaker speaker = entry.key.speaker;
        bool speaking = false;
        std::optional<std::string> label;
        if (entry.ids.empty()) {
            speaking = presence.contains({speaker, std::nullopt});
        }
        for (const auto& id : entry.ids) {
            speaking = speaking || presence.contains({speaker, id});
            if (const auto found = labels.find(id); !label && found != labels.end()) {
                label = found->second;
            }
        }
        const auto ordinal = entry.ids.empty() ? std::nullopt : order.ordinal(entry.ids.front());
        std::optional<std::string> person;
        if (entry.key.kind == IdentityKind::person) {
            person = entry.key.value;
        }
        result.rows.emplace_back(speaker, std::move(entry.ids), ordinal, std::move(person),
                                 std::move(label), speaking);
    }
    return result;
}

}  // namespace TembraDesignSystem
