#include "TembraCore/Notes/NoteExporter.h"

#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <type_traits>
#include <unordered_map>

#include "TembraCore/Notes/NoteArchiveWriter.h"
#include "TembraCore/Notes/NoteAttachmentFiles.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Notes/NoteMarkupParser.h"
#include "TembraCore/Notes/NoteMarkupSerializer.h"
#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Notes/NotebookRepository.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace note_export_detail {

constexpr std::string_view exportAttachmentsFolder = "attachments";

bool isExportControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// UTF-8 of U+0080...U+009F, the C1 controls.
bool isExportC1Control(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// Where the rewritten links point: the final path of each exported note and attachment.
struct ExportTargets {
    std::unordered_map<std::string, std::string> notePaths;
    std::unordered_map<std::string, std::string> attachmentPaths;
};

class ExportLinkRewriter {
  public:
    ExportLinkRewriter(const ExportTargets& targets, const std::string& notePath)
        : targets_(targets), notePath_(notePath) {}

    void rewrite(std::vector<NoteBlock>& blocks) const {
        for (auto& block : blocks)
            std::visit([&](auto& value) { rewriteBlock(value); }, block.value);
    }

  private:
    template <class Block>
    void rewriteBlock(Block& block) const {
        if constexpr (requires { block.inlines; })
            rewrite(block.inlines);
        else if constexpr (requires { block.items; })
            for (auto& item : block.items)
                rewrite(item);
        else if constexpr (std::is_same_v<Block, NoteBlock::Quote>)
            rewrite(block.blocks);
    }

    void rewrite(std::vector<NoteInline>& inlines) const {
        for (auto& node : inlines)
            node = rewritten(std::move(node));
    }

    NoteInline rewritten(NoteInline node) const {
        if (auto* link = std::get_if<NoteInline::NoteLink>(&node.value)) {
            const auto target = targets_.notePaths.find(link->noteId);
            if (target == targets_.notePaths.end())
                return {NoteInline::Text{std::move(link->label)}};
            return {NoteInline::Link{std::move(link->label),
                                     NoteExporter::relativeLink(notePath_, target->second)}};
        }
        if (auto* attachment = std::get_if<NoteInline::Attachment>(&node.value)) {
            const auto target = targets_.attachmentPaths.find(attachment->attachmentId);
            if (target == targets_.attachmentPaths.end())
                return {NoteInline::Text{std::move(attachment->alt)}};
            return {NoteInline::Image{NoteExporter::relativeLink(notePath_, target->second),
                                      std::move(attachment->alt)}};
        }
        std::visit(
            [&](auto& value) {
                if constexpr (requires { value.inlines; })
                    rewrite(value.inlines);
            },
            node.value);
        return node;
    }

    const ExportTargets& targets_;
    const std::string& notePath_;
};

// The folders of a note's notebook chain, root first, at most `maxFolderDepth` of them.
std::string exportFolders(const Note& note,
                          const std::unordered_map<std::string, const Notebook*>& notebooks) {
    std::vector<std::string> folders;
    auto current = notebooks.find(note.notebookId);
    while (current != notebooks.end() &&
           folders.size() < static_cast<std::size_t>(NoteExporter::maxFolderDepth)) {
        folders.push_back(NoteExporter::sanitizedComponent(current->second->name));
        const auto& parent = current->second->parentNotebookId;
        current = parent ? notebooks.find(*parent) : notebooks.end();
    }
    std::string path;
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        path += *folder + "/";
    return path;
}

// The resolved file inside the resolved attachments folder, or nothing: a path that leaves the
// folder, by ".." or through a symbolic link, is never read.
std::optional<std::filesystem::path> exportSourceFile(
    const std::filesystem::path& resolvedRoot, const std::filesystem::path& attachmentsDirectory,
    const std::string& relativePath) {
    std::error_code error;
    // Appended as text, so an absolute stored path still starts below the folder.
    const auto resolved = std::filesystem::canonical(
        std::filesystem::path(attachmentsDirectory.string() + "/" + relativePath), error);
    if (error)
        return std::nullopt;
    const std::string prefix = resolvedRoot.string() + "/";
    if (!resolved.string().starts_with(prefix) || resolved.string().size() <= prefix.size())
        return std::nullopt;
    if (!std::filesystem::is_regular_file(resolved, error))
        return std::nullopt;
    const auto size = std::filesystem::file_size(resolved, error);
    if (error || size > NoteAttachmentRepository::maxAttachmentBytes)
        return std::nullopt;
    return resolved;
}

std::optional<std::vector<std::uint8_t>> readExportFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

}  // namespace note_export_detail

