#include "TembraCore/Repositories/ActionItemRepository.h"
#include "TembraCore/Summaries/MeetingAttendeeResolver.h"

namespace TembraCore {

namespace action_item_lists_detail {

AssigneePoolData poolOf(SQLite::Connection& db, const std::optional<std::string>& meeting,
                        const std::string& userSub) {
    AssigneePoolData pool;
    pool.selfPersonId = ActionItemRepository::firstSelfPersonId(db);
    if (!meeting)
        return pool;
    auto attendees = MeetingAttendeeResolver::attendeesByTranscription(db, {*meeting}, userSub);
    if (const auto found = attendees.find(*meeting); found != attendees.end())
        pool.attendees = std::move(found->second);
    return pool;
}

constexpr const char* displayOrder = " ORDER BY display_order ASC, created_at ASC";

}  // namespace action_item_lists_detail

Async::Task<AssigneePoolData> ActionItemRepository::assigneePoolForItem(std::string itemId) {
    auto query = [itemId, userSub = identity().userSub](SQLite::Connection& db) {
        const auto meeting = db.fetchText(
            "SELECT t.id FROM action_items ai JOIN transcriptions t ON t.id = ai.transcription_id "
            "WHERE ai.id = ? AND ai.deleted_at IS NULL AND t.deleted_at IS NULL",
            {itemId});
        return action_item_lists_detail::poolOf(db, meeting, userSub);
    };
    co_return co_await readAsync(std::move(query));
}

Async::Task<AssigneePoolData> ActionItemRepository::assigneePoolForTranscription(
    std::optional<std::string> transcriptionId) {
    auto query = [transcriptionId, userSub = identity().userSub](SQLite::Connection& db) {
        std::optional<std::string> meeting;
        if (transcriptionId)
            meeting =
                db.fetchText("SELECT id FROM transcriptions WHERE id = ? AND deleted_at IS NULL",
                             {*transcriptionId});
        return action_item_lists_detail::poolOf(db, meeting, userSub);
    };
    co_return co_await readAsync(std::move(query));
}

std::vector<ActionItem> ActionItemRepository::allLive() {
    return read([](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM action_items WHERE deleted_at IS NULL ORDER BY "
                            "created_at DESC, id DESC");
    });
}

Async::Task<std::vector<ActionItem>> ActionItemRepository::allLiveAsync() {
    co_await Async::resumeOn(Async::ThreadPool::shared());
    co_return allLive();
}

Async::Task<std::pair<std::vector<ActionItem>, std::set<std::string>>>
ActionItemRepository::allLiveWithSelfPersonIds() {
    auto query = [](SQLite::Connection& db) {
        auto items = fetchRecords(db,
                                  "SELECT * FROM action_items WHERE deleted_at IS NULL ORDER BY "
                                  "created_at DESC, id DESC");
        return std::make_pair(std::move(items), selfPersonIds(db));
    };
    co_return co_await readAsync(std::move(query));
}

std::vector<ActionItem> ActionItemRepository::itemsForTranscription(
    const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            std::string("SELECT * FROM action_items WHERE transcription_id = ? AND "
                                        "deleted_at IS NULL") +
                                action_item_lists_detail::displayOrder,
                            {transcriptionId});
    });
}

std::vector<ActionItem> ActionItemRepository::itemsForSummary(const std::string& summaryId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db,
            std::string("SELECT * FROM action_items WHERE summary_id = ? AND deleted_at IS NULL") +
                action_item_lists_detail::displayOrder,
            {summaryId});
    });
}

std::vector<ActionItem> ActionItemRepository::untouchedItemsForSummary(
    const std::string& summaryId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(db,
                            std::string("SELECT * FROM action_items WHERE summary_id = ? AND "
                                        "deleted_at IS NULL AND user_modified_at_ms IS NULL") +
                                action_item_lists_detail::displayOrder,
                            {summaryId});
    });
}

std::vector<std::string> ActionItemRepository::manualDescriptionsForTranscription(
    const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        std::vector<std::string> descriptions;
        for (const auto& row : db.fetchAll(
                 std::string("SELECT description FROM action_items WHERE transcription_id = ? AND "
                             "summary_id IS NULL AND deleted_at IS NULL") +
                     action_item_lists_detail::displayOrder,
                 {transcriptionId}))
            descriptions.push_back(row.text("description"));
        return descriptions;
    });
}

std::map<std::int64_t, ExtractedDueDay> ActionItemRepository::extractedDueDaysForSummary(
    const std::string& summaryId) {
    return read([&](SQLite::Connection& db) {
        std::map<std::int64_t, ExtractedDueDay> days;
        const auto body = db.fetchText(
            "SELECT body_json FROM summaries WHERE id = ? AND deleted_at IS NULL", {summaryId});
        if (!body)
            return days;
        const auto decoded = SummaryBodyCodec::decode(*body);
        for (std::size_t index = 0; index < decoded.actionItems.size(); ++index)
            if (auto day = ExtractedDueDay::parse(decoded.actionItems[index].dueDate))
                days.emplace(static_cast<std::int64_t>(index), *day);
        return days;
    });
}

}  // namespace TembraCore
