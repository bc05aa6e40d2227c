#pragma once

// Tags: user-named labels on meetings and notes, in a tree of at most two levels. Tag data is
// local to the account database: no envelope, never synced, removed outright.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace TembraCore {

struct Tag {
    std::string id;
    std::string name;
    std::optional<std::string> parentTagId;  // absent for a top-level tag
    int tintIndex = 0;                       // colour slot 0 to 5
    std::int64_t itemCount = 0;              // live subjects carrying the tag
    std::optional<std::int64_t> lastUsedAt;  // ms since 1970, latest attach among live subjects
    std::int64_t createdAt = 0;              // ms since 1970; 0 when unknown

    bool operator==(const Tag&) const = default;
};

enum class TagSortOrder { mostUsed, alphabetical };

std::string_view rawValue(TagSortOrder order);
std::optional<TagSortOrder> tagSortOrder(std::string_view raw);

// The subject vocabulary; this store writes and reads only `meeting` and `note`.
enum class TagSubjectType { note, meeting, transcript, wiki };

std::string_view rawValue(TagSubjectType type);
std::optional<TagSubjectType> tagSubjectType(std::string_view raw);

struct TaggedMeetingRow {
    std::string id;  // the transcription's id
    std::optional<std::string> title;
    std::optional<std::int64_t> startMs;  // event start, ms since 1970
    std::optional<std::string> sourceSub;
    std::optional<std::string> sourceEventId;
    bool hasSummary = false;
    std::optional<std::int64_t> durationSeconds;

    bool operator==(const TaggedMeetingRow&) const = default;
};

struct TaggedNoteRow {
    std::string id;
    std::optional<std::string> title;
    std::int64_t editedAtMs = 0;

    bool operator==(const TaggedNoteRow&) const = default;
};

struct TaggedStreamRow {
    using Subject = std::variant<TaggedMeetingRow, TaggedNoteRow>;

    Subject subject;
    std::vector<std::string> tagIds;  // ascending tag id

    // "meeting:<id>" or "note:<id>".
    std::string id() const;
    // The meeting's start or the note's last edit, ms since 1970.
    std::optional<std::int64_t> timestampMs() const;

    bool operator==(const TaggedStreamRow&) const = default;
};

// Posted by the tags screens' adapter after its writes, never by the store.
inline constexpr std::string_view tagsChangedNotification = "tembra.tagsChanged";

}  // namespace TembraCore
