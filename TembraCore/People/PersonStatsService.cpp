#include "TembraCore/People/PersonStatsService.h"

#include <algorithm>
#include <array>
#include <utility>

#include "TembraCore/Summaries/SummaryBodyCodec.h"

namespace TembraCore {

namespace person_stats_detail {

constexpr double dayMs = 86'400'000.0;

constexpr std::array<std::pair<PersonStatsService::Cadence, std::string_view>, 4> cadenceNames{{
    {PersonStatsService::Cadence::weekly, "weekly"},
    {PersonStatsService::Cadence::biweekly, "biweekly"},
    {PersonStatsService::Cadence::monthly, "monthly"},
    {PersonStatsService::Cadence::occasional, "occasional"},
}};

constexpr std::array<std::pair<PersonThreadRow::RowStatus, std::string_view>, 4> statusNames{{
    {PersonThreadRow::RowStatus::summary, "summary"},
    {PersonThreadRow::RowStatus::transcript, "transcript"},
    {PersonThreadRow::RowStatus::noRecording, "noRecording"},
    {PersonThreadRow::RowStatus::sourceDisconnected, "sourceDisconnected"},
}};

template <class Names, class Value>
std::string_view nameOf(const Names& names, Value value) {
    for (const auto& entry : names)
        if (entry.first == value)
            return entry.second;
    return {};
}

template <class Value, class Names>
std::optional<Value> valueOf(const Names& names, std::string_view text) {
    for (const auto& entry : names)
        if (entry.second == text)
            return entry.first;
    return std::nullopt;
}

TopicHydration topicsOf(const PersonHistoryEntry& entry) {
    if (!entry.summaryBodyJson)
        return TopicHydration::pending();
    try {
        return TopicHydration::loaded(SummaryBodyCodec::decode(*entry.summaryBodyJson).keyTopics);
    } catch (const SummaryBodyDecodingError&) {
        return TopicHydration::pending();
    }
}

}  // namespace person_stats_detail

std::string_view rawValue(PersonStatsService::Cadence cadence) {
    return person_stats_detail::nameOf(person_stats_detail::cadenceNames, cadence);
}

std::optional<PersonStatsService::Cadence> cadenceFromRawValue(std::string_view text) {
    return person_stats_detail::valueOf<PersonStatsService::Cadence>(
        person_stats_detail::cadenceNames, text);
}

std::string_view rawValue(PersonThreadRow::RowStatus status) {
    return person_stats_detail::nameOf(person_stats_detail::statusNames, status);
}

std::optional<PersonThreadRow::RowStatus> rowStatusFromRawValue(std::string_view text) {
    return person_stats_detail::valueOf<PersonThreadRow::RowStatus>(
        person_stats_detail::statusNames, text);
}

PersonStatsService::PersonStatsService(
    std::shared_ptr<PersonParticipationRepository> participations,
    std::shared_ptr<const PersonLedgerService> ledger, std::function<std::int64_t()> now)
    : participations_(std::move(participations)),
      ledger_(std::move(ledger)),
      now_(std::move(now)) {}

PersonStatsService::Cadence PersonStatsService::cadence(std::vector<std::int64_t> sortedStartsMs) {
    if (sortedStartsMs.size() < 3)
        return Cadence::occasional;
    std::vector<std::int64_t> gaps;
    gaps.reserve(sortedStartsMs.size() - 1);
    for (std::size_t i = 1; i < sortedStartsMs.size(); ++i)
        gaps.push_back(sortedStartsMs[i] - sortedStartsMs[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const auto medianDays = static_cast<double>(gaps[gaps.size() / 2]) / person_stats_detail::dayMs;
    if (medianDays < 10.5)
        return Cadence::weekly;
    if (medianDays < 21.5)
        return Cadence::biweekly;
    if (medianDays < 45.0)
        return Cadence::monthly;
    return Cadence::occasional;
}

PersonStatsService::PersonStats PersonStatsService::stats(const std::string& personId) const {
    const auto nowMs = now_();
    const auto history =
        participations_->historyPage(personId, nowMs, std::nullopt, historyEntriesRead);
    std::vector<std::int64_t> starts;
    for (const auto& entry : history.entries)
        if (entry.startMs)
            starts.push_back(*entry.startMs);
    std::sort(starts.begin(), starts.end());

    PersonStats stats;
    stats.openItems = ledger_->openItemsCount(personId);
    stats.meetingCount = participations_->meetingCount(personId, nowMs);
    if (!starts.empty())
        stats.lastMet = LastMet{starts.back(), false};
    stats.cadence = cadence(std::move(starts));
    return stats;
}

PersonThreadRow::RowStatus rowStatus(const PersonHistoryEntry& entry) {
    using RowStatus = PersonThreadRow::RowStatus;
    if (entry.summaryBodyJson)
        return RowStatus::summary;
    if (entry.transcriptionId)
        return RowStatus::transcript;
    if (entry.liveEventResolves)
        return RowStatus::noRecording;
    return RowStatus::sourceDisconnected;
}

PersonThreadService::PersonThreadService(
    std::shared_ptr<PersonParticipationRepository> participations,
    std::function<std::int64_t()> now)
    : participations_(std::move(participations)), now_(std::move(now)) {}

PersonThreadPage PersonThreadService::page(const std::string& personId,
                                           const std::optional<PersonHistoryCursor>& cursor,
                                           std::int64_t limit) const {
    const auto history = participations_->historyPage(personId, now_(), cursor, limit);
    PersonThreadPage page;
    page.rows.reserve(history.entries.size());
    for (const auto& entry : history.entries) {
        PersonThreadRow row;
        row.id = entry.transcriptionId.value_or(entry.participationId.value_or(""));
        row.transcriptionId = entry.transcriptionId;
        row.title = entry.title.value_or("");
        row.startMs = entry.startMs;
        row.status = rowStatus(entry);
        row.topics = person_stats_detail::topicsOf(entry);
        page.rows.push_back(std::move(row));
    }
    page.nextCursor = history.nextCursor;
    page.hasMore = history.hasMore;
    return page;
}

}  // namespace TembraCore