using namespace note_export_detail;

std::string NoteExporter::sanitizedComponent(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    for (const char c : text)
        replaced += std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos ? c : '-';
    const auto trimmed = trimmedWhiteSpace(replaced);
    std::string component;
    component.reserve(trimmed.size());
    for (std::size_t at = 0; at < trimmed.size(); ++at) {
        if (isExportControlByte(static_cast<unsigned char>(trimmed[at]))) {
            component += '-';
        } else if (isExportC1Control(trimmed, at)) {
            component += '-';
            ++at;
        } else {
            component += trimmed[at];
        }
    }
    if (component.empty())
        return "Untitled";
    if (component == "." || component == "..")
        return "-";
    return component;
}

std::string NoteExporter::uniquePath(const std::string& path, std::set<std::string>& used) {
    if (used.insert(path).second)
        return path;
    const auto componentStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const auto dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > componentStart;
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : "";
    for (std::size_t k = 2;; ++k) {
        auto candidate = stem + " (" + std::to_string(k) + ")" + extension;
        if (used.insert(candidate).second)
            return candidate;
    }
}

std::string NoteExporter::relativeLink(std::string_view fromPath, std::string_view targetPath) {
    std::string link;
    for (const char c : fromPath)
        if (c == '/')
            link += "../";
    link += targetPath;
    return link;
}

NoteExporter::ExportedTree NoteExporter::exportTree(const ExportInput& input) {
    std::unordered_map<std::string, const Notebook*> notebooks;
    for (const auto& notebook : input.notebooks)
        notebooks.emplace(notebook.id, &notebook);

    std::set<std::string> used;
    ExportTargets targets;
    ExportedTree tree;
    tree.notes.reserve(input.notes.size());
    for (const auto& note : input.notes) {
        const auto title = note.title ? sanitizedComponent(*note.title) : "Untitled";
        auto path = uniquePath(exportFolders(note, notebooks) + title + ".md", used);
        targets.notePaths.emplace(note.id, path);
        tree.notes.push_back({std::move(path), {}});
    }
    tree.attachments.reserve(input.attachments.size());
    for (const auto& attachment : input.attachments) {
        // Named from the id and the MIME type: the stored names arrive from other devices.
        auto path = uniquePath(std::string(exportAttachmentsFolder) + "/" +
                                   sanitizedComponent(attachment.id) + "." +
                                   std::string(noteAttachmentExtension(attachment.mimeType)),
                               used);
        targets.attachmentPaths.emplace(attachment.id, path);
        tree.attachments.push_back({attachment.id, std::move(path), attachment.relativePath});
    }
    for (std::size_t index = 0; index < input.notes.size(); ++index) {
        auto document = NoteMarkupParser::parse(input.notes[index].bodyMarkdown.value_or(""));
        ExportLinkRewriter(targets, tree.notes[index].path).rewrite(document.blocks);
        tree.notes[index].markdown = NoteMarkupSerializer::serialize(document.blocks);
    }
    return tree;
}

std::vector<std::uint8_t> NotesExportAssembler::makeArchive() const {
    NoteExporter::ExportInput input{notes_->listNotes(), notebooks_->listNotebooks(),
                                    attachments_->listAttachments()};
    const auto tree = NoteExporter::exportTree(input);

    std::vector<NoteArchiveWriter::Entry> entries;
    entries.reserve(tree.notes.size() + tree.attachments.size());
    for (const auto& note : tree.notes)
        entries.push_back(NoteArchiveWriter::Entry{
            note.path, std::vector<std::uint8_t>(note.markdown.begin(), note.markdown.end())});
    std::error_code error;
    const auto resolvedRoot = std::filesystem::canonical(attachmentsDirectory_, error);
    if (!error) {
        for (const auto& attachment : tree.attachments) {
            const auto source = exportSourceFile(resolvedRoot, attachmentsDirectory_,
                                                 attachment.sourceRelativePath);
            auto bytes = source ? readExportFile(*source) : std::nullopt;
            if (bytes)
                entries.push_back(
                    NoteArchiveWriter::Entry{attachment.relativePath, std::move(*bytes)});
        }
    }
    return NoteArchiveWriter::write(entries);
}

}  // namespace TembraCore
