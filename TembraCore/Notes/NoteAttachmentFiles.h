#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Async/Task.h"

namespace TembraCore {

class NoteAttachmentRepository;
class NotificationCenter;

// A picture's size in pixels.
struct NoteAttachmentPixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const NoteAttachmentPixelSize&) const = default;
};

// Where the note editor hands an imported file; returns the new attachment's id, which the
// editor embeds in the note's Markdown.
class NoteAttachmentWriter {
  public:
    virtual ~NoteAttachmentWriter() = default;
    virtual Async::Task<std::string> write(std::vector<std::uint8_t> data, std::string mimeType,
                                           std::optional<NoteAttachmentPixelSize> size,
                                           std::string noteId) = 0;
};

// The file extension stored for a MIME type, compared without regard to case; "bin" for any
// type the notes do not know.
std::string_view noteAttachmentExtension(std::string_view mimeType);

// Stores the bytes as a new attachment of the note, off the caller's executor, on the shared
// background pool. Failures of the intake reach the caller unchanged.
class LiveNoteAttachmentWriter final : public NoteAttachmentWriter {
  public:
    // The repository must outlive the writer.
    LiveNoteAttachmentWriter(NoteAttachmentRepository& attachments,
                             std::filesystem::path attachmentsDirectory)
        : attachments_(attachments), attachmentsDirectory_(std::move(attachmentsDirectory)) {}

    Async::Task<std::string> write(std::vector<std::uint8_t> data, std::string mimeType,
                                   std::optional<NoteAttachmentPixelSize> size,
                                   std::string noteId) override;

    const std::filesystem::path& attachmentsDirectory() const { return attachmentsDirectory_; }

  private:
    NoteAttachmentRepository& attachments_;
    std::filesystem::path attachmentsDirectory_;
};

// "tembra.notesChanged": notes changed somehow; the notice says nothing of what.
inline constexpr std::string_view notesChangedNotification = "tembra.notesChanged";

class NoteChangeNotifying {
  public:
    virtual ~NoteChangeNotifying() = default;
    virtual void notesChanged() const = 0;
};

// Posts one "tembra.notesChanged" per call, with no sender and no user info, on the calling
// thread.
class DefaultNoteChangeNotifier final : public NoteChangeNotifying {
  public:
    // The centre must outlive the notifier; callers pass the process's default centre.
    explicit DefaultNoteChangeNotifier(NotificationCenter& center) : center_(&center) {}

    void notesChanged() const override;

    NotificationCenter& center() const { return *center_; }

  private:
    NotificationCenter* center_;
};

}  // namespace TembraCore
