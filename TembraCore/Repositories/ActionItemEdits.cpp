#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Repositories/ActionItemRepository.h"

namespace TembraCore {

// The read and the write share one write transaction that finds the item live again: read apart,
// a delete in between would be undone, a purge would bring the item back under a new id, and a
// concurrent edit would be overwritten with the stale copy.
template <class Edit>
void ActionItemRepository::editLiveItem(const std::string& id, const ActionItemNotifying& notifier,
                                        Edit&& edit) {
    const bool changed = write(MutationOp::insert, [&](SQLite::Connection& db) {
        auto item = fetchLive(db, id);
        if (!item)
            return false;
        edit(*item, UTCClock::nowMillis());
        persist(*item, db);
        return true;
    });
    if (changed)
        notifyPending(notifier);
}

void ActionItemRepository::setCompleted(const std::string& id,
                                        std::optional<std::int64_t> completedAtMs,
                                        const ActionItemNotifying& notifier) {
    editLiveItem(id, notifier, [&](ActionItem& item, std::int64_t now) {
        item.completedAtMs = completedAtMs;
        item.userModifiedAtMs = now;
    });
}

Async::Task<void> ActionItemRepository::setCompletedAsync(std::string id,
                                                          std::optional<std::int64_t> completedAtMs,
                                                          const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    setCompleted(id, completedAtMs, notifier);
}

void ActionItemRepository::setDue(const std::string& id, std::optional<std::int64_t> dueDateMs,
                                  std::optional<std::string> dueDateText,
                                  const ActionItemNotifying& notifier) {
    editLiveItem(id, notifier, [&](ActionItem& item, std::int64_t now) {
        item.dueDateMs = dueDateMs;
        item.dueDateText = dueDateText;
        item.userModifiedAtMs = now;
    });
}

Async::Task<void> ActionItemRepository::setDueAsync(std::string id,
                                                    std::optional<std::int64_t> dueDateMs,
                                                    std::optional<std::string> dueDateText,
                                                    const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    setDue(id, dueDateMs, std::move(dueDateText), notifier);
}

void ActionItemRepository::reassign(const std::string& id, std::optional<std::string> personId,
                                    AssigneeType assigneeType,
                                    std::optional<std::string> assigneeName,
                                    const ActionItemNotifying& notifier) {
    editLiveItem(id, notifier, [&](ActionItem& item, std::int64_t now) {
        // What an item is owed to belongs to its assignee.
        if (item.personId != personId)
            item.owedToPersonId.reset();
        item.personId = personId;
        item.assigneeType = std::string(rawValue(assigneeType));
        item.assigneeName = assigneeName;
        item.userModifiedAtMs = now;
    });
}

Async::Task<void> ActionItemRepository::reassignAsync(std::string id,
                                                      std::optional<std::string> personId,
                                                      AssigneeType assigneeType,
                                                      std::optional<std::string> assigneeName,
                                                      const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    reassign(id, std::move(personId), assigneeType, std::move(assigneeName), notifier);
}

void ActionItemRepository::rename(const std::string& id, const std::string& description,
                                  const ActionItemNotifying& notifier) {
    auto trimmed = trimmingWhitespaceAndNewlines(description);
    if (trimmed.empty())
        return;
    editLiveItem(id, notifier, [&](ActionItem& item, std::int64_t now) {
        item.description = trimmed;
        item.userModifiedAtMs = now;
    });
}

Async::Task<void> ActionItemRepository::renameAsync(std::string id, std::string description,
                                                    const ActionItemNotifying& notifier) {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    rename(id, description, notifier);
}

void ActionItemRepository::linkPerson(const std::string& id, std::optional<std::string> personId,
                                      AssigneeType assigneeType,
                                      const ActionItemNotifying& notifier) {
    editLiveItem(id, notifier, [&](ActionItem& item, std::int64_t) {
        item.personId = personId;
        item.assigneeType = std::string(rawValue(assigneeType));
    });
}

}  // namespace TembraCore
