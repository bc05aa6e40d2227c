#pragma once

// How the notes screens read, organise, write, search and trash notes, what a note link resolves
// to, and the routes that hand the notes screens a note or a notebook to open. The notes screens'
// own work gives the readers and writers their operations.

#include <functional>
#include <optional>
#include <string>

namespace TembraDesignSystem {

class NotesOrganizing {
  public:
    virtual ~NotesOrganizing() = default;
};
class NotesReading {
  public:
    virtual ~NotesReading() = default;
};
// One object organising and reading the notes library.
class NotesOrganizingReading : public NotesOrganizing, public NotesReading {};

class NotesWriting {
  public:
    virtual ~NotesWriting() = default;
};
class NoteImageImporting {
  public:
    virtual ~NoteImageImporting() = default;
};
class NotesSearching {
  public:
    virtual ~NotesSearching() = default;
};
class NotesTrashing {
  public:
    virtual ~NotesTrashing() = default;
};

// What a note link resolves to.
struct NoteLinkTarget {
    std::string title;
    friend bool operator==(const NoteLinkTarget&, const NoteLinkTarget&) = default;
};

// Pending note and notebook with the callbacks that clear them; callbacks run on the main thread.
struct NotesRoutes {
    std::function<void(const std::string& noteId)> onOpenNote = [](const std::string&) {};
    std::optional<std::string> pendingNoteId;
    std::function<void()> onConsumeNote = [] {};
    std::function<void(const std::string& notebookId)> onOpenNotebook = [](const std::string&) {};
    std::optional<std::string> pendingNotebookId;
    std::function<void()> onConsumeNotebook = [] {};
    std::function<void()> onNewNote = [] {};
};

}  // namespace TembraDesignSystem
