#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace SQLite {
class Pool;
}

namespace TembraCore {

// A rule of the tag tree that a write broke. Compared by kind and name.
class TagWriteError : public std::runtime_error {
  public:
    enum class Kind { duplicateName, emptyName, invalidParent, invalidTint, missingTag };

    explicit TagWriteError(Kind kind, std::string name = {});
    static TagWriteError duplicateName(std::string name) {
        return TagWriteError(Kind::duplicateName, std::move(name));
    }

    Kind kind() const { return kind_; }
    // The offending name of `duplicateName`; empty otherwise.
    const std::string& name() const { return name_; }

    friend bool operator==(const TagWriteError& a, const TagWriteError& b) {
        return a.kind_ == b.kind_ && a.name_ == b.name_;
    }

  private:
    Kind kind_;
    std::string name_;
};

class TagWriting {
  public:
    virtual ~TagWriting() = default;
    // Returns the new tag's id.
    virtual std::string createTag(const std::string& name,
                                  const std::optional<std::string>& parentTagId, int tintIndex) = 0;
    virtual void renameTag(const std::string& id, const std::string& name) = 0;
    // An absent parent moves the tag to the top level.
    virtual void moveTag(const std::string& id, const std::optional<std::string>& parentId) = 0;
    virtual void setTint(const std::string& id, int tintIndex) = 0;
    virtual void deleteTag(const std::string& id) = 0;
};

// The only writer of `tags`. Keeps the tree sound: trimmed non-empty names, unique among siblings
// ignoring ASCII case (SQLite's NOCASE), two levels at most, tints 0 to 5. Each operation is one
// write transaction, so a failure leaves both tag tables as they were. Rule violations leave as
// TagWriteError, everything else as TembraDatabaseError. Posts nothing, queues nothing.
class TagWriter final : public TagWriting {
  public:
    static constexpr int tintCount = 6;

    explicit TagWriter(std::shared_ptr<SQLite::Pool> pool) : pool_(std::move(pool)) {}

    std::string createTag(const std::string& name, const std::optional<std::string>& parentTagId,
                          int tintIndex) override;
    void renameTag(const std::string& id, const std::string& name) override;
    void moveTag(const std::string& id, const std::optional<std::string>& parentId) override;
    void setTint(const std::string& id, int tintIndex) override;
    // Children become top-level (their names are not checked), the tag's attachments go, then the
    // tag. An unknown id changes nothing.
    void deleteTag(const std::string& id) override;

  private:
    std::shared_ptr<SQLite::Pool> pool_;
};

}  // namespace TembraCore
