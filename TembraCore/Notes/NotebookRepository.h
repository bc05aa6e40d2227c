#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<Notebook>;
extern template class SyncedRepository<Notebook>;

// The synced repository of `notebooks`, keeper of the tree's rules: one default notebook that is
// never deleted, at most two levels (a parent is a live top-level notebook, and a notebook with
// live children stays top-level), a display order among siblings, and what a deletion does to the
// notebook's children and notes. Hues are stored as their raw names ("graphite", "sage", ...).
class NotebookRepository : public SyncedRepository<Notebook> {
  public:
    using SyncedRepository::SyncedRepository;

    enum class DeleteStrategy {
        moveToDefault,  // the notes move to the default notebook
        cascade,        // the notes go to the trash with the notebook
    };

    std::optional<Notebook> fetchDefaultNotebook();
    // The default notebook's id, created with this name and hue when there is none; concurrent
    // first calls create one, since the write looks again before inserting.
    std::string ensureDefaultNotebook(const std::string& name, const std::string& hue);
    Notebook setDefaultNotebook(const std::string& id);
    // Under `parentId`, or top-level when it is absent; the display order stays.
    Notebook moveNotebook(const std::string& id, const std::optional<std::string>& parentId);
    // Children become top-level with their notes; the notebook's own notes move or are trashed.
    Notebook deleteNotebook(const std::string& id, DeleteStrategy strategy);
    // Gives each listed notebook its position as display order; unknown ids use up a position.
    void reorderNotebooks(const std::vector<std::string>& ids);

    // Live notebooks by display order, then name.
    std::vector<Notebook> listNotebooks();
    std::vector<Notebook> childNotebooks(const std::string& parentId);

    // One past the largest display order among the live notebooks under `parentId` (top level
    // when absent); 0 when there are none.
    static std::int64_t nextDisplayOrder(const std::optional<std::string>& parentId,
                                         SQLite::Connection& db);
};

}  // namespace TembraCore
