#include "TembraCore/Models/WikiRecords.h"

#include "TembraCore/Models/UserOwnedRowReading.h"

namespace TembraCore {

using namespace RowReading;

WikiEntry WikiEntry::fromRow(const SQLite::Row& row) {
    WikiEntry entry;
    entry.kind = optionalText(row, "kind");
    entry.title = optionalText(row, "title");
    entry.canonicalTitle = optionalText(row, "canonical_title");
    entry.bodyMarkdown = optionalText(row, "body_markdown");
    entry.isPinned = boolean(row, "is_pinned");
    entry.sourceSummaryIds = optionalText(row, "source_summary_ids");
    readEnvelope(row, entry);
    return entry;
}

ColumnValues WikiEntry::columnValues() const {
    return columnsWithEnvelope(*this, {{"kind", value(kind)},
                                       {"title", value(title)},
                                       {"canonical_title", value(canonicalTitle)},
                                       {"body_markdown", value(bodyMarkdown)},
                                       {"is_pinned", std::int64_t{isPinned}},
                                       {"source_summary_ids", value(sourceSummaryIds)}});
}

}  // namespace TembraCore
