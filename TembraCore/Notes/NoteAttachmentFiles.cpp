#include "TembraCore/Notes/NoteAttachmentFiles.h"

#include <array>
#include <utility>

#include "Platform/Async/Executor.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

namespace note_attachment_files_detail {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> noteExtensionsByMimeType{{
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/jpg", "jpg"},
    {"image/heic", "heic"},
    {"image/heif", "heif"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/tiff", "tiff"},
    {"image/bmp", "bmp"},
}};

bool equalsNoteMimeTypeIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

}  // namespace note_attachment_files_detail

using namespace note_attachment_files_detail;

std::string_view noteAttachmentExtension(std::string_view mimeType) {
    for (const auto& [type, extension] : noteExtensionsByMimeType)
        if (equalsNoteMimeTypeIgnoringCase(mimeType, type))
            return extension;
    return "bin";
}

Async::Task<std::string> LiveNoteAttachmentWriter::write(
    std::vector<std::uint8_t> data, std::string mimeType,
    std::optional<NoteAttachmentPixelSize> size, std::string noteId) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    const std::string extension(noteAttachmentExtension(mimeType));
    auto record = NoteAttachment::make(std::move(noteId), "", std::move(mimeType), "",
                                       static_cast<std::int64_t>(data.size()));
    if (size) {
        record.width = size->width;
        record.height = size->height;
    }
    record.role = "owner";
    const auto stored =
        attachments_.storeAttachment(std::move(record), data, extension, attachmentsDirectory_);
    co_return stored.id;
}

void DefaultNoteChangeNotifier::notesChanged() const {
    center_->post(std::string(notesChangedNotification));
}

}  // namespace TembraCore
