#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Tags/Tags.h"

namespace SQLite {
class Pool;
}

namespace TembraCore {

class TagListQuery {
  public:
    virtual ~TagListQuery() = default;
    // The tags in tree order: each root, then its children. Absent when no tag exists at all.
    virtual Async::Task<std::optional<std::vector<Tag>>> tags(TagSortOrder order) const = 0;
};

class TagDetailQuery {
  public:
    virtual ~TagDetailQuery() = default;
    virtual Async::Task<std::optional<Tag>> tag(std::string id) const = 0;
    virtual Async::Task<std::vector<TaggedMeetingRow>> meetings(std::string tagId) const = 0;
    virtual Async::Task<std::vector<TaggedNoteRow>> notes(std::string tagId) const = 0;
    virtual Async::Task<std::vector<TaggedStreamRow>> taggedStream() const = 0;
};

// The read side of the tags screens. Counts and last use consider live subjects only: a live
// note, or a live transcription that is not a lecture. Names are ordered with a collator of the
// current locale (ICU's default) at secondary strength, ties by id. Each operation is one read of
// the pool on the shared background executor; failures leave as TembraDatabaseError.
class LiveTagListQuery final : public TagListQuery, public TagDetailQuery {
  public:
    explicit LiveTagListQuery(std::shared_ptr<SQLite::Pool> pool) : pool_(std::move(pool)) {}

    Async::Task<std::optional<std::vector<Tag>>> tags(TagSortOrder order) const override;
    Async::Task<std::optional<Tag>> tag(std::string id) const override;
    Async::Task<std::vector<TaggedMeetingRow>> meetings(std::string tagId) const override;
    Async::Task<std::vector<TaggedNoteRow>> notes(std::string tagId) const override;
    Async::Task<std::vector<TaggedStreamRow>> taggedStream() const override;

    // The same reads, blocking the caller.
    std::optional<std::vector<Tag>> readTags(TagSortOrder order) const;
    std::optional<Tag> readTag(const std::string& id) const;
    std::vector<TaggedMeetingRow> readMeetings(const std::string& tagId) const;
    std::vector<TaggedNoteRow> readNotes(const std::string& tagId) const;
    std::vector<TaggedStreamRow> readTaggedStream() const;

    // Tree order of tag rows: roots sorted, each followed by its sorted children; a tag whose
    // parent names no tag is a root, a grandchild is left out.
    static std::vector<Tag> treeOrder(std::vector<Tag> rows, TagSortOrder order);

  private:
    std::shared_ptr<SQLite::Pool> pool_;
};

}  // namespace TembraCore
