#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"

namespace TembraCore {

class NoteRepository;
class NotebookRepository;
class NoteAttachmentRepository;

// The export tree of the notes: a Markdown file per note in folders that mirror the notebook
// tree, the attachment files in one "attachments" folder, and every in-app link rewritten to a
// link relative to the linking note's folder. Pure: no input or output.
class NoteExporter {
  public:
    struct ExportInput {
        std::vector<Note> notes;
        std::vector<Notebook> notebooks;
        std::vector<NoteAttachment> attachments;
    };
    struct ExportedNote {
        std::string path;  // from the root of the tree, "/"-separated, unique in the tree
        std::string markdown;

        bool operator==(const ExportedNote&) const = default;
    };
    struct ExportedAttachment {
        std::string attachmentId;
        std::string relativePath;        // inside the tree, unique in the tree
        std::string sourceRelativePath;  // the row's path below the attachments folder, as stored

        bool operator==(const ExportedAttachment&) const = default;
    };
    struct ExportedTree {
        std::vector<ExportedNote> notes;              // in input order
        std::vector<ExportedAttachment> attachments;  // in input order

        bool operator==(const ExportedTree&) const = default;
    };

    // Longest notebook chain above a note that becomes folders; a longer or looping chain is cut.
    static constexpr int maxFolderDepth = 64;

    // Every path is made unique first (notes in input order, then attachments), and the links
    // are written with those final paths.
    static ExportedTree exportTree(const ExportInput& input);

    // One path component from a notebook name, a note title or an attachment id: the characters
    // / \ : * ? " < > | and control characters become "-", white space goes from both ends,
    // nothing left is "Untitled", and "." or ".." becomes "-", so no component leaves its folder.
    static std::string sanitizedComponent(std::string_view text);
    // The path itself when unused, else "stem (k)" plus the extension of its last component for
    // the first free k from 2; the chosen path is added to `used`.
    static std::string uniquePath(const std::string& path, std::set<std::string>& used);
    // The link from the note at `fromPath` to `targetPath` (both from the root): "../" once per
    // folder of the linking note, then the target's path.
    static std::string relativeLink(std::string_view fromPath, std::string_view targetPath);
};

// Reads the live notes, notebooks and attachments and writes their export tree as one ZIP
// archive in memory. An attachment file is read only when its path, with symbolic links resolved,
// lies inside the attachments folder and it is a regular file of at most
// NoteAttachmentRepository::maxAttachmentBytes; any other is left out silently (its note keeps
// the image link).
class NotesExportAssembler {
  public:
    // The repositories must outlive the assembler.
    NotesExportAssembler(NoteRepository& notes, NotebookRepository& notebooks,
                         NoteAttachmentRepository& attachments,
                         std::filesystem::path attachmentsDirectory)
        : notes_(&notes),
          notebooks_(&notebooks),
          attachments_(&attachments),
          attachmentsDirectory_(std::move(attachmentsDirectory)) {}

    // The archive's bytes. A failed database read throws TembraDatabaseError; no partial archive.
    std::vector<std::uint8_t> makeArchive() const;

  private:
    NoteRepository* notes_;
    NotebookRepository* notebooks_;
    NoteAttachmentRepository* attachments_;
    std::filesystem::path attachmentsDirectory_;
};

}  // namespace TembraCore
