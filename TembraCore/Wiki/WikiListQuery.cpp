#include "TembraCore/Wiki/WikiListQuery.h"

#include <algorithm>

#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

std::vector<WikiEntryRow> WikiListQuery::allEntries() {
    // Live rows, newest update first; the sort below makes the order total.
    auto entries = entries_->fetchAll();
    std::sort(entries.begin(), entries.end(), [](const WikiEntry& a, const WikiEntry& b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        if (a.updatedAt != b.updatedAt)
            return a.updatedAt > b.updatedAt;
        return a.id > b.id;
    });
    std::vector<WikiEntryRow> rows;
    rows.reserve(entries.size());
    for (auto& entry : entries)
        rows.push_back({std::move(entry.id), std::move(entry.title), std::move(entry.kind),
                        std::move(entry.bodyMarkdown), std::move(entry.sourceSummaryIds),
                        entry.isPinned, entry.updatedAt});
    return rows;
}

}  // namespace TembraCore
