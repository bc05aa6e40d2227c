#pragma once

#include <string>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<NoteLink>;
extern template class SyncedRepository<NoteLink>;

// The read side of `note_links`: the rows are written by the note's derived-data refresh and
// removed by the purge. Reads see live link rows in no defined order; a note linking to itself is
// in both of its lists.
class NoteLinkRepository : public SyncedRepository<NoteLink> {
  public:
    using SyncedRepository::SyncedRepository;

    std::vector<NoteLink> outgoingLinks(const std::string& noteId);
    std::vector<NoteLink> backlinks(const std::string& noteId);
};

}  // namespace TembraCore
