#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace SQLite {
class Pool;
}

namespace TembraCore {

// A tag was to be attached to a lecture (a transcription with a class session).
class TagSubjectWriteError : public std::runtime_error {
  public:
    enum class Kind { lectureSubject };

    explicit TagSubjectWriteError(Kind kind)
        : std::runtime_error("a lecture cannot be tagged"), kind_(kind) {}
    Kind kind() const { return kind_; }

    friend bool operator==(const TagSubjectWriteError& a, const TagSubjectWriteError& b) {
        return a.kind_ == b.kind_;
    }

  private:
    Kind kind_;
};

class MeetingTagAttaching {
  public:
    virtual ~MeetingTagAttaching() = default;
    virtual void attach(const std::string& tagId, const std::string& meetingId) = 0;
    virtual void detach(const std::string& tagId, const std::string& meetingId) = 0;
    virtual std::vector<std::string> tagIds(const std::string& meetingId) = 0;
};

// Tags on meetings (transcriptions). At most one row per tag and meeting; a lecture is refused
// with TagSubjectWriteError, every other failure leaves as TembraDatabaseError. The meeting itself
// is not looked up: an unknown id is attached, and such a row is never live.
class MeetingTagging final : public MeetingTagAttaching {
  public:
    explicit MeetingTagging(std::shared_ptr<SQLite::Pool> pool) : pool_(std::move(pool)) {}

    void attach(const std::string& tagId, const std::string& meetingId) override;
    void detach(const std::string& tagId, const std::string& meetingId) override;
    // In attach order.
    std::vector<std::string> tagIds(const std::string& meetingId) override;

  private:
    std::shared_ptr<SQLite::Pool> pool_;
};

// Tags on notes. At most one row per tag and note; failures leave as TembraDatabaseError.
class NoteTagging {
  public:
    explicit NoteTagging(std::shared_ptr<SQLite::Pool> pool) : pool_(std::move(pool)) {}

    void attach(const std::string& tagId, const std::string& noteId);
    void detach(const std::string& tagId, const std::string& noteId);
    // In attach order.
    std::vector<std::string> tagIds(const std::string& noteId);
    // Each note's tags in attach order; notes without tags have no key. One statement, so the
    // caller passes no more ids than SQLite binds at once (32,766 less one).
    std::map<std::string, std::vector<std::string>> tagIdsByNote(
        const std::vector<std::string>& noteIds);
    // Every note id carrying the tag, trashed or missing notes included, in no defined order.
    std::vector<std::string> noteIds(const std::string& tagId);

  private:
    std::shared_ptr<SQLite::Pool> pool_;
};

}  // namespace TembraCore
